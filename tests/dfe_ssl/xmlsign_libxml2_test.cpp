// The libxml2 signer, validator and verifier: signed documents cross-checked with the
// xmlsec1 command in both directions, the repository's schemas, the verifier's
// refusals, and libxml2's process-wide state left as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libxml/globals.h>
#include <iconv.h>
#include <libxml/parser.h>

#include <functional>

#include "base/base64.h"
#include "base/files.h"
#include "base/text.h"
#include "dfe_ssl/dfe_ssl.h"
#include "dfe_ssl/libxml2/arvore.h"
#include "dfe_ssl/libxml2/xmlsign.h"
#include "dfe_ssl/support/ssl_fixture.h"
#include "nfe/proc/nota_do_documento.h"
#include "nfe/util/dfe_util.h"
#include "nfe/xml/xml_document.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
namespace fs = std::filesystem;

const fs::path kDados = NFCE_TEST_DATA_DIR;
const fs::path kSchemas = NFCE_SCHEMA_DIR;

std::string Ler(const fs::path& arquivo) { return base::ReadFileBytes(arquivo); }

std::string Trocar(std::string texto, const std::string& de, const std::string& para) {
  const std::size_t p = texto.find(de);
  EXPECT_NE(p, std::string::npos) << de;
  if (p != std::string::npos) texto.replace(p, de.size(), para);
  return texto;
}

std::size_t Ocorrencias(const std::string& texto, const std::string& parte) {
  std::size_t n = 0;
  for (std::size_t p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1)) ++n;
  return n;
}

// A front with the OpenSSL provider and the libxml2 signer, holding a certificate.
std::unique_ptr<TDFeSSL> Front(const std::string& pfx = ssltest::PfxLoja(), const std::string& senha = ssltest::kSenha) {
  auto ssl = std::make_unique<TDFeSSL>();
  ssl->SetSSLCryptLib(cryOpenSSL);
  ssl->SetSSLXmlSignLib(xsLibXml2);
  ssl->SetDadosPFX(pfx);
  ssl->SetSenha(senha);
  return ssl;
}

class AssinadorTest : public ::testing::Test {
 protected:
  // What the xmlsec1 command says of the document's signature.
  testpki::ResultadoComando Xmlsec1(const std::string& xml, const std::string& elementoId) {
    const fs::path arquivo = pasta.Escrever("xmlsec-" + std::to_string(contador++) + ".xml", xml);
    std::vector<std::string> argumentos{"--verify", "--insecure"};
    if (!elementoId.empty()) {
      argumentos.push_back("--id-attr:Id");
      argumentos.push_back(elementoId);
    }
    argumentos.push_back(arquivo.string());
    return testpki::Executar("xmlsec1", argumentos);
  }
  // The template in the document signed by the xmlsec1 command with the shop's key, the
  // element of that name carrying the referenced Id.
  std::string AssinarComXmlsec1(const std::string& documento, const std::string& elementoId) {
    const fs::path chave = pasta.Escrever("chave.pem", ssltest::CertificadoLoja().ChavePem());
    const fs::path cert = pasta.Escrever("cert.pem", ssltest::CertificadoLoja().Pem());
    const fs::path entrada = pasta.Escrever("modelo-" + std::to_string(contador) + ".xml", documento);
    const fs::path saida = pasta.Caminho() / ("assinado-" + std::to_string(contador++) + ".xml");
    const auto xmlsec = testpki::Executar("xmlsec1", {"--sign", "--privkey-pem", chave.string() + "," + cert.string(),
                                                      "--id-attr:Id", elementoId, "--output", saida.string(),
                                                      entrada.string()});
    EXPECT_EQ(xmlsec.codigo, 0) << xmlsec.saida;
    return xmlsec.codigo == 0 ? Ler(saida) : std::string();
  }
  bool Verificar(TDFeSSL& ssl, const std::string& xml, std::string& mensagem, const std::string& inf = "infNFe") {
    return ssl.VerificarAssinatura(xml, mensagem, inf);
  }

  testpki::PastaTemporaria pasta;
  int contador = 0;
};

struct Documento {
  const char* nome;
  fs::path arquivo;
  const char* docElement;
  const char* infElement;
  const char* schema;
  const char* adulterarDe;  // a change inside the signed element
  const char* adulterarPara;
};

const Documento kDocumentos[] = {
    {"NFC-e", kDados / "samples/nfce_com_qrcode.xml", "NFe", "infNFe", "nfe_v4.00.xsd", "<vNF>", "<vNF>1"},
    {"NF-e", kDados / "samples/nfe_layout4.xml", "NFe", "infNFe", "nfe_v4.00.xsd", "<vNF>", "<vNF>1"},
    {"nfeProc com namespace herdado", kDados / "samples/42220575277525000178550030000292481295366801-procNFe.xml",
     "NFe", "infNFe", "procNFe_v4.00.xsd", "<vNF>", "<vNF>1"},
    {"inutNFe", kDados / "dfe_ssl/inutilizacao.xml", "inutNFe", "infInut", "inutNFe_v4.00.xsd", "<nNFFin>20",
     "<nNFFin>21"},
    {"evento", kDados / "dfe_ssl/evento_cancelamento.xml", "evento", "infEvento", "envEventoCancNFe_v1.00.xsd",
     "<nProt>1", "<nProt>2"},
};

TEST_F(AssinadorTest, DocumentosAssinadosConferemNoXmlsec1ENoSchema) {
  auto ssl = Front();
  for (const Documento& d : kDocumentos) {
    SCOPED_TRACE(d.nome);
    const std::string original = Ler(d.arquivo);
    const std::string assinado = ssl->Assinar(original, d.docElement, d.infElement);

    // One signature, the last child of the document element, on one line, pointing at
    // the signed element's Id; the caller's declaration is kept.
    EXPECT_EQ(Ocorrencias(assinado, "<Signature xmlns"), 1u);
    EXPECT_NE(assinado.find(std::string("</Signature></") + d.docElement + ">"), std::string::npos);
    EXPECT_EQ(assinado.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(assinado.find("<Reference URI=\"#" + DUDeDFeUtil::LocalizarURIReferencia(original, d.docElement) + "\">"),
              std::string::npos);
    EXPECT_EQ(assinado.substr(0, assinado.find("?>")), original.substr(0, original.find("?>")));

    std::string mensagem = "antes";
    EXPECT_TRUE(ssl->Validar(assinado, (kSchemas / d.schema).string(), mensagem)) << mensagem;
    EXPECT_EQ(mensagem, "");
    EXPECT_TRUE(Verificar(*ssl, assinado, mensagem, d.infElement)) << mensagem;
    EXPECT_EQ(mensagem, "");
    const auto xmlsec = Xmlsec1(assinado, d.infElement);
    EXPECT_EQ(xmlsec.codigo, 0) << xmlsec.saida;

    const std::string adulterado = Trocar(assinado, d.adulterarDe, d.adulterarPara);
    EXPECT_FALSE(Verificar(*ssl, adulterado, mensagem, d.infElement));
    EXPECT_EQ(mensagem, std::string("DigestValue não confere. Conteúdo de \"") + d.infElement + "\" foi alterado");
    EXPECT_NE(Xmlsec1(adulterado, d.infElement).codigo, 0);
  }
}

TEST_F(AssinadorTest, DigestsECanonicalizacoesDoModelo) {
  const std::string nfce = Ler(kDados / "samples/nfce_com_qrcode.xml");
  // An ancestor declares a namespace the signed element does not use: inclusive
  // canonicalisation carries it into infNFe and SignedInfo, exclusive leaves it out.
  const std::string emProc =
      "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "versao=\"4.00\">" +
      nfce.substr(nfce.find("<NFe")) + "</nfeProc>";
  struct Caso {
    TSSLDgst digest;
    TSSLC14NMode modo;
    const char* metodo;
  };
  const Caso casos[] = {
      {dgstSHA1, cmC14N_1_0, "xmldsig#rsa-sha1"},
      {dgstSHA256, cmC14N_1_0, "xmldsig-more#rsa-sha256"},
      {dgstSHA512, cmC14N_EXCLUSIVE, "xmldsig-more#rsa-sha512"},
      {dgstSHA1, cmC14N_EXCLUSIVE, "xmldsig#rsa-sha1"},
  };
  auto ssl = Front();
  for (const Caso& caso : casos) {
    for (const std::string& xml : {nfce, emProc}) {
      SCOPED_TRACE(SSLDgstToStr(caso.digest) + (caso.modo == cmC14N_EXCLUSIVE ? " exclusiva " : " inclusiva ") +
                   xml.substr(0, 20));
      ssl->SetSSLDgst(caso.digest);
      ssl->SetSSLC14NMode(caso.modo);
      const std::string assinado = ssl->Assinar(xml, "NFe", "infNFe");
      EXPECT_THAT(assinado, HasSubstr(caso.metodo));
      std::string mensagem;
      EXPECT_TRUE(Verificar(*ssl, assinado, mensagem)) << mensagem;
      const auto xmlsec = Xmlsec1(assinado, "infNFe");
      EXPECT_EQ(xmlsec.codigo, 0) << xmlsec.saida;
    }
  }

  // Digests the template has no identifiers for are refused, not signed wrongly.
  for (TSSLDgst digest : {dgstMD5, dgstSHA, dgstRMD160, dgstMD2, dgstMD4}) {
    ssl->SetSSLDgst(digest);
    EXPECT_EQ(ssltest::MensagemDe([&] { ssl->Assinar(nfce, "NFe", "infNFe"); }),
              "Digest " + SSLDgstToStr(digest) +
                  " não suportado na assinatura XML (apenas dgstSHA1, dgstSHA256 e dgstSHA512)");
  }
}

TEST_F(AssinadorTest, DeclaracaoAssinaturaAntigaEDocumentoSemId) {
  auto ssl = Front();
  const std::string nfe = Ler(kDados / "samples/nfe_layout4.xml");
  const std::string semDeclaracao = nfe.substr(nfe.find("<NFe"));
  const std::string assinado = ssl->Assinar(semDeclaracao, "NFe", "infNFe");
  EXPECT_THAT(assinado, StartsWith("<NFe "));
  // Signing a signed document replaces its signature.
  const std::string deNovo = ssl->Assinar(assinado, "NFe", "infNFe");
  EXPECT_EQ(Ocorrencias(deNovo, "<Signature xmlns"), 1u);
  std::string mensagem;
  EXPECT_TRUE(Verificar(*ssl, deNovo, mensagem)) << mensagem;

  // A declaration in another encoding is dropped.
  EXPECT_THAT(ssl->Assinar("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + semDeclaracao, "NFe", "infNFe"),
              StartsWith("<NFe "));

  // Without the identifier attribute the whole document is signed (empty URI), by the
  // canonicalisation the template declares.
  const std::string semId =
      "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" xmlns:extra=\"urn:extra\"><infNFe versao=\"4.00\">"
      "<ide><cUF>35</cUF></ide></infNFe></NFe>";
  for (TSSLC14NMode modo : {cmC14N_1_0, cmC14N_EXCLUSIVE}) {
    ssl->SetSSLC14NMode(modo);
    const std::string documento = ssl->Assinar(semId, "NFe", "infNFe");
    EXPECT_THAT(documento, HasSubstr("<Reference URI=\"\">"));
    EXPECT_TRUE(Verificar(*ssl, documento, mensagem)) << mensagem;
    const auto xmlsec = Xmlsec1(documento, "");
    EXPECT_EQ(xmlsec.codigo, 0) << xmlsec.saida;
  }
}

TEST_F(AssinadorTest, QuebrasDeLinhaSaemAntesDoDigest) {
  // Line breaks between and inside elements, and one written as a reference in text:
  // the document written out is the one signed.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">\n"
      "  <infNFe Id=\"NFe35250111222333000181650010000000421000000423\" versao=\"4.00\">\r\n"
      "    <infAdic><infCpl>linha 1&#10;linha\n2</infCpl></infAdic>\n  </infNFe>\n</NFe>\n";
  auto ssl = Front();
  const std::string assinado = ssl->Assinar(xml, "NFe", "infNFe");
  EXPECT_EQ(assinado.find_first_of("\r\n"), std::string::npos);
  EXPECT_THAT(assinado, HasSubstr("<infCpl>linha 1&#10;linha2</infCpl>"));
  std::string mensagem;
  EXPECT_TRUE(Verificar(*ssl, assinado, mensagem)) << mensagem;
  const auto xmlsec = Xmlsec1(assinado, "infNFe");
  EXPECT_EQ(xmlsec.codigo, 0) << xmlsec.saida;
}

TEST_F(AssinadorTest, AssinaturaDoXmlsec1ConfereNoVerificador) {
  // xmlsec1 signs a template (its Base64 values come with line breaks).
  const std::string nfce = Ler(kDados / "samples/nfce_sem_qrcode.xml");
  const std::string uri = DUDeDFeUtil::LocalizarURIReferencia(nfce, "NFe");
  std::string modelo = Trocar(nfce, nfce.substr(nfce.find("<Signature"), nfce.find("</NFe>") - nfce.find("<Signature")),
                              DUDeDFeUtil::MontarModeloAssinatura(uri, true, "", dgstSHA256, "", false));
  const std::string assinado = AssinarComXmlsec1(modelo, "infNFe");
  ASSERT_NE(assinado.find("\n", assinado.find("<SignatureValue>")), std::string::npos);

  auto ssl = Front();
  std::string mensagem;
  EXPECT_TRUE(Verificar(*ssl, assinado, mensagem)) << mensagem;
  EXPECT_FALSE(Verificar(*ssl, Trocar(assinado, "<vNF>", "<vNF>1"), mensagem));
  EXPECT_EQ(mensagem, "DigestValue não confere. Conteúdo de \"infNFe\" foi alterado");
}

TEST_F(AssinadorTest, VerificadorSoConfiaNaAssinaturaQueLe) {
  const std::string nfce = Ler(kDados / "samples/nfce_com_qrcode.xml");
  auto loja = Front();
  const std::string assinado = loja->Assinar(nfce, "NFe", "infNFe");
  const std::string certificado = loja->DadosCertificado().DERBase64();
  // Another holder's signature, checked by a front that holds the shop's certificate.
  const testpki::Certificado outro = testpki::Autoridade::Padrao().Emitir(
      [] {
        auto o = testpki::ECPF("MARIA DA SILVA", "52998224725");
        o.chaveNova = true;
        return o;
      }());
  auto maria = Front(testpki::Pkcs12(outro, "m"), "m");
  const std::string deMaria = maria->Assinar(nfce, "NFe", "infNFe");
  const std::string certificadoMaria = maria->DadosCertificado().DERBase64();

  struct Caso {
    const char* nome;
    std::function<std::string()> documento;
    std::string infElement;
    bool valido;
    std::string mensagem;  // prefix
  };
  const std::string id = DUDeDFeUtil::LocalizarURIReferencia(nfce, "NFe");
  const Caso casos[] = {
      {"assinatura de outro titular", [&] { return deMaria; }, "infNFe", true, ""},
      {"certificado vazio", [&] { return Trocar(assinado, certificado, ""); }, "infNFe", false,
       "Certificado X509 da assinatura ausente ou ilegível"},
      {"certificado ilegível", [&] { return Trocar(assinado, certificado, "AAAA"); }, "infNFe", false,
       "Certificado X509 da assinatura ausente ou ilegível"},
      {"certificado trocado pelo da loja", [&] { return Trocar(deMaria, certificadoMaria, certificado); }, "infNFe",
       false, ""},
      {"valor da assinatura alterado",
       [&] {
         const std::size_t p = assinado.find("<SignatureValue>") + 16;
         std::string t = assinado;
         t[p] = t[p] == 'A' ? 'B' : 'A';
         return t;
       },
       "infNFe", false, ""},
      {"Id repetido",
       [&] { return Trocar(assinado, "<Signature", "<infNFe Id=\"" + id + "\"></infNFe><Signature"); }, "infNFe",
       false, "Mais de um elemento com Id \"" + id + "\""},
      {"URI sem elemento", [&] { return Trocar(assinado, "URI=\"#" + id, "URI=\"#NFe0"); }, "infNFe", false,
       "Nenhum elemento com Id \"NFe0\""},
      {"URI de outra forma", [&] { return Trocar(assinado, "URI=\"#" + id, "URI=\"http://x/" + id); }, "infNFe",
       false, "Reference URI \"http://x/" + id + "\" não suportada"},
      {"assinatura de outro elemento", [&] { return assinado; }, "infEvento", false,
       "A assinatura não se refere ao elemento infEvento"},
      {"DigestMethod desconhecido",
       [&] {
         return Trocar(assinado, "http://www.w3.org/2000/09/xmldsig#sha1\"",
                       "http://www.w3.org/2001/04/xmldsig-more#md5\"");
       },
       "infNFe", false, "DigestMethod não suportado: http://www.w3.org/2001/04/xmldsig-more#md5"},
      {"Transform desconhecido",
       [&] {
         return Trocar(assinado, "http://www.w3.org/2000/09/xmldsig#enveloped-signature",
                       "http://www.w3.org/TR/1999/REC-xslt-19991116");
       },
       "infNFe", false, "Transform não suportado: http://www.w3.org/TR/1999/REC-xslt-19991116"},
      {"sem assinatura", [&] { return nfce.substr(0, nfce.find("<Signature")) + "</NFe>"; }, "infNFe", false,
       "Erro: Falha ao localizar o nó de Assinatura"},
      {"XML quebrado", [&] { return std::string("<NFe><infNFe>"); }, "infNFe", false,
       "Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> "},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    loja->CarregarCertificado();
    std::string mensagem = "antes";
    EXPECT_EQ(loja->VerificarAssinatura(caso.documento(), mensagem, caso.infElement), caso.valido) << mensagem;
    if (caso.mensagem.empty())
      EXPECT_EQ(mensagem, "");
    else
      EXPECT_THAT(mensagem, StartsWith(caso.mensagem));
    // The check ends with the front's certificate unloaded.
    EXPECT_FALSE(loja->CertificadoLido());
  }
}

// Both checks: the one of the note list (VerificarAssinatura on infNFe) and the one of
// nfe_xml verify (every signature of the document).
struct Veredito {
  bool nota, todas;
  std::string mensagemNota, mensagemTodas;
};
Veredito VerificarDosDoisModos(TDFeSSL& ssl, const std::string& xml) {
  Veredito v;
  v.nota = ssl.VerificarAssinatura(xml, v.mensagemNota, "infNFe");
  int quantidade = 0;
  v.todas = dynamic_cast<TDFeSSLXmlSignLibXml2&>(ssl.SSLXmlSignClass())
                .VerificarTodasAssinaturas(xml, v.mensagemTodas, quantidade);
  return v;
}

TEST_F(AssinadorTest, SoValeAAssinaturaSobreOProprioInfNFeDoDocumento) {
  auto loja = Front();
  const std::string assinado = loja->Assinar(Ler(kDados / "samples/nfce_com_qrcode.xml"), "NFe", "infNFe");
  const std::size_t inicio = assinado.find("<infNFe ");
  const std::size_t fim = assinado.find("</infNFe>") + 9;
  const std::string infNFe = assinado.substr(inicio, fim - inicio);
  const std::string id = DUDeDFeUtil::LocalizarURIReferencia(assinado, "NFe");
  // What the reader would take instead: another total, no identifier of its own.
  const std::string forjado = Trocar(Trocar(infNFe, "<vNF>", "<vNF>9"), " Id=\"" + id + "\"", "");
  auto comInfNFe = [&](const std::string& novo) { return assinado.substr(0, inicio) + novo + assinado.substr(fim); };

  // A signature over infNFeSupl (given an identifier) whose infNFe was then altered.
  const std::string supl = Trocar(assinado, "<infNFeSupl>", "<infNFeSupl Id=\"S1\">");
  const std::string sobreSupl = [&] {
    const std::string modelo = supl.substr(0, supl.find("<Signature")) +
                               DUDeDFeUtil::MontarModeloAssinatura("S1", true, "", dgstSHA1, "", false) + "</NFe>";
    return AssinarComXmlsec1(modelo, "infNFeSupl");
  }();
  ASSERT_THAT(sobreSupl, HasSubstr("URI=\"#S1\""));

  struct Caso {
    const char* nome;
    std::string documento;
    std::string mensagemNota, mensagemTodas;  // prefixes
  };
  const Caso casos[] = {
      {"infNFe forjado antes do assinado", comInfNFe(forjado + infNFe),
       "A assinatura não se refere ao elemento infNFe do documento",
       "Assinatura 1 de 1 (Reference URI \"#" + id + "\"): A assinatura não se refere ao elemento infNFe do documento"},
      {"assinado dentro de outro elemento", comInfNFe(forjado + "<embrulho>" + infNFe + "</embrulho>"),
       "A assinatura não se refere ao elemento infNFe do documento",
       "Assinatura 1 de 1 (Reference URI \"#" + id + "\"): A assinatura não se refere ao elemento infNFe do documento"},
      {"assinado dentro do Object da assinatura",
       Trocar(comInfNFe(forjado), "</Signature>", "<Object>" + infNFe + "</Object></Signature>"),
       "A assinatura não se refere ao elemento infNFe do documento",
       "Assinatura 1 de 1 (Reference URI \"#" + id + "\"): A assinatura não se refere ao elemento infNFe do documento"},
      {"par assinado dentro de outro elemento, forjado depois",
       "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><embrulho>" + infNFe +
           assinado.substr(assinado.find("<Signature"), assinado.find("</NFe>") - assinado.find("<Signature")) +
           "</embrulho>" + forjado + "</NFe>",
       "Mais de um elemento infNFe no documento", "Elemento infNFe fora de qualquer assinatura no documento"},
      {"NFe assinada dentro de outra NFe, forjado depois",
       "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe>" + infNFe +
           assinado.substr(assinado.find("<Signature"), assinado.find("</NFe>") - assinado.find("<Signature")) +
           "</NFe>" + forjado + "</NFe>",
       "Mais de um elemento infNFe no documento",
       "Assinatura 1 de 1: documento NFe assinado dentro de outro documento (NFe)"},
      {"Reference ao infNFeSupl, infNFe alterado", Trocar(sobreSupl, "<vNF>", "<vNF>9"),
       "A assinatura não se refere ao elemento infNFe do documento",
       "Assinatura 1 de 1 (Reference URI \"#S1\"): A assinatura não se refere ao elemento infNFe do documento"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const Veredito v = VerificarDosDoisModos(*loja, caso.documento);
    EXPECT_FALSE(v.nota);
    EXPECT_THAT(v.mensagemNota, StartsWith(caso.mensagemNota));
    EXPECT_FALSE(v.todas);
    EXPECT_THAT(v.mensagemTodas, StartsWith(caso.mensagemTodas));
  }
  // The untouched document passes both ways.
  const Veredito v = VerificarDosDoisModos(*loja, assinado);
  EXPECT_TRUE(v.nota) << v.mensagemNota;
  EXPECT_TRUE(v.todas) << v.mensagemTodas;
}

TEST_F(AssinadorTest, OMetodoDeAssinaturaEOAtributoDoElemento) {
  auto loja = Front();
  const std::string nfce = Ler(kDados / "samples/nfce_com_qrcode.xml");
  const std::string isca = "<!--SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"-->";
  const std::string abertura = "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">";

  // A valid RSA-SHA256 signature stays valid whatever a comment says.
  loja->SetSSLDgst(dgstSHA256);
  const std::string sha256 = Trocar(loja->Assinar(nfce, "NFe", "infNFe"), abertura, abertura + isca);
  Veredito v = VerificarDosDoisModos(*loja, sha256);
  EXPECT_TRUE(v.nota) << v.mensagemNota;
  EXPECT_TRUE(v.todas) << v.mensagemTodas;

  // The declared method, signed over with the shop's RSA key so that only the
  // declaration decides; a comment claiming RSA-SHA1 beside it.
  loja->SetSSLDgst(dgstSHA1);
  const std::string rsaSha1 = loja->Assinar(nfce, "NFe", "infNFe");
  auto declarando = [&](const std::string& metodo) {
    std::string xml = Trocar(Trocar(rsaSha1, "http://www.w3.org/2000/09/xmldsig#rsa-sha1", metodo), abertura,
                             abertura + isca);
    DUDeLibXml2::DocPtr doc = DUDeLibXml2::Interpretar(xml, "parse");
    xmlNodePtr signedInfo = DUDeLibXml2::BuscarElemento(xmlDocGetRootElement(doc.get()), "SignedInfo");
    const std::string valor = loja->CalcHash(DUDeLibXml2::Canonicalizar(doc.get(), signedInfo, nullptr, XML_C14N_1_0),
                                             dgstSHA1, outBase64, true);
    const std::size_t p = xml.find("<SignatureValue>") + 16;
    xml.replace(p, xml.find("</SignatureValue>") - p, valor);
    return xml;
  };
  // The name is read case-blind.
  v = VerificarDosDoisModos(*loja, declarando("http://www.w3.org/2000/09/xmldsig#RSA-SHA1"));
  EXPECT_TRUE(v.nota) << v.mensagemNota;
  EXPECT_TRUE(v.todas) << v.mensagemTodas;
  // A method the signer does not know, or none it can read, cannot be verified at all:
  // both ways raise, and no signer is left behind.
  const struct {
    std::string metodo, mensagem;
  } recusados[] = {
      {"http://www.w3.org/2000/09/xmldsig#hmac-sha1", "Digest Algorithm, \"hmac-sha1\" não suportado"},
      {"urn:exemplo#rsa-sha1", "Não foi possivel recuperar o \"Digest Algorithm\" do XML"},
  };
  for (const auto& caso : recusados) {
    SCOPED_TRACE(caso.metodo);
    const std::string xml = declarando(caso.metodo);
    auto& assinador = dynamic_cast<TDFeSSLXmlSignLibXml2&>(loja->SSLXmlSignClass());
    std::string mensagem;
    int quantidade = 0;
    for (const bool todas : {false, true}) {
      try {
        if (todas) {
          assinador.VerificarTodasAssinaturas(xml, mensagem, quantidade);
        } else {
          loja->VerificarAssinatura(xml, mensagem, "infNFe");
        }
        ADD_FAILURE() << "no exception";
      } catch (const EDUDeDFeException& e) {
        EXPECT_EQ(e.Message(), caso.mensagem);
      }
      EXPECT_TRUE(assinador.CertificadosDosSignatarios().empty());
    }
  }
}

// An event with SEFAZ's signed answer around it, the answer's signature declaring a
// method the signer does not know: the check raises at the second signature, and the
// first one's signer, checked already, is not left behind as if the document had passed.
TEST_F(AssinadorTest, UmaAssinaturaQueNaoSePodeConferirNaoDeixaSignatarios) {
  auto loja = Front();
  const std::string envEvento = loja->Assinar(Ler(kDados / "dfe_ssl/evento_cancelamento.xml"), "evento", "infEvento");
  const std::size_t inicio = envEvento.find("<evento");
  const std::string evento = envEvento.substr(inicio, envEvento.find("</envEvento>") - inicio);
  const std::string retEvento = loja->Assinar(
      "<retEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><infEvento Id=\"ID135250000000001\">"
      "<tpAmb>2</tpAmb><verAplic>SP_EVENTOS</verAplic><cOrgao>35</cOrgao><cStat>135</cStat>"
      "<xMotivo>Evento registrado</xMotivo></infEvento></retEvento>",
      "retEvento", "infEvento");
  const std::string proc =
      "<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">" + evento + retEvento + "</procEventoNFe>";
  auto& verificador = dynamic_cast<TDFeSSLXmlSignLibXml2&>(loja->SSLXmlSignClass());
  std::string mensagem;
  int quantidade = 0;
  ASSERT_TRUE(verificador.VerificarTodasAssinaturas(proc, mensagem, quantidade)) << mensagem;
  EXPECT_EQ(verificador.CertificadosDosSignatarios().size(), 2u);

  const std::string metodo = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
  std::string recusado = proc;
  const std::size_t segunda = recusado.rfind(metodo);
  ASSERT_NE(segunda, proc.find(metodo));
  recusado.replace(segunda, metodo.size(), "http://www.w3.org/2000/09/xmldsig#hmac-sha1");
  EXPECT_THROW(verificador.VerificarTodasAssinaturas(recusado, mensagem, quantidade), EDUDeDFeException);
  EXPECT_TRUE(verificador.CertificadosDosSignatarios().empty());
}

TEST_F(AssinadorTest, OCertificadoDoSignatarioEntreVarios) {
  auto loja = Front();
  const std::string assinado = loja->Assinar(Ler(kDados / "samples/nfce_com_qrcode.xml"), "NFe", "infNFe");
  const std::string folha = loja->DadosCertificado().DERBase64();
  const std::string ac = base::EncodeBase64(testpki::Autoridade::Padrao().Raiz().Der());
  const std::string outraAc = base::EncodeBase64(testpki::Autoridade("AC ALHEIA TESTE").Raiz().Der());
  auto comCertificados = [&](const std::vector<std::string>& lista) {
    std::string x509;
    for (const std::string& c : lista) x509 += "<X509Certificate>" + c + "</X509Certificate>";
    return Trocar(assinado, "<X509Certificate>" + folha + "</X509Certificate>", x509);
  };
  struct Caso {
    const char* nome;
    std::vector<std::string> certificados;
    bool valido;
  };
  const Caso casos[] = {
      {"AC primeiro", {ac, folha}, true},
      {"folha primeiro", {folha, ac}, true},
      {"AC alheia primeiro", {outraAc, folha}, true},
      {"só a AC", {ac}, false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::string documento = comCertificados(caso.certificados);
    const Veredito v = VerificarDosDoisModos(*loja, documento);
    EXPECT_EQ(v.nota, caso.valido) << v.mensagemNota;
    EXPECT_EQ(v.todas, caso.valido) << v.mensagemTodas;
    auto& verificador = dynamic_cast<TDFeSSLXmlSignLibXml2&>(loja->SSLXmlSignClass());
    if (caso.valido)
      EXPECT_EQ(verificador.CertificadosDosSignatarios(), std::vector<std::string>{folha});
    else
      EXPECT_TRUE(verificador.CertificadosDosSignatarios().empty());
  }
}

TEST_F(AssinadorTest, ValidarComAMensagemDaLibXml2) {
  auto ssl = Front();
  const std::string assinado = ssl->Assinar(Ler(kDados / "samples/nfce_com_qrcode.xml"), "NFe", "infNFe");
  const std::string schema = (kSchemas / "nfe_v4.00.xsd").string();
  std::string mensagem;

  // Two violations: only the last is reported, its code after " --> ".
  const std::string duasFalhas = Trocar(Trocar(assinado, "<cUF>29</cUF>", "<cUF>XX</cUF>"), "<mod>65", "<mod>99");
  EXPECT_FALSE(ssl->Validar(duasFalhas, schema, mensagem));
  EXPECT_THAT(mensagem, StartsWith(" --> 18"));
  EXPECT_THAT(mensagem, HasSubstr("mod"));
  EXPECT_THAT(mensagem, Not(HasSubstr("cUF")));

  EXPECT_FALSE(ssl->Validar("<NFe><infNFe>", schema, mensagem));
  EXPECT_THAT(mensagem, StartsWith("Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> "));

  const fs::path invalido = pasta.Escrever(
      "invalido.xsd",
      "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"a\" type=\"naoExiste\"/></xs:schema>");
  EXPECT_FALSE(ssl->Validar(assinado, invalido.string(), mensagem));
  EXPECT_THAT(mensagem, StartsWith("Erro: Schema inválido --> "));

  EXPECT_TRUE(ssl->Validar(assinado, schema, mensagem));
  EXPECT_EQ(mensagem, "");
}

// libxml2's process-wide switches that a signer must leave alone.
struct EstadoGlobalLibXml2 {
  int substituir = xmlSubstituteEntitiesDefaultValue;
  int carregarDTD = xmlLoadExtDtdDefaultValue;
  int indentar = xmlIndentTreeOutput;
  int semVazios = xmlSaveNoEmptyTags;
  int manterBrancos = xmlKeepBlanksDefaultValue;
  bool operator==(const EstadoGlobalLibXml2&) const = default;
};

TEST_F(AssinadorTest, NadaDeArquivosNemDeEstadoGlobal) {
  const EstadoGlobalLibXml2 antes;
  const fs::path segredo = pasta.Escrever("segredo.txt", "SEGREDO-DO-DISCO");
  const fs::path dtd = pasta.Escrever("externo.dtd", "<!ENTITY vindo \"SEGREDO-DO-DTD\">");
  const std::string nfe = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe1\" versao=\"4.00\">";
  const std::string documentos[] = {
      "<!DOCTYPE NFe [<!ENTITY x SYSTEM \"file://" + segredo.string() + "\">]>" + nfe + "<a>&x;</a></infNFe></NFe>",
      "<!DOCTYPE NFe SYSTEM \"file://" + dtd.string() + "\">" + nfe + "<a>&vindo;</a></infNFe></NFe>",
      "<!DOCTYPE NFe [<!ENTITY % p SYSTEM \"file://" + dtd.string() + "\"> %p;]>" + nfe + "<a>ok</a></infNFe></NFe>",
  };
  auto ssl = Front();
  const std::string schema = (kSchemas / "nfe_v4.00.xsd").string();
  for (const std::string& documento : documentos) {
    SCOPED_TRACE(documento);
    std::string saida, mensagem;
    try {
      saida = ssl->Assinar(documento, "NFe", "infNFe");
    } catch (const EDUDeDFeException& e) {
      saida = e.Message();  // refusing the document is as safe as not reading the file
    }
    EXPECT_THAT(saida, Not(HasSubstr("SEGREDO")));
    ssl->Validar(documento, schema, mensagem);
    EXPECT_THAT(mensagem, Not(HasSubstr("SEGREDO")));
    ssl->VerificarAssinatura(saida, mensagem, "infNFe");
    EXPECT_THAT(mensagem, Not(HasSubstr("SEGREDO")));
  }
  EXPECT_TRUE(antes == EstadoGlobalLibXml2());

  // The XML layer, after the signer started and ran: still no file read, and its own
  // serialisation unchanged (empty elements self-closed, no indentation settings).
  for (const std::string& documento : documentos) {
    TDUDeXmlDocument doc;
    try {
      doc.LoadFromXml(documento);
    } catch (const EDUDeXmlException&) {
      continue;
    }
    EXPECT_THAT(doc.Xml(), Not(HasSubstr("SEGREDO")));
    EXPECT_THAT(doc.Root()->Content(), Not(HasSubstr("SEGREDO")));
  }
  TDUDeXmlDocument simples;
  simples.LoadFromXml("<a><b/></a>");
  simples.SetSaveOptions(XML_SAVE_NO_DECL);
  EXPECT_EQ(simples.Xml(), "<a><b/></a>\n");
}

TEST_F(AssinadorTest, UtilitarioAssinaEVerificaCadaAssinatura) {
  const fs::path pfx = pasta.Escrever("loja.pfx", ssltest::PfxLoja());
  auto executar = [&](const std::vector<std::string>& argumentos) { return testpki::Executar(NFCE_NFE_XML, argumentos); };

  const auto assinado = executar({"sign", (kDados / "dfe_ssl/evento_cancelamento.xml").string(), pfx.string(),
                                  ssltest::kSenha});
  ASSERT_EQ(assinado.codigo, 0) << assinado.saida;
  const fs::path evento = pasta.Escrever("evento.xml", assinado.saida);
  const auto uma = executar({"verify", evento.string()});
  EXPECT_EQ(uma.codigo, 0) << uma.saida;
  EXPECT_THAT(uma.saida, StartsWith("1 assinatura válida\nAssinatura 1: "));

  // An event with SEFAZ's signed answer (of that event) around it: two signatures,
  // each checked.
  auto ssl = Front();
  const std::string retEvento = ssl->Assinar(
      "<retEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><infEvento Id=\"ID135250000000001\">"
      "<tpAmb>2</tpAmb><verAplic>SP_EVENTOS</verAplic><cOrgao>35</cOrgao><cStat>135</cStat>"
      "<xMotivo>Evento registrado</xMotivo><chNFe>35250111222333000181650010000000421000000423</chNFe>"
      "<tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento></infEvento></retEvento>",
      "retEvento", "infEvento");
  const std::string eventoAssinado = assinado.saida.substr(assinado.saida.find("<evento"),
                                                           assinado.saida.find("</envEvento>") - assinado.saida.find("<evento"));
  const std::string proc = "<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">" +
                           eventoAssinado + retEvento + "</procEventoNFe>";
  const auto duas = executar({"verify", pasta.Escrever("proc.xml", proc).string()});
  EXPECT_EQ(duas.codigo, 0) << duas.saida;
  EXPECT_THAT(duas.saida, StartsWith("2 assinaturas válidas\nAssinatura 1: "));
  EXPECT_THAT(duas.saida, HasSubstr("\nAssinatura 2: "));
  const auto adulterada =
      executar({"verify", pasta.Escrever("adulterado.xml", Trocar(proc, "<cStat>135", "<cStat>136")).string()});
  EXPECT_EQ(adulterada.codigo, 1);
  EXPECT_THAT(adulterada.saida, StartsWith("Assinatura 2 de 2 (Reference URI \"#ID135250000000001\"): DigestValue não confere"));

  EXPECT_EQ(executar({"sign"}).codigo, 2);
  EXPECT_EQ(executar({"verify", (pasta.Caminho() / "nao-existe.xml").string()}).codigo, 1);
}

TEST_F(AssinadorTest, UtilitarioDizQuemAssinouEAteQuando) {
  auto executar = [&](const std::vector<std::string>& argumentos) { return testpki::Executar(NFCE_NFE_XML, argumentos); };
  const std::string nfce = Ler(kDados / "samples/nfce_com_qrcode.xml");
  testpki::OpcoesCertificado vencido = testpki::ECNPJ("LOJA VENCIDA LTDA", "33657677000156");
  vencido.naoAntes = testpki::AgoraUnix() - 400 * testpki::kDia;
  vencido.naoDepois = testpki::AgoraUnix() - 30 * testpki::kDia;
  struct Caso {
    const char* nome;
    std::string pfx, senha, titular;
    bool venceu;
  };
  const Caso casos[] = {
      {"em validade", ssltest::PfxLoja(), ssltest::kSenha, std::string(ssltest::kRazao) + ":" + ssltest::kCNPJ, false},
      {"vencido", testpki::Pkcs12(testpki::Autoridade::Padrao().Emitir(vencido), "v"), "v", "LOJA VENCIDA LTDA:33657677000156",
       true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    auto ssl = Front(caso.pfx, caso.senha);
    const auto saida = executar({"verify", pasta.Escrever("nota.xml", ssl->Assinar(nfce, "NFe", "infNFe")).string()});
    EXPECT_EQ(saida.codigo, 0) << saida.saida;
    EXPECT_THAT(saida.saida, HasSubstr("Assinatura 1: "));
    EXPECT_THAT(saida.saida, HasSubstr("CN=" + caso.titular));
    EXPECT_THAT(saida.saida, HasSubstr("\n  Validade: de "));
    EXPECT_EQ(saida.saida.find("VENCIDO") != std::string::npos, caso.venceu) << saida.saida;
  }
}

// Every document the shop signs (NFe, evento, inutNFe) in a file carries its own valid
// signature: an unsigned one, beside or before the signed one, is what a reader takes
// instead. SEFAZ's answer beside a signed request may come signed or not.
TEST_F(AssinadorTest, CadaDocumentoDoArquivoTemAssinaturaPropria) {
  auto loja = Front();
  const std::string ns = "http://www.portalfiscal.inf.br/nfe";
  auto elemento = [](const std::string& texto, const std::string& nome) {
    const std::size_t inicio = texto.rfind("<" + nome + " ");
    const std::string fim = "</" + nome + ">";
    return texto.substr(inicio, texto.rfind(fim) + fim.size() - inicio);
  };
  auto semAssinatura = [](const std::string& documento) {
    const std::size_t inicio = documento.find("<Signature");
    return documento.substr(0, inicio) + documento.substr(documento.find("</Signature>") + 12);
  };

  // A document the shop signed, as it stands inside a file.
  auto assinado = [&](const fs::path& arquivo, const std::string& documento, const std::string& inf) {
    return elemento(loja->Assinar(Ler(arquivo), documento, inf), documento);
  };
  // SEFAZ's answer (its namespace declared by the file around it), signed.
  auto respostaAssinada = [&](const std::string& resposta, const std::string& nome, const std::string& inf) {
    return elemento(loja->Assinar("<" + nome + " xmlns=\"" + ns + "\"" + resposta.substr(nome.size() + 1), nome, inf),
                    nome);
  };
  auto arquivo = [&](const std::string& raiz, const std::string& versao, const std::string& conteudo) {
    return "<" + raiz + " xmlns=\"" + ns + "\" versao=\"" + versao + "\">" + conteudo + "</" + raiz + ">";
  };

  const std::string nfe = assinado(kDados / "samples/nfce_com_qrcode.xml", "NFe", "infNFe");
  const std::string idNFe = DUDeDFeUtil::LocalizarURIReferencia(nfe, "NFe");
  const std::string nfeForjada = Trocar(semAssinatura(nfe), "<vNF>150.00", "<vNF>1.00");
  const std::string idOutro = "NFe29181033657677000156650010001654399001654390";
  const std::string prot = "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SVRS</verAplic><chNFe>" +
                           idNFe.substr(3) + "</chNFe><cStat>100</cStat></infProt></protNFe>";
  auto nfeProc = [&](const std::string& conteudo) { return arquivo("nfeProc", "4.00", conteudo + prot); };

  const std::string evento = assinado(kDados / "dfe_ssl/evento_cancelamento.xml", "evento", "infEvento");
  const std::string eventoForjado =
      Trocar(Trocar(semAssinatura(evento), "<nSeqEvento>1", "<nSeqEvento>2"), "42301\"", "42302\"");
  const std::string retEvento =
      "<retEvento versao=\"1.00\"><infEvento Id=\"ID135250000000001\"><tpAmb>2</tpAmb><verAplic>SP_EVENTOS</verAplic>"
      "<cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado</xMotivo></infEvento></retEvento>";
  const std::string retEventoAssinado = respostaAssinada(retEvento, "retEvento", "infEvento");
  auto procEvento = [&](const std::string& conteudo) { return arquivo("procEventoNFe", "1.00", conteudo); };

  const std::string inut = assinado(kDados / "dfe_ssl/inutilizacao.xml", "inutNFe", "infInut");
  const std::string inutForjada = Trocar(Trocar(semAssinatura(inut), "<nNFFin>20", "<nNFFin>90"), "20\"", "90\"");
  const std::string retInut =
      "<retInutNFe versao=\"4.00\"><infInut Id=\"ID135250000000002\"><tpAmb>2</tpAmb><verAplic>SP_NFE</verAplic>"
      "<cStat>102</cStat><xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>35</cUF></infInut></retInutNFe>";
  const std::string retInutAssinado = respostaAssinada(retInut, "retInutNFe", "infInut");
  auto procInut = [&](const std::string& conteudo) { return arquivo("ProcInutNFe", "4.00", conteudo); };

  struct Caso {
    const char* nome;
    std::string documento;
    const char* infElement;
    bool nota, todas;           // VerificarAssinatura on infElement; every signature
    std::string mensagemTodas;  // prefix, when refused
  };
  const std::string semNFe = "Elemento NFe sem assinatura própria no documento";
  const Caso casos[] = {
      {"NFe forjada de outro Id antes da assinada", nfeProc(Trocar(nfeForjada, idNFe, idOutro) + nfe), "infNFe", false,
       false, semNFe},
      {"NFe forjada sem Id antes da assinada", nfeProc(Trocar(nfeForjada, " Id=\"" + idNFe + "\"", "") + nfe),
       "infNFe", false, false, semNFe},
      {"NFe forjada de Id com namespace antes da assinada",
       nfeProc(Trocar(nfeForjada, " Id=\"", " xmlns:f=\"urn:forjado\" f:Id=\"") + nfe), "infNFe", false, false, semNFe},
      {"NFe assinada dentro de um embrulho, forjada antes",
       nfeProc(Trocar(nfeForjada, idNFe, idOutro) + "<embrulho>" + nfe + "</embrulho>"), "infNFe", false, false, semNFe},
      {"NFe forjada depois da assinada", nfeProc(nfe + Trocar(nfeForjada, idNFe, idOutro)), "infNFe", false, false,
       semNFe},
      {"evento forjado antes do assinado em procEventoNFe", procEvento(eventoForjado + evento + retEvento),
       "infEvento", false, false, "Elemento evento sem assinatura própria no documento"},
      {"resposta assinada antes de um evento forjado", procEvento(retEventoAssinado + eventoForjado), "infEvento",
       false, false, "Elemento evento sem assinatura própria no documento"},
      {"evento forjado antes do assinado em envEvento",
       arquivo("envEvento", "1.00", "<idLote>1</idLote>" + eventoForjado + evento),
       "infEvento", false, false, "Elemento evento sem assinatura própria no documento"},
      {"inutNFe forjada antes da assinada", procInut(inutForjada + inut + retInut), "infInut", false, false,
       "Elemento inutNFe sem assinatura própria no documento"},
      {"nfeProc", nfeProc(nfe), "infNFe", true, true, ""},
      {"procEventoNFe, resposta sem assinatura", procEvento(evento + retEvento), "infEvento", true, true, ""},
      {"procEventoNFe, resposta assinada", procEvento(evento + retEventoAssinado), "infEvento", true, true, ""},
      {"ProcInutNFe, resposta sem assinatura", procInut(inut + retInut), "infInut", true, true, ""},
      {"ProcInutNFe, resposta assinada", procInut(inut + retInutAssinado), "infInut", true, true, ""},
  };
  auto& verificador = dynamic_cast<TDFeSSLXmlSignLibXml2&>(loja->SSLXmlSignClass());
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::string mensagem;
    EXPECT_EQ(loja->VerificarAssinatura(caso.documento, mensagem, caso.infElement), caso.nota) << mensagem;
    int quantidade = 0;
    EXPECT_EQ(verificador.VerificarTodasAssinaturas(caso.documento, mensagem, quantidade), caso.todas) << mensagem;
    if (caso.todas)
      EXPECT_EQ(mensagem, "");
    else
      EXPECT_THAT(mensagem, StartsWith(caso.mensagemTodas));
  }
}

// What nfe_xml verify calls genuine is a file every note of which is: a forged bare
// infNFe beside the signed NFe (which a reader takes for the note when it stands
// under any root but NFe, nfeProc or procNFe) is refused, and so is a processed
// document whose protocol names another note (another key, another digest, a second
// infProt or key in it, one hidden in a CDATA section) and an event whose SEFAZ
// answer is another key's or names a second one. The genuine documents still pass,
// and rewrite keeps the signed note under its own Id when its protocol names another
// key.
TEST_F(AssinadorTest, UtilitarioSoAceitaOArquivoCujasNotasSaoTodasGenuinas) {
  auto executar = [&](const std::vector<std::string>& argumentos) { return testpki::Executar(NFCE_NFE_XML, argumentos); };
  auto verificar = [&](const std::string& nome, const std::string& documento) {
    return executar({"verify", pasta.Escrever(nome + ".xml", documento).string()});
  };
  auto elemento = [](const std::string& texto, const std::string& nome) {
    const std::size_t inicio = texto.find("<" + nome + " ");
    const std::string fim = "</" + nome + ">";
    return texto.substr(inicio, texto.rfind(fim) + fim.size() - inicio);
  };
  auto entre = [](const std::string& texto, const std::string& abre, const std::string& fecha) {
    const std::size_t inicio = texto.find(abre) + abre.size();
    return texto.substr(inicio, texto.find(fecha, inicio) - inicio);
  };
  const std::string ns = "http://www.portalfiscal.inf.br/nfe";
  auto loja = Front();

  const std::string nfe = elemento(loja->Assinar(Ler(kDados / "samples/nfce_com_qrcode.xml"), "NFe", "infNFe"), "NFe");
  const std::string id = DUDeDFeUtil::LocalizarURIReferencia(nfe, "NFe");
  const std::string chave = id.substr(3);
  const std::string digest = entre(nfe, "<DigestValue>", "</DigestValue>");
  const std::string chaveOutra = "29181033657677000156650010001654409001654404";
  // The signed infNFe with another total and the Id of another note, bare.
  const std::string forjado = Trocar(Trocar(elemento(nfe, "infNFe"), "<vNF>150.00", "<vNF>9150.00"), chave, chaveOutra);
  const std::string forjadoComNs = Trocar(forjado, "<infNFe ", "<infNFe xmlns=\"" + ns + "\" ");

  auto protNFe = [&](const std::string& chaveProt, const std::string& digVal) {
    return "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SVRS202401151045</verAplic><chNFe>" +
           chaveProt + "</chNFe><dhRecbto>2018-10-01T10:00:02-03:00</dhRecbto><nProt>129180000000001</nProt><digVal>" +
           digVal + "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
  };
  auto nfeProc = [&](const std::string& prot) {
    return "<nfeProc xmlns=\"" + ns + "\" versao=\"4.00\">" + nfe + prot + "</nfeProc>";
  };
  const std::string digestOutro = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";

  const std::string evento =
      elemento(loja->Assinar(Ler(kDados / "dfe_ssl/evento_cancelamento.xml"), "evento", "infEvento"), "evento");
  const std::string chaveEvento = entre(evento, "<chNFe>", "</chNFe>");
  auto retEvento = [&](const std::string& chaveResposta) {
    return "<retEvento versao=\"1.00\"><infEvento Id=\"ID135250000000002\"><tpAmb>2</tpAmb><verAplic>SP_EVENTOS</verAplic>"
           "<cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" +
           chaveResposta +
           "</chNFe><tpEvento>110111</tpEvento><xEvento>Cancelamento</xEvento><nSeqEvento>1</nSeqEvento>"
           "<dhRegEvento>2025-01-15T10:30:05-03:00</dhRegEvento><nProt>135250000000002</nProt></infEvento></retEvento>";
  };
  auto procEvento = [&](const std::string& chaveResposta) {
    return "<procEventoNFe xmlns=\"" + ns + "\" versao=\"1.00\">" + evento + retEvento(chaveResposta) +
           "</procEventoNFe>";
  };
  // SEFAZ's answer alone, signed as SEFAZ signs it; and the batch answer it comes in.
  const std::string retEventoOutraAssinado = elemento(
      loja->Assinar("<retEvento xmlns=\"" + ns + "\"" + retEvento(chaveOutra).substr(10), "retEvento", "infEvento"),
      "retEvento");
  auto retEnvEvento = [&](const std::string& retornos) {
    return "<retEnvEvento xmlns=\"" + ns + "\" versao=\"1.00\"><idLote>1</idLote><tpAmb>2</tpAmb>"
           "<verAplic>SP_EVENTOS</verAplic><cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote de evento processado"
           "</xMotivo>" + retornos + "</retEnvEvento>";
  };
  const std::string inut = loja->Assinar(Ler(kDados / "dfe_ssl/inutilizacao.xml"), "inutNFe", "infInut");

  const struct {
    const char* nome;
    std::string documento;
    std::string motivo;  // part of the reason; empty: genuine
  } casos[] = {
      {"enviNFe", "<enviNFe xmlns=\"" + ns + "\" versao=\"4.00\"><idLote>1</idLote><indSinc>1</indSinc>" + nfe + forjado +
                      "</enviNFe>",
       "Elemento infNFe fora de qualquer assinatura no documento"},
      {"NFeProc", "<NFeProc xmlns=\"" + ns + "\" versao=\"4.00\">" + forjado + nfe + protNFe(chave, digest) + "</NFeProc>",
       "Elemento infNFe fora de qualquer assinatura no documento"},
      {"embrulho", "<embrulho>" + nfe + forjadoComNs + "</embrulho>",
       "Elemento infNFe fora de qualquer assinatura no documento"},
      {"envelope SOAP",
       // SOAP's namespace as the default one, which the NF-e's own overrides: the
       // signed infNFe inherits no other, so its signature verifies.
       "<Envelope xmlns=\"http://www.w3.org/2003/05/soap-envelope\">" + forjadoComNs +
           "<Body><nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4\"><enviNFe xmlns=\"" +
           ns + "\" versao=\"4.00\"><idLote>1</idLote><indSinc>1</indSinc>" + nfe +
           "</enviNFe></nfeDadosMsg></Body></Envelope>",
       "Elemento infNFe fora de qualquer assinatura no documento"},
      {"protocolo de outra loja", nfeProc(protNFe(chaveOutra, digestOutro)), "chNFe não confere"},
      {"protocolo de outro digest", nfeProc(protNFe(chave, digestOutro)), "DigestValue do documento " + chave + " não confere"},
      {"resposta do evento de outra chave", procEvento(chaveOutra), "chNFe"},
      // A reader takes the first infProt, or infEvento, and its first key: what else the
      // answer holds would prove another note, or two.
      {"protNFe com um segundo infProt",
       nfeProc(Trocar(protNFe(chave, digest), "</infProt>", "</infProt><infProt><chNFe>" + chaveOutra + "</chNFe></infProt>")),
       "mais de um protocolo (infProt), um deles da chave " + chaveOutra},
      {"protNFe com um infProt dentro do infProt",
       nfeProc(Trocar(protNFe(chave, digest), "</infProt>", "<infProt><chNFe>" + chaveOutra + "</chNFe></infProt></infProt>")),
       "mais de um protocolo (infProt), um deles da chave " + chaveOutra},
      {"infProt com uma segunda chNFe",
       nfeProc(Trocar(protNFe(chave, digest), "</chNFe>", "</chNFe><chNFe>" + chaveOutra + "</chNFe>")),
       "protocolo com mais de uma chave (chNFe), uma delas " + chaveOutra},
      {"retEvento com um segundo infEvento",
       Trocar(procEvento(chaveEvento), "</infEvento></retEvento>",
              "</infEvento><infEvento><cStat>135</cStat><chNFe>" + chaveOutra + "</chNFe></infEvento></retEvento>"),
       "retEvento que não é um só infEvento com uma só chNFe"},
      // An answer set apart from its event is no answer to it: the tasks take none that
      // does not name the event they sent, and an event's wrapper without its event
      // proves nothing of a document.
      {"resposta de outra chave num retEnvEvento ao lado do evento",
       "<procEventoNFe xmlns=\"" + ns + "\" versao=\"1.00\">" + evento + "<retEnvEvento versao=\"1.00\">" +
           retEvento(chaveOutra) + "</retEnvEvento></procEventoNFe>",
       "retEvento da chave " + chaveOutra + " sem o evento a que responde ao seu lado"},
      {"procEventoNFe só com a resposta assinada de outra chave",
       "<procEventoNFe xmlns=\"" + ns + "\" versao=\"1.00\">" + retEventoOutraAssinado + "</procEventoNFe>",
       "retEvento da chave " + chaveOutra + " sem o evento a que responde no seu procEventoNFe"},
      {"retEvento com uma segunda chNFe",
       Trocar(procEvento(chaveEvento), "<xEvento>Cancelamento</xEvento>",
              "<xEvento>Cancelamento</xEvento><chNFe>" + chaveOutra + "</chNFe>"),
       "retEvento que não é um só infEvento com uma só chNFe"},
      // No longer valid against the schema, and only a reader of the file's
      // characters sees the other protocol.
      {"protocolo de outra nota numa seção CDATA",
       nfeProc(Trocar(protNFe(chave, digest), "<xMotivo>",
                      "<xMotivo><![CDATA[<infProt><chNFe>" + chaveOutra + "</chNFe></infProt>]]>")),
       "elemento infProt da chave " + chaveOutra + " dentro de uma seção CDATA"},
      {"NFe assinada", nfe, ""},
      {"nfeProc", nfeProc(protNFe(chave, digest)), ""},
      {"procEventoNFe", procEvento(chaveEvento), ""},
      {"retEnvEvento, a resposta assinada sozinha", retEnvEvento(retEventoOutraAssinado), ""},
      {"inutNFe", inut, ""},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const auto resultado = verificar(caso.nome, caso.documento);
    if (caso.motivo.empty()) {
      EXPECT_EQ(resultado.codigo, 0) << resultado.saida;
      EXPECT_THAT(resultado.saida, HasSubstr(" válida")) << resultado.saida;
    } else {
      EXPECT_EQ(resultado.codigo, 1) << resultado.saida;
      EXPECT_THAT(resultado.saida, HasSubstr(caso.motivo));
      EXPECT_THAT(resultado.saida, Not(HasSubstr(" válida")));
    }
  }

  // The note of another shop's protocol, written again, is still the note signed.
  const auto reescrita =
      executar({"rewrite", pasta.Escrever("reescrever.xml", nfeProc(protNFe(chaveOutra, digestOutro))).string()});
  ASSERT_EQ(reescrita.codigo, 0) << reescrita.saida;
  EXPECT_THAT(reescrita.saida, HasSubstr("<infNFe Id=\"" + id + "\""));
  EXPECT_THAT(reescrita.saida, HasSubstr("<Reference URI=\"#" + id + "\""));
  EXPECT_THAT(reescrita.saida, Not(HasSubstr("Id=\"NFe" + chaveOutra + "\"")));
}

// The text in another encoding, through the C library's converter.
std::string Codificar(const std::string& utf8, const char* codificacao) {
  iconv_t cd = iconv_open(codificacao, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << codificacao;
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string saida(utf8.size() * 4 + 4, '\0');
  char* entrada = const_cast<char*>(utf8.data());
  std::size_t restante = utf8.size();
  char* destino = saida.data();
  std::size_t livre = saida.size();
  const std::size_t r = iconv(cd, &entrada, &restante, &destino, &livre);
  // A stateful encoding (UTF-7) ends its last shifted run only when told the text ended.
  iconv(cd, nullptr, nullptr, &destino, &livre);
  iconv_close(cd);
  EXPECT_NE(r, static_cast<std::size_t>(-1)) << codificacao;
  saida.resize(saida.size() - livre);
  return saida;
}

// A signed note with a second protocol, of another key, in plain markup, in a file
// that declares an encoding the rule of whose note a text is does not read (UTF-16
// without its byte-order mark among them): the parser, xmlsec1 and the signature
// check read it, the rule cannot. nfe_xml verify refuses it with the rule's reason,
// as it refuses the same file in an encoding the rule reads; the genuine note passes
// in such an encoding, and is refused in one the rule cannot read.
TEST_F(AssinadorTest, UtilitarioRecusaOArquivoQueARegraNaoLe) {
  const std::string ns = "http://www.portalfiscal.inf.br/nfe";
  const std::string chaveOutra = "29181033657677000156650010001654409001654404";
  auto loja = Front();
  // The note with a character past ASCII, so that its bytes differ from UTF-8's.
  auto nfeProc = [&](const std::string& letra, bool segundoInfProt) {
    const std::string assinado = loja->Assinar(
        Trocar(Ler(kDados / "samples/nfce_com_qrcode.xml"), "VENDA DE MERC", "VENDA " + letra + " DE MERC"), "NFe",
        "infNFe");
    const std::size_t inicio = assinado.find("<NFe");
    const std::string nfe = assinado.substr(inicio, assinado.rfind("</NFe>") + 6 - inicio);
    const std::string chave = DUDeDFeUtil::LocalizarURIReferencia(nfe, "NFe").substr(3);
    const std::size_t digest = nfe.find("<DigestValue>") + 13;
    std::string prot = "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SVRS202401151045</verAplic><chNFe>" +
                       chave + "</chNFe><dhRecbto>2018-10-01T10:00:02-03:00</dhRecbto><nProt>129180000000001</nProt>"
                       "<digVal>" + nfe.substr(digest, nfe.find("</DigestValue>") - digest) +
                       "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
    if (segundoInfProt) prot = Trocar(prot, "</infProt>", "</infProt><infProt><chNFe>" + chaveOutra + "</chNFe></infProt>");
    return "<nfeProc xmlns=\"" + ns + "\" versao=\"4.00\">" + nfe + prot + "</nfeProc>";
  };
  const std::string declaracao = "<?xml version=\"1.0\" encoding=\"%s\"?>";
  auto arquivo = [&](const char* declarada, const char* bytes, const std::string& letra, bool segundo, bool bom = false) {
    const std::string texto = base::ReplaceAll(declaracao, "%s", declarada) + nfeProc(letra, segundo);
    return (bom ? std::string("\xFF\xFE") : std::string()) + Codificar(texto, bytes);
  };
  // UTF-7 lets a file write its markup directly and hide a part of it in shifted
  // sequences ("+ADw-infProt+AD4-"): a reader of the bytes as UTF-8 sees one protocol,
  // the parser two. The signature's Base64 keeps its '+' as "+-".
  const std::string utf7 = base::ReplaceAll(declaracao, "%s", "UTF-7") +
                           Trocar(base::ReplaceAll(nfeProc("A", false), "+", "+-"), "</protNFe>",
                                  Codificar("<infProt><chNFe>" + chaveOutra + "</chNFe></infProt>", "UTF-7") +
                                      "</protNFe>");
  const std::string duasChaves = "mais de um protocolo (infProt), um deles da chave " + chaveOutra;
  const struct {
    const char* nome;
    std::string bytes;
    bool recusado;
    std::string motivo;  // of a refusal, beside the rule's words: what the rule reads in it
  } casos[] = {
      {"ISO-8859-2", arquivo("ISO-8859-2", "ISO-8859-2", "\xC4\x8C", true), true, ""},
      {"KOI8-R", arquivo("KOI8-R", "KOI8-R", "\xD0\x96", true), true, ""},
      {"UTF-16 sem BOM", arquivo("UTF-16", "UTF-16LE", "\xC4\x8C", true), true, ""},
      {"UTF-16BE sem BOM", arquivo("UTF-16", "UTF-16BE", "\xC4\x8C", true), true, ""},
      {"nota genuína em ISO-8859-2", arquivo("ISO-8859-2", "ISO-8859-2", "\xC4\x8C", false), true, ""},
      {"UTF-7 com um protocolo escondido", utf7, true, ""},
      // Encodings the rule reads: the second protocol is seen and named.
      {"ISO-8859-1", arquivo("ISO-8859-1", "ISO-8859-1", "\xC3\x89", true), true, duasChaves},
      {"UTF-16 com BOM", arquivo("UTF-16", "UTF-16LE", "\xC4\x8C", true, true), true, duasChaves},
      {"nota genuína em UTF-16 com BOM", arquivo("UTF-16", "UTF-16LE", "\xC4\x8C", false, true), false, ""},
      {"nota genuína em ISO-8859-1", arquivo("ISO-8859-1", "ISO-8859-1", "\xC3\x89", false), false, ""},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // What the file holds is signed as it is read: the refusal is of the reading.
    const auto xmlsec1 = Xmlsec1(caso.bytes, "infNFe");
    EXPECT_EQ(xmlsec1.codigo, 0) << xmlsec1.saida;
    const auto resultado =
        testpki::Executar(NFCE_NFE_XML, {"verify", pasta.Escrever(std::string(caso.nome) + ".xml", caso.bytes).string()});
    if (!caso.recusado) {
      EXPECT_EQ(resultado.codigo, 0) << resultado.saida;
      EXPECT_THAT(resultado.saida, HasSubstr("1 assinatura válida"));
      continue;
    }
    // The reason is the rule's own, whatever it says of an encoding it cannot read.
    const pcnProcNFe::TNotaDoDocumento lida = pcnProcNFe::NotaDoDocumento(caso.bytes);
    EXPECT_NE(lida.Leitura, pcnProcNFe::TNotaDoDocumento::TLeitura::Nota);
    EXPECT_EQ(resultado.codigo, 1) << resultado.saida;
    EXPECT_THAT(resultado.saida, HasSubstr("Documento recusado: " + lida.Descricao()));
    EXPECT_THAT(resultado.saida, HasSubstr(caso.motivo));
    EXPECT_THAT(resultado.saida, Not(HasSubstr(" válida")));
  }
}

// An exclusive canonicalisation may name the prefixes it treats as inclusive; the
// signer canonicalised with them (here xmlns:extra, declared above the signed element
// and used by nothing in it), and so must the verifier.
TEST_F(AssinadorTest, PrefixosInclusivosDaCanonicalizacaoExclusiva) {
  const std::string nfce = Ler(kDados / "samples/nfce_sem_qrcode.xml");
  const std::string uri = DUDeDFeUtil::LocalizarURIReferencia(nfce, "NFe");
  const std::string exclusiva = "http://www.w3.org/2001/10/xml-exc-c14n#";
  const std::string inclusivos = "<ec:InclusiveNamespaces xmlns:ec=\"" + exclusiva + "\" PrefixList=\"extra nada\"/>";
  auto comInclusivos = [&](const std::string& modelo, const std::string& elemento) {
    const std::string vazio = "<" + elemento + " Algorithm=\"" + exclusiva + "\" />";
    return Trocar(modelo, vazio, "<" + elemento + " Algorithm=\"" + exclusiva + "\">" + inclusivos + "</" + elemento + ">");
  };
  struct Caso {
    const char* nome;
    bool naReferencia, noSignedInfo;
  };
  const Caso casos[] = {
      {"na Transform da Reference", true, false},
      {"no CanonicalizationMethod", false, true},
      {"nos dois", true, true},
  };
  auto loja = Front();
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::string modelo = DUDeDFeUtil::MontarModeloAssinatura(uri, true, "", dgstSHA256, "", true);
    if (caso.naReferencia) modelo = comInclusivos(modelo, "Transform");
    if (caso.noSignedInfo) modelo = comInclusivos(modelo, "CanonicalizationMethod");
    const std::size_t nfe = nfce.find("<NFe");
    const std::string documento =
        "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" xmlns:extra=\"urn:extra\" versao=\"4.00\">" +
        nfce.substr(nfe, nfce.find("<Signature") - nfe) + modelo + "</NFe></nfeProc>";
    const std::string assinado = AssinarComXmlsec1(documento, "infNFe");
    ASSERT_THAT(assinado, HasSubstr("PrefixList=\"extra nada\""));
    EXPECT_EQ(Xmlsec1(assinado, "infNFe").codigo, 0);

    const Veredito v = VerificarDosDoisModos(*loja, assinado);
    EXPECT_TRUE(v.nota) << v.mensagemNota;
    EXPECT_TRUE(v.todas) << v.mensagemTodas;
    const std::string alterado = Trocar(assinado, "<vNF>", "<vNF>1");
    EXPECT_NE(Xmlsec1(alterado, "infNFe").codigo, 0);
    const Veredito recusado = VerificarDosDoisModos(*loja, alterado);
    EXPECT_FALSE(recusado.nota);
    EXPECT_EQ(recusado.mensagemNota, "DigestValue não confere. Conteúdo de \"infNFe\" foi alterado");
    EXPECT_FALSE(recusado.todas);
  }
}

// A document type declaration brings entities that every text read expands (a few
// hundred bytes of them make gigabytes): each command of the utility refuses the
// document at the declaration, with the reason.
TEST_F(AssinadorTest, UtilitarioRecusaDeclaracaoDeTipoDeDocumento) {
  const std::string nfce = Ler(kDados / "samples/nfce_com_qrcode.xml");
  // One level of entities, which libxml2's own guard lets through: natOp would be read
  // as ten times the text.
  const std::string entidades =
      "<!DOCTYPE NFe [<!ENTITY a \"VENDA DE MERCADORIA \"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>";
  const std::size_t raiz = nfce.find("<NFe");
  const std::string comDoctype = nfce.substr(0, raiz) + entidades +
                                 Trocar(nfce.substr(raiz), "VENDA DE MERC. ADQ. E/OU REC. DE TERCEIROS C/ REG. SUB.TRIB.", "&b;");
  const fs::path arquivo = pasta.Escrever("doctype.xml", comDoctype);
  for (const char* comando : {"rewrite", "validate", "verify"}) {
    SCOPED_TRACE(comando);
    const auto resultado = testpki::Executar(NFCE_NFE_XML, {comando, arquivo.string()});
    EXPECT_EQ(resultado.codigo, 1);
    EXPECT_THAT(resultado.saida, HasSubstr("Documento XML com declaração DOCTYPE não é aceito."));
    EXPECT_THAT(resultado.saida, Not(HasSubstr("VENDA DE MERCADORIA")));
  }
}

}  // namespace

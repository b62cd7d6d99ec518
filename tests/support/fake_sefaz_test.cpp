// The fake SEFAZ driven with the project's own transport (TDFeSSL over the libcurl
// HTTPS provider, a PKCS#12 of the test authority) and request writers: the services
// table leads the component to it, each scripted answer arrives in its published
// layout and is read by the project's readers, each failure mode reaches the client,
// and the requests it must refuse are refused and recorded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/text.h"
#include "dfe/componente_nfe.h"
#include "dfe/events/evento_nfe.h"
#include "dfe/messages/distribuicao.h"
#include "dfe/messages/requisicoes.h"
#include "dfe/messages/respostas.h"
#include "dfe_ssl/dfe_ssl.h"
#include "dfe_ssl/libxml2/xmlsign.h"
#include "nfe/util/dfe_util.h"
#include "nfe/util/timezone.h"
#include "support/esquema.h"
#include "support/fake_sefaz.h"
#include "support/fake_sefaz_interno.h"
#include "support/pki.h"

namespace {

using namespace fakesefaz;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using S = Servico;

// The password that protects every PKCS#12 built here and that each client gets through SetSenha.
// The other-authority client in the refusal test uses it too, so the two must stay the same.
constexpr const char* kSenha = "senha-da-loja";
// Its first eight digits are the raizCNPJ of the CSC requests. It is also the CNPJ in the
// certificate, in every key from Chave, and in the events, inutilisations and distribution
// requests.
constexpr const char* kCNPJ = "33657677000156";  // the sample NFC-e's emitter
// The default-namespace attribute that opens the hand-built enviNFe and is passed as text to the
// writers that take the namespace as a string.
const std::string kXmlns = std::string("xmlns=\"") + kNamespaceNFe + "\"";
// Every request built here says homologation. The refusal test turns tpAmb 2 into 1 and expects
// "tpAmb 1 enviado ao ambiente H".
constexpr auto H = TDUDeTipoAmbiente::taHomologacao;

// Issues a certificate for the shop's CNPJ from the given authority and packs it into a PKCS#12
// under kSenha. The default authority is the one the fake accepts signers from. The refusal test
// passes another authority to get a signer the fake must reject.
std::string Pfx(const testpki::Autoridade& autoridade = testpki::Autoridade::Padrao()) {
  return testpki::Pkcs12(autoridade.Emitir(testpki::ECNPJ("PMZ CENTRO NORTE S/A", kCNPJ)), kSenha);
}

// The answer message inside the result element of an answer envelope.
std::string Resultado(const std::string& envelope) {
  // Walks Envelope, then Body, then the Body's first child. When that child's name ends in
  // "Response" (as nfeStatusServicoNF2Response does), it steps one level down to the result
  // element. If the result element has element children, the first is serialised as the message.
  // Otherwise its text is returned, which is what an answer sent escaped arrives as. An empty Body
  // gives "", which the SemResultado case expects.
  Doc doc = Ler(envelope);
  const std::vector<xmlNodePtr> corpo = Filhos(Filho(xmlDocGetRootElement(doc.get()), "Body"));
  if (corpo.empty()) return "";
  xmlNodePtr resultado = corpo.front();
  if (std::string(reinterpret_cast<const char*>(resultado->name)).ends_with("Response"))
    resultado = Filhos(resultado).front();
  const std::vector<xmlNodePtr> mensagem = Filhos(resultado);
  return mensagem.empty() ? Texto(resultado) : Serializar(mensagem.front());
}

// The first cStat of a message (the answer's own, before any protocol's).
int CStat(const std::string& mensagem) {
  // Descendants come in document order, so the answer's own cStat comes before the one inside
  // protNFe/infProt. For example, a batch answer with 104 outside and 100 in its protocol gives
  // 104. A message without cStat gives 0.
  Doc doc = Ler(mensagem);
  const auto todos = Descendentes(xmlDocGetRootElement(doc.get()), "cStat");
  return todos.empty() ? 0 : std::stoi(Texto(todos.front()));
}

// Reads the text at a slash-separated path below the root, such as "protNFe/infProt/cStat" under
// retEnviNFe. The authorisation test treats an empty result as nProt being absent.
std::string Campo(const std::string& xml, const char* caminho) {
  Doc doc = Ler(xml);
  return TextoDe(xmlDocGetRootElement(doc.get()), caminho);
}

// Each test gets a new temporary folder, a new fake and a new client. Members are built in
// declaration order before the constructor body runs, so pasta and fake already exist when the CA
// file is written.
class FakeSefazTest : public ::testing::Test {
 protected:
  FakeSefazTest() {
    // The time zone is fixed by hand at -03:00, so the dates the writers put in events and
    // requests do not follow the machine's zone. This is process-wide configuration, not per test.
    TimeZoneConfGlobal().SetModoDeteccao(tzManual);
    TimeZoneConfGlobal().SetTimeZoneStr("-03:00");
    // OpenSSL handles crypto and HTTP, and libxml2 signs. The consultation test casts
    // SSLXmlSignClass to TDFeSSLXmlSignLibXml2, and that cast holds only with xsLibXml2.
    ssl.SetSSLCryptLib(cryOpenSSL);
    ssl.SetSSLHttpLib(httpOpenSSL);
    ssl.SetSSLXmlSignLib(xsLibXml2);
    // The client certificate for the TLS handshake and for Assinar. The failure test turns its use
    // off and expects the handshake to be refused.
    ssl.SetDadosPFX(Pfx());
    ssl.SetSenha(kSenha);
    // The fake's authority is written as PEM into the temporary folder and becomes the client's CA
    // file for the HTTPS connection to 127.0.0.1.
    ssl.SetArquivoCA(pasta.Escrever("ac.pem", fake.PemAutoridade()).string());
    ssl.SetTimeOut(testsrv::kTempoFolgadoMs);  // the fake's schema checks take a while under the sanitizers
  }

  // The SOAP 1.2 envelope of the web-service base around the message, posted with the
  // service's action; the answer message comes back.
  std::string Enviar(Servico s, const std::string& dados, const std::string& modelo = "NFCe", bool zipado = false) {
    // The message goes in unchanged. For a zipped send, callers pass the base64 of the gzipped
    // batch, and it lands inside nfeDadosMsgZip.
    std::string corpo = dados;
    std::string elemento = zipado ? "nfeDadosMsgZip" : "nfeDadosMsg";
    // Distribution is the one service whose Body element is not one of the two data elements.
    if (s == S::Distribuicao) {
      elemento = "nfeDistDFeInteresse";  // the writer puts nfeDadosMsg around distDFeInt
    }
    // The service's namespace is the default namespace of both the Body element and the CSC
    // header.
    const std::string ns = FakeSefaz::Namespace(s);
    std::string cabecalho;
    // Only the CSC request gets a SOAP header: nfeCabecMsg with cUF 35 and versaoDados 1.00. Every
    // other service goes without one.
    if (s == S::Csc)
      cabecalho = "<soap12:Header><nfeCabecMsg xmlns=\"" + ns +
                  "\"><cUF>35</cUF><versaoDados>1.00</versaoDados></nfeCabecMsg></soap12:Header>";
    // A SOAP 1.2 envelope. The refusal test shows the fake rejects the 1.1 namespace and an
    // unexpected Body element.
    std::string envelope =
        "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">" +
        cabecalho + "<soap12:Body><" + elemento + " xmlns=\"" + ns + "\">" + corpo + "</" + elemento +
        "></soap12:Body></soap12:Envelope>";
    // The XML declaration goes in front only when the envelope has no signature. Signed notes,
    // events and inutilisations are sent without one.
    if (!DUDeDFeUtil::XmlPossuiAssinatura(envelope)) envelope = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + envelope;
    // The shipped table has the register only in the NF-e sections and the CSC only in
    // the NFC-e sections of AM and GO.
    const std::string url = s == S::Cadastro ? fake.Url(s, "NFe")
                            : s == S::Csc    ? fake.Url(s, "NFCe", 'H', "AM")
                                             : fake.Url(s, modelo);
    // Transport and HTTP failures surface as EDUDeDFeException from ssl.Enviar, as the failure
    // test expects. An answer without a result element comes back as "".
    return Resultado(ssl.Enviar(envelope, url, FakeSefaz::SoapAction(s, zipado)));
  }

  // The sample NFC-e under another key, signed by the shop.
  std::string NFCe(int numero) {
    // The sample is read once, at the first call (a function-local static filled by the lambda),
    // and shared by every test.
    static const std::string original = [] {
      std::string xml;
      base::TryReadFileBytes(std::string(NFCE_TEST_DATA_DIR) + "/samples/nfce_com_qrcode.xml", xml);
      return xml;
    }();
    const std::string chave = Chave(numero);
    // Each literal occurrence of the sample's key becomes Chave(numero). That lets tests predict
    // the key the answers will carry and keep notes with different numbers apart.
    const std::string xml = base::ReplaceAll(original, "29181033657677000156650010001654399001654399", chave);
    // Signed after the key is replaced, with the shop's certificate over infNFe. The new signature
    // covers the new key, and its DigestValue becomes the digVal the authorisation test compares.
    const std::string assinado = ssl.Assinar(xml, "NFe", "infNFe");
    // Whatever the signed text holds before the NFe element is dropped, so only the NFe element
    // goes into the batch.
    return assinado.substr(assinado.find("<NFe"));
  }
  static std::string Chave(int numero) {
    // The same numero always gives the same key. So NFCe(n) and Chave(n) agree, and tests can name
    // a note's key without reading the note.
    return DUDeDFeUtil::MontarChaveDFe(29, kCNPJ, 1, base::EncodeDate(2018, 10, 1), numero, 9, numero, 65);
  }
  // Batch idLote 1, with indSinc 1 unless asynchronous is asked for. The notes are appended as
  // given, already signed by NFCe. The authorisation test's script matches the request's indSinc
  // field against "1".
  static std::string EnviNFe(const std::vector<std::string>& notas, bool sincrono = true) {
    std::string lote =
        "<enviNFe " + kXmlns + " versao=\"4.00\"><idLote>1</idLote><indSinc>" + (sincrono ? "1" : "0") + "</indSinc>";
    for (const std::string& n : notas) lote += n;
    return lote + "</enviNFe>";
  }
  // The consultation request for one key, produced by the project's writer in version 4.00.
  static std::string ConsSit(const std::string& chave) {
    TConsSitNFe c;
    c.tpAmb = H;
    c.chNFe = chave;
    c.Versao = "4.00";
    return c.GerarXML();
  }
  // This writer leaves its output in Gerador.ArquivoFormatoXML, so the text is taken from there
  // after GerarXML, not from its result.
  static std::string ConsReci(const std::string& nRec) {
    TConsReciDFe c("4.00", "NFe", kXmlns);
    c.tpAmb = H;
    c.nRec = nRec;
    c.GerarXML();
    return c.Gerador.ArquivoFormatoXML;
  }
  // A model-65, series-1 range from inicio to fim for 2024. The unsigned form is what the "sem
  // assinatura" case sends, and what the other-authority and encoded-twice cases sign themselves.
  std::string Inut(int inicio, int fim, bool assinar = true) {
    TinutNFe i;
    i.tpAmb = H;
    i.cUF = 29;
    i.ano = 2024;
    i.CNPJ = kCNPJ;
    i.modelo = 65;
    i.serie = 1;
    i.nNFIni = inicio;
    i.nNFFin = fim;
    i.xJust = "Numeração pulada por falha no sistema";
    i.Versao = "4.00";
    const std::string xml = i.GerarXML();
    return assinar ? ssl.Assinar(xml, "inutNFe", "infInut") : xml;
  }
  // A one-event batch with sequence 1, a fixed nProt and a justification, signed over infEvento.
  // The same key always gives an event with the same content, which is how the "evento repetido"
  // case sends a repeat.
  std::string EnvEvento(const std::string& chave, TDUDeTipoEvento tipo = TDUDeTipoEvento::teCancelamento) {
    TEventoNFe w;
    w.idLote = 5;
    w.Versao = "1.00";
    TInfEventoCollectionItem* e = w.Evento().New();
    e->InfEvento.tpAmb = H;
    e->InfEvento.CNPJ = kCNPJ;
    e->InfEvento.chNFe = chave;
    e->InfEvento.dhEvento = base::EncodeDateTime(2024, 5, 10, 14, 30, 0);
    e->InfEvento.tpEvento = tipo;
    e->InfEvento.nSeqEvento = 1;
    e->InfEvento.detEvento.nProt = "129240000000001";
    e->InfEvento.detEvento.xJust = "Cancelamento por erro de digitação";
    w.GerarXml();
    return ssl.Assinar(w.XmlEnvio, "evento", "infEvento");
  }
  // The by-key test passes an empty ultNSU together with a key. Every other caller passes only an
  // NSU, and the key stays empty.
  static std::string DistNSU(const std::string& ultNSU, const std::string& chave = "") {
    TDistDFeInt d("1.01", kXmlns, "nfeDadosMsg", "consChNFe", "chNFe", true);
    d.tpAmb = H;
    d.cUFAutor = 35;
    d.CNPJCPF = kCNPJ;
    d.ultNSU = ultNSU;
    d.Chave = chave;
    return d.GerarXML();
  }
  // Status request for cUF 35 in homologation. The refusal test edits its text (STATUS to ESTADO,
  // tpAmb 2 to 1) to get requests that break the schema or the environment.
  static std::string ConsStat() {
    TConsStatServ c("4.00", kXmlns, "", true);
    c.tpAmb = H;
    c.cUF = 35;
    return c.GerarXML();
  }

  // Holds the CA file, the services table and proc.xml for this test only.
  testpki::PastaTemporaria pasta{"nfce-fake-sefaz"};
  FakeSefaz fake;
  TDFeSSL ssl;
};

TEST_F(FakeSefazTest, ATabelaDeServicosEAEmbarcadaComOsEnderecosNoFake) {
  // Line for line the shipped table; only the web-service addresses differ, each now
  // the fake's. The NFC-e's printed addresses and the namespace and action sections
  // are the shipped ones.
  const std::vector<std::string> embarcada = base::Split(base::ReadFileBytes(NFCE_SERVICOS_INI), '\n');
  // The fake's table is compared line by line with the shipped one.
  const std::vector<std::string> doFake = base::Split(fake.TabelaServicos(), '\n');
  // Equal line counts are required so that index i pairs the same entry in both tables.
  ASSERT_EQ(doFake.size(), embarcada.size());
  // The prefix every rewritten address must start with: the fake's own port on the loopback
  // address.
  const std::string local = "https://127.0.0.1:" + std::to_string(fake.Porta()) + "/";
  int enderecos = 0;
  for (std::size_t i = 0; i < embarcada.size(); ++i) {
    const std::string antes = base::Trim(embarcada[i]);
    const std::string depois = base::Trim(doFake[i]);
    // Unchanged lines are skipped. A changed line must keep its key up to '=', must have held an
    // https address, must now point under the fake, and must not be a "URL-" entry, since those
    // printed addresses stay as shipped.
    if (antes == depois) continue;
    SCOPED_TRACE(antes);
    const std::size_t igual = antes.find('=');
    ASSERT_NE(igual, std::string::npos);
    EXPECT_EQ(depois.substr(0, igual + 1), antes.substr(0, igual + 1));
    EXPECT_TRUE(antes.substr(igual + 1).starts_with("https://")) << "só endereços mudam";
    EXPECT_TRUE(depois.substr(igual + 1).starts_with(local));
    EXPECT_FALSE(antes.starts_with("URL-"));
    ++enderecos;
  }
  // The count requires that a large part of the table was rewritten, not just a handful of
  // entries.
  EXPECT_GT(enderecos, 300);

  // What a shop looks up reaches the fake, delegations included, at the address of the
  // section the delegation ends in.
  struct Busca {
    const char* modelo;
    const char* uf;
    char ambiente;
    const char* nome;
    double versao;
    Servico servico;
    const char* secao;  // where the address is
  };
  // Several lookups are delegated to another section. For example, BA's NFC-e authorisation
  // resolves to NFCe_SVRS_H, AC's NF-e status to NFe_SVRS_P, and MA's inutilisation to NFe_SVAN_H.
  const Busca buscas[] = {
      {"NFCe", "BA", 'H', "NfeAutorizacao", 4.00, S::Autorizacao, "NFCe_SVRS_H"},
      {"NFCe", "SP", 'P', "NfeConsultaProtocolo", 4.00, S::Consulta, "NFCe_SP_P"},
      {"NFe", "SVC-AN", 'H', "NfeAutorizacao", 4.00, S::Autorizacao, "NFe_SVC-AN_H"},
      {"NFe", "SVC-RS", 'P', "RecepcaoEvento", 4.00, S::Evento, "NFe_SVC-RS_P"},
      {"NFe", "AC", 'P', "NfeStatusServico", 4.00, S::Status, "NFe_SVRS_P"},
      {"NFe", "MA", 'H', "NfeInutilizacao", 4.00, S::Inutilizacao, "NFe_SVAN_H"},
      {"NFe", "BA", 'H', "NfeConsultaCadastro", 2.00, S::Cadastro, "NFe_BA_H"},
      {"NFCe", "AM", 'H', "AdministrarCSCNFCe", 1.00, S::Csc, "NFCe_AM_H"},
      {"NFe", "AN", 'H', "NFeDistribuicaoDFe", 1.01, S::Distribuicao, "NFe_AN_H"},
  };
  // A real component reads the table the fake produced, from a file in the temporary folder, with
  // the project's schemas.
  TDUDeNFe nfe;
  nfe.Configuracoes().Arquivos().SetPathSchemas(NFCE_SCHEMA_DIR);
  nfe.Configuracoes().Arquivos().SetIniServicos(pasta.Escrever("servicos.ini", fake.TabelaServicos()).string());
  for (const Busca& b : buscas) {
    SCOPED_TRACE(std::string(b.modelo) + "_" + b.uf + "_" + b.ambiente + " " + b.nome);
    double versao = b.versao;
    std::string url, servico, acao;
    nfe.LerServicoDeParams(b.modelo, b.uf, b.ambiente == 'P' ? TDUDeTipoAmbiente::taProducao : H, b.nome, versao, url,
                           servico, acao);
    // The resolved address must equal the fake's own for the same service, model, environment and
    // state, and must sit under the expected section.
    EXPECT_EQ(url, fake.Url(b.servico, b.modelo, b.ambiente, b.uf));
    EXPECT_THAT(url, HasSubstr(std::string("/") + b.secao + "/"));
  }
  // The distribution is national: its address whatever the state.
  EXPECT_THAT(fake.Url(S::Distribuicao), HasSubstr("/NFe_AN_H/"));
  // Bahia's NF-e sections name their SOAP actions, which are the ones SEFAZ publishes.
  double versao = 4.00;
  std::string url, servico, acao;
  // Besides the address, the lookup also returns the SOAP action, and Bahia's must equal the one
  // the fake expects.
  nfe.LerServicoDeParams("NFe", "BA", H, "NfeAutorizacao", versao, url, servico, acao);
  EXPECT_EQ(acao, FakeSefaz::SoapAction(S::Autorizacao));
  // A service the table has not for a state is not the fake's to add.
  EXPECT_EQ(fake.Url(S::Csc, "NFCe", 'H', "SP"), "");
  // The NFC-e's QR-code address is the shipped table's.
  EXPECT_THAT(nfe.LerURLDeParams("NFCe", "SP", H, "URL-QRCode", 2.00), HasSubstr("fazenda.sp.gov.br"));
}

TEST_F(FakeSefazTest, CadaServicoRespondeComoRoteirizado) {
  // A register request for SP in version 2.00. The same text serves both register cases, which
  // differ only in the scripted answer.
  TConsCad cad;
  cad.UF = "SP";
  cad.CNPJ = kCNPJ;
  cad.Versao = "2.00";
  // A CSC request for the given operation, with a fixed id 1 and code. The cases use it to
  // consult, to ask for a new CSC and to revoke.
  auto csc = [](TpcnIndOperacao op) {
    TAdmCSCNFCe a;
    a.Versao = "1.00";
    a.tpAmb = H;
    a.indOP = op;
    a.raizCNPJ = "33657677";
    a.idCsc = 1;
    a.codigoCsc = "0123456789ABCDEF0123456789ABCDEF0123";
    return a.GerarXML();
  };
  // roteiro is the scripted answer, and an empty one leaves the fake its default. cStat is the
  // first cStat expected, esquema the XSD the answer must pass, and contem a fragment the answer
  // must hold.
  struct Caso {
    const char* nome;
    Servico servico;
    std::string dados;
    Resposta roteiro;
    int cStat;
    const char* esquema;  // of the answer; "" without a published one
    const char* contem;
  };
  // Built once, so the second inutilisation case sends exactly the same range and the fake,
  // remembering the first, answers 563.
  const std::string inut = Inut(10, 12);
  // Both event cases use this key, so the second one is a repeat and its event gets 573 while the
  // batch stays 128.
  const std::string chave = Chave(77);
  // Order matters. The two repeat cases rely on the fake still remembering what the case before
  // them sent, even though each case clears the script.
  const Caso casos[] = {
      {"status", S::Status, ConsStat(), {}, 107, "retConsStatServ_v4.00.xsd", "<tMed>1</tMed>"},
      {"status paralisado",
       S::Status,
       ConsStat(),
       {.cStat = 109, .xObs = "Manutenção"},
       109,
       "retConsStatServ_v4.00.xsd",
       "<xObs>Manutenção</xObs>"},
      {"cadastro", S::Cadastro, cad.GerarXML(), {}, 111, "retConsCad_v2.00.xsd", "<CNPJ>33657677000156</CNPJ>"},
      {"cadastro com dois",
       S::Cadastro,
       cad.GerarXML(),
       {.cadastros = {{}, {.IE = "999888777666"}}},
       112,
       "retConsCad_v2.00.xsd",
       "<IE>999888777666</IE>"},
      {"CSC consultado", S::Csc, csc(TpcnIndOperacao::ioConsultaCSC), {}, 150, "", "<idCsc>000001</idCsc>"},
      {"CSC novo", S::Csc, csc(TpcnIndOperacao::ioNovoCSC), {}, 151, "", "<idCsc>000002</idCsc>"},
      {"CSC revogado", S::Csc, csc(TpcnIndOperacao::ioRevogaCSC), {}, 152, "", "<indOp>3</indOp>"},
      {"CSC sem ativo", S::Csc, csc(TpcnIndOperacao::ioConsultaCSC), {.cStat = 153}, 153, "", "Nenhum CSC ativo"},
      {"inutilização", S::Inutilizacao, inut, {}, 102, "retInutNFe_v4.00.xsd", "<nProt>"},
      {"a mesma faixa outra vez", S::Inutilizacao, inut, {}, 563, "retInutNFe_v4.00.xsd", "mesma faixa"},
      {"distribuição vazia",
       S::Distribuicao,
       DistNSU("5"),
       {},
       137,
       "retDistDFeInt_v1.01.xsd",
       "<ultNSU>000000000000005</ultNSU>"},
      {"evento", S::Evento, EnvEvento(chave), {}, 128, "retEnvEvento_v1.00.xsd", "<cStat>135</cStat>"},
      {"evento repetido", S::Evento, EnvEvento(chave), {}, 128, "retEnvEvento_v1.00.xsd", "<cStat>573</cStat>"},
      {"evento sem vínculo",
       S::Evento,
       EnvEvento(Chave(78)),
       {.eventos = {{.cStat = 136}}},
       128,
       "retEnvEvento_v1.00.xsd",
       "<cStat>136</cStat>"},
      {"evento fora de prazo",
       S::Evento,
       EnvEvento(Chave(79)),
       {.eventos = {{.cStat = 155}}},
       128,
       "retEnvEvento_v1.00.xsd",
       "<cStat>155</cStat>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Each case scripts one answer for its service, with no key and no field conditions, so it
    // applies to whatever request of that service comes next.
    fake.LimparRoteiro();
    fake.Roteiro({{c.servico, "", {}, c.roteiro}});
    const std::string resposta = Enviar(c.servico, c.dados);
    EXPECT_EQ(CStat(resposta), c.cStat);
    EXPECT_THAT(resposta, HasSubstr(c.contem));
    // CSC answers have no published schema here, so only their cStat and fragment are checked.
    if (*c.esquema) {
      EXPECT_THAT(nfce_teste::ValidarEsquema(resposta, c.esquema), IsEmpty()) << resposta;
    }
  }
  // None of the requests above broke any of the fake's checks.
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

TEST_F(FakeSefazTest, AutorizacaoDevolveOProtocoloDaNotaRecebida) {
  struct Caso {
    int cStatProtocolo;
    bool comProtocolo;  // nProt, and the note remembered as authorised or denied
  };
  // Three protocol statuses come with nProt and are remembered. With 539, the protocol comes back
  // without nProt and the fake does not remember the note.
  const Caso casos[] = {{100, true}, {150, true}, {301, true}, {539, false}};
  // Pre-incremented, so the cases use numbers 101 to 104. Chave(101) is the note authorised with
  // 100, which ProcNFe reads below.
  int numero = 100;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.cStatProtocolo);
    const std::string nfce = NFCe(++numero);
    const std::string chave = Chave(numero);
    // Each entry is bound to its note's key and to the request field indSinc 1. The script is not
    // cleared between cases, and every entry names a different key.
    fake.Roteiro({{S::Autorizacao, chave, {{"indSinc", "1"}}, {.cStatProtocolo = c.cStatProtocolo}}});
    const std::string resposta = Enviar(S::Autorizacao, EnviNFe({nfce}));
    EXPECT_THAT(nfce_teste::ValidarEsquema(resposta, "retEnviNFe_v4.00.xsd"), IsEmpty());
    // The batch answer is 104 whatever the protocol inside carries.
    EXPECT_EQ(CStat(resposta), 104);
    EXPECT_EQ(Campo(resposta, "protNFe/infProt/cStat"), std::to_string(c.cStatProtocolo));
    EXPECT_EQ(Campo(resposta, "protNFe/infProt/chNFe"), chave);
    // digVal equals the note's own DigestValue, tying the protocol to the note as it was signed.
    EXPECT_EQ(Campo(resposta, "protNFe/infProt/digVal"), Campo(nfce, "Signature/SignedInfo/Reference/DigestValue"));
    EXPECT_EQ(Campo(resposta, "protNFe/infProt/nProt").empty(), !c.comProtocolo);
    EXPECT_EQ(fake.ProtNFe(chave).empty(), !c.comProtocolo);
  }
  // The nfeProc of what the fake authorised: the note as signed, valid and verifiable.
  const std::string proc = fake.ProcNFe(Chave(101));
  EXPECT_THAT(nfce_teste::ValidarEsquema(proc, "procNFe_v4.00.xsd"), IsEmpty());
  // Runs the external xmlsec1 tool with the Id attribute of infNFe. --insecure skips the
  // certificate chain, so only the signature itself is checked.
  const auto xmlsec1 = testpki::Executar(
      "xmlsec1", {"--verify", "--insecure", "--id-attr:Id", "infNFe", pasta.Escrever("proc.xml", proc).string()});
  EXPECT_EQ(xmlsec1.codigo, 0) << xmlsec1.saida;
  // The same key again is a duplicate; a zipped batch arrives as well.
  fake.LimparRoteiro();
  // With the script cleared, the fake answers by its own memory: key 101 was authorised, so the
  // same note again gets 204.
  EXPECT_EQ(Campo(Enviar(S::Autorizacao, EnviNFe({NFCe(101)})), "protNFe/infProt/cStat"), "204");
  // The batch gets a declaration, then gzip, then base64, and goes as nfeDadosMsgZip with the
  // zipped action. Key 120 is new and gets 100.
  const std::string zip =
      base::EncodeBase64(Gzip(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + EnviNFe({NFCe(120)})));
  EXPECT_EQ(Campo(Enviar(S::Autorizacao, zip, "NFCe", true), "protNFe/infProt/cStat"), "100");
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

// A component sends request after request on one connection, and the fake keeps it
// for as many as come: a test or benchmark of later requests pays no handshake it did
// not ask for (the server library's default closes a connection after five).
TEST_F(FakeSefazTest, UmaConexaoServeTodosOsPedidosQueVierem) {
  // Twelve requests, more than the five after which the server library would close a connection by
  // default.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(CStat(Enviar(S::Status, ConsStat())), 107) << "pedido " << i;
  const auto pedidos = fake.Servidor().Requisicoes();
  ASSERT_EQ(pedidos.size(), 12u);
  // Every request must come from the client port of the first. The same port means one TCP
  // connection carried all twelve.
  for (std::size_t i = 1; i < pedidos.size(); ++i) EXPECT_EQ(pedidos[i].portaCliente, pedidos[0].portaCliente) << i;
}

TEST_F(FakeSefazTest, ReciboDepoisConsultaAte104) {
  const std::string chave = Chave(200);
  // The batch gets a receipt with 103. The polls then get 105 once, and after that the protocol
  // 100 from the entry that matches the request field tpAmb 2.
  fake.Roteiro({
      {S::Autorizacao, chave, {}, {.cStat = 103}},
      {S::RetAutorizacao, chave, {}, {.cStat = 105}},
      {S::RetAutorizacao, chave, {{"tpAmb", "2"}}, {.cStatProtocolo = 100}},
  });
  const std::string recebido = Enviar(S::Autorizacao, EnviNFe({NFCe(200)}));
  EXPECT_THAT(nfce_teste::ValidarEsquema(recebido, "retEnviNFe_v4.00.xsd"), IsEmpty());
  EXPECT_EQ(CStat(recebido), 103);
  const std::string nRec = Campo(recebido, "infRec/nRec");
  // The receipt number must be 15 characters, the length ConsReci sends back.
  ASSERT_EQ(nRec.size(), 15u);
  for (int esperado : {105, 104, 104}) {
    const std::string resposta = Enviar(S::RetAutorizacao, ConsReci(nRec));
    EXPECT_THAT(nfce_teste::ValidarEsquema(resposta, "retConsReciNFe_v4.00.xsd"), IsEmpty());
    EXPECT_EQ(CStat(resposta), esperado);
    if (esperado == 104) {
      EXPECT_EQ(Campo(resposta, "protNFe/infProt/chNFe"), chave);
    }
  }
  // Later polls see the same protocol; an unknown receipt is 106.
  const auto polls = fake.Pedidos(S::RetAutorizacao);
  ASSERT_EQ(polls.size(), 3u);
  EXPECT_EQ(Campo(Resultado(polls[1].resposta), "protNFe/infProt/nProt"),
            Campo(Resultado(polls[2].resposta), "protNFe/infProt/nProt"));
  // A receipt the fake never issued.
  EXPECT_EQ(CStat(Enviar(S::RetAutorizacao, ConsReci("351000000000999"))), 106);
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

TEST_F(FakeSefazTest, ConsultaDeNotasAutorizadasECanceladas) {
  const std::string autorizada = Chave(300);
  // Without a script, the fake authorises Chave(300) and remembers it.
  Enviar(S::Autorizacao, EnviNFe({NFCe(300)}));
  const std::string cancelada = Chave(301);
  Enviar(S::Autorizacao, EnviNFe({NFCe(301)}));
  // Chave(301) is authorised and then cancelled with the default cancellation event, so its
  // consultation carries one event.
  Enviar(S::Evento, EnvEvento(cancelada));
  struct Caso {
    const char* nome;
    std::string chave;
    Resposta roteiro;
    int cStat;
    int eventos;
    bool protocolo;  // read by the reader, which takes protNFe only beside 100, 101, 150, 151, 155
  };
  // The first two cases come from the fake's memory. The rest are scripted by status. .nfe
  // supplies the note for 150; the 135 case lists a correction letter and a default event, so two
  // events; an unknown key gives 217; cancelamentoAntigo gives 101 with no event element.
  const Caso casos[] = {
      {"autorizada, da memória", autorizada, {}, 100, 0, true},
      {"cancelada, com o evento recebido", cancelada, {}, 101, 1, true},
      {"fora de prazo", Chave(302), {.cStat = 150, .nfe = NFCe(302)}, 150, 0, true},
      {"cancelada fora de prazo", Chave(303), {.cStat = 151}, 151, 1, true},
      {"cancelamento 155", Chave(304), {.cStat = 155}, 155, 1, true},
      {"evento 135 e carta de correção",
       Chave(305),
       {.cStat = 135, .eventos = {{.tpEvento = "110110", .texto = "Correção do endereço"}, {}}},
       135,
       2,
       false},
      {"desconhecida", Chave(306), {}, 217, 0, false},
      {"cancelamento antigo", Chave(307), {.cStat = 101, .cancelamentoAntigo = true}, 101, 0, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Each script entry is bound to its case's key, so entries from earlier cases do not answer
    // later ones.
    fake.Roteiro({{S::Consulta, c.chave, {}, c.roteiro}});
    const std::string resposta = Enviar(S::Consulta, ConsSit(c.chave));
    EXPECT_THAT(nfce_teste::ValidarEsquema(resposta, "retConsSitNFe_v4.00.xsd"), IsEmpty()) << resposta;
    TRetConsSitNFe leitor("4.00");
    leitor.XmlRetorno = resposta;
    ASSERT_TRUE(leitor.LerXml());
    EXPECT_EQ(leitor.cStat, c.cStat);
    // The reader must have created the event list even when there are no events, since every case
    // reads its count.
    ASSERT_TRUE(leitor.procEventoNFe);
    EXPECT_EQ(leitor.procEventoNFe->Count(), c.eventos);
    // When the reader takes no protNFe, its chDFe stays empty.
    EXPECT_EQ(leitor.protNFe.chDFe, c.protocolo ? c.chave : "");
  }
  // The protocol of the authorised note is the one its authorisation gave, and its
  // digest that of the note sent; the registered events verify.
  EXPECT_THAT(Enviar(S::Consulta, ConsSit(autorizada)), HasSubstr(fake.ProtNFe(autorizada)));
  std::string mensagem;
  int quantidade = 0;
  // A dynamic_cast to a reference throws std::bad_cast if the sign class is not the libxml2 one
  // the fixture selected.
  auto& verificador = dynamic_cast<TDFeSSLXmlSignLibXml2&>(ssl.SSLXmlSignClass());
  // Every signature in the fake's procEventoNFe for the key must verify. On failure, mensagem says
  // why.
  EXPECT_TRUE(verificador.VerificarTodasAssinaturas(fake.ProcEventoNFe(autorizada), mensagem, quantidade)) << mensagem;
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

TEST_F(FakeSefazTest, DistribuicaoComDocumentosDeCadaEsquema) {
  const std::string chave = Chave(400);
  // The note must be authorised first, so that the fake has the summary, the nfeProc and its
  // events to build the documents from.
  Enviar(S::Autorizacao, EnviNFe({NFCe(400)}));
  // Only the last document is given an NSU, 20. The other three are numbered after the request's
  // 7, as 8, 9 and 10, as the check below expects.
  const std::vector<Documento> documentos = {
      {fake.ResNFe(chave), "", ""},
      {fake.ProcNFe(chave), "", ""},
      {fake.ResEvento(chave), "", ""},
      {fake.ProcEventoNFe(chave), "", "000000000000020"},
  };
  // Bound to requests whose ultNSU field is 7 written 15 digits wide. The scripted maxNSU of 90 is
  // returned as given.
  fake.Roteiro({{S::Distribuicao,
                 "7",
                 {{"ultNSU", "000000000000007"}},
                 {.documentos = documentos, .maxNSU = "000000000000090"}}});
  const std::string resposta = Enviar(S::Distribuicao, DistNSU("7"));
  EXPECT_THAT(nfce_teste::ValidarEsquema(resposta, "retDistDFeInt_v1.01.xsd"), IsEmpty());
  TRetDistDFeInt leitor(nullptr, "NFe");
  leitor.XmlRetorno = resposta;
  ASSERT_TRUE(leitor.LerXml());
  // 138 with four documents. ultNSU is the last document's 20, not the request's 7.
  EXPECT_EQ(leitor.cStat, 138);
  EXPECT_EQ(leitor.ultNSU, "000000000000020");
  EXPECT_EQ(leitor.maxNSU, "000000000000090");
  ASSERT_EQ(leitor.docZip.Count(), 4);
  const TSchemaDFe esquemas[] = {TSchemaDFe::schresNFe, TSchemaDFe::schprocNFe, TSchemaDFe::schresEvento,
                                 TSchemaDFe::schprocEventoNFe};
  const char* nsus[] = {"000000000000008", "000000000000009", "000000000000010", "000000000000020"};
  const char* xsd[] = {"resNFe_v1.01.xsd", "procNFe_v4.00.xsd", "resEvento_v1.01.xsd", "procEventoNFe_v1.00.xsd"};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Each docZip item must unzip to something the reader recognises, with the schema and NSU of
    // its position.
    const TdocZipCollectionItem& item = *leitor.docZip.Items(static_cast<int>(i));
    EXPECT_FALSE(item.Ilegivel()) << item.Erro;
    EXPECT_EQ(item.schema, esquemas[i]);
    EXPECT_EQ(item.NSU, nsus[i]);
    EXPECT_THAT(nfce_teste::ValidarEsquema(documentos[i].xml, xsd[i]), IsEmpty());
  }
  EXPECT_EQ(leitor.docZip.Items(0)->resDFe.chDFe, chave);
  EXPECT_EQ(leitor.docZip.Items(3)->procEvento.RetinfEvento.cStat, 135);
  // By key, the document of a note the fake authorised.
  const std::string porChave = Enviar(S::Distribuicao, DistNSU("", chave));
  EXPECT_EQ(CStat(porChave), 138);
  EXPECT_EQ(fake.Pedidos(S::Distribuicao).back().chave, chave);
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

TEST_F(FakeSefazTest, RespostaComPrefixoNs2EscapadaOuEmOutroElemento) {
  const std::string chave = Chave(500);
  Enviar(S::Autorizacao, EnviNFe({NFCe(500)}));
  // The note is authorised and then cancelled, so the consultation below carries one event.
  Enviar(S::Evento, EnvEvento(chave));
  // The accents and parentheses have to survive the fake's answer and the reader unchanged.
  const std::string xMotivo = "Cancelamento de NF-e homologado às 14h (ação do emitente)";
  fake.Roteiro({{S::Consulta, chave, {}, {.xMotivo = xMotivo, .prefixoNs2 = true}}});
  const std::string ns2 = Enviar(S::Consulta, ConsSit(chave));
  EXPECT_THAT(ns2, HasSubstr("<ns2:retConsSitNFe xmlns:ns2="));
  EXPECT_THAT(ns2, HasSubstr("<evento xmlns="));  // the signed event keeps its form
  EXPECT_THAT(nfce_teste::ValidarEsquema(ns2, "retConsSitNFe_v4.00.xsd"), IsEmpty());
  TRetConsSitNFe leitor("4.00");
  leitor.XmlRetorno = ns2;
  ASSERT_TRUE(leitor.LerXml());
  EXPECT_EQ(leitor.xMotivo, xMotivo);
  EXPECT_EQ(leitor.procEventoNFe->Count(), 1);

  // Two status scripts for the next two requests: the first answers with the message escaped as
  // text, the second inside a result element with another name.
  fake.Roteiro({{S::Status, "", {}, {.escapada = true}},
                {S::Status, "", {}, {.elementoResultado = "nfeStatusServicoNF2Result"}}});
  // A hand-built envelope sent with ssl.Enviar directly, so the raw answer envelope is checked
  // rather than what Resultado extracts.
  std::string envelope =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope "
      "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsg xmlns=\"" +
      FakeSefaz::Namespace(S::Status) + "\">" + ConsStat() + "</nfeDadosMsg></soap12:Body></soap12:Envelope>";
  const std::string escapada = ssl.Enviar(envelope, fake.Url(S::Status), FakeSefaz::SoapAction(S::Status));
  // The message arrives as escaped text inside nfeResultMsg. Resultado would return it as that
  // text.
  EXPECT_THAT(escapada,
              HasSubstr("<nfeResultMsg xmlns=\"" + FakeSefaz::Namespace(S::Status) + "\">&lt;retConsStatServ"));
  const std::string outro = ssl.Enviar(envelope, fake.Url(S::Status), FakeSefaz::SoapAction(S::Status));
  // The result element sits inside a "Response" element, which is the case Resultado steps into.
  EXPECT_THAT(outro, HasSubstr("<nfeStatusServicoNF2Response xmlns=\"" + FakeSefaz::Namespace(S::Status) +
                               "\"><nfeStatusServicoNF2Result><retConsStatServ"));
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

TEST_F(FakeSefazTest, ModosDeFalhaChegamAoCliente) {
  struct Caso {
    const char* nome;
    Resposta roteiro;
    int status;   // as the transport saw it
    int interno;  // -1: not checked
    int gravado;  // the status the fake records (200 for an answer kept back, 0 for none)
  };
  // interno is the transport's own error code, checked only for the silence, as 10060. gravado is
  // the status the fake records: 200 when it held back an answer, 0 when it dropped the
  // connection.
  const Caso casos[] = {
      {"HTTP 500", {.falha = Falha::Http500, .textoFalha = "Servidor indisponível"}, 500, -1, 500},
      {"silêncio", {.falha = Falha::Silencio}, 0, 10060, 200},
      {"conexão derrubada", {.falha = Falha::QuedaConexao}, 0, -1, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Only the silence is waited out, for far longer than a loaded machine's TLS
    // handshake with the client certificate takes; the others answer at once.
    ssl.SetTimeOut(c.roteiro.falha == Falha::Silencio ? 20000 : testsrv::kTempoFolgadoMs);
    fake.LimparRoteiro();
    // The recorded requests are cleared too, so index 0 below is this case's request.
    fake.LimparPedidos();
    fake.Roteiro({{S::Status, "", {}, c.roteiro}});
    // All three modes make the client throw. The status the transport reports tells them apart.
    EXPECT_THROW(Enviar(S::Status, ConsStat()), EDUDeDFeException);
    EXPECT_EQ(ssl.HTTPResultCode(), c.status);
    // One request, answered as scripted (the transport does not try again by itself).
    ASSERT_TRUE(fake.AguardarPedidos(1));
    ASSERT_EQ(fake.Pedidos().size(), 1u);
    EXPECT_EQ(fake.Pedidos()[0].status, c.gravado);
    if (c.interno >= 0) {
      EXPECT_EQ(ssl.InternalErrorCode(), c.interno);
    }
    // The body of the 500 carries the scripted failure text.
    if (c.gravado == 500) {
      EXPECT_THAT(fake.Pedidos()[0].resposta, HasSubstr("Servidor indisponível"));
    }
  }

  // No result element: the transport delivers the envelope, with nothing to extract.
  fake.Roteiro({{S::Status, "", {}, {.falha = Falha::SemResultado}}});
  EXPECT_EQ(Enviar(S::Status, ConsStat()), "");
  EXPECT_THAT(fake.Pedidos(S::Status).back().resposta, HasSubstr("<soap:Body></soap:Body>"));

  // A handshake without the client certificate is refused before any request.
  fake.LimparPedidos();
  // With the client certificate off, the TLS handshake is refused. No request is recorded, and the
  // server sees an alert.
  ssl.SetUseCertificateHTTP(false);
  EXPECT_THROW(Enviar(S::Status, ConsStat()), EDUDeDFeException);
  EXPECT_THAT(fake.Pedidos(), IsEmpty());
  // TLS 1.2 says "handshake failure", TLS 1.3 "certificate required".
  EXPECT_TRUE(fake.Servidor().AguardarAlerta());
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

TEST_F(FakeSefazTest, PedidosQueFalhamNasVerificacoesSaoRecusadosERegistrados) {
  // A signer issued by an authority the fake does not know.
  testpki::Autoridade outra("AC DESCONHECIDA");
  // This client only signs. It is never used to send, so no HTTP library or CA file is set.
  TDFeSSL estranho;
  estranho.SetSSLCryptLib(cryOpenSSL);
  estranho.SetSSLXmlSignLib(xsLibXml2);
  estranho.SetDadosPFX(Pfx(outra));
  estranho.SetSenha(kSenha);
  const std::string inut = Inut(30, 31);
  const std::string ns = FakeSefaz::Namespace(S::Status);
  // The SOAP namespace is a parameter so that a 1.1 envelope can be built. The Body element's
  // namespace is always the status service's.
  auto envelope = [&](const std::string& soapNs, const std::string& elemento, const std::string& dados) {
    return "<soap12:Envelope xmlns:soap12=\"" + soapNs + "\"><soap12:Body><" + elemento + " xmlns=\"" + ns + "\">" +
           dados + "</" + elemento + "></soap12:Body></soap12:Envelope>";
  };
  const std::string soap12 = "http://www.w3.org/2003/05/soap-envelope";
  struct Pedir {
    const char* nome;
    Servico servico;
    std::string envelope;
    std::string acao;
    std::string tipo;  // "" : the transport's default
    const char* falha;
  };
  // Like envelope, but with the given service's namespace on the Body element.
  auto comServico = [&](Servico s, const std::string& dados, const std::string& elemento = "nfeDadosMsg") {
    return "<soap12:Envelope xmlns:soap12=\"" + soap12 + "\"><soap12:Body><" + elemento + " xmlns=\"" +
           FakeSefaz::Namespace(s) + "\">" + dados + "</" + elemento + "></soap12:Body></soap12:Envelope>";
  };
  std::string adulterada = inut;
  // Ten characters replaced by ten, after signing: nNFFin goes from 31 to 39, so the signed
  // content no longer matches its signature.
  adulterada.replace(adulterada.find("<nNFFin>31"), 10, "<nNFFin>39");
  // Each request breaks exactly one rule. falha is the text the fake's failure record must
  // contain.
  const Pedir pedidos[] = {
      {"outra SOAPAction", S::Status, envelope(soap12, "nfeDadosMsg", ConsStat()), ns + "/outra", "", "SOAPAction"},
      {"SOAP 1.1", S::Status, envelope("http://schemas.xmlsoap.org/soap/envelope/", "nfeDadosMsg", ConsStat()),
       FakeSefaz::SoapAction(S::Status), "", "Envelope"},
      {"tipo de conteúdo SOAP 1.1", S::Status, envelope(soap12, "nfeDadosMsg", ConsStat()),
       FakeSefaz::SoapAction(S::Status), "text/xml; charset=utf-8", "tipo de conteúdo"},
      {"outro elemento no Body", S::Status, envelope(soap12, "nfeDados", ConsStat()), FakeSefaz::SoapAction(S::Status),
       "", "elemento do Body"},
      {"fora do esquema", S::Status, envelope(soap12, "nfeDadosMsg", base::ReplaceAll(ConsStat(), "STATUS", "ESTADO")),
       FakeSefaz::SoapAction(S::Status), "", "esquema consStatServ_v4.00.xsd"},
      {"ambiente trocado", S::Status,
       envelope(soap12, "nfeDadosMsg", base::ReplaceAll(ConsStat(), "<tpAmb>2<", "<tpAmb>1<")),
       FakeSefaz::SoapAction(S::Status), "", "tpAmb 1 enviado ao ambiente H"},
      {"assinatura adulterada", S::Inutilizacao, comServico(S::Inutilizacao, adulterada),
       FakeSefaz::SoapAction(S::Inutilizacao), "", "assinatura inválida"},
      {"sem assinatura", S::Inutilizacao, comServico(S::Inutilizacao, Inut(30, 31, false)),
       FakeSefaz::SoapAction(S::Inutilizacao), "", "inutNFe sem assinatura"},
      {"assinante de outra autoridade", S::Inutilizacao,
       comServico(S::Inutilizacao, estranho.Assinar(Inut(40, 41, false), "inutNFe", "infInut")),
       FakeSefaz::SoapAction(S::Inutilizacao), "", "não foi emitido pela autoridade de teste"},
      {"modelo trocado", S::Autorizacao, comServico(S::Autorizacao, EnviNFe({NFCe(600)})),
       FakeSefaz::SoapAction(S::Autorizacao), "", "modelo 65 enviado ao endereço de NFe"},
      {"texto codificado duas vezes", S::Inutilizacao,
       comServico(S::Inutilizacao,
                  ssl.Assinar(base::ReplaceAll(Inut(50, 51, false), "ção", "\xC3\x83\xC2\xA7\xC3\x83\xC2\xA3o"),
                              "inutNFe", "infInut")),
       FakeSefaz::SoapAction(S::Inutilizacao), "", "codificado duas vezes"},
      {"o que o roteiro espera", S::Consulta, comServico(S::Consulta, ConsSit(Chave(601))),
       FakeSefaz::SoapAction(S::Consulta), "", "esperado <chNFe>"},
  };
  // One consultation script that requires chNFe to equal Chave(999). The last case consults
  // Chave(601) to break that expectation. It is set once, before the loop.
  fake.Roteiro({{S::Consulta, "", {{"chNFe", Chave(999)}}, {}}});
  for (const Pedir& p : pedidos) {
    SCOPED_TRACE(p.nome);
    fake.LimparPedidos();
    std::string corpo = p.envelope;
    // Only this case posts to the NF-e address, so an NFC-e batch arrives where model 55 is
    // served.
    const std::string modelo = std::string(p.nome) == "modelo trocado" ? "NFe" : "NFCe";
    // An empty content type leaves the transport's default. The third case sends the SOAP 1.1 one
    // instead.
    EXPECT_THROW(ssl.Enviar(corpo, fake.Url(p.servico, modelo), p.acao, p.tipo), EDUDeDFeException);
    // Every refusal is an HTTP 500 with a SOAP Sender fault, and exactly one request is recorded.
    EXPECT_EQ(ssl.HTTPResultCode(), 500);
    ASSERT_EQ(fake.Pedidos().size(), 1u);
    // The failures are joined, so the check passes when this case's text appears among everything
    // recorded so far.
    EXPECT_THAT(base::Join(fake.Falhas(), "\n"), HasSubstr(p.falha));
    EXPECT_THAT(fake.Pedidos()[0].resposta, HasSubstr("soap:Sender"));
  }
}

}  // namespace

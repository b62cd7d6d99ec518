// The note list: loading from text, the stored XML texts, file names and saving,
// signing with the QR code, schema validation and the signature check (cross-checked
// with the xmlsec1 command), the business rules, and the printer and mail hand-over.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "base/files.h"
#include "base/system.h"
#include "base/text_file.h"
#include "dfe/componente_nfe.h"
#include "dfe/nota_fiscal.h"
#include "nfe/proc/nota_do_documento.h"
#include "support/esquema.h"
#include "support/formas_de_nota.h"
#include "tests/dfe/apoio_notas.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using dfeteste::Amostra;
using dfeteste::MensagemDe;

const std::string kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
const std::string kChaveNFCe = "29181033657677000156650010001654399001654399";
const std::string kChaveProc = "42220575277525000178550030000292481295366801";

// The note element of a sample, without its declaration.
std::string SemDeclaracao(const std::string& xml) { return xml.substr(xml.find("?>") + 2); }

class NotasFiscais : public ::testing::Test {
 protected:
  dfeteste::NFCeDeTeste t;
  TNotasFiscais& notas = t.Notas();
};

// ---- loading

TEST_F(NotasFiscais, LoadFromStringSeparaCadaDocumentoNaOrdem) {
  const std::string nfe = SemDeclaracao(Amostra("nfce_sem_qrcode.xml"));
  const std::string proc = SemDeclaracao(Amostra(kChaveProc + "-procNFe.xml"));
  struct Caso {
    std::string nome;
    std::string texto;
    std::vector<std::string> chaves;
  };
  const std::vector<Caso> casos = {
      {"um nfeProc", kDeclaracao + proc, {kChaveProc}},
      {"dois NFe", nfe + "\r\n" + nfe, {kChaveNFCe, kChaveNFCe}},
      {"dois nfeProc", proc + proc, {kChaveProc, kChaveProc}},
      {"um NFe antes de um nfeProc", nfe + proc, {kChaveNFCe, kChaveProc}},
      {"um nfeProc antes de um NFe", proc + nfe, {kChaveProc, kChaveNFCe}},
      {"procNFe antigo", "<procNFe versao=\"4.00\">" + nfe + "<protNFe/></procNFe>", {kChaveNFCe}},
      {"sem NFe", "<nfeProc><outro/></nfeProc>", {}},
      // Markup in a comment, an instruction or a CDATA section is text: only the
      // elements are notes.
      {"nfeProc num comentário", "<lote><!--" + proc + "-->" + nfe + "</lote>", {kChaveNFCe}},
      {"NFe numa seção CDATA e nfeProc numa instrução",
       "<lote><a><![CDATA[" + nfe + "]]></a><?x " + proc + "?>" + nfe + "</lote>", {kChaveNFCe}},
      {"fim de NFe num comentário dentro da NFe",
       base::ReplaceAll(nfe, "</infNFe>", "</infNFe><!-- </NFe> <NFe -->"), {kChaveNFCe}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    notas.Clear();
    EXPECT_EQ(notas.LoadFromString(caso.texto), !caso.chaves.empty());
    ASSERT_EQ(notas.Count(), static_cast<int>(caso.chaves.size()));
    for (int i = 0; i < notas.Count(); ++i) {
      EXPECT_EQ(notas.Items(i).NumID(), caso.chaves[static_cast<std::size_t>(i)]);
      EXPECT_THAT(notas.Items(i).XMLOriginal(), StartsWith(kDeclaracao));
    }
  }
}

// The same texts as the table of the rule of whose note a document is: what the
// rule reads as note K the list loads as that note alone, or, when what the note
// holds cannot be read, raises saying the note could not be read; a text it cannot
// load raises and leaves no note, never one without a key or a second one.
TEST_F(NotasFiscais, CarregaCadaFormaComoARegraALe) {
  for (const formas_de_nota::Forma& forma : formas_de_nota::Formas()) {
    SCOPED_TRACE(forma.nome);
    notas.Clear();
    std::string erro;
    try {
      notas.LoadFromString(forma.xml);
    } catch (const base::EXmlEncodingError& e) {
      erro = e.what();
    } catch (const std::exception& e) {
      erro = e.what();
      EXPECT_THAT(erro, HasSubstr("não pôde ser lido"));
    }
    EXPECT_EQ(!erro.empty(), forma.lista_recusa) << erro;
    std::vector<std::string> chaves;
    for (int i = 0; i < notas.Count(); ++i) chaves.push_back(notas.Items(i).NumID());
    EXPECT_EQ(chaves, forma.notas);
    const pcnProcNFe::TNotaDoDocumento lida = pcnProcNFe::NotaDoDocumento(forma.xml);
    if (lida.Leitura == pcnProcNFe::TNotaDoDocumento::TLeitura::Nota) {
      if (erro.empty())
        EXPECT_EQ(chaves, std::vector<std::string>{lida.Chave});
      else
        EXPECT_THAT(erro, StartsWith("O XML da nota não pôde ser lido: "));
    }
  }
}

// A parser compares each attribute of an element with every one before it: a stored
// text of one element of 100,000 attributes (about a megabyte) would hold the list for
// the better part of a minute. No note has an element of more than a handful, so the
// list refuses one of more than 256 before any parser is given it, saying why, and
// keeps the notes it held.
TEST_F(NotasFiscais, UmElementoDeAtributosDemaisRecusaOTextoAntesDeLerANota) {
  std::string elemento = "<x";
  for (int i = 0; i < 100000; ++i) elemento += " a" + std::to_string(i) + "=\"1\"";
  const std::string nfe = Amostra("nfce_sem_qrcode.xml");
  ASSERT_TRUE(notas.LoadFromString(nfe));
  EXPECT_EQ(MensagemDe([&] { notas.LoadFromString(base::ReplaceAll(nfe, "</infNFe>", "</infNFe>" + elemento + "/>")); }),
            "O XML das notas não pôde ser lido: XML com mais de 256 atributos no elemento x");
  EXPECT_EQ(notas.Count(), 1);
}

TEST_F(NotasFiscais, UmNfeProcGuardaODocumentoInteiro) {
  const std::string proc = Amostra("35180834128745000152550010000476861118934859-nfe.xml");
  ASSERT_TRUE(notas.LoadFromString(proc));
  const NotaFiscal& nota = notas.Items(0);
  EXPECT_THAT(nota.XMLOriginal(), HasSubstr("<protNFe"));
  EXPECT_THAT(nota.XMLOriginal(), HasSubstr("</nfeProc>"));
  EXPECT_EQ(nota.cStat(), 100);
  EXPECT_TRUE(nota.Confirmada());
  // Signed: the stored text is also the signed one.
  EXPECT_EQ(nota.XMLAssinadoAtual(), nota.XMLOriginal());
}

TEST_F(NotasFiscais, MarcaDeOrdemEDeclaracaoNaoMudamANota) {
  const std::string nfe = Amostra("nfce_sem_qrcode.xml");
  ASSERT_TRUE(notas.LoadFromString("\xEF\xBB\xBF" + nfe));
  ASSERT_TRUE(notas.LoadFromString(SemDeclaracao(nfe)));
  EXPECT_EQ(notas.Items(0).XMLOriginal(), notas.Items(1).XMLOriginal());
  EXPECT_EQ(notas.Items(0).GerarXML(), notas.Items(1).GerarXML());
}

TEST_F(NotasFiscais, TextoSemNFeMantemALista) {
  EXPECT_FALSE(notas.LoadFromString("<qualquer/>"));
  ASSERT_TRUE(notas.LoadFromString(Amostra("nfce_sem_qrcode.xml")));
  EXPECT_TRUE(notas.LoadFromString("<qualquer/>"));
  EXPECT_EQ(notas.Count(), 1);
}

TEST_F(NotasFiscais, LoadFromFileDaONomeDoArquivoAsNotasNovas) {
  // A file without declaration is read as UTF-8.
  const fs::path arquivo = t.pasta.Escrever("nota.xml", SemDeclaracao(Amostra("nfce_sem_qrcode.xml")));
  notas.Add();
  ASSERT_TRUE(notas.LoadFromFile(arquivo.string()));
  ASSERT_EQ(notas.Count(), 2);
  EXPECT_EQ(notas.Items(0).NomeArq(), "");
  EXPECT_EQ(notas.Items(1).NomeArq(), arquivo.string());
  EXPECT_EQ(notas.Items(1).NFe().Emit.xNome, "PMZ CENTRO NORTE S/A");
  EXPECT_THROW(notas.LoadFromFile((t.pasta.Caminho() / "nao-existe.xml").string()), base::Exception);
}

TEST_F(NotasFiscais, LerXMLDuasVezesNaoSomaOsItens) {
  NotaFiscal& nota = notas.Add();
  const std::string nfe = Amostra("nfce_sem_qrcode.xml");
  nota.LerXML(nfe);
  const int itens = nota.NFe().Det.Count();
  ASSERT_GT(itens, 0);
  nota.LerXML(nfe);
  EXPECT_EQ(nota.NFe().Det.Count(), itens);
}

TEST_F(NotasFiscais, UmaNotaNovaTemOsPadroesDasConfiguracoes) {
  const TNFe& nfe = notas.Add().NFe();
  EXPECT_EQ(nfe.Ide.modelo, 65);
  EXPECT_EQ(nfe.infNFe.Versao, 4.0);
  EXPECT_EQ(nfe.Ide.tpAmb, TDUDeTipoAmbiente::taHomologacao);
  EXPECT_EQ(nfe.Ide.tpNF, TTipoNFe::tnSaida);
  EXPECT_EQ(nfe.Ide.verProc, "DUDeNFe");
  EXPECT_EQ(nfe.Emit.EnderEmit.nro, "SEM NUMERO");
  EXPECT_EQ(nfe.Dest.EnderDest.cPais, 1058);
}

TEST(NotasFiscaisDono, ODonoTemDeSerUmComponenteNFe) {
  TDUDeDFe dfe;
  EXPECT_EQ(MensagemDe([&] { TNotasFiscais notas(&dfe); }), "AOwner deve ser do tipo TDUDeNFe");
  EXPECT_EQ(MensagemDe([&] { TNotasFiscais notas(nullptr); }), "AOwner deve ser do tipo TDUDeNFe");
}

// ---- stored texts

TEST_F(NotasFiscais, OTextoGuardadoTemDeclaracaoUTF8ESoAssinadoQuandoTemAssinatura) {
  NotaFiscal& nota = notas.Add();
  struct Caso {
    std::string texto;
    std::string guardado;
    bool assinado;
  };
  const std::vector<Caso> casos = {
      // Windows-1252 text is read as such once ...
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><NFe>Ma\xE7\xE3</NFe>", kDeclaracao + "<NFe>Maçã</NFe>", false},
      // ... and UTF-8 text is never converted again, declared or not.
      {"<NFe>Maçã</NFe>", kDeclaracao + "<NFe>Maçã</NFe>", false},
      {kDeclaracao + "<NFe>Maçã</NFe>", kDeclaracao + "<NFe>Maçã</NFe>", false},
      {"<NFe><ds:signature>x</ds:signature></NFe>", kDeclaracao + "<NFe><ds:signature>x</ds:signature></NFe>", false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.texto);
    nota.SetXMLOriginal(caso.texto);
    EXPECT_EQ(nota.XMLOriginal(), caso.guardado);
    EXPECT_EQ(nota.XMLAssinadoAtual(), caso.assinado ? caso.guardado : "");
  }
}

// A signature is the XML-DSig Signature element, whatever prefix it is written with:
// a note signed under "ds:" taken for unsigned would be written again from the model
// and signed anew. Text that only reads "<Signature" is no signature; a text that does
// not parse is taken for signed when it reads so, and never signed on a guess.
TEST_F(NotasFiscais, AssinadoEOElementoSignatureDoXmlDsigComQualquerPrefixo) {
  const std::string dsig = "http://www.w3.org/2000/09/xmldsig#";
  const std::string nfe = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe1\"/>";
  struct Caso {
    const char* nome;
    std::string texto;
    bool assinado;
  };
  const Caso casos[] = {
      {"sem prefixo", nfe + "<Signature xmlns=\"" + dsig + "\"><SignedInfo/></Signature></NFe>", true},
      {"prefixo ds", nfe + "<ds:Signature xmlns:ds=\"" + dsig + "\"><ds:SignedInfo/></ds:Signature></NFe>", true},
      {"prefixo declarado na raiz",
       "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" xmlns:sig=\"" + dsig +
           "\"><infNFe Id=\"NFe1\"/><sig:Signature/></NFe>",
       true},
      {"num nfeProc", "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + nfe + "<ds:Signature xmlns:ds=\"" +
                          dsig + "\"/></NFe><protNFe/></nfeProc>",
       true},
      {"sem namespace", "<NFe><Signature>x</Signature></NFe>", false},
      {"no namespace da NF-e", nfe + "<Signature/></NFe>", false},
      {"num comentário", nfe + "<!--<Signature xmlns=\"" + dsig + "\"/>--></NFe>", false},
      {"numa seção CDATA", nfe + "<infAdic><![CDATA[<ds:Signature xmlns:ds=\"" + dsig + "\"/>]]></infAdic></NFe>",
       false},
      {"texto que não é XML", "<NFe><Signature></NFe>", true},
      {"texto que não é XML sem assinatura", "<NFe><infNFe></NFe>", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    NotaFiscal& nota = notas.Add();
    nota.SetXMLOriginal(c.texto);
    EXPECT_EQ(nota.XMLAssinadoAtual(), c.assinado ? nota.XMLOriginal() : "");
  }
}

// ---- file names and saving

TEST_F(NotasFiscais, NomeDoArquivoVemDaChaveSoComLetrasENumeros) {
  NotaFiscal& nota = notas.Add();
  nota.NFe().infNFe.ID = "NFe" + kChaveNFCe;
  EXPECT_EQ(fs::path(nota.CalcularNomeArquivoCompleto()).filename(), kChaveNFCe + "-nfe.xml");
  EXPECT_EQ(nota.CalcularNomeArquivoCompleto("", "/tmp/pasta"), "/tmp/pasta/" + kChaveNFCe + "-nfe.xml");
  // A name with a folder of its own is used as it is.
  EXPECT_EQ(nota.CalcularNomeArquivoCompleto("/srv/x/nota.xml", "/tmp/pasta"), "/srv/x/nota.xml");

  nota.NFe().infNFe.ID = "NFe12/../../etc/passwd";
  const std::string nome = nota.CalcularNomeArquivoCompleto("", "/tmp/pasta");
  EXPECT_EQ(nome, "/tmp/pasta/12etcpasswd-nfe.xml");

  nota.NFe().infNFe.ID = "";
  EXPECT_EQ(MensagemDe([&] { nota.CalcularNomeArquivoCompleto(); }), "ID Inválido. Impossível Salvar XML");
}

TEST_F(NotasFiscais, GravarXMLDeVariasNotasNumSoArquivoRecusa) {
  ASSERT_TRUE(notas.LoadFromString(Amostra("nfce_sem_qrcode.xml") + Amostra(kChaveProc + "-procNFe.xml")));
  const fs::path unico = t.pasta.Caminho() / "lote" / "todas.xml";
  EXPECT_THAT(MensagemDe([&] { notas.GravarXML(unico.string()); }),
              HasSubstr("Não é possível gravar 2 notas em um único arquivo"));
  EXPECT_FALSE(fs::exists(unico));

  // Each under its own name, in the note folder.
  ASSERT_TRUE(notas.GravarXML());
  for (int i = 0; i < notas.Count(); ++i) {
    const std::string nome = notas.Items(i).NomeArq();
    EXPECT_EQ(fs::path(nome).filename(), notas.Items(i).NumID() + "-nfe.xml");
    EXPECT_EQ(base::ReadFileBytes(nome), notas.Items(i).XMLOriginal());
  }

  // One note to one name is written there.
  notas.Clear();
  ASSERT_TRUE(notas.LoadFromString(Amostra("nfce_sem_qrcode.xml")));
  ASSERT_TRUE(notas.GravarXML(unico.string()));
  EXPECT_EQ(base::ReadFileBytes(unico), notas.Items(0).XMLOriginal());
}

TEST_F(NotasFiscais, GravarXMLSubstituiOArquivoInteiro) {
  NotaFiscal& nota = notas.Add();
  nota.LerXML(Amostra("nfce_sem_qrcode.xml"));
  const fs::path arquivo = t.pasta.Escrever("nota.xml", std::string(100000, 'x'));
  ASSERT_TRUE(nota.GravarXML(arquivo.string()));
  EXPECT_EQ(base::ReadFileBytes(arquivo), nota.XMLOriginal());
  // Nothing left beside it.
  int arquivos = 0;
  for ([[maybe_unused]] const auto& entrada : fs::directory_iterator(t.pasta.Caminho())) ++arquivos;
  EXPECT_EQ(arquivos, 1);
}

TEST_F(NotasFiscais, GerarXMLComOutroIdMudaONomeNaMesmaPasta) {
  NotaFiscal& nota = notas.Add();
  nota.LerXML(Amostra("nfce_sem_qrcode.xml"));
  nota.GerarXML();
  nota.SetNomeArq((t.pasta.Caminho() / "qualquer-nome.xml").string());
  nota.GerarXML();
  EXPECT_EQ(nota.NomeArq(), (t.pasta.Caminho() / "qualquer-nome.xml").string());
  nota.NFe().Ide.nNF = 165440;
  nota.GerarXML();
  EXPECT_EQ(fs::path(nota.NomeArq()).parent_path(), t.pasta.Caminho());
  EXPECT_EQ(fs::path(nota.NomeArq()).filename(), nota.NumID() + "-nfe.xml");
  EXPECT_THAT(nota.NumID(), StartsWith("2918103365767700015665001000165440"));
}

TEST_F(NotasFiscais, GravarTXTDaListaVaziaNaoEscreve) {
  EXPECT_FALSE(notas.GravarTXT((t.pasta.Caminho() / "notas.txt").string()));
  EXPECT_FALSE(fs::exists(t.pasta.Caminho() / "notas.txt"));
  notas.Add();
  notas.Add();
  ASSERT_TRUE(notas.GravarTXT((t.pasta.Caminho() / "notas.txt").string()));
  EXPECT_EQ(base::ReadFileBytes(t.pasta.Caminho() / "notas.txt"), "NOTA FISCAL|2\r\n");
}

TEST_F(NotasFiscais, AsFormasINIEJSONNaoExistemNestePrograma) {
  NotaFiscal& nota = notas.Add();
  EXPECT_THAT(MensagemDe([&] { nota.GerarNFeIni(); }), HasSubstr("INI"));
  EXPECT_THAT(MensagemDe([&] { notas.LoadFromJSON("{}"); }), HasSubstr("JSON"));
  notas.Clear();
  EXPECT_EQ(notas.GerarIni(), "");
  EXPECT_EQ(notas.GerarJSON(), "");
}

// ---- signing, validation, signature check

class NotaAssinada : public NotasFiscais {
 protected:
  // The NFC-e sample without its signature, written again from the model (which also
  // mends the check digit the anonymised sample got wrong).
  NotaFiscal& NotaDaAmostra() {
    std::string texto = Amostra("nfce_sem_qrcode.xml");
    const std::size_t inicio = texto.find("<Signature");
    const std::string fim = "</Signature>";
    texto.erase(inicio, texto.find(fim) + fim.size() - inicio);
    EXPECT_TRUE(notas.LoadFromString(texto));
    NotaFiscal& nota = notas.Items(notas.Count() - 1);
    nota.GerarXML();
    EXPECT_EQ(nota.XMLAssinadoAtual(), "");
    return nota;
  }

  testpki::ResultadoComando Xmlsec1(const std::string& xml) {
    return testpki::Executar("xmlsec1", {"--verify", "--insecure", "--id-attr:Id", "infNFe",
                                         t.pasta.Escrever("xmlsec1.xml", xml).string()});
  }
};

TEST_F(NotaAssinada, AmostraAssinadaComQRCodeValidaNoEsquemaEConfereNoXmlsec1) {
  NotaFiscal& nota = NotaDaAmostra();
  nota.Assinar();

  const TNFe& nfe = nota.NFe();
  EXPECT_THAT(nfe.infNFeSupl.qrCode, StartsWith("http://127.0.0.1:9/ba-h/qrcode?p=" + nota.NumID() + "|2|2|"));
  EXPECT_EQ(nfe.infNFeSupl.urlChave, "127.0.0.1/ba-h/consulta");
  EXPECT_FALSE(nfe.signature.DigestValue.empty());
  EXPECT_EQ(nfe.signature.URI, "#NFe" + nota.NumID());
  EXPECT_EQ(nota.XMLAssinadoAtual(), nota.XMLOriginal());
  EXPECT_THAT(nota.XMLOriginal(), HasSubstr("<infNFeSupl>"));

  EXPECT_NO_THROW(nota.Validar());
  EXPECT_EQ(nfce_teste::ValidarEsquema(nota.XMLOriginal(), "nfe_v4.00.xsd"), std::vector<std::string>{});
  const auto xmlsec1 = Xmlsec1(nota.XMLOriginal());
  EXPECT_EQ(xmlsec1.codigo, 0) << xmlsec1.saida;
  EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();

  // Altered after signing: refused by both.
  NotaFiscal& alterada = notas.Add();
  std::string texto = nota.XMLOriginal();
  texto.replace(texto.find("PMZ CENTRO NORTE"), 3, "XYZ");
  alterada.LerXML(texto);
  EXPECT_NE(Xmlsec1(texto).codigo, 0);
  EXPECT_FALSE(alterada.VerificarAssinatura());
  EXPECT_THAT(alterada.ErroValidacao(), StartsWith("Falha na validação da assinatura da nota: 165439\r\n"));
  std::string erros;
  EXPECT_FALSE(notas.VerificarAssinatura(erros));
  EXPECT_EQ(erros, alterada.ErroValidacao() + "\r\n");
}

TEST_F(NotaAssinada, UmaNotaJaAssinadaGanhaAssinaturaNova) {
  ASSERT_TRUE(notas.LoadFromString(Amostra("nfce_com_qrcode.xml")));
  NotaFiscal& nota = notas.Items(0);
  const std::string digestAntigo = nota.NFe().signature.DigestValue;
  ASSERT_FALSE(digestAntigo.empty());
  nota.Assinar();
  EXPECT_NE(nota.NFe().signature.DigestValue, digestAntigo);
  const std::string& xml = nota.XMLOriginal();
  EXPECT_EQ(xml.find("<Signature "), xml.rfind("<Signature "));
  const auto xmlsec1 = Xmlsec1(nota.XMLOriginal());
  EXPECT_EQ(xmlsec1.codigo, 0) << xmlsec1.saida;
  EXPECT_NO_THROW(nota.Validar());
}

TEST_F(NotaAssinada, XMLAssinadoAssinaANotaAindaNaoAssinada) {
  NotaFiscal& nota = NotaDaAmostra();
  EXPECT_THAT(nota.XMLAssinado(), HasSubstr("<SignatureValue>"));
  EXPECT_FALSE(nota.NFe().infNFeSupl.qrCode.empty());
}

TEST_F(NotaAssinada, LeiauteAntigoSoTemQRCode) {
  NotaFiscal& nota = NotaDaAmostra();
  nota.NFe().infNFe.Versao = 3.10;
  nota.Assinar();
  EXPECT_FALSE(nota.NFe().infNFeSupl.qrCode.empty());
  EXPECT_EQ(nota.NFe().infNFeSupl.urlChave, "");
}

TEST_F(NotaAssinada, SemCSCFalhaEANotaFicaComoEstava) {
  NotaFiscal& nota = NotaDaAmostra();
  const std::string antes = nota.XMLOriginal();
  t.nfe.Configuracoes().Geral().SetCSC("");
  EXPECT_THAT(MensagemDe([&] { nota.Assinar(); }), HasSubstr("CSC não informado"));
  EXPECT_EQ(nota.XMLOriginal(), antes);
  EXPECT_EQ(nota.XMLAssinadoAtual(), "");
  EXPECT_EQ(nota.NFe().signature.DigestValue, "");
  EXPECT_EQ(nota.NFe().infNFeSupl.qrCode, "");
}

TEST_F(NotaAssinada, CertificadoDeOutroEmitenteNaoAssina) {
  t.nfe.Configuracoes().Certificados().SetDadosPFX(ssltest::PfxLoja());
  t.nfe.Configuracoes().Certificados().SetSenha(ssltest::kSenha);
  NotaFiscal& nota = NotaDaAmostra();
  EXPECT_THROW(nota.Assinar(), EDUDeDFeException);
  EXPECT_EQ(nota.XMLAssinadoAtual(), "");
}

TEST_F(NotaAssinada, AssinarGravaSoQuandoPedidoENaoSoProcessadas) {
  TArquivosConfNFe& arquivos = t.nfe.Configuracoes().Arquivos();
  arquivos.SetPathNFe((t.pasta.Caminho() / "notas").string());
  NotaFiscal& nota = NotaDaAmostra();
  const fs::path esperado = t.pasta.Caminho() / "notas" / (nota.NumID() + "-nfe.xml");

  arquivos.SetSalvar(true);
  arquivos.SetSalvarApenasNFeProcessadas(true);
  nota.Assinar();
  EXPECT_FALSE(fs::exists(esperado));

  arquivos.SetSalvarApenasNFeProcessadas(false);
  nota.Assinar();
  EXPECT_EQ(base::ReadFileBytes(esperado), nota.XMLAssinadoAtual());
  EXPECT_EQ(nota.NomeArq(), "");
}

TEST_F(NotaAssinada, ValidarMostraOErroDoEsquemaSoQuandoPedido) {
  NotaFiscal& nota = NotaDaAmostra();
  nota.Assinar();
  // A note the schema refuses: its natOp emptied after signing.
  std::string texto = nota.XMLOriginal();
  const std::size_t inicio = texto.find("<natOp>") + 7;
  texto.erase(inicio, texto.find("</natOp>") - inicio);
  nota.LerXML(texto);

  t.nfe.Configuracoes().Geral().SetExibirErroSchema(false);
  const std::string curta = MensagemDe([&] { nota.Validar(); });
  EXPECT_EQ(curta, nota.ErroValidacao());
  EXPECT_THAT(curta, StartsWith("Falha na validação dos dados da nota: 165439\r\n"));
  EXPECT_THAT(nota.ErroValidacaoCompleto(), HasSubstr("natOp"));

  t.nfe.Configuracoes().Geral().SetExibirErroSchema(true);
  EXPECT_EQ(MensagemDe([&] { nota.Validar(); }), nota.ErroValidacaoCompleto());

  nota.SetXMLOriginal("<outro/>");
  EXPECT_THAT(MensagemDe([&] { nota.Validar(); }), HasSubstr("NFe não encontrada no XML"));
}

// A shop puts the program where it likes: a "#" or a "%41" in the path of its
// folder is part of a folder's name, for the schema and for every file it includes.
TEST_F(NotaAssinada, EsquemasNumaPastaComCerquilhaEPorcentoValidamANota) {
  t.nfe.Configuracoes().Geral().SetExibirErroSchema(true);
  NotaFiscal& nota = NotaDaAmostra();
  nota.Assinar();
  const std::string assinado = nota.XMLOriginal();
  std::string recusado = assinado;  // its natOp emptied: a note the schema refuses
  const std::size_t inicio = recusado.find("<natOp>") + 7;
  recusado.erase(inicio, recusado.find("</natOp>") - inicio);

  for (const char* programa : {"Loja#1", "pct%41", "Loja#1/pct%41", "Pasta Ção #2/100%"}) {
    SCOPED_TRACE(programa);
    const fs::path esquemas = t.pasta.Caminho() / programa / "Plugin" / "DUDe" / "Esquemas" / "vm60";
    fs::create_directories(esquemas);
    for (const auto& e : fs::directory_iterator(NFCE_SCHEMA_DIR))
      fs::copy_file(e.path(), esquemas / e.path().filename());
    t.nfe.Configuracoes().Arquivos().SetPathSchemas(esquemas.string());

    nota.LerXML(assinado);
    EXPECT_NO_THROW(nota.Validar()) << nota.ErroValidacaoCompleto();
    // The schema is read there indeed: a note it refuses is refused for its content.
    nota.LerXML(recusado);
    EXPECT_THAT(MensagemDe([&] { nota.Validar(); }), HasSubstr("natOp"));
  }
}

TEST_F(NotaAssinada, VerificarAssinaturaDeListaVazia) {
  std::string erros;
  EXPECT_FALSE(notas.VerificarAssinatura(erros));
  EXPECT_EQ(erros, "Nenhuma NFCe carregada");
}

// ---- business rules

TEST_F(NotasFiscais, RegrasDeNegocioDasConfiguracoes) {
  base::ScopedClock relogio(std::make_shared<base::FakeClock>(base::EncodeDateTime(2018, 10, 1, 12, 0, 0)));
  ASSERT_TRUE(notas.LoadFromString(Amostra("nfce_sem_qrcode.xml")));
  NotaFiscal& nota = notas.Items(0);
  EXPECT_TRUE(nota.ValidarRegrasdeNegocios()) << nota.ErroRegrasdeNegocios();

  TWebServicesConf& ws = t.nfe.Configuracoes().WebServices();
  ws.SetAmbiente(TDUDeTipoAmbiente::taProducao);
  ws.SetUF("SP");
  EXPECT_FALSE(nota.ValidarRegrasdeNegocios());
  EXPECT_THAT(nota.ErroRegrasdeNegocios(), HasSubstr("252-Rejeição"));
  EXPECT_THAT(nota.ErroRegrasdeNegocios(), HasSubstr("226-Rejeição"));

  // Issued at 07:28 -04:00, 11:28 UTC; the clock stands at 11:00 UTC.
  ws.SetAmbiente(TDUDeTipoAmbiente::taHomologacao);
  ws.SetUF("BA");
  base::ScopedClock antes(std::make_shared<base::FakeClock>(base::EncodeDateTime(2018, 10, 1, 11, 0, 0)));
  EXPECT_FALSE(nota.ValidarRegrasdeNegocios());
  EXPECT_EQ(nota.ErroRegrasdeNegocios(), "703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento\r\n");

  // The list gives each distinct text once.
  notas.Add().LerXML(nota.XMLOriginal());
  std::string erros;
  EXPECT_FALSE(notas.ValidarRegrasdeNegocios(erros));
  EXPECT_EQ(erros, nota.ErroRegrasdeNegocios() + "\r\n");
}

// ---- printer and mail

TEST_F(NotasFiscais, ImprimirSemDANFEDizQualFalta) {
  NotaFiscal& nota = notas.Add();
  EXPECT_EQ(MensagemDe([&] { nota.Imprimir(); }), "Componente DANFCe não associado.");
  EXPECT_EQ(MensagemDe([&] { notas.ImprimirResumido(); }), "Componente DANFE não associado.");
  EXPECT_EQ(MensagemDe([&] { nota.EnviarEmail("a@b.c", "nota"); }), "Componente DUDeMail não associado");
}

TEST_F(NotasFiscais, ImprimirEntregaANotaComSuaPosicao) {
  struct Caso {
    std::string classe;
    int indice;
  };
  for (const Caso& caso : {Caso{"TDUDeNFeDANFCEFR", 2}, Caso{"TDUDeNFeDANFEFR", 2}, Caso{"OutroRelatorio", 1}}) {
    SCOPED_TRACE(caso.classe);
    auto danfe = std::make_shared<dfeteste::DANFEDeTeste>(caso.classe);
    t.nfe.SetDANFE(danfe);
    notas.Clear();
    notas.Add();
    NotaFiscal& segunda = notas.Add();
    EXPECT_EQ(segunda.NFe().Ide.tpImp, TDUDeTipoImpressao::tiNFCe);
    segunda.ImprimirPDF();
    EXPECT_EQ(danfe->indice, caso.indice);
    segunda.Imprimir();
    notas.Imprimir();
    ASSERT_EQ(danfe->impressos.size(), 3u);
    EXPECT_EQ(danfe->impressos[0], std::make_pair(std::string("PDF"), static_cast<const TNFe*>(&segunda.NFe())));
    EXPECT_EQ(danfe->impressos[1].second, &segunda.NFe());
    EXPECT_EQ(danfe->impressos[2], std::make_pair(std::string("DANFE"), static_cast<const TNFe*>(nullptr)));
  }
}

}  // namespace

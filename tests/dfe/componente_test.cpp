// The component base: saving files, the log hook and its errors, the schema-file
// look-up, the mail hand-over; and the small answers of the NF-e component.
#include "dfe/componente.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "dfe/componente_nfe.h"
#include "dfe/messages/distribuicao.h"
#include "nfe/xml/xml_esquemas.h"
#include "tests/dfe/apoio_componente.h"
#include "tests/dfe/messages/apoio.h"

namespace {

namespace fs = std::filesystem;
using dfeteste::MensagemDe;

// The declaration Gravar puts in front of saved text. Every expected file content below is built
// from it, so the comparisons depend on this exact form: double quotes and upper-case UTF-8.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Fixture: a base component whose folders point into a scratch folder and whose log hook records
// every line it gets.
class Componente : public ::testing::Test {
 protected:
  Componente() {
    dfeteste::PrepararPastas(dfe.Configuracoes(), pasta.Caminho());
    // The hook answers with the current value of tratar. Tests set tratar to true to reach the
    // handled path, where calls return false or empty instead of raising.
    dfe.SetOnGerarLog([this](const std::string& linha, bool& tratado) {
      log.push_back(linha);
      tratado = tratar;
    });
  }
  // Reads the raw bytes, so the comparisons see the exact encoding and declaration that were
  // written.
  std::string Ler(const fs::path& arquivo) { return base::ReadFileBytes(arquivo); }

  testpki::PastaTemporaria pasta{"nfce-componente"};
  TDUDeDFe dfe;
  std::vector<std::string> log;
  // False by default, so errors are raised and MensagemDe can capture their message.
  bool tratar = false;
};

// No folder is given, so each case is saved to Docs, the save folder that PrepararPastas set, and
// its bytes are then compared.
TEST_F(Componente, GravarWritesUtf8WithADeclaration) {
  struct Caso {
    const char* nome;
    std::string conteudo;
    bool ehUTF8;
    std::string gravado;
  };
  // Plain text gets the declaration in front. "<->" marks are dropped, so "<a><-><->x</a>" becomes
  // "<a>x</a>". Text flagged as not UTF-8 that already declares utf-8 is kept as it is.
  const Caso casos[] = {
      {"sem-declaracao.xml", "<a>ção</a>", true, kDecl + "<a>ção</a>"},
      {"marcas.xml", "<a><-><->x</a>", true, kDecl + "<a>x</a>"},
      {"ja-utf8.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>ção</a>", false,
       "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>ção</a>"},
      // Text in the ANSI code page is converted; its own declaration is replaced.
      {"ansi.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>S\xE3o</a>", false, kDecl + "<a>São</a>"},
      // A declaration of another encoding is not left after ours.
      {"outra-declaracao.xml", "<?xml version=\"1.0\"?><a/>", true, kDecl + "<a/>"},
  };
  for (const Caso& caso : casos) {
    // Labels any failure with the case's file name.
    SCOPED_TRACE(caso.nome);
    EXPECT_TRUE(dfe.Gravar(caso.nome, caso.conteudo, "", caso.ehUTF8));
    EXPECT_EQ(Ler(pasta.Caminho() / "Docs" / caso.nome), caso.gravado);
  }
}

// A name that is already a path wins over the folder passed in. A bare name goes into the folder
// passed in, which is created if needed.
TEST_F(Componente, GravarChoosesTheFolderAndReplacesAFileWhole) {
  const fs::path propria = pasta.Caminho() / "propria" / "a.xml";
  EXPECT_TRUE(dfe.Gravar(propria.string(), "<a/>", (pasta.Caminho() / "ignorada").string()));
  EXPECT_TRUE(fs::exists(propria));
  EXPECT_TRUE(dfe.Gravar("b.xml", "<b/>", (pasta.Caminho() / "dada").string()));
  EXPECT_TRUE(fs::exists(pasta.Caminho() / "dada" / "b.xml"));

  // Saving over an existing file replaces it whole. The count below shows that no temporary or
  // backup file is left beside it.
  EXPECT_TRUE(dfe.Gravar(propria.string(), "<novo/>"));
  EXPECT_EQ(Ler(propria), kDecl + "<novo/>");
  // Nothing but the file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(propria.parent_path()), fs::directory_iterator()), 1);
}

// With tratar false, every failure is raised and also logged with an "ERRO: " prefix.
TEST_F(Componente, GravarFailuresGoThroughTheLogHook) {
  EXPECT_EQ(MensagemDe([&] { dfe.Gravar("", "<a/>"); }), "Nome de arquivo não informado");
  EXPECT_EQ(log.back(), "ERRO: Nome de arquivo não informado");

  // A folder that cannot be made: a file stands in its place.
  pasta.Escrever("arquivo", "x");
  // Making "sub" under a regular file cannot succeed, so Gravar takes its folder-creation error
  // path.
  const std::string impossivel = (pasta.Caminho() / "arquivo" / "sub").string();
  const std::string mensagem = MensagemDe([&] { dfe.Gravar("a.xml", "<a/>", impossivel); });
  // The check uses starts_with because the message may go on after the quoted path.
  EXPECT_TRUE(mensagem.starts_with("Erro ao salvar.\r\nNão foi possível criar a pasta \"" + impossivel + "\"")) << mensagem;
  EXPECT_EQ(log.back(), "ERRO: " + mensagem);

  // Once the hook handles errors, the same two failures return false instead of raising.
  tratar = true;
  EXPECT_FALSE(dfe.Gravar("", "<a/>"));
  EXPECT_FALSE(dfe.Gravar("a.xml", "<a/>", impossivel));
}

// Saving the same name twice gives the second file "-2" before the extension. A different name
// keeps its own.
TEST_F(Componente, FilesOfTheSameSecondDoNotReplaceEachOther) {
  const std::string primeiro = dfe.GravarSemSobrescrever("20240507100000-ped-sta.xml", "<um/>");
  const std::string segundo = dfe.GravarSemSobrescrever("20240507100000-ped-sta.xml", "<dois/>");
  const std::string terceiro = dfe.GravarSemSobrescrever("20240507100000-ped-sta-soap.xml", "<tres/>");
  const fs::path docs = pasta.Caminho() / "Docs";
  EXPECT_EQ(primeiro, (docs / "20240507100000-ped-sta.xml").string());
  EXPECT_EQ(segundo, (docs / "20240507100000-ped-sta-2.xml").string());
  EXPECT_EQ(terceiro, (docs / "20240507100000-ped-sta-soap.xml").string());
  EXPECT_EQ(Ler(primeiro), kDecl + "<um/>");
  EXPECT_EQ(Ler(segundo), kDecl + "<dois/>");

  // Several writers at once each get a file of their own.
  std::vector<std::string> nomes(8);
  // Each thread builds its own component and shares only the folder. Sorting the names and finding
  // no duplicates shows that no two writers got the same file; the folder then holds the 3 earlier
  // files plus 8.
  std::vector<std::thread> escritores;
  for (std::size_t i = 0; i < nomes.size(); ++i) {
    escritores.emplace_back([&, i] {
      TDUDeDFe outro;
      dfeteste::PrepararPastas(outro.Configuracoes(), pasta.Caminho());
      nomes[i] = outro.GravarSemSobrescrever("concorrente.xml", "<n>" + std::to_string(i) + "</n>");
    });
  }
  for (std::thread& t : escritores) t.join();
  std::sort(nomes.begin(), nomes.end());
  EXPECT_EQ(std::unique(nomes.begin(), nomes.end()), nomes.end());
  EXPECT_EQ(std::distance(fs::directory_iterator(docs), fs::directory_iterator()), 3 + 8);

  // When the hook handles the error, an empty name gives an empty path instead of raising.
  tratar = true;
  EXPECT_EQ(dfe.GravarSemSobrescrever("", "<a/>"), "");
}

// GerarException joins the context and the cause's text with CRLF. An empty context leaves only
// the cause's text.
TEST_F(Componente, GerarExceptionJoinsTheTextsAndHonoursTheHook) {
  const EDUDeDFeException causa("falha de baixo");
  EXPECT_EQ(MensagemDe([&] { dfe.GerarException("", &causa); }), "falha de baixo");
  EXPECT_EQ(log.back(), "ERRO: falha de baixo");
  EXPECT_EQ(MensagemDe([&] { dfe.GerarException("Contexto", &causa); }), "Contexto\r\nfalha de baixo");
  tratar = true;
  // Because the hook handles it, this call returns without raising, yet the line is still logged.
  dfe.GerarException("tratada");
  EXPECT_EQ(log.back(), "ERRO: tratada");

  // tratado starts as true to show that FazerLog sets it back to false when no hook is called.
  bool tratado = true;
  tratar = false;
  dfe.FazerLog("", tratado);
  EXPECT_FALSE(tratado);
  EXPECT_EQ(log.back(), "ERRO: tratada");  // an empty text reaches no hook
}

TEST_F(Componente, SchemaFilesAreFoundByNameAndHighestVersionNotAbove) {
  const fs::path schemas = pasta.Caminho() / "schemas";
  fs::create_directories(schemas);
  for (const char* nome : {"nfe_v3.10.xsd", "nfe_v4.00.xsd", "leiauteConsSitNFe_v3.10.xsd",
                           "leiauteConsSitNFe_v4.00.xsd", "tiposBasico_v4.00.xsd", "leia-me.txt"}) {
    // leia-me.txt checks that files other than schemas are not matched.
    base::WriteFileAtomic(schemas / nome, "<xs:schema/>");
  }
  dfe.Configuracoes().Arquivos().SetPathSchemas(schemas.string());
  const std::string base = schemas.string() + "/";
  struct Caso {
    const char* nome;
    double versao;
    std::string arquivo;
    double encontrada;
  };
  const Caso casos[] = {
      {"Nfe", 4.00, base + "nfe_v4.00.xsd", 4.00},  // exact name, found regardless of case
      {"Nfe", 3.50, "", 0},                         // the version scan compares the case
      {"leiauteConsSitNFe", 3.50, base + "leiauteConsSitNFe_v3.10.xsd", 3.10},
      {"leiauteConsSitNFe", 9.00, base + "leiauteConsSitNFe_v4.00.xsd", 4.00},
      {"leiauteConsSitNFe", 3.00, "", 0},
      {"", 4.00, "", 4.00},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(std::string(caso.nome) + " " + std::to_string(caso.versao));
    double versao = caso.versao;
    EXPECT_EQ(dfe.LocalizarArquivoSchema(caso.nome, versao), caso.arquivo);
    EXPECT_DOUBLE_EQ(versao, caso.encontrada);
  }

  // The list is read once per folder: a new folder is read again, an empty one fails.
  const fs::path vazia = pasta.Caminho() / "vazia";
  fs::create_directories(vazia);
  // Switching to a new folder makes the list be read again. An empty folder raises, with the
  // folder path followed by "/" in the message.
  dfe.Configuracoes().Arquivos().SetPathSchemas(vazia.string());
  double versao = 4.00;
  EXPECT_EQ(MensagemDe([&] { dfe.LocalizarArquivoSchema("Nfe", versao); }),
            "Nenhum arquivo de Schema encontrado na pasta: \r\n" + vazia.string() + "/");
}

// The schemas the program registered for a folder are those the lookup finds there,
// whatever the folder holds (another account may empty it, or leave other versions).
TEST_F(Componente, SchemaFilesOfARegisteredSetAreFoundWhateverTheFolderHolds) {
  const fs::path registrada = pasta.Caminho() / "registrada";
  fs::create_directories(registrada);
  base::WriteFileAtomic(registrada / "nfe_v3.90.xsd", "<xs:schema/>");
  // On disk the folder holds only nfe_v3.90, but the registered set holds nfe_v4.00.
  nfe_xml::RegistrarEsquemas(registrada, std::make_shared<const nfe_xml::Esquemas>(nfe_xml::Esquemas{
                                             {"nfe_v4.00.xsd", "<xs:schema/>"}, {"leia-me.txt", ""}}));
  dfe.Configuracoes().Arquivos().SetPathSchemas(registrada.string());
  // At 4.10 the registered nfe_v4.00 is found and 4.00 is written back. At 3.95 nothing is found,
  // because the 3.90 file on disk is not considered.
  double versao = 4.10;
  EXPECT_EQ(dfe.LocalizarArquivoSchema("nfe", versao), registrada.string() + "/nfe_v4.00.xsd");
  EXPECT_DOUBLE_EQ(versao, 4.00);
  versao = 3.95;
  EXPECT_EQ(dfe.LocalizarArquivoSchema("nfe", versao), "");
}

// The version is read from what follows "_v" in a schema name. VersaoParaTexto writes two decimals
// and gives "" for 0. TextoParaVersao accepts a comma and gives 0 for text that is not a number.
TEST_F(Componente, VersionTexts) {
  EXPECT_EQ(dfe.VersaoTextoDoArquivoSchema("consSitNFe_v4.00.xsd"), "4.00");
  EXPECT_EQ(dfe.VersaoTextoDoArquivoSchema("consSitNFe.xsd"), "");
  EXPECT_EQ(dfe.VersaoParaTexto(4), "4.00");
  EXPECT_EQ(dfe.VersaoParaTexto(1.01), "1.01");
  EXPECT_EQ(dfe.VersaoParaTexto(0), "");
  EXPECT_DOUBLE_EQ(dfe.TextoParaVersao("3,10"), 3.10);
  EXPECT_DOUBLE_EQ(dfe.TextoParaVersao("abc"), 0);
}

// A mail component that records what it is handed.
TEST_F(Componente, MailIsHandedToTheAttachedComponentWhileItLives) {
  // With no mail component attached, sending raises.
  EXPECT_EQ(MensagemDe([&] { dfe.EnviarEmail("a@b", "Assunto", "corpo"); }), "Componente DUDeMail não associado");

  auto mail = std::make_shared<dfeteste::MailDeTeste>();
  dfe.SetMAIL(mail);
  std::istringstream xml("<NFe/>");
  // The arguments after the body are, in order: the CC list, file attachments, the XML stream with
  // its attachment name, the reply-to list and the BCC list.
  dfe.EnviarEmail("cliente@loja", "Sua nota", "<p>Obrigado</p>", {"cc@loja"}, {"/tmp/danfe.pdf"}, &xml,
                  "nota.xml", {"sac@loja"}, {"arquivo@loja"});
  // The alternative body is the HTML body with its tags stripped: "<p>Obrigado</p>" becomes
  // "Obrigado". Attachments are cleared before the stream and the file are added.
  EXPECT_EQ(mail->passos, (std::vector<std::string>{"Limpar", "Para cliente@loja", "Assunto Sua nota",
                                                    "Corpo <p>Obrigado</p>", "Alternativo Obrigado", "LimparAnexos",
                                                    "Anexo nota.xml <NFe/>", "Arquivo /tmp/danfe.pdf", "CC cc@loja",
                                                    "CCO arquivo@loja", "Responder sac@loja", "Enviar"}));
  // A mail component that goes away leaves the slot empty.
  mail.reset();
  // Once the test drops its pointer, MAIL() is null, so the component does not keep the mail
  // object alive.
  EXPECT_EQ(dfe.MAIL(), nullptr);
  EXPECT_EQ(MensagemDe([&] { dfe.EnviarEmail("a@b", "Assunto", ""); }), "Componente DUDeMail não associado");
}

TEST_F(Componente, ADistributionAnswerSavesItsDocumentsThroughTheComponent) {
  // With SepararPorCNPJ on, the document is saved under Docs/<emitter CNPJ>/<key>-resNFe.xml.
  dfe.Configuracoes().Arquivos().SetSepararPorCNPJ(true);
  const std::string chave = "35240512345678000195650010000001231000001230";
  const std::string resumo = "<resNFe xmlns=\"" + apoio::kNS + "\" versao=\"1.01\"><chNFe>" + chave +
                             "</chNFe><CNPJ>12345678000195</CNPJ><xNome>Padaria</xNome><IE>110042490114</IE>"
                             "<dhEmi>2024-05-10T10:00:00-03:00</dhEmi><tpNF>1</tpNF><vNF>150.75</vNF>"
                             "<digVal>2jmj7l5rSw0yVb/vlWAYkK/YBwk=</digVal><dhRecbto>2024-05-10T10:00:05-03:00"
                             "</dhRecbto><nProt>135240000012345</nProt><cSitNFe>1</cSitNFe></resNFe>";
  const fs::path recebida = pasta.Escrever("resposta.xml", "<retDistDFeInt xmlns=\"" + apoio::kNS +
                        "\" versao=\"1.01\"><tpAmb>1</tpAmb><verAplic>1</verAplic><cStat>138</cStat>"
                        "<xMotivo>Documento(s) localizado(s)</xMotivo><dhResp>2024-05-10T14:30:00-03:00</dhResp>"
                        "<ultNSU>000000000000101</ultNSU><maxNSU>000000000000101</maxNSU><loteDistDFeInt>" +
                        apoio::DocZip("000000000000101", "resNFe_v1.01.xsd", apoio::Gzip(resumo)) +
                        "</loteDistDFeInt></retDistDFeInt>");
  // The answer is given the component, and it saves the unzipped resNFe through it with the usual
  // declaration.
  TRetDistDFeInt resposta(&dfe, "NFe");
  ASSERT_TRUE(resposta.LerXMLFromFile(recebida, "NFe"));
  const fs::path arquivo = pasta.Caminho() / "Docs" / "12345678000195" / (chave + "-resNFe.xml");
  ASSERT_TRUE(fs::exists(arquivo));
  EXPECT_EQ(Ler(arquivo), kDecl + resumo);

  // Nothing is written when the settings say not to save.
  fs::remove(arquivo);
  // With Salvar off, reading the answer again still succeeds but writes no file.
  dfe.Configuracoes().Arquivos().SetSalvar(false);
  ASSERT_TRUE(resposta.LerXMLFromFile(recebida, "NFe"));
  EXPECT_FALSE(fs::exists(arquivo));
}

TEST(ComponenteNFe, ModelWordSchemasAndCStatClasses) {
  dfeteste::NFeDeTeste t;
  TDUDeNFe& nfe = t.nfe;
  EXPECT_EQ(nfe.GetNomeModeloDFe(), "NFe");
  nfe.Configuracoes().Geral().SetModeloDF(TpcnModeloDF::moNFCe);
  EXPECT_EQ(nfe.GetNomeModeloDFe(), "NFCe");
  // Service names map to schema names. The QR-code entries have none, so the result is "".
  EXPECT_EQ(nfe.NomeSchemaDoServico("NfeAutorizacao"), "Nfe");
  EXPECT_EQ(nfe.NomeSchemaDoServico("NfeConsultaProtocolo"), "consSitNFe");
  EXPECT_EQ(nfe.NomeSchemaDoServico("URL-QRCode"), "");

  EXPECT_EQ(nfe.GerarNomeArqSchema(TLayOut::LayNfeAutorizacao, 4.00), std::string(NFCE_SCHEMA_DIR) + "/nfe_v4.00.xsd");
  EXPECT_EQ(nfe.GerarNomeArqSchema(TLayOut::LayNFeURLQRCode, 4.00), "");
  // For the NFC-e model the EPEC event schema takes an "NFCe" suffix, while CC-e does not. Version
  // 0 gives "".
  EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(TSchemaNFe::schEnvEPEC, 1.00),
            std::string(NFCE_SCHEMA_DIR) + "/e110140NFCe_v1.00.xsd");
  EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(TSchemaNFe::schEnvCCe, 1.00), std::string(NFCE_SCHEMA_DIR) + "/e110110_v1.00.xsd");
  EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(TSchemaNFe::schEnvCCe, 0), "");

  // For layout 3.10, the NFC-e answer depends on the UF, 13 against 35, while the NF-e answer for
  // 13 is true. Layout 3.00 is false and 4.00 is true.
  EXPECT_FALSE(nfe.EhAutorizacao(TpcnVersaoDF::ve310, TpcnModeloDF::moNFCe, 13));
  EXPECT_TRUE(nfe.EhAutorizacao(TpcnVersaoDF::ve310, TpcnModeloDF::moNFCe, 35));
  EXPECT_TRUE(nfe.EhAutorizacao(TpcnVersaoDF::ve310, TpcnModeloDF::moNFe, 13));
  EXPECT_FALSE(nfe.EhAutorizacao(TpcnVersaoDF::ve300, TpcnModeloDF::moNFe, 35));
  EXPECT_TRUE(nfe.EhAutorizacao(TpcnVersaoDF::ve400, TpcnModeloDF::moNFCe, 13));

  for (int cStat : {100, 150}) EXPECT_TRUE(TDUDeNFe::CstatConfirmada(cStat) && TDUDeNFe::CstatProcessado(cStat));
  for (int cStat : {101, 135, 151, 155}) EXPECT_TRUE(TDUDeNFe::CstatCancelada(cStat));
  // 110, 0 and 217 fall in none of the three groups.
  for (int cStat : {110, 0, 217}) {
    EXPECT_FALSE(TDUDeNFe::CstatConfirmada(cStat) || TDUDeNFe::CstatProcessado(cStat) || TDUDeNFe::CstatCancelada(cStat));
  }

  int avisos = 0;
  // The hook fires only when the status actually changes. Setting stNFeConsulta twice gives one
  // notice, and stIdle gives the second.
  nfe.SetOnStatusChange([&](TDUDeDFe& quem) {
    EXPECT_EQ(&quem, &nfe);
    ++avisos;
  });
  nfe.SetStatus(TStatusDUDeNFe::stNFeConsulta);
  nfe.SetStatus(TStatusDUDeNFe::stNFeConsulta);
  nfe.SetStatus(TStatusDUDeNFe::stIdle);
  EXPECT_EQ(avisos, 2);
  EXPECT_EQ(nfe.Status(), TStatusDUDeNFe::stIdle);
}

}  // namespace

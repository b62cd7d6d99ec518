#include "app/demo/demo_database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <utility>

#include "app/core/components.h"
#include "app/dao/daos.h"
#include "base/text.h"
#include "dfe_ssl/dfe_ssl.h"
#include "dfe_ssl/libxml2/xmlsign.h"
#include "support/esquema.h"
#include "tests/app/db/db_fixture.h"

namespace {

// The demo databases of two companies of `notas` notes each, up to 2024-03-20.
app::demo::DemoSummary Gerar(const std::filesystem::path& dir, int notas) {
  app::demo::DemoOptions options;
  options.notas_por_empresa = notas;
  options.hoje = base::EncodeDate(2024, 3, 20);
  return app::demo::GerarBancoDemo(dir / "nfce_demo.db", dir / "TORVALHONET.db", options);
}

TEST(DemoDatabase, GivesTheTasksSomethingToWorkOn) {
  dbtest::TempDir dir;
  const auto local = dir.path() / "nfce_demo.db";
  const auto resumo = Gerar(dir.path(), 400);
  EXPECT_EQ(resumo.empresas, 2);
  EXPECT_GT(resumo.notas, 700);
  EXPECT_GT(resumo.conteudos, 600);
  EXPECT_GT(resumo.faltantes_locais, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "nfce_demo.db.tmp"));

  auto hub = app::TOstrelComponents::New();
  hub->Connection(app::TOstrelComponentsConnection::New(dbtest::ParamsFor(db::Backend::SQLite, local)));
  auto dao = app::NewOstrelDAOFactory(hub);
  auto empresas = dao->Empresa()->Listar();
  ASSERT_EQ(empresas->Count(), 2);
  const std::string id = empresas->Items(0)->Id;
  EXPECT_EQ(id, "3f2504e0-4f89-11d3-9a0c-0305e82c3301");

  // The window's default period: the previous month.
  auto notas = dao->IdEmpresa(id).NotaEletronica()->ListarPorPeriodo(base::EncodeDate(2024, 2, 1),
                                                                     base::EncodeDate(2024, 2, 29));
  ASSERT_GT(notas->Count(), 100);
  int com_xml = 0, autorizadas = 0;
  for (const auto& n : *notas) {
    if (n->Situacao == app::TNFCeSituacaoNotaEletronica::snAutorizada) ++autorizadas;
    const std::string xml = dao->NotaEletronica()->XmlPorChave(n->ChaveEletronica);
    if (xml.empty()) continue;
    ++com_xml;
    EXPECT_NE(xml.find("<xNome>Padaria São João Ltda</xNome>"), std::string::npos);
    EXPECT_NE(xml.find("Id=\"NFe" + n->ChaveEletronica + "\""), std::string::npos);
  }
  EXPECT_GT(autorizadas, notas->Count() / 2);
  EXPECT_LT(com_xml, notas->Count());  // a few notes lost their XML

  auto mortas = dao->MensagemMorta();
  EXPECT_GT(mortas->Tipo(app::TOstrelTipoMensagem::tmLocal).Quantidade(), 1);
  auto lidas = mortas->Listar();
  EXPECT_EQ(lidas->Count(), mortas->Quantidade() - 1);  // the corrupt row is skipped

  auto faltantes = dao->ERP()->Banco(app::demo::kBancoErp).ListarFaltantes(
      app::TNFCeAmbiente::taHomologacao, "11222333000181", base::EncodeDate(2024, 1, 1), base::EncodeDate(2024, 3, 20));
  EXPECT_GT(faltantes->Count(), 0);
  EXPECT_FALSE(dao->ERP()->XmlPorChave(faltantes->Items(0)->ChaveEletronica).empty());
}

// Every XML the demo stores, in the local database and in the ERP's, as the program
// reads it: it passes the schema of its root (the NFC-e QR code included), its
// signature verifies, and the protocol of an authorised note repeats its digest.
TEST(DemoDatabase, EveryStoredNoteValidatesAndItsSignatureVerifies) {
  dbtest::TempDir dir;
  Gerar(dir.path(), 60);
  auto hub = app::TOstrelComponents::New();
  hub->Connection(app::TOstrelComponentsConnection::New(
      dbtest::ParamsFor(db::Backend::SQLite, dir.path() / "nfce_demo.db")));
  auto dao = app::NewOstrelDAOFactory(hub);
  auto conexao = hub->Connection()->Connection();

  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  ssl.SetSSLXmlSignLib(xsLibXml2);
  auto& verificador = dynamic_cast<TDFeSSLXmlSignLibXml2&>(ssl.SSLXmlSignClass());
  const auto conferir = [&](const std::string& origem, const std::string& chave, const std::string& xml) {
    SCOPED_TRACE(origem + " " + chave);
    const std::string esquema = nfce_teste::EsquemaDoDocumento(xml);
    ASSERT_FALSE(esquema.empty());
    EXPECT_THAT(nfce_teste::ValidarEsquema(xml, esquema), ::testing::IsEmpty());
    std::string motivo;
    int assinaturas = 0;
    EXPECT_TRUE(verificador.VerificarTodasAssinaturas(xml, motivo, assinaturas)) << motivo;
    EXPECT_EQ(1, assinaturas);
    if (xml.find("<protNFe") != std::string::npos) {
      const auto entre = [&](const std::string& tag) {
        const auto inicio = xml.find("<" + tag + ">") + tag.size() + 2;
        return xml.substr(inicio, xml.find("</" + tag + ">", inicio) - inicio);
      };
      EXPECT_EQ(entre("DigestValue"), entre("digVal"));
    }
  };

  int locais = 0, erp = 0, homologacao = 0;
  auto linhas = conexao->Open({"select idEmpresa, chaveEletronica from nfce_notaeletronica_content", {}});
  for (linhas->First(); !linhas->Eof(); linhas->Next()) {
    const std::string chave = linhas->FieldByName("chaveEletronica").AsString();
    const std::string xml =
        dao->IdEmpresa(linhas->FieldByName("idEmpresa").AsString()).NotaEletronica()->XmlPorChave(chave);
    conferir("local", chave, xml);
    if (xml.find("<tpAmb>2</tpAmb>") != std::string::npos) ++homologacao;
    ++locais;
  }
  auto banco_erp = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, dir.path() / "TORVALHONET.db"));
  banco_erp->Connect();
  linhas = banco_erp->Open({"select distinct SefazKey from SaleCustody where Xml <> ''", {}});
  for (linhas->First(); !linhas->Eof(); linhas->Next()) {
    const std::string chave = linhas->FieldByName("SefazKey").AsString();
    conferir("ERP", chave, dao->ERP()->Banco(app::demo::kBancoErp).XmlPorChave(chave));
    ++erp;
  }
  EXPECT_GT(locais, 100);
  EXPECT_GT(erp, 80);
  // Homologation, as the window's environment boxes start.
  EXPECT_GT(homologacao, locais * 9 / 10);
}

// The sqlite3 shell's output for one statement on the file; the shell is a
// separate program, so nothing this process registered in SQLite helps it.
std::string Quoted(const std::string& s) { return "'" + base::ReplaceAll(s, "'", "'\\''") + "'"; }

// What a shell command wrote (its standard output and error), and its wait status.
std::pair<std::string, int> ShellOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {"popen failed", -1};
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  return {out, pclose(pipe)};
}

std::string Sqlite3(const std::filesystem::path& file, const std::string& sql) {
  auto [out, status] = ShellOutput("sqlite3 -bail -batch " + Quoted(file.string()) + " " + Quoted(sql));
  if (status != 0) out += " [exit " + std::to_string(status) + "]";
  return base::Trim(out);
}

TEST(DemoDatabase, StandardToolsOpenTheFiles) {
  dbtest::TempDir dir;
  Gerar(dir.path(), 40);
  const auto local = dir.path() / "nfce_demo.db";
  const auto erp = dir.path() / "TORVALHONET.db";

  auto direct = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, local));
  direct->Connect();
  auto rows = direct->Open({"select count(*) as n from nfce_notaeletronica where IdEmpresa = ?",
                            {db::Value::Str(app::demo::kEmpresa1Id)}});
  rows->First();
  const std::string notas = rows->FieldByName("n").AsString();
  ASSERT_NE(notas, "0");

  EXPECT_EQ(Sqlite3(local, std::string("select count(*) from nfce_notaeletronica where IdEmpresa = '") +
                               app::demo::kEmpresa1Id + "'"),
            notas);
  for (const auto& file : {local, erp}) EXPECT_EQ(Sqlite3(file, "pragma integrity_check"), "ok") << file;
  // Writing keeps every index up to date, as the program's own connections do.
  EXPECT_EQ(Sqlite3(local, "insert into nfce_mensagem_morta (IdEmpresa, Mensagem) values ('{AB}', '{}');"
                           "update nfce_notaeletronica set dataEmissao = '2024-03-01T10:00:00' where rowid = 1;"
                           "select count(*) from nfce_mensagem_morta where lower(replace(replace(IdEmpresa, '{', ''),"
                           " '}', '')) = 'ab'"),
            "1");
}

// An option the generator does not know (it knows none) gets its usage and a failure
// status, and writes nothing: no folder named after it.
TEST(DemoDatabase, TheGeneratorRefusesAnOptionWritingNothing) {
  for (const std::string argumentos : {"--help", "-h", "pasta --notas", "-- pasta"}) {
    SCOPED_TRACE(argumentos);
    dbtest::TempDir dir;
    const auto [texto, estado] = ShellOutput("cd " + Quoted(dir.path().string()) + " && " + Quoted(NFCE_DEMO_DB) + " " + argumentos);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 2) << estado;
    EXPECT_THAT(texto, ::testing::StartsWith("uso: "));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

}  // namespace

#include "app/core/startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <set>

#include "app/core/components.h"
#include "app/core/schemas.h"
#include "base/files.h"
#include "core_fixture.h"
#include "support/espera_fifo.h"
#include "support/fake_tds.h"

namespace {

using app::TOstrelResourcesEsquemas;
using ::testing::HasSubstr;

class Startup : public coretest::ProgramFolder {
 protected:
  std::filesystem::path SchemaFolder() const { return Folder() / "Plugin/DUDe/Esquemas/vm60"; }

  static std::set<std::string> Names(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }

  // A start whose window lists the companies, the first use of the database.
  int Start() {
    return app::OstrelRun(
        [] {
          app::TOstrelComponents::New()->Connection()->Query()->SQL("select 1 as x").Open();
          return 0;
        },
        [this](const std::string& message) { reports_.push_back(message); });
  }

  std::vector<std::string> reports_;
};

TEST_F(Startup, TwoStartsLeaveOneCopyOfEachSchemaFileAndNoArchive) {
  WriteSettings(R"({"DatabaseDriver": "sqlite:loja.db"})");
  db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, Folder() / "loja.db"))->Connect();
  std::filesystem::create_directories(SchemaFolder());
  std::ofstream(SchemaFolder() / "extra.txt") << "kept";
  std::ofstream(SchemaFolder() / "nfe_v4.00.xsd") << "stale";
  // Left by an extraction that failed half-way.
  std::ofstream(SchemaFolder() / "NFCeEsquemas.zip") << "PK";

  EXPECT_EQ(0, Start());
  EXPECT_EQ(0, Start());
  EXPECT_TRUE(reports_.empty());

  auto expected = Names(std::filesystem::path(NFCE_SOURCE_DIR) / "resources/PL_010_V1.30");
  ASSERT_GT(expected.size(), 100u);
  expected.insert("extra.txt");
  EXPECT_EQ(expected, Names(SchemaFolder()));
  EXPECT_EQ(base::ReadFileBytes(std::filesystem::path(NFCE_SOURCE_DIR) / "resources/PL_010_V1.30/nfe_v4.00.xsd"),
            base::ReadFileBytes(SchemaFolder() / "nfe_v4.00.xsd"));
}

// Another program may be reading a schema while a start refills the folder: a stale
// file is replaced by a new one whole, so the reader that holds the old one reads it
// to its end, never a truncated or mixed text; a file already right is not touched.
TEST_F(Startup, SchemaFilesAreReplacedWholeNeverRewrittenInPlace) {
  WriteSettings(R"({"DatabaseDriver": "sqlite:loja.db"})");
  std::filesystem::create_directories(SchemaFolder());
  const auto xsd = SchemaFolder() / "nfe_v4.00.xsd";
  std::ofstream(xsd) << "stale";
  // What a reader that opened the files before the start holds: the same files.
  std::filesystem::create_hard_link(xsd, Folder() / "lido.xsd");
  TOstrelResourcesEsquemas::Config();
  const auto original = std::filesystem::path(NFCE_SOURCE_DIR) / "resources/PL_010_V1.30";
  EXPECT_EQ(base::ReadFileBytes(original / "nfe_v4.00.xsd"), base::ReadFileBytes(xsd));
  EXPECT_EQ("stale", base::ReadFileBytes(Folder() / "lido.xsd"));

  std::filesystem::create_hard_link(xsd, Folder() / "lido_de_novo.xsd");
  TOstrelResourcesEsquemas::Config();
  EXPECT_TRUE(std::filesystem::equivalent(xsd, Folder() / "lido_de_novo.xsd"));
  EXPECT_EQ(Names(original), Names(SchemaFolder()));
}

TEST_F(Startup, AMissingSettingsFileIsReportedOnceAndTouchesNothing) {
  EXPECT_EQ(1, Start());
  ASSERT_EQ(1u, reports_.size());
  EXPECT_NE(std::string::npos, reports_[0].find("Não foi possível abrir o arquivo de configurações"));
  EXPECT_NE(std::string::npos, reports_[0].find(app::kSettingsFileName));
  EXPECT_FALSE(std::filesystem::exists(Folder() / "Plugin"));
}

TEST_F(Startup, AnUnreachableDatabaseStillGetsTheSchemasThenEndsWithItsMessage) {
  WriteSettings(R"({"DatabaseDriver": "sqlite:sem-banco.db"})");
  EXPECT_EQ(1, Start());
  ASSERT_EQ(1u, reports_.size());
  EXPECT_NE(std::string::npos, reports_[0].find("sem-banco.db"));
  EXPECT_TRUE(std::filesystem::exists(SchemaFolder() / "nfe_v4.00.xsd"));
}

// A server that stops answering the first statement ends the start: the program
// ends with the message, which says so, and promises no next operation.
TEST_F(Startup, AServerThatStopsAnsweringAtStartPromisesNoNextOperation) {
  WriteSettings("{}");
  coretest::FakeSqlServer servidor(coretest::FakeSqlServer::Mode::Answer, {"select 1 as x"});
  db::ConnectionParams params = app::TOstrelResources::GetInstance().DatabaseParams();
  params.server = servidor.Host();
  params.database = "LOJA_CENTRO";
  params.query_timeout = std::chrono::seconds(1);
  EXPECT_EQ(1, app::OstrelRun(
                   [params] {
                     app::TOstrelComponentsConnection::New(params)->Query()->SQL("select 1 as x").Open();
                     return 0;
                   },
                   [this](const std::string& message) { reports_.push_back(message); }));
  EXPECT_EQ(std::vector<std::string>{"O banco de dados \"LOJA_CENTRO\" no servidor \"" + servidor.Host() +
                                     "\" parou de responder: nenhuma resposta em 2 segundos (servidor travado ou "
                                     "conexão de rede interrompida). O programa será encerrado: verifique o servidor "
                                     "e a rede antes de abri-lo de novo."},
            reports_);
}

// A FIFO or a link that another account of the group left beside the database, in
// the data folder the group writes in, at the name of SQLite's journal, WAL or WAL's
// shared memory: the start never opens it, and ends at once with a message naming it,
// its owner and rights, whether the database is reached by SQLite or through its ODBC
// driver.
TEST_F(Startup, AFifoOrALinkBesideTheDatabaseEndsTheStartAtOnceNamingIt) {
  const auto dados = Folder() / "dados";
  std::filesystem::create_directory(dados);
  const auto banco = dados / "nfce.db";
  {
    auto criar = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, banco));
    criar->Connect();
    criar->Execute({"create table t (x integer)", {}});
  }
  const auto segredo = Folder() / "segredo";
  std::ofstream(segredo) << "segredo";
  for (const std::string& configuracao :
       {std::string(R"({"DatabaseDriver": "sqlite:dados/nfce.db"})"),
        R"({"DatabaseDriver": ")" + std::string(dbtest::kSqliteOdbcDriver) + R"(", "DatabaseAlias": ")" +
            banco.string() + R"("})"})
    for (const char* sufixo : {"-journal", "-wal", "-shm"})
      for (const bool fifo : {true, false}) {
        SCOPED_TRACE(configuracao + sufixo + (fifo ? " FIFO" : " link"));
        WriteSettings(configuracao);
        app::TOstrelResources::FreeInstance();
        reports_.clear();
        const std::filesystem::path nome = banco.string() + sufixo;
        if (fifo)
          ASSERT_EQ(::mkfifo(nome.c_str(), 0660), 0);
        else
          std::filesystem::create_symlink(segredo, nome);
        int codigo = 0;
        EXPECT_FALSE(nfce_teste::EsperouPeloFifo(nome, [&] { codigo = Start(); }));
        EXPECT_EQ(codigo, 1);
        ASSERT_EQ(reports_.size(), 1u);
        EXPECT_THAT(reports_[0], HasSubstr("\"" + nome.string() + "\" é " +
                                           (fifo ? "um FIFO (pipe com nome)" : "um link simbólico") +
                                           " (dono root, grupo root, permissões "));
        EXPECT_EQ(base::ReadFileBytes(segredo), "segredo");
        std::filesystem::remove(nome);
      }
}

TEST_F(Startup, APasswordThatDoesNotDecryptEndsTheStartNamingItsKey) {
  WriteSettings(R"({"DatabaseDriver": "sqlite:loja.db", "DatabasePassword": "minha senha!"})");
  db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, Folder() / "loja.db"))->Connect();
  EXPECT_EQ(1, Start());
  ASSERT_EQ(1u, reports_.size());
  EXPECT_NE(std::string::npos, reports_[0].find("\"DatabasePassword\"")) << reports_[0];
}

// A failure of the standard library's file layer that ends the start is told in
// Portuguese, naming the folder and what to do, not in the library's English.
TEST_F(Startup, AFileLayerFailureThatEndsTheStartIsToldInPortuguese) {
  WriteSettings("{}");
  std::ofstream(Folder() / "Plugin") << "a file where a folder should be";
  EXPECT_EQ(1, app::OstrelRun(
                   [this] {
                     std::filesystem::create_directories(Folder() / "Plugin" / "Velmora" / "Conf");
                     return 0;
                   },
                   [this](const std::string& message) { reports_.push_back(message); }));
  EXPECT_EQ(reports_, std::vector<std::string>{"Não foi possível criar a pasta \"" +
                                               (Folder() / "Plugin" / "Velmora" / "Conf").string() + "\": \"" +
                                               (Folder() / "Plugin").string() +
                                               "\" é um arquivo, não uma pasta (erro do sistema ENOTDIR). Mova esse "
                                               "arquivo para outro lugar e tente de novo."});
}

TEST_F(Startup, AnUnwritableSchemaFolderDoesNotStopTheStart) {
  WriteSettings(R"({"DatabaseDriver": "sqlite:loja.db"})");
  db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, Folder() / "loja.db"))->Connect();
  std::filesystem::create_directories(SchemaFolder().parent_path());
  std::ofstream(SchemaFolder()) << "a file where the folder should be";
  EXPECT_NO_THROW(TOstrelResourcesEsquemas::Config());
  EXPECT_EQ(0, Start());
  EXPECT_TRUE(reports_.empty());
}

// Any account of the shop's group may leave something else at a schema's name in the
// shared folder. The next start puts the program's file there, removing what stood
// at the name without following or opening it (a link's target is left as it is); a
// folder at the name is left, told in the log, and holds back none of the other
// schemas.
TEST_F(Startup, WhatStandsAtASchemaNameIsReplacedAtTheNextStart) {
  WriteSettings(R"({"DatabaseDriver": "sqlite:loja.db"})");
  TOstrelResourcesEsquemas::Config();
  const auto original = std::filesystem::path(NFCE_SOURCE_DIR) / "resources/PL_010_V1.30";
  const auto xsd = SchemaFolder() / "nfe_v4.00.xsd";
  const auto alvo = Folder() / "alvo.xsd";
  std::ofstream(alvo) << "alvo";
  const struct Caso {
    const char* nome;
    std::function<void()> deixar;
  } casos[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(xsd.c_str(), 0660), 0); }},
      {"a link", [&] { std::filesystem::create_symlink(alvo, xsd); }},
      {"a link to nowhere", [&] { std::filesystem::create_symlink(Folder() / "nada.xsd", xsd); }},
      {"a changed file", [&] { std::ofstream(xsd) << "<xs:schema/>"; }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::filesystem::remove(xsd);
    caso.deixar();
    TOstrelResourcesEsquemas::Config();
    struct stat st {};
    ASSERT_EQ(::lstat(xsd.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    std::string bytes;
    EXPECT_TRUE(base::TryReadFileBytes(xsd, bytes));
    EXPECT_EQ(base::ReadFileBytes(original / "nfe_v4.00.xsd"), bytes);
    EXPECT_EQ("alvo", base::ReadFileBytes(alvo));
  }

  // Schemas after the folder's name in the archive come back as well.
  std::filesystem::remove(xsd);
  std::filesystem::create_directory(xsd);
  std::filesystem::remove(SchemaFolder() / "procNFe_v4.00.xsd");
  TOstrelResourcesEsquemas::Config();
  EXPECT_TRUE(std::filesystem::is_directory(xsd));
  std::string proc;
  EXPECT_TRUE(base::TryReadFileBytes(SchemaFolder() / "procNFe_v4.00.xsd", proc));
  EXPECT_EQ(base::ReadFileBytes(original / "procNFe_v4.00.xsd"), proc);
  std::string log;
  std::error_code ec;
  for (const auto& dia : std::filesystem::directory_iterator(Folder() / "Log" / "Util", ec))
    log += base::ReadFileBytes(dia.path());
  EXPECT_THAT(log, HasSubstr("\"" + xsd.string() + "\": há uma pasta com esse nome"));
}

}  // namespace

// What the task services share: the names and texts of their files and log lines.
#include "app/services/tarefa.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "app/core/components.h"
#include "app/core/settings.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "tests/app/db/db_fixture.h"
#include "tests/app/services/entradas_tarefas.h"

namespace {

TEST(NomeArquivoNota, PartsFromTheDatabaseKeepOnlyLettersAndDigits) {
  EXPECT_EQ(app::NomeArquivoNota("1", "20000001", 15, "29181033657677000156650010000000151200000150"),
            "serie_1_rp_20000001_numero_15_chave_29181033657677000156650010000000151200000150-nfe.xml");
  EXPECT_EQ(app::NomeArquivoNota("../..", "a/b\\c", 7.4, "../../etc/passwd"),
            "serie__rp_abc_numero_7_chave_etcpasswd-nfe.xml");
}

// A note's file goes to a folder of the program, which is made for it.
TEST(GravarXml, WritesUtf8WithCrLfLinesReplacingTheOldFileWhole) {
  dbtest::TempDir dir;
  app::TOstrelResources::FreeInstance();
  app::TOstrelResources::SetAppPath(dir.path());
  std::ofstream(dir.path() / app::kSettingsFileName) << "{}";
  const auto pasta = dir.path() / "nova" / "pasta";
  struct Caso {
    std::string xml, arquivo;
  } casos[] = {
      {"<a>\n<b>ç</b></a>", "<a>\r\n<b>ç</b></a>\r\n"},
      // Windows-1252 bytes under a Latin-1 declaration: UTF-8 under UTF-8's.
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\xE7</a>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>ç</a>\r\n"},
      {"<?xml version='1.0' encoding='utf-8'?><a/>", "<?xml version='1.0' encoding='utf-8'?><a/>\r\n"},
  };
  for (const auto& caso : casos) {
    const auto arquivo = app::GravarXml(pasta, "nota.xml", caso.xml);
    EXPECT_EQ(arquivo, pasta / "nota.xml");
    EXPECT_EQ(base::ReadFileBytes(arquivo), caso.arquivo);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pasta), {}), 1);
  app::TOstrelResources::FreeInstance();
  app::TOstrelResources::SetAppPath({});
}

// A file the program wrote in its folder is read back through the folder, never
// through a link: a link at its name, to a file only root reads, is no file of the
// program's; a missing folder is made by no read.
TEST(LerXmlDoPrograma, ReadsWhatGravarXmlWroteAndNoLinkAtItsName) {
  dbtest::TempDir dir;
  app::TOstrelResources::FreeInstance();
  app::TOstrelResources::SetAppPath(dir.path());
  std::ofstream(dir.path() / app::kSettingsFileName) << "{}";
  const auto pasta = dir.path() / "Plugin" / "Xml";
  EXPECT_EQ(app::LerXmlDoPrograma(pasta, "nota.xml"), "");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Plugin"));

  app::GravarXml(pasta, "nota.xml", "<a>\n\xE7</a>");
  EXPECT_EQ(app::LerXmlDoPrograma(pasta, "nota.xml"), "<a>\r\nç</a>\r\n");
  EXPECT_EQ(app::LerXmlDoPrograma(pasta, "outra.xml"), "");

  const auto segredo = dir.Escrever("segredo.xml", "<retInutNFe>de root</retInutNFe>");
  std::filesystem::create_symlink(segredo, pasta / "link.xml");
  EXPECT_EQ(app::LerXmlDoPrograma(pasta, "link.xml"), "");
  EXPECT_THROW(app::GravarXml(pasta, "link.xml", "<a/>"), base::Exception);
  EXPECT_EQ(base::ReadFileBytes(segredo), "<retInutNFe>de root</retInutNFe>");
  app::TOstrelResources::FreeInstance();
  app::TOstrelResources::SetAppPath({});
}

TEST(LerArquivoTexto, ReadsTheNamedFileOrNothing) {
  dbtest::TempDir dir;
  const auto utf16 = dir.path() / "utf16.xml";
  base::WriteFileAtomic(utf16, std::string("\xFF\xFE<\0a\0>\0\n\0\xE7\0<\0/\0a\0>\0", 20));
  EXPECT_EQ(app::LerArquivoTexto(utf16.string()), "<a>\r\nç</a>\r\n");
  EXPECT_EQ(app::LerArquivoTexto(""), "");
  EXPECT_EQ(app::LerArquivoTexto("  "), "");
  EXPECT_EQ(app::LerArquivoTexto((dir.path() / "nada.xml").string()), "");
  EXPECT_EQ(app::LerArquivoTexto(dir.path().string()), "");  // a folder
  EXPECT_EQ(app::LerArquivoTexto("C:\\Velmora\\Xml\\nota.xml"), "");  // the emitter's Windows path
}

TEST(TextosDoLog, DatesValuesAndCase) {
  EXPECT_EQ(app::TextoDataHora(base::EncodeDateTime(2024, 3, 7, 9, 5, 3)), "07/03/2024 09:05:03");
  EXPECT_EQ(app::TextoDataHora(base::EncodeDate(2024, 3, 7)), "07/03/2024");
  EXPECT_EQ(app::TextoMoeda(base::Currency::FromDouble(150.5)), "150,5");
  EXPECT_EQ(app::TextoMoeda(base::Currency::FromDouble(150)), "150");
  EXPECT_EQ(app::Minusculas("Nota JÁ EXISTE: ÇÃO ×"), "nota já existe: ção ×");
}

TEST(TarefaEmExecucao, OneAtATime) {
  dbtest::TempDir dir;
  const auto hub = app::TOstrelComponents::New();
  hub->Connection(
      app::TOstrelComponentsConnection::New(dbtest::ParamsFor(db::Backend::SQLite, dir.path() / "local.db")));
  for (const auto& componentes : {hub, std::shared_ptr<app::IOstrelComponents>()}) {
    {
      app::TTarefaEmExecucao primeira(componentes);
      for (const auto& outra : {hub, std::shared_ptr<app::IOstrelComponents>()}) {
        try {
          app::TTarefaEmExecucao segunda(outra);
          ADD_FAILURE();
        } catch (const std::exception& e) {
          EXPECT_STREQ(e.what(), app::kMensagemTarefaEmExecucao);
        }
      }
    }
    app::TTarefaEmExecucao depois(hub);  // the first one ended, and let the database go
  }
}

// The window runs a task on a thread of its own: of tasks started together on
// several threads, one runs and every other is refused.
TEST(TarefaEmExecucao, OfTasksStartedTogetherOnThreadsOneRuns) {
  constexpr int kThreads = 8;
  for (int rodada = 0; rodada < 300; ++rodada) {
    std::barrier largada(kThreads), chegada(kThreads);
    std::atomic<int> rodaram{0}, recusadas{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&] {
        largada.arrive_and_wait();
        try {
          app::TTarefaEmExecucao tarefa(nullptr);
          ++rodaram;
          chegada.arrive_and_wait();  // held until every other one has tried
        } catch (const base::Exception&) {
          ++recusadas;
          chegada.arrive_and_wait();
        }
      });
    for (auto& t : threads) t.join();
    ASSERT_EQ(rodaram, 1) << "round " << rodada;
    ASSERT_EQ(recusadas, kThreads - 1);
  }
}

// Every way a task starts is refused while another runs, before it touches what
// the running one works on (here nothing is set up: any step would fail otherwise).
TEST(TarefaEmExecucao, NoTaskStartsInsideAnother) {
  const auto contingencia = app::NewOstrelServiceTransmitirContingencia();
  const auto zelt = app::NewOstrelServiceImportarNotasZelt();
  const auto inutilizar = app::NewOstrelServiceInutilizarNumeracao();
  const auto dfe = app::NewOstrelServiceConsultaDistribuicaoDFe();
  const auto erp = app::NewOstrelServiceImportarNotasERP();
  const auto entradas = tarefas_teste::EntradasDasTarefas(*contingencia, *zelt, *inutilizar, *dfe, *erp);
  app::TTarefaEmExecucao outra(nullptr);
  for (const auto& [nome, entrada] : entradas) {
    try {
      entrada();
      ADD_FAILURE() << nome << " ran";
    } catch (const base::Exception& e) {
      EXPECT_STREQ(e.what(), app::kMensagemTarefaEmExecucao) << nome;
    }
  }
}

}  // namespace

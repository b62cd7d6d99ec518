#include "app/services/zip_writer.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <string>
#include <thread>

#include "base/files.h"
#include "tests/app/db/db_fixture.h"
#include "tests/app/services/zip_reader.h"
#include "tests/support/outra_conta.h"

namespace app {
namespace {

std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& f : std::filesystem::directory_iterator(dir)) names.push_back(f.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ZipFileWriterTest, EntriesReadBackDeflatedInTheOrderAdded) {
  dbtest::TempDir dir;
  const auto file = dir.path() / "notas.zip";
  std::vector<std::pair<std::string, std::string>> entries = {
      {"1/São.xml", "<a>São</a>"}, {"SemSerie/b.xml", std::string(100000, 'x')}, {"2/vazio.xml", ""}};
  // Many small entries over several workers: they finish out of order, are written in order.
  for (int i = 0; i < 300; ++i)
    entries.emplace_back("3/" + std::to_string(i) + ".xml",
                         std::string(static_cast<std::size_t>(i * 37 % 5000), 'a' + i % 26));
  {
    ZipFileWriter writer(file, 3);
    for (const auto& [name, content] : entries) writer.Add(name, content);
    EXPECT_EQ(writer.Count(), static_cast<int>(entries.size()));
    writer.Commit();
  }
  EXPECT_LT(std::filesystem::file_size(file), 100000u);
  const auto read = testing_zip::ReadZipFile(file.string());
  ASSERT_EQ(read.size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(read[i].name, entries[i].first);
    EXPECT_EQ(read[i].content, entries[i].second) << read[i].name;
    EXPECT_EQ(read[i].method, ZIP_CM_DEFLATE) << read[i].name;
  }
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"notas.zip"});
}

// Entries checked on the workers: the refused ones stay out, those told of go in, and
// the messages of both come back on the caller's thread in the order the entries were
// added, however the workers finish.
TEST(ZipFileWriterTest, CheckedEntriesStayOutOrGoInAndTheirMessagesComeInOrder) {
  dbtest::TempDir dir;
  const auto file = dir.path() / "notas.zip";
  const auto chamador = std::this_thread::get_id();
  std::vector<std::string> mensagens;
  std::vector<std::string> aceitas;
  {
    ZipFileWriter writer(file, 3);
    writer.OnParecer([&](const std::string& mensagem) {
      EXPECT_EQ(std::this_thread::get_id(), chamador);
      mensagens.push_back(mensagem);
    });
    for (int i = 0; i < 300; ++i) {
      const std::string nome = std::to_string(i) + ".xml";
      writer.Add(nome, std::string(static_cast<std::size_t>(i * 37 % 5000), 'a'),
                 [i, nome](const std::string&) -> ZipFileWriter::Parecer {
                   if (i % 7 == 3) return {"recusada " + nome, false};
                   if (i % 11 == 5) return {"avisada " + nome, true};
                   return {};
                 });
      if (i % 7 == 3) continue;
      aceitas.push_back(nome);
    }
    writer.Commit();
    EXPECT_EQ(writer.Count(), static_cast<int>(aceitas.size()));
  }
  std::vector<std::string> esperadas, lidas;
  for (int i = 0; i < 300; ++i) {
    if (i % 7 == 3)
      esperadas.push_back("recusada " + std::to_string(i) + ".xml");
    else if (i % 11 == 5)
      esperadas.push_back("avisada " + std::to_string(i) + ".xml");
  }
  EXPECT_EQ(mensagens, esperadas);
  for (const auto& e : testing_zip::ReadZipFile(file.string())) lidas.push_back(e.name);
  EXPECT_EQ(lidas, aceitas);
}

// The compressing threads are counted from the processors the process may use: a
// process held to one or two of the machine's processors starts one, beside the
// reading thread, whatever the machine has.
TEST(ZipFileWriterTest, WorkersFollowTheProcessorsTheProcessMayUse) {
  cpu_set_t antes;
  ASSERT_EQ(sched_getaffinity(0, sizeof antes, &antes), 0);
  std::vector<int> permitidos;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &antes)) permitidos.push_back(cpu);
  const auto prender = [](const std::vector<int>& cpus) {
    cpu_set_t conjunto;
    CPU_ZERO(&conjunto);
    for (int cpu : cpus) CPU_SET(cpu, &conjunto);
    ASSERT_EQ(sched_setaffinity(0, sizeof conjunto, &conjunto), 0);
  };
  dbtest::TempDir dir;
  for (std::size_t quantos : {std::size_t{1}, std::size_t{2}}) {
    if (permitidos.size() < quantos) continue;
    SCOPED_TRACE(quantos);
    prender(std::vector<int>(permitidos.begin(), permitidos.begin() + static_cast<long>(quantos)));
    EXPECT_EQ(ProcessadoresDisponiveis(), static_cast<unsigned>(quantos));
    ZipFileWriter writer(dir.path() / "presa.zip");
    EXPECT_EQ(writer.Trabalhadores(), 1u);
    writer.Commit();
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof antes, &antes), 0);
  EXPECT_GE(ProcessadoresDisponiveis(), 1u);
  EXPECT_LE(ProcessadoresDisponiveis(), permitidos.size());
}

TEST(ZipFileWriterTest, ACpuQuotaIsReadAsTheProcessorsItAllows) {
  const struct {
    const char* cota;
    unsigned processadores;
  } casos[] = {
      {"max 100000", 0},       {"200000 100000", 2}, {"150000 100000\n", 2}, {"50000 100000", 1},
      {"-1 100000", 0},        {"100000 0", 0},      {"", 0},                {"lixo", 0},
      {"400000  100000", 4},
  };
  for (const auto& caso : casos) EXPECT_EQ(ProcessadoresDaCota(caso.cota), caso.processadores) << caso.cota;
}

TEST(ZipFileWriterTest, WithoutEntriesIsAValidEmptyArchiveAndCannotBeUsedAfterCommit) {
  dbtest::TempDir dir;
  const auto file = dir.path() / "vazio.zip";
  ZipFileWriter writer(file);
  writer.Commit();
  EXPECT_EQ(std::filesystem::file_size(file), 22u);
  EXPECT_TRUE(testing_zip::ReadZipFile(file.string()).empty());
  EXPECT_ANY_THROW(writer.Add("b", "2"));
  EXPECT_ANY_THROW(writer.Commit());
}

TEST(ZipFileWriterTest, AnArchiveNotCommittedLeavesTheEarlierFileAndNoTemporaryOne) {
  dbtest::TempDir dir;
  const auto file = dir.path() / "notas.zip";
  base::WriteFileAtomic(file, "anterior");
  {
    ZipFileWriter writer(file);
    for (int i = 0; i < 50; ++i) writer.Add(std::to_string(i), std::string(10000, 'z'));
  }
  EXPECT_EQ(base::ReadFileBytes(file), "anterior");
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"notas.zip"});

  EXPECT_THROW(ZipFileWriter(dir.path() / "nao" / "existe.zip"), base::Exception);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "nao"));
}

// A folder this account may not write, chosen for an export: the user is told in
// Portuguese which file, why, and what to do.
TEST(ZipFileWriterTest, AFolderTheAccountCannotWriteIsToldInPortuguese) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "another account needs root";
  dbtest::TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  const auto file = dir.path() / "dia.zip";
  const std::string recusa = nfce_teste::ComoOutraConta(nfce_teste::kNinguem, [&]() -> std::string {
    try {
      ZipFileWriter writer(file);
      return "criou";
    } catch (const base::Exception& e) {
      return e.what();
    }
  });
  EXPECT_EQ(recusa, "Não foi possível criar o arquivo \"" + file.string() +
                        "\": esta conta não tem permissão (erro do sistema EACCES). Escolha uma pasta em que esta "
                        "conta possa gravar, ou peça a quem administra o computador permissão de escrita na pasta \"" +
                        dir.path().string() + "\".");
}

// A name of a folder or file longer than any disk accepts would make an archive that
// cannot be extracted.
TEST(ZipFileWriterTest, AnEntryNameNoDiskCouldExtractIsRefused) {
  dbtest::TempDir dir;
  ZipFileWriter writer(dir.path() / "nomes.zip");
  writer.Add(std::string(255, 'a') + "/" + std::string(255, 'b'), "cabe");
  try {
    writer.Add(std::string(256, 'a') + "/b.xml", "x");
    ADD_FAILURE() << "an entry no disk could extract went in";
  } catch (const base::Exception& e) {
    EXPECT_STREQ(e.what(),
                 "Erro ao gerar o arquivo zip: nome grande demais (uma pasta de 256 bytes; ao extrair o zip, cada "
                 "pasta ou arquivo pode ter até 255)");
  }
}

// A month of a busy shop can pass 65,535 notes, the most a plain zip directory counts.
TEST(ZipFileWriterTest, MoreEntriesThanAPlainDirectoryCountsUseTheZip64Records) {
  dbtest::TempDir dir;
  const auto file = dir.path() / "muitas.zip";
  constexpr int kEntries = 65600;
  {
    ZipFileWriter writer(file);
    for (int i = 0; i < kEntries; ++i) writer.Add(std::to_string(i), std::to_string(i * 7));
    writer.Commit();
  }
  const auto read = testing_zip::ReadZipFile(file.string());
  ASSERT_EQ(read.size(), static_cast<std::size_t>(kEntries));
  for (int i : {0, 65534, 65535, kEntries - 1}) {
    EXPECT_EQ(read[static_cast<std::size_t>(i)].name, std::to_string(i));
    EXPECT_EQ(read[static_cast<std::size_t>(i)].content, std::to_string(i * 7));
  }
}

// An export the user ended (SIGTERM from a session's end, SIGINT from a terminal)
// leaves its temporary file, as large as the archive so far. The next archive of
// that name removes such files; the temporary of an export still running, and
// those of other archives, stay.
TEST(ZipFileWriterTest, TheNextArchiveOfANameRemovesWhatAnEndedExportLeft) {
  dbtest::TempDir dir;
  const auto file = dir.path() / "notas.zip";
  std::vector<std::string> deixados;
  for (const int sinal : {SIGTERM, SIGINT}) {
    const pid_t filho = ::fork();
    if (filho == 0) {
      ZipFileWriter writer(file, 1);
      for (int i = 0; i < 20; ++i) writer.Add(std::to_string(i) + ".xml", std::string(100000, 'a' + i));
      ::raise(sinal);
      ::_exit(0);
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
    ASSERT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == sinal) << estado;
    // The second export removed what the first left, and left its own.
    const auto agora = FilesIn(dir.path());
    ASSERT_EQ(agora.size(), 1u);
    EXPECT_EQ(agora[0].rfind(".notas.zip.tmp", 0), 0u) << agora[0];
    deixados.push_back(agora[0]);
  }
  const std::string outro = ".outro.zip.tmp" + deixados[0].substr(std::string(".notas.zip.tmp").size());
  std::filesystem::copy_file(dir.path() / deixados[1], dir.path() / outro);
  // A second name of the file the second export left, elsewhere: its name in the
  // folder may be taken again by the next export's own file.
  dbtest::TempDir guardado;
  std::filesystem::create_hard_link(dir.path() / deixados[1], guardado.path() / "deixado");

  ZipFileWriter rodando(file, 1);
  rodando.Add("a.xml", "rodando");
  EXPECT_EQ(std::filesystem::hard_link_count(guardado.path() / "deixado"), 1u);  // gone from the folder
  EXPECT_EQ(FilesIn(dir.path()).size(), 2u);  // the other archive's leftover, the running export's file
  ZipFileWriter proximo(file, 1);
  proximo.Add("a.xml", "proximo");
  proximo.Commit();
  EXPECT_EQ(testing_zip::ReadZipFile(file.string()).at(0).content, "proximo");
  rodando.Commit();  // its temporary file was left alone
  EXPECT_EQ(testing_zip::ReadZipFile(file.string()).at(0).content, "rodando");
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{outro, "notas.zip"}));
}

}  // namespace
}  // namespace app

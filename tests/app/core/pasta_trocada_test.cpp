// A program folder swapped, again and again, for a link to a folder only root may
// use, while root's run writes in it: an account of the shop's group may do that to
// any folder it may write beside. Every file the program writes or reads there goes
// through the folder its walk opened, so nothing of the program's ever stands in
// the other folder, and nothing of that folder is read.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/nsu_store.h"
#include "app/core/pastas.h"
#include "app/core/schemas.h"
#include "app/core/settings.h"
#include "app/services/tarefa.h"
#include "base/files.h"
#include "core_fixture.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Nomes(const fs::path& pasta) {
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename().string());
  return nomes;
}

class PastaTrocada : public coretest::ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    WriteSettings("{}");
    fs::create_directory(alheia_);
    fs::permissions(alheia_, fs::perms::owner_all, fs::perm_options::replace);
  }

  const fs::path alheia_ = Folder() / "alheia";
};

TEST_F(PastaTrocada, AFolderSwappedForALinkDuringWritesIsNeverFollowed) {
  const std::string segredo = "{\"DatabasePassword\":\"segredo de root\"}";
  struct Caso {
    const char* nome;
    fs::path pasta;
    int vezes;
    std::function<void(int)> gravar;
    std::vector<std::string> alheios;  // what the other folder holds of its own
  } casos[] = {
      {"the notes' XML", app::TOstrelResources::GetInstance().PathXmlNFCe("empresa", false), 300,
       [](int i) {
         app::GravarXml(app::TOstrelResources::GetInstance().PathXmlNFCe("empresa", false),
                        "nota_" + std::to_string(i) + "-nfe.xml", "<nfeProc/>");
       },
       {}},
      // The store is read and written back: what the link leads to would be merged
      // into the store that every account of the shop reads.
      {"the NSU store", app::ArquivoNSU().parent_path(), 300,
       [](int i) { app::GravarNSU("empresa", app::TNFCeAmbiente::taProducao, std::to_string(i)); },
       {"DistribuicaoDFeNSU.json"}},
      {"the schemas", app::TOstrelResourcesEsquemas::PathEsquemas(), 15,
       [](int) { app::TOstrelResourcesEsquemas::Config(); }, {}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    fs::remove_all(alheia_);
    fs::create_directory(alheia_);
    for (const auto& nome : caso.alheios) base::WriteFileAtomic(alheia_ / nome, segredo);
    app::CriarPastaDoPrograma(caso.pasta);
    const fs::path link = caso.pasta.parent_path() / ".troca";
    fs::create_directory_symlink(alheia_, link);

    std::atomic<bool> parar{false};
    std::atomic<long> trocas{0};
    std::thread troca([&] {
      while (!parar)
        if (::renameat2(AT_FDCWD, caso.pasta.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) ++trocas;
    });
    int gravadas = 0;
    for (int i = 0; i < caso.vezes; ++i) {
      try {
        caso.gravar(i);
        ++gravadas;
      } catch (const std::exception&) {
        // The walk met the link at the folder's name, and refused it.
      }
    }
    parar = true;
    troca.join();
    if (trocas % 2 == 1) ::renameat2(AT_FDCWD, caso.pasta.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);

    EXPECT_GT(trocas, 0);
    EXPECT_GT(gravadas, 0);
    EXPECT_EQ(Nomes(alheia_), caso.alheios);
    for (const auto& nome : caso.alheios) EXPECT_EQ(base::ReadFileBytes(alheia_ / nome), segredo);
    for (const auto& nome : Nomes(caso.pasta)) {
      std::string bytes;
      base::TryReadFileBytes(caso.pasta / nome, bytes);
      EXPECT_EQ(bytes.find("DatabasePassword"), std::string::npos) << nome;
    }
    ASSERT_TRUE(fs::is_symlink(link));
    fs::remove(link);
  }
}

}  // namespace

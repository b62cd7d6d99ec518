// What AtomicFile asks the disk for, seen at the system call: the rename that gives
// the new file its name is an entry of the folder, and only a flush of the folder
// keeps it through a power cut. Every fsync and renameat of this test program passes
// through the definitions below (the program links base statically, so its calls land
// here), which tell the test what is flushed, can make a flush fail, and can start
// another writer just as a file takes its name.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "base/files.h"
#include "support/pasta_temporaria.h"

namespace {

// Called with every descriptor about to be flushed; a non-zero result is the errno
// of a failed flush, which then does not happen.
std::function<int(int)> g_ao_sincronizar;

// Run once, just before the next rename.
std::function<void()> g_ao_renomear;

}  // namespace

extern "C" int renameat(int pasta_de, const char* de, int pasta_para, const char* para) {
  if (g_ao_renomear) {
    const auto antes = std::move(g_ao_renomear);
    g_ao_renomear = nullptr;
    antes();
  }
  return static_cast<int>(::syscall(SYS_renameat2, pasta_de, de, pasta_para, para, 0));
}

extern "C" int fsync(int fd) {
  if (g_ao_sincronizar) {
    if (const int erro = g_ao_sincronizar(fd)) {
      errno = erro;
      return -1;
    }
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace base {
namespace {

class AtomicFileSync : public ::testing::Test {
 protected:
  void SetUp() override { ::stat(dir_.c_str(), &pasta_); }
  void TearDown() override {
    g_ao_sincronizar = nullptr;
    g_ao_renomear = nullptr;
  }
  bool EhAPasta(int fd) const {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_ino == pasta_.st_ino && st.st_dev == pasta_.st_dev;
  }

  nfce_teste::PastaTemporaria temporaria_{"nfce-sync"};
  const std::filesystem::path dir_ = temporaria_.Caminho();
  struct stat pasta_ {};
};

// The folder is flushed once the new file holds the target's name, and not before:
// a flush before the rename would keep the old entry.
TEST_F(AtomicFileSync, TheFolderIsFlushedAfterTheNewNameIsInIt) {
  const auto arquivo = dir_ / "nsu.json";
  WriteFileAtomic(arquivo, "antigo");
  std::vector<std::string> vistos;  // the target's content at each flush of its folder
  g_ao_sincronizar = [&](int fd) {
    if (EhAPasta(fd)) vistos.push_back(ReadFileBytes(arquivo));
    return 0;
  };
  WriteFileAtomic(arquivo, "novo");
  EXPECT_EQ(vistos, std::vector<std::string>{"novo"});

  vistos.clear();
  AtomicFile em_partes(dir_ / "notas.zip");
  em_partes.Write("zip");
  EXPECT_TRUE(vistos.empty());
  em_partes.Commit();
  EXPECT_EQ(vistos.size(), 1u);
}

// A folder that cannot be flushed is a failure, told with the target's name; a file
// system that keeps no folder entries to flush (EINVAL) is not.
TEST_F(AtomicFileSync, AFolderThatCannotBeFlushedIsReported) {
  const auto arquivo = dir_ / "autorizada.xml";
  struct Caso {
    int erro;
    bool falha;
  } casos[] = {{EIO, true}, {ENOSPC, true}, {EINVAL, false}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.erro);
    g_ao_sincronizar = [&](int fd) { return EhAPasta(fd) ? caso.erro : 0; };
    if (caso.falha) {
      try {
        WriteFileAtomic(arquivo, "x");
        ADD_FAILURE();
      } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(arquivo.string()), std::string::npos) << e.what();
      }
    } else {
      EXPECT_NO_THROW(WriteFileAtomic(arquivo, "x"));
    }
    // Nothing is left beside the target either way.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
  }
}

// An export of a name that starts while another of the same name is committing
// takes the temporary files whose lock is free for what writers that died left, and
// removes them: the committing writer still holds its own as it renames it, so both
// exports end, the last to rename giving the file.
TEST_F(AtomicFileSync, AWriterStartingAsAnotherCommitsTheSameNameTakesNothingFromIt) {
  const auto arquivo = dir_ / "dia.zip";
  bool outro_concluiu = false;
  g_ao_renomear = [&] {
    const pid_t outro = ::fork();
    if (outro == 0) {
      try {
        AtomicFile segundo(arquivo);
        segundo.Write("segundo");
        segundo.Commit();
        ::_exit(0);
      } catch (...) {
        ::_exit(1);
      }
    }
    int estado = 0;
    outro_concluiu = ::waitpid(outro, &estado, 0) == outro && WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
  };
  AtomicFile primeiro(arquivo);
  primeiro.Write("primeiro");
  EXPECT_NO_THROW(primeiro.Commit());
  EXPECT_TRUE(outro_concluiu);
  EXPECT_EQ(ReadFileBytes(arquivo), "primeiro");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

// Every failure names the file, what could not be done, the system's name of the
// error (which a user can look up, where its description would be English) and
// what to do, in Portuguese.
TEST_F(AtomicFileSync, FailuresAreToldInPortugueseWithTheSystemsNameOfTheError) {
  const auto arquivo = dir_ / "dia.zip";
  const std::string nome = "\"" + arquivo.string() + "\"";
  struct Caso {
    const char* nome;
    std::function<void()> preparar, fazer;
    std::string mensagem;
  } casos[] = {
      {"the file cannot reach the disk", [&] { g_ao_sincronizar = [&](int fd) { return EhAPasta(fd) ? 0 : EIO; }; },
       [&] { WriteFileAtomic(arquivo, "x"); },
       "Não foi possível gravar o arquivo " + nome +
           ": o disco falhou (erro do sistema EIO). Verifique o disco e tente de novo."},
      {"the folder cannot reach the disk",
       [&] { g_ao_sincronizar = [&](int fd) { return EhAPasta(fd) ? ENOSPC : 0; }; },
       [&] { WriteFileAtomic(arquivo, "x"); },
       "Não foi possível gravar no disco a pasta do arquivo " + nome +
           ": não há espaço livre no disco (erro do sistema ENOSPC). Libere espaço no disco e tente de novo."},
      {"a folder holds the name", [&] { std::filesystem::create_directories(arquivo / "dentro"); },
       [&] { WriteFileAtomic(arquivo, "x"); },
       "Não foi possível substituir o arquivo " + nome +
           ": há uma pasta com esse nome (erro do sistema EISDIR). Escolha outro nome, ou mova essa pasta para outro "
           "lugar."},
      {"the folder is missing", [] {}, [&] { WriteFileAtomic(dir_ / "nao" / "dia.zip", "x"); },
       "Não foi possível criar o arquivo \"" + (dir_ / "nao" / "dia.zip").string() + "\": a pasta \"" +
           (dir_ / "nao").string() + "\" não existe (erro do sistema ENOENT). Escolha uma pasta que exista."},
      {"the file to read is missing", [] {}, [&] { ReadFileBytes(arquivo); },
       "Não foi possível ler o arquivo " + nome +
           ": o arquivo não existe (erro do sistema ENOENT). Verifique o nome e a pasta do arquivo."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::filesystem::remove_all(arquivo);
    caso.preparar();
    try {
      caso.fazer();
      ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), caso.mensagem);
    }
    g_ao_sincronizar = nullptr;
  }
}

}  // namespace
}  // namespace base

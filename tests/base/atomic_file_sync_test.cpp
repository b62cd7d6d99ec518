// What AtomicFile asks the disk for, seen at the system call: the rename that gives
// the new file its name is an entry of the folder, and only a flush of the folder
// keeps it through a power cut. Every fsync of this test program passes through the
// definition below (the program links base statically, so its calls land here), which
// tells the test what is flushed and can make the flush of a folder fail.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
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

}  // namespace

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
  void TearDown() override { g_ao_sincronizar = nullptr; }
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

}  // namespace
}  // namespace base

// Files written and read in a folder the program opened: only through the folder's
// descriptor, so that what becomes of the folder's path afterwards (swapped for a
// link to somewhere else) leads nothing there, and never through a link at the
// file's name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "base/files.h"
#include "base/pastas.h"
#include "support/pasta_temporaria.h"

namespace base {
namespace {

namespace fs = std::filesystem;

Pasta Abrir(const fs::path& caminho) {
  const int fd = ::open(caminho.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("could not open " + caminho.string());
  return Pasta(fd, caminho);
}

mode_t Umask() {
  const mode_t atual = ::umask(022);
  ::umask(atual);
  return atual;
}

std::vector<std::string> Nomes(const fs::path& pasta) {
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename().string());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// The folder's path is made a link to another folder once the writer has it open:
// the file, its temporary and the flush all go to the folder that was opened, and
// nothing reaches the other one.
TEST(PastaAberta, AWriteGoesToTheOpenedFolderWhateverItsPathBecomes) {
  const nfce_teste::PastaTemporaria temporaria{"nfce-aberta"};
  const fs::path xml = temporaria.Caminho() / "Xml", movida = temporaria.Caminho() / "movida",
                 alheia = temporaria.Caminho() / "alheia";
  fs::create_directory(xml);
  fs::create_directory(alheia);
  const Pasta pasta = Abrir(xml);
  fs::rename(xml, movida);
  fs::create_directory_symlink(alheia, xml);

  WriteFileAtomic(xml / "antes.txt", "por caminho");  // a path goes where it points now
  AtomicFile em_partes(pasta, "nota.xml", fs::perms(0640));
  em_partes.Write("<nota/>");
  em_partes.Commit();
  AtomicFile abandonado(pasta, "abandonada.xml", fs::perms(0640));
  abandonado.Write("meia");
  abandonado.Abandon();

  EXPECT_EQ(Nomes(alheia), std::vector<std::string>{"antes.txt"});
  EXPECT_EQ(Nomes(movida), std::vector<std::string>{"nota.xml"});
  EXPECT_EQ(ReadFileBytes(movida / "nota.xml"), "<nota/>");
  EXPECT_EQ(fs::status(movida / "nota.xml").permissions() & fs::perms::all, fs::perms(0640) & ~fs::perms(Umask()));

  const ArquivoLido lido = LerArquivoComum(pasta, "nota.xml");
  EXPECT_EQ(lido.falha, ArquivoLido::Falha::Nenhuma);
  EXPECT_EQ(lido.bytes, "<nota/>");
}

// What stands at the name and is no regular file is neither written through nor
// replaced, and is told naming it; no temporary file is left. A regular file is
// replaced, and a read follows no link either.
TEST(PastaAberta, ALinkOrWhatIsNoFileAtTheNameIsRefusedAndLeftAsItIs) {
  const nfce_teste::PastaTemporaria temporaria{"nfce-aberta"};
  const fs::path dir = temporaria.Caminho() / "Conf";
  fs::create_directory(dir);
  const fs::path segredo = temporaria.Caminho() / "segredo.json";
  temporaria.Escrever("segredo.json", "{\"DatabasePassword\":\"x\"}");
  const Pasta pasta = Abrir(dir);
  struct Caso {
    const char* nome;
    std::function<void(const fs::path&)> plantar;
    std::string mensagem;
    mode_t tipo;
  } casos[] = {
      {"a link to a file", [&](const fs::path& alvo) { fs::create_symlink(segredo, alvo); },
       "há ali um link simbólico, e o programa não segue nem substitui links nas suas pastas. Apague o link; o "
       "programa cria o arquivo de novo.",
       S_IFLNK},
      {"a dangling link", [&](const fs::path& alvo) { fs::create_symlink(dir / "nada", alvo); },
       "há ali um link simbólico, e o programa não segue nem substitui links nas suas pastas. Apague o link; o "
       "programa cria o arquivo de novo.",
       S_IFLNK},
      {"a link to a folder", [&](const fs::path& alvo) { fs::create_directory_symlink(temporaria.Caminho(), alvo); },
       "há ali um link simbólico, e o programa não segue nem substitui links nas suas pastas. Apague o link; o "
       "programa cria o arquivo de novo.",
       S_IFLNK},
      {"a folder", [](const fs::path& alvo) { fs::create_directory(alvo); },
       "há ali uma pasta, não um arquivo comum. Mova-o para outro lugar; o programa cria o arquivo de novo.",
       S_IFDIR},
      {"a FIFO", [](const fs::path& alvo) { ::mkfifo(alvo.c_str(), 0600); },
       "há ali um FIFO (pipe com nome), não um arquivo comum. Mova-o para outro lugar; o programa cria o arquivo "
       "de novo.",
       S_IFIFO},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const fs::path alvo = dir / "DistribuicaoDFeNSU.json";
    fs::remove_all(alvo);
    caso.plantar(alvo);
    struct stat antes {};
    ASSERT_EQ(::lstat(alvo.c_str(), &antes), 0);
    try {
      AtomicFile arquivo(pasta, "DistribuicaoDFeNSU.json", fs::perms(0600));
      arquivo.Write("{}");
      arquivo.Commit();
      ADD_FAILURE() << "written";
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), "Não foi possível gravar o arquivo \"" + alvo.string() + "\": " + caso.mensagem);
    }
    struct stat depois {};
    ASSERT_EQ(::lstat(alvo.c_str(), &depois), 0);
    EXPECT_EQ(depois.st_ino, antes.st_ino);
    EXPECT_EQ(Nomes(dir), std::vector<std::string>{"DistribuicaoDFeNSU.json"});

    const ArquivoLido lido = LerArquivoComum(pasta, "DistribuicaoDFeNSU.json");
    EXPECT_EQ(lido.falha, ArquivoLido::Falha::NaoEArquivoComum);
    EXPECT_EQ(lido.tipo & S_IFMT, caso.tipo);
    EXPECT_TRUE(lido.bytes.empty());
  }
  EXPECT_EQ(ReadFileBytes(segredo), "{\"DatabasePassword\":\"x\"}");

  fs::remove_all(dir / "DistribuicaoDFeNSU.json");
  temporaria.Escrever("Conf/DistribuicaoDFeNSU.json", "antigo");
  AtomicFile arquivo(pasta, "DistribuicaoDFeNSU.json", fs::perms(0600));
  arquivo.Write("novo");
  arquivo.Commit();
  EXPECT_EQ(ReadFileBytes(dir / "DistribuicaoDFeNSU.json"), "novo");
  EXPECT_EQ(Nomes(dir), std::vector<std::string>{"DistribuicaoDFeNSU.json"});
}

// A name is one of the folder's own: none reaches through another folder or above
// it. A read is held to its bound without reading the file.
TEST(PastaAberta, OnlyAPlainNameIsTakenAndAReadKeepsItsBound) {
  const nfce_teste::PastaTemporaria temporaria{"nfce-aberta"};
  fs::create_directory(temporaria.Caminho() / "sub");
  temporaria.Escrever("sub/dentro.txt", "dentro");
  temporaria.Escrever("fora.txt", "fora");
  const Pasta pasta = Abrir(temporaria.Caminho() / "sub");
  for (const std::string nome : {"", ".", "..", "../fora.txt", "x/y"}) {
    SCOPED_TRACE(nome);
    EXPECT_THROW(AtomicFile(pasta, nome, fs::perms(0600)), Exception);
    const ArquivoLido lido = LerArquivoComum(pasta, nome);
    EXPECT_EQ(lido.falha, ArquivoLido::Falha::Abrir);
    EXPECT_EQ(lido.erro, EINVAL);
  }
  EXPECT_EQ(ReadFileBytes(temporaria.Caminho() / "fora.txt"), "fora");
  EXPECT_EQ(Nomes(temporaria.Caminho() / "sub"), std::vector<std::string>{"dentro.txt"});

  const ArquivoLido grande = LerArquivoComum(pasta, "dentro.txt", 5);
  EXPECT_EQ(grande.falha, ArquivoLido::Falha::GrandeDemais);
  EXPECT_EQ(grande.tamanho, 6u);
  EXPECT_TRUE(grande.bytes.empty());
  EXPECT_EQ(LerArquivoComum(pasta, "dentro.txt", 6).bytes, "dentro");
  const ArquivoLido ausente = LerArquivoComum(pasta, "nada.txt");
  EXPECT_EQ(ausente.falha, ArquivoLido::Falha::Abrir);
  EXPECT_EQ(ausente.erro, ENOENT);
}

}  // namespace
}  // namespace base

// Files as the program meets them: what a writer killed in the middle left beside the
// target, what stands at a file's name when it is not a file, and the standard
// library's failures told in the user's words.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "base/files.h"
#include "base/text.h"
#include "support/espera_fifo.h"
#include "support/montagem.h"
#include "support/outra_conta.h"
#include "support/pasta_temporaria.h"

namespace base {
namespace {

namespace fs = std::filesystem;

// A writer of the target in a process of its own, stopped in the middle of its
// write: its temporary file is made and half written when Iniciar returns.
class Escritor {
 public:
  Escritor(const fs::path& alvo, const std::string& conteudo) {
    int pronto[2], seguir[2];
    if (::pipe(pronto) != 0 || ::pipe(seguir) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pronto[0]);
      ::close(seguir[1]);
      try {
        AtomicFile arquivo(alvo);
        arquivo.Write(conteudo);
        char c = 'p';
        if (::write(pronto[1], &c, 1) != 1) ::_exit(1);
        // Told to go on, it commits; the parent's end closed without a word, it
        // leaves without committing.
        if (::read(seguir[0], &c, 1) == 1) arquivo.Commit();
        ::_exit(0);
      } catch (...) {
        ::_exit(1);
      }
    }
    ::close(pronto[1]);
    ::close(seguir[0]);
    seguir_ = seguir[1];
    char c = 0;
    const bool escrevendo = ::read(pronto[0], &c, 1) == 1;
    ::close(pronto[0]);
    if (!escrevendo) throw std::runtime_error("the writer did not start");
  }
  ~Escritor() {
    if (seguir_ >= 0) ::close(seguir_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

  // What kill -9 does to a program in the middle of a write.
  void Matar() {
    ::kill(pid_, SIGKILL);
    int estado = 0;
    ::waitpid(pid_, &estado, 0);
    pid_ = -1;
  }
  // Lets it commit; whether it did.
  bool Concluir() {
    const char c = 'g';
    const bool dito = ::write(seguir_, &c, 1) == 1;
    int estado = 0;
    const bool ok = ::waitpid(pid_, &estado, 0) == pid_ && WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
    pid_ = -1;
    return dito && ok;
  }

 private:
  pid_t pid_ = -1;
  int seguir_ = -1;
};

std::vector<std::string> Ocultos(const fs::path& dir) {
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string()[0] == '.') nomes.push_back(e.path().filename().string());
  return nomes;
}

// A writer killed in the middle of a write (the machine's shutdown, a kill -9) leaves
// its temporary file. The next write of the target, by whichever account may write
// the folder, removes every such file of the target, and leaves alone the one of a
// writer still at work, whose commit then goes through.
TEST(Arquivos, TheNextWriteRemovesWhatKilledWritersLeftAndNotALivingWritersFile) {
  ASSERT_TRUE(nfce_teste::PodeTrocarDeConta()) << "run as root: the next write is another account's";
  const nfce_teste::PastaTemporaria pasta{"nfce-sobras"};
  const fs::path& dir = pasta.Caminho();
  fs::permissions(dir, fs::perms::all);  // a folder every account of the shop writes
  const auto alvo = dir / "DistribuicaoDFeNSU.json";
  WriteFileAtomic(alvo, "antigo");

  // Four writers at once: the second lives on, the other three are killed.
  Escritor morto1(alvo, "morto 1"), vivo(alvo, "vivo"), morto2(alvo, "morto 2"), morto3(alvo, "morto 3");
  for (Escritor* e : {&morto1, &morto2, &morto3}) e->Matar();
  ASSERT_EQ(Ocultos(dir).size(), 4u);
  const std::vector<std::string> antes = Ocultos(dir);

  EXPECT_EQ("ok", nfce_teste::ComoOutraConta(nfce_teste::kNinguem, [&]() -> std::string {
              try {
                WriteFileAtomic(alvo, "novo");
                return "ok";
              } catch (const std::exception& e) {
                return e.what();
              }
            }));
  EXPECT_EQ(ReadFileBytes(alvo), "novo");
  const std::vector<std::string> depois = Ocultos(dir);
  ASSERT_EQ(depois.size(), 1u) << "what the killed writers left is still there";
  EXPECT_NE(std::find(antes.begin(), antes.end(), depois[0]), antes.end());  // the living writer's own
  EXPECT_TRUE(vivo.Concluir());
  EXPECT_EQ(ReadFileBytes(alvo), "vivo");
  EXPECT_TRUE(Ocultos(dir).empty());

  // One after another, 20 killed writers leave one file at most between them, and
  // the next clean write none.
  for (int i = 0; i < 20; ++i) Escritor(alvo, "morto").Matar();
  EXPECT_LE(Ocultos(dir).size(), 1u);
  WriteFileAtomic(alvo, "limpo");
  EXPECT_TRUE(Ocultos(dir).empty());
  EXPECT_EQ(ReadFileBytes(alvo), "limpo");
}

// A folder, or a FIFO no one writes to, at a file's name is not read as a file:
// reading it fails at once, naming it, in Portuguese.
TEST(Arquivos, WhatIsNotAFileAtTheNameIsRefusedAtOnceNamingIt) {
  const nfce_teste::PastaTemporaria pasta{"nfce-leitura"};
  const auto pasta_no_nome = pasta.Caminho() / "DistribuicaoDFeNSU.json";
  fs::create_directory(pasta_no_nome);
  std::string bytes = "antes";
  EXPECT_FALSE(TryReadFileBytes(pasta_no_nome, bytes));
  EXPECT_EQ(bytes, "antes");
  try {
    ReadFileBytes(pasta_no_nome);
    ADD_FAILURE() << "a folder was read";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Não foi possível ler o arquivo \"" + pasta_no_nome.string() +
                                         "\": há uma pasta com esse nome (erro do sistema EISDIR). Mova essa pasta "
                                         "para outro lugar e tente de novo.");
  }

  const auto fifo = pasta.Caminho() / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string falha;
  bool lido = true;
  EXPECT_FALSE(nfce_teste::EsperouPeloFifo(fifo, [&] {
    lido = TryReadFileBytes(fifo, bytes);
    try {
      ReadFileBytes(fifo);
    } catch (const Exception& e) {
      falha = e.what();
    }
  }));
  EXPECT_FALSE(lido);
  EXPECT_EQ(falha, "Não foi possível ler o arquivo \"" + fifo.string() +
                       "\": há um FIFO (pipe com nome) com esse nome, não um arquivo comum. Mova-o para outro lugar e "
                       "tente de novo.");
}

// The standard library's file failures speak English ("filesystem error: cannot
// create directories: Permission denied [...]"); the user reads them in Portuguese,
// with the path and what to do. The program's own failures pass as they are.
TEST(Arquivos, TheLibrarysFileFailuresAreToldInPortuguese) {
  ASSERT_TRUE(nfce_teste::PodeTrocarDeConta()) << "run as root: the failures are another account's";
  const nfce_teste::PastaTemporaria pasta{"nfce-falhas"};
  const fs::path& dir = pasta.Caminho();
  fs::permissions(dir, fs::perms(0755));
  const auto conf = dir / "Conf";
  fs::create_directory(conf);  // root's: another account may enter it, not write it
  const auto arquivo = dir / "arquivo.txt";
  std::ofstream(arquivo) << "x";
  // What another account is told when the call fails under it.
  const auto como_outra_conta = [](const std::function<void()>& chamada) {
    return nfce_teste::ComoOutraConta(nfce_teste::kNinguem, [&]() -> std::string {
      try {
        chamada();
        return "sem falha";
      } catch (const std::exception& e) {
        return MensagemDaFalha(e);
      }
    });
  };
  const auto em_portugues = [](const std::function<void()>& chamada) {
    try {
      chamada();
      return std::string("sem falha");
    } catch (const std::exception& e) {
      return MensagemDaFalha(e);
    }
  };

  EXPECT_EQ(como_outra_conta([&] { fs::create_directories(conf / "Xml" / "empresa"); }),
            "Não foi possível criar a pasta \"" + (conf / "Xml").string() +
                "\": esta conta não tem permissão (erro do sistema EACCES). Escolha uma pasta em que esta conta "
                "possa gravar, ou peça a quem administra o computador permissão de escrita na pasta \"" +
                conf.string() + "\".");
  EXPECT_EQ(como_outra_conta([&] { fs::permissions(conf, fs::perms::owner_all, fs::perm_options::replace); }),
            "Não foi possível mudar as permissões de \"" + conf.string() +
                "\": pertence à conta root, e só essa conta, ou o administrador, pode mudá-las (erro do sistema "
                "EPERM). Abra o programa com a conta root, ou peça a quem administra o computador que acerte as "
                "permissões de \"" + conf.string() + "\".");
  EXPECT_EQ(em_portugues([&] { fs::create_directories(arquivo / "Xml"); }),
            "Não foi possível criar a pasta \"" + (arquivo / "Xml").string() + "\": \"" + arquivo.string() +
                "\" é um arquivo, não uma pasta (erro do sistema ENOTDIR). Mova esse arquivo para outro lugar e "
                "tente de novo.");
  EXPECT_EQ(em_portugues([&] { fs::directory_iterator(dir / "nenhuma"); }),
            "Não foi possível abrir a pasta \"" + (dir / "nenhuma").string() +
                "\": o arquivo não existe (erro do sistema ENOENT). Verifique o nome e a pasta do arquivo.");
  // A stream knows no path: what went wrong, and what to do.
  EXPECT_EQ(em_portugues([&] {
              std::ifstream entrada(conf);
              const std::string bytes{std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
            }),
            "Não foi possível ler ou gravar um arquivo: há uma pasta com esse nome (erro do sistema EISDIR). Mova "
            "essa pasta para outro lugar e tente de novo.");
  EXPECT_EQ(em_portugues([] { throw Exception("A mensagem do programa."); }), "A mensagem do programa.");
}

// An account that may not write in the program's folder (as the program's export
// picker first offers it) is told to choose another folder: no other account is to be
// let write there.
TEST(Arquivos, AWriteRefusedInTheProgramsFolderAsksForAnotherFolder) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "another account needs root";
  const fs::path pasta = ExecutableDir();
  const std::string falha = nfce_teste::ComoOutraConta(nfce_teste::kNinguem, [&]() -> std::string {
    try {
      WriteFileAtomic(pasta / "notas.zip", "PK");
      return "sem falha";
    } catch (const std::exception& e) {
      return MensagemDaFalha(e);
    }
  });
  EXPECT_NE(falha.find("(erro do sistema EACCES). Escolha outra pasta: na pasta do programa \"" + pasta.string() +
                       "\" só o dono dela e root gravam."),
            std::string::npos)
      << falha;
  EXPECT_EQ(falha.find("permissão de escrita"), std::string::npos) << falha;
  EXPECT_FALSE(fs::exists(pasta / "notas.zip"));
}

// A write stopped by what no right shows: an attribute that holds for every account,
// root too, or the disk mounted read-only. The message names the command that fixes
// it for the account that reads it (root runs it; another account asks root to); run
// by root exactly as printed, the same account's same write then works.
TEST(Arquivos, AWriteStoppedForEveryAccountNamesTheCommandThatLetsItThrough) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "another account and mounts need root";
  const nfce_teste::Conta& caixa = nfce_teste::ContasDaLoja().caixa;
  enum class Falha { PastaImutavel, ArquivoSoAcrescimos, DiscoSomenteLeitura };
  const struct {
    const char* nome;
    Falha falha;
    bool outra_conta;
    std::string esperado;  // what follows "Não foi possível " with the folder as P
  } casos[] = {
      {"the folder immutable, for root", Falha::PastaImutavel, false,
       "criar o arquivo \"P/nota.xml\": a pasta \"P\" está marcada como imutável (atributo i do chattr), o que "
       "impede gravar nela a qualquer conta, root também, quaisquer que sejam as permissões (erro do sistema EPERM). "
       "Tire o atributo (chattr -i \"P\") e tente de novo."},
      {"the folder immutable, for a till user", Falha::PastaImutavel, true,
       "criar o arquivo \"P/nota.xml\": a pasta \"P\" está marcada como imutável (atributo i do chattr), o que "
       "impede gravar nela a qualquer conta, root também, quaisquer que sejam as permissões (erro do sistema EPERM). "
       "Peça a quem administra o computador que tire esse atributo (como root: chattr -i \"P\")."},
      {"the file append only, for root", Falha::ArquivoSoAcrescimos, false,
       "substituir o arquivo \"P/nota.xml\": ele está marcado como somente para acréscimos (atributo a do chattr), "
       "o que impede gravar nele a qualquer conta, root também, quaisquer que sejam as permissões (erro do sistema "
       "EPERM). Tire o atributo (chattr -a \"P/nota.xml\") e tente de novo."},
      {"the disk read-only, for root", Falha::DiscoSomenteLeitura, false,
       "criar o arquivo \"P/nota.xml\": o disco é somente de leitura (erro do sistema EROFS). Monte o disco de "
       "novo com gravação (mount -o remount,rw \"P\") e tente de novo; se ele não voltar a aceitar gravação, "
       "verifique o disco."},
      {"the disk read-only, for a till user", Falha::DiscoSomenteLeitura, true,
       "criar o arquivo \"P/nota.xml\": o disco é somente de leitura (erro do sistema EROFS). Peça a quem "
       "administra o computador que o monte de novo com gravação (como root: mount -o remount,rw \"P\"), e que "
       "verifique o disco se ele não voltar a aceitar gravação."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    nfce_teste::PastaTemporaria raiz;
    fs::permissions(raiz.Caminho(), fs::perms(0755));
    const fs::path pasta = raiz.Caminho() / "xml";
    fs::create_directory(pasta);
    std::unique_ptr<nfce_teste::Montagem> montagem;
    std::string atributo;
    if (caso.falha == Falha::DiscoSomenteLeitura) {
      montagem = nfce_teste::Montagem::Tmpfs(pasta, "size=64k,mode=0777", true);
      if (!montagem) GTEST_SKIP() << nfce_teste::Montagem::PorQueNao();
    } else {
      fs::permissions(pasta, fs::perms::all);
      const bool do_arquivo = caso.falha == Falha::ArquivoSoAcrescimos;
      const fs::path alvo = do_arquivo ? pasta / "nota.xml" : pasta;
      if (do_arquivo) WriteFileAtomic(alvo, "antes", fs::perms(0666));
      atributo = (do_arquivo ? "chattr -a " : "chattr -i ") + alvo.string();
      if (std::system(((do_arquivo ? "chattr +a " : "chattr +i ") + alvo.string() + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "this file system keeps no chattr attributes";
    }
    const auto gravar = [&] {
      const auto corpo = [&]() -> std::string {
        try {
          WriteFileAtomic(pasta / "nota.xml", "<nota/>", fs::perms(0666));
          return "sem falha";
        } catch (const std::exception& e) {
          return MensagemDaFalha(e);
        }
      };
      return caso.outra_conta ? nfce_teste::ComoOutraConta(caixa, corpo) : corpo();
    };

    const std::string falha = gravar();
    EXPECT_EQ(falha, "Não foi possível " + ReplaceAll(caso.esperado, "\"P", "\"" + pasta.string()));
    // What root runs, as printed.
    std::size_t inicio = falha.find("chattr -");
    if (inicio == std::string::npos) inicio = falha.find("mount -o");
    ASSERT_NE(inicio, std::string::npos) << falha;
    const std::string comando = falha.substr(inicio, falha.find(')', inicio) - inicio);
    EXPECT_EQ(std::system(comando.c_str()), 0) << comando;
    EXPECT_EQ(gravar(), "sem falha");
    std::string gravado;
    EXPECT_TRUE(TryReadFileBytes(pasta / "nota.xml", gravado));
    EXPECT_EQ(gravado, "<nota/>");
    if (!atributo.empty()) std::system((atributo + " 2>/dev/null").c_str());
  }
}

}  // namespace
}  // namespace base

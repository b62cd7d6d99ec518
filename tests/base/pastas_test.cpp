// The program's folders and the files every account running it shares: made and
// kept as the reference (the shop's database) is shared, whoever makes them and
// whatever the umask; no link on the way is followed; what an account cannot use is
// told in Portuguese, naming it, its owner and rights, and what to do.
#include "base/pastas.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/exceptions.h"
#include "base/files.h"
#include "support/outra_conta.h"
#include "support/pasta_temporaria.h"

namespace base {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The shop: the database's owner and two till users, all of the shop's group; an
// account of the machine outside it.
const nfce_teste::Loja& kContas = nfce_teste::ContasDaLoja();
const gid_t kLoja = kContas.grupo;
const nfce_teste::Conta kRoot{0, 0}, kDono = kContas.dono, kCaixa = kContas.caixa, kOutroCaixa = kContas.outro_caixa;

struct Estado {
  uid_t dono;
  gid_t grupo;
  mode_t direitos;
  bool operator==(const Estado&) const = default;
};
void PrintTo(const Estado& e, std::ostream* os) {
  *os << e.dono << ":" << e.grupo << " " << TextoDireitos(e.direitos);
}
Estado De(const fs::path& caminho) {
  struct stat st {};
  if (::lstat(caminho.c_str(), &st) != 0) return {0, 0, 0};
  return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

// As the messages tell a folder or file: its owner, group and rights.
std::string DonoEDireitosDe(const fs::path& caminho) {
  struct stat st {};
  if (::lstat(caminho.c_str(), &st) != 0) return "?";
  return "dono " + NomeDaConta(st.st_uid) + ", grupo " + NomeDoGrupo(st.st_gid) + ", permissões " +
         TextoDireitos(st.st_mode);
}

// What a piece gave: "ok", or the message it raised.
std::string Tentar(const std::function<void()>& corpo) {
  try {
    corpo();
    return "ok";
  } catch (const std::exception& e) {
    return e.what();
  }
}

// `corpo` as the account (root: in this process), under the umask.
std::string Como(const nfce_teste::Conta& conta, mode_t umask, const std::function<void()>& corpo) {
  const auto rodar = [&] {
    const mode_t antes = ::umask(umask);
    const std::string resposta = Tentar(corpo);
    ::umask(antes);
    return resposta;
  };
  return conta.uid == 0 ? rodar() : nfce_teste::ComoOutraConta(conta, rodar);
}

class PastasDoPrograma : public ::testing::Test {
 protected:
  // The program's folder with the shop's database in it, the owner's and the group's;
  // every account may look into it.
  void SetUp() override {
    ::close(::open(referencia_.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    if (nfce_teste::PodeTrocarDeConta()) {
      ASSERT_EQ(::chown(Raiz().c_str(), kDono.uid, kLoja), 0);
      ASSERT_EQ(::chown(referencia_.c_str(), kDono.uid, kLoja), 0);
    }
    fs::permissions(Raiz(), fs::perms(0775));
    fs::permissions(referencia_, fs::perms(0660));
  }
  const fs::path& Raiz() const { return pasta_.Caminho(); }
  Partilha Loja() const { return Partilha(referencia_, "da base de dados"); }
  void Abrir(const fs::path& relativa, Acesso acesso = Acesso::Compartilhada) const {
    AbrirPastaDoPrograma(Raiz(), relativa, Loja(), acesso);
  }

  // The certificate "1.pfx" of the folder `cert`, read as the account: "ok" when it
  // holds "PFX", or what the account was told.
  std::string LerComo(const nfce_teste::Conta& conta, const fs::path& cert) const {
    return Como(conta, 022, [&] {
      const auto aberta = AbrirPastaExistente(Raiz(), cert, Loja(), Acesso::Certificado);
      if (!aberta) throw Exception("sem pasta");
      const auto lido = LerCertificado(*aberta, "1.pfx", Loja(), 1024);
      if (!lido) throw Exception("sem certificado");
      if (*lido != "PFX") throw Exception("lido: " + *lido);
    });
  }

  nfce_teste::PastaTemporaria pasta_{"nfce-pastas"};
  const fs::path referencia_ = pasta_.Caminho() / "local.db";
};

// The companies' folders as the program knows them: each account's entries its own
// in the folders that hold them, a certificate's folder in each.
const std::vector<PastaConhecida> kEmpresas = {
    {"Empresas", Acesso::Protegida, {{"*", Acesso::Protegida, {{"Cert", Acesso::Certificado, {}, {}, ".pfx"}}}}},
};

// Whoever makes them first (root, the owner or a till user, under a umask that
// keeps everything to the account), every folder on the way takes the database's
// group with its rights, set-group-ID, nothing for others; root gives what it makes
// to the database's owner. A certificate's own folder the group only reads. Every
// other account of the group then makes its own folders and files in them.
TEST_F(PastasDoPrograma, EveryFolderOnTheWayIsSharedAsTheDatabaseWhoeverMakesItAndWhateverTheUmask) {
  const fs::path xml = "Plugin/Velmora/NFCe/Conf/Xml/empresa";
  const fs::path cert = "Plugin/Velmora/Conf/Empresas/1_2/Cert";
  const std::vector<fs::path> compartilhadas = {"Plugin",
                                                "Plugin/Velmora",
                                                "Plugin/Velmora/NFCe",
                                                "Plugin/Velmora/NFCe/Conf",
                                                "Plugin/Velmora/NFCe/Conf/Xml",
                                                xml,
                                                "Plugin/Velmora/Conf",
                                                "Plugin/Velmora/Conf/Empresas",
                                                "Plugin/Velmora/Conf/Empresas/1_2"};
  if (!nfce_teste::PodeTrocarDeConta()) {
    ASSERT_EQ(Como(kRoot, 077, [&] { Abrir(xml); }), "ok");
    for (const auto& pasta : compartilhadas) {
      if (fs::exists(Raiz() / pasta)) {
        EXPECT_EQ(De(Raiz() / pasta).direitos, 02770) << pasta;
      }
    }
    GTEST_SKIP() << "other accounts need root";
  }
  for (const auto& primeira : {kRoot, kDono, kCaixa}) {
    SCOPED_TRACE(primeira.uid);
    fs::remove_all(Raiz() / "Plugin");
    ASSERT_EQ(Como(primeira, 077, [&] {
                Abrir(xml);
                Abrir(cert, Acesso::Certificado);
              }),
              "ok");
    const uid_t dono = primeira.uid == 0 ? kDono.uid : primeira.uid;
    for (const auto& pasta : compartilhadas) EXPECT_EQ(De(Raiz() / pasta), (Estado{dono, kLoja, 02770})) << pasta;
    EXPECT_EQ(De(Raiz() / cert), (Estado{dono, kLoja, 02750}));

    const fs::path outra = "Plugin/Velmora/NFCe/Conf/Xml/outra";
    EXPECT_EQ(Como(kOutroCaixa, 077, [&] {
                Abrir(outra);
                std::ofstream(Raiz() / xml / "nota.xml") << "<NFe/>";
                if (!fs::exists(Raiz() / xml / "nota.xml")) throw Exception("nota.xml não foi criado");
              }),
              "ok");
    EXPECT_EQ(De(Raiz() / outra), (Estado{kOutroCaixa.uid, kLoja, 02770}));
    // The group reads in the certificate's folder and only its owner, or root, writes;
    // a till user's is no other account's to read nor to write.
    const std::string lida =
        Como(kOutroCaixa, 022, [&] { AbrirPastaExistente(Raiz(), cert, Loja(), Acesso::Certificado); });
    const std::string gravada = Como(kOutroCaixa, 022, [&] { Abrir(cert, Acesso::Certificado); });
    if (primeira.uid == kCaixa.uid) {
      const std::string de_outra = "A pasta \"" + (Raiz() / cert).string() + "\" (" + DonoEDireitosDe(Raiz() / cert) +
                                   ") guarda o certificado de uma empresa, mas foi criada por outra conta";
      EXPECT_THAT(lida, StartsWith(de_outra));
      EXPECT_THAT(gravada, StartsWith(de_outra));
      continue;
    }
    EXPECT_EQ(lida, "ok");
    EXPECT_THAT(gravada, AllOf(HasSubstr("(" + DonoEDireitosDe(Raiz() / cert) + ") não deixa esta conta (" +
                                         NomeDaConta(kOutroCaixa.uid) +
                                         ") gravar nela. Ela guarda o certificado de uma empresa, que só o dono dela "
                                         "grava (o grupo " +
                                         NomeDoGrupo(kLoja) +
                                         " (o da base de dados) só o lê): copie o certificado no programa como "),
                               EndsWith("root.")));
  }
}

// Whatever the reference lets the other accounts of the machine do (a database left
// 0666 or 0644, or, for a server database, the program's folder 2775 as the shop's
// guide has it, or 0777) and whatever the umask, they get no right on a folder or
// file the program makes; the group gets what it has on the reference.
TEST_F(PastasDoPrograma, AccountsOutsideTheGroupGetNothingWhateverTheReferenceAndTheUmask) {
  struct Caso {
    const char* nome;
    bool pasta_do_programa;
    mode_t direitos;
    mode_t pasta, arquivo;
  } casos[] = {
      {"database 0666", false, 0666, 02770, 0660},
      {"database 0644", false, 0644, 02750, 0640},
      {"program folder 2775", true, 02775, 02770, 0660},
      {"program folder 0777", true, 0777, 02770, 0660},
  };
  for (const auto& caso : casos) {
    for (const mode_t umask : {mode_t{077}, mode_t{000}}) {
      SCOPED_TRACE(std::string(caso.nome) + ", umask " + TextoDireitos(umask));
      fs::remove_all(Raiz() / "Log");
      fs::permissions(Raiz(), fs::perms(0775));
      fs::permissions(referencia_, fs::perms(0660));
      const fs::path referencia = caso.pasta_do_programa ? Raiz() : referencia_;
      fs::permissions(referencia, fs::perms(caso.direitos));
      const Partilha loja(referencia, "da referência");
      ASSERT_EQ(Como(kRoot, umask, [&] {
                  const Pasta util = AbrirPastaDoPrograma(Raiz(), "Log/Util", loja);
                  AcrescentarArquivoCompartilhado(util, "dia.txt", "linha\r\n", loja);
                }),
                "ok");
      for (const fs::path& pasta : {Raiz() / "Log", Raiz() / "Log" / "Util"})
        EXPECT_EQ(De(pasta).direitos, caso.pasta) << pasta;
      EXPECT_EQ(De(Raiz() / "Log" / "Util" / "dia.txt").direitos, caso.arquivo);
      if (!nfce_teste::PodeTrocarDeConta()) continue;
      EXPECT_EQ(nfce_teste::ComoOutraConta(nfce_teste::kNinguem,
                                           [&]() -> std::string {
                                             std::string visto;
                                             if (::open((Raiz() / "Log").c_str(), O_RDONLY) >= 0) visto += "listou Log; ";
                                             if (::open((Raiz() / "Log/Util/dia.txt").c_str(), O_RDONLY) >= 0)
                                               visto += "leu o dia";
                                             return visto;
                                           }),
                "");
    }
  }
}

// A folder an earlier version left to one account (0700) or to every account of the
// machine (0777) is set right when its owner, or root, runs; another account meanwhile
// is told which folder, its owner and rights, and what to do.
TEST_F(PastasDoPrograma, AFolderAnEarlierRunLeftTooNarrowOrTooWideIsSetRightByItsOwnerOrRoot) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  ASSERT_EQ(Como(kDono, 077, [&] { fs::create_directories(Raiz() / "Plugin" / "Velmora"); }), "ok");
  const fs::path plugin = Raiz() / "Plugin";
  EXPECT_EQ(Como(kCaixa, 022, [&] { Abrir("Plugin/Velmora/NFCe"); }),
            "Não foi possível abrir a pasta \"" + (plugin / "Velmora").string() + "\": a pasta \"" + plugin.string() +
                "\" (dono " + NomeDaConta(kDono.uid) + ", grupo " + NomeDoGrupo(kDono.gid) +
                ", permissões 0700) não deixa esta conta (" + NomeDaConta(kCaixa.uid) +
                ") entrar nela. Execute uma tarefa do programa como " + NomeDaConta(kDono.uid) +
                " ou como root, que a abre ao grupo " + NomeDoGrupo(kLoja) +
                " (o da base de dados), ou peça a quem administra o computador que dê a esse grupo permissão de "
                "escrita nela.");
  EXPECT_EQ(Como(kDono, 077, [&] { Abrir("Plugin/Velmora"); }), "ok");
  EXPECT_EQ(Como(kCaixa, 022, [&] { Abrir("Plugin/Velmora/NFCe"); }), "ok");
  EXPECT_EQ(De(plugin), (Estado{kDono.uid, kLoja, 02770}));

  // Left open to the machine by root: the owner cannot change root's folder, root can.
  fs::create_directories(Raiz() / "Log" / "Util");
  fs::permissions(Raiz() / "Log", fs::perms::all);
  fs::permissions(Raiz() / "Log" / "Util", fs::perms::all);
  EXPECT_EQ(Como(kDono, 022, [&] { Abrir("Log/Util"); }), "ok");
  EXPECT_EQ(De(Raiz() / "Log" / "Util").direitos, 0777);
  EXPECT_EQ(Como(kRoot, 022, [&] { Abrir("Log/Util"); }), "ok");
  EXPECT_EQ(De(Raiz() / "Log" / "Util"), (Estado{kDono.uid, kLoja, 02770}));

  // An account outside the group is told to ask to be let in.
  EXPECT_THAT(Como(nfce_teste::kNinguem, 022, [&] { Abrir("Log/Util"); }),
              HasSubstr("Esta conta não pertence ao grupo " + NomeDoGrupo(kLoja) +
                        " (o da base de dados): peça a quem administra o computador que a inclua nesse grupo."));
  // The program's folder itself is not the program's to open up: its owner's start
  // makes the folders there.
  fs::permissions(Raiz(), fs::perms(0750));
  EXPECT_THAT(Como(kCaixa, 022, [&] { Abrir("Certificados"); }),
              HasSubstr("não deixa esta conta (" + NomeDaConta(kCaixa.uid) + ") criar pastas nela. Só o dono dela (" +
                        NomeDaConta(De(Raiz()).dono) + ") e root gravam nela: abra o programa uma vez como " +
                        NomeDaConta(De(Raiz()).dono) + " ou como root, que cria nela as pastas do programa, que o "
                        "grupo " + NomeDoGrupo(kLoja) + " (o da base de dados) grava."));
}

// An account that may write a folder of the program may put a link or a file where a
// folder is looked for: the program neither follows it (as root, into a folder that
// is root's alone) nor changes what it points at.
TEST_F(PastasDoPrograma, ALinkOrAFileOnTheWayIsNeverFollowedNorChanged) {
  const nfce_teste::PastaTemporaria fora{"nfce-pastas-fora"};
  fs::permissions(fora.Caminho(), fs::perms(0700));
  const Estado antes = De(fora.Caminho());
  fs::create_directories(Raiz() / "Log");
  fs::create_directory_symlink(fora.Caminho(), Raiz() / "Log" / "Util");
  EXPECT_EQ(Tentar([&] { Abrir("Log/Util"); }),
            "\"" + (Raiz() / "Log" / "Util").string() +
                "\" é um link simbólico, e o programa não segue links nas pastas que cria: um link ali levaria os "
                "arquivos do programa para outro lugar. Apague o link; o programa cria a pasta quando precisar dela.");
  EXPECT_THAT(Tentar([&] { Abrir("Log/Util/Dentro"); }), HasSubstr("é um link simbólico"));
  EXPECT_FALSE(fs::exists(fora.Caminho() / "Dentro"));
  EXPECT_EQ(De(fora.Caminho()), antes);

  struct Caso {
    const char* tipo;
    std::function<void()> fazer;
  } casos[] = {
      {"um arquivo comum", [&] { std::ofstream(Raiz() / "Plugin") << "um arquivo"; }},
      {"um FIFO (pipe com nome)", [&] { ::mkfifo((Raiz() / "Plugin").c_str(), 0600); }},
  };
  for (const auto& caso : casos) {
    fs::remove_all(Raiz() / "Plugin");
    caso.fazer();
    EXPECT_EQ(Tentar([&] { Abrir("Plugin/Velmora"); }),
              "\"" + (Raiz() / "Plugin").string() + "\" não é uma pasta: é " + caso.tipo +
                  ". Mova-o para outro lugar; o programa cria a pasta quando precisar dela.");
  }
}

// What stands at a folder's name and is no folder is told as the look that refused
// it saw it: with a folder and a file swapped at that name over and over, a walk to
// it finds the folder or is told of a file, never that the folder is no folder.
TEST_F(PastasDoPrograma, WhatIsNoFolderIsToldAsTheLookThatRefusedItSawIt) {
  const fs::path plugin = Raiz() / "Plugin", outro = Raiz() / "outro";
  fs::create_directory(plugin);
  std::ofstream(outro) << "um arquivo";
  std::atomic<bool> parar{false};
  std::thread trocar([&] {
    while (!parar) ::renameat2(AT_FDCWD, plugin.c_str(), AT_FDCWD, outro.c_str(), RENAME_EXCHANGE);
  });
  std::set<std::string> vistas;
  for (int i = 0; i < 20000; ++i) vistas.insert(Tentar([&] { AbrirPastaExistente(Raiz(), "Plugin", Loja()); }));
  parar = true;
  trocar.join();
  vistas.erase("ok");
  const std::string arquivo = "\"" + plugin.string() +
                              "\" não é uma pasta: é um arquivo comum. Mova-o para outro lugar; o programa cria a "
                              "pasta quando precisar dela.";
  EXPECT_THAT(vistas, ::testing::IsSubsetOf({arquivo}));
}

// A shared file is made with the group's rights whatever the umask and appended to,
// line by line; a name made to point elsewhere (a link, a second name of another
// file, a FIFO, a folder) is not written through, and says why.
TEST_F(PastasDoPrograma, ASharedFileHasTheGroupsRightsAndWritesOnlyItself) {
  std::string erro = Como(kRoot, 077, [&] {
    const Pasta util = AbrirPastaDoPrograma(Raiz(), "Log/Util", Loja());
    AcrescentarArquivoCompartilhado(util, "dia.txt", "um\r\n", Loja());
    AcrescentarArquivoCompartilhado(util, "dia.txt", "", Loja());
    AcrescentarArquivoCompartilhado(util, "dia.txt", "dois\r\n", Loja());
  });
  ASSERT_EQ(erro, "ok");
  const fs::path util = Raiz() / "Log" / "Util";
  EXPECT_EQ(ReadFileBytes(util / "dia.txt"), "um\r\ndois\r\n");
  EXPECT_EQ(De(util / "dia.txt").direitos, 0660);
  EXPECT_EQ(De(util / "dia.txt").grupo, De(referencia_).grupo);

  const fs::path alvo = pasta_.Escrever("alvo", "alvo");
  fs::create_symlink(alvo, util / "link.txt");
  fs::create_hard_link(alvo, util / "segundo-nome.txt");
  ASSERT_EQ(::mkfifo((util / "fifo.txt").c_str(), 0666), 0);
  fs::create_directory(util / "pasta.txt");
  const Pasta pasta = AbrirPastaDoPrograma(Raiz(), "Log/Util", Loja());
  const auto escrever = [&](const char* nome) {
    return Tentar([&] { AcrescentarArquivoCompartilhado(pasta, nome, "x", Loja()); });
  };
  EXPECT_EQ(escrever("link.txt"), "\"" + (util / "link.txt").string() +
                                      "\" é um link simbólico, e o programa não segue links nesse nome. Apague o "
                                      "link; o programa cria o arquivo de novo.");
  EXPECT_EQ(escrever("segundo-nome.txt"),
            "O arquivo \"" + (util / "segundo-nome.txt").string() +
                "\" tem outros nomes (links físicos), e o programa não grava num arquivo que está também em outro "
                "lugar. Apague esse nome; o programa cria o arquivo de novo.");
  EXPECT_EQ(escrever("fifo.txt"), "Não foi possível gravar no arquivo \"" + (util / "fifo.txt").string() +
                                      "\": há ali um FIFO (pipe com nome), não um arquivo comum. Mova-o para outro "
                                      "lugar; o programa cria o arquivo de novo.");
  EXPECT_THAT(escrever("pasta.txt"), HasSubstr("há ali uma pasta, não um arquivo comum"));
  EXPECT_EQ(ReadFileBytes(alvo), "alvo");
}

// A company's certificate: the account that copied it in writes it, every account of
// the shop's group reads it (each signs with it), no other account anything. One the
// group cannot use is told as such, naming the file or folder, its owner, group and
// rights, and who sets it right: a run as its owner, or as root, does.
TEST_F(PastasDoPrograma, ACertificateIsReadByTheGroupAndOneItCannotUseIsToldAsSuch) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  const fs::path cert = "Plugin/Velmora/Conf/Empresas/1_2/Cert";
  const fs::path pasta = Raiz() / cert, arquivo = pasta / "1.pfx";
  const auto ler = [&](const nfce_teste::Conta& conta) { return LerComo(conta, cert); };
  // The folder and the file as an account left them.
  const auto deixar = [&](const nfce_teste::Conta& conta, gid_t grupo, mode_t da_pasta, mode_t do_arquivo) {
    fs::remove_all(Raiz() / "Plugin");
    ASSERT_EQ(Como(kDono, 022, [&] { Abrir(cert.parent_path()); }), "ok");
    fs::create_directory(pasta);
    std::ofstream(arquivo) << "PFX";
    for (const fs::path& p : {pasta, arquivo}) ASSERT_EQ(::chown(p.c_str(), conta.uid, grupo), 0);
    fs::permissions(pasta, fs::perms(da_pasta));
    fs::permissions(arquivo, fs::perms(do_arquivo));
  };
  const std::string loja = NomeDoGrupo(kLoja) + " (o da base de dados)";
  const std::string dono = NomeDaConta(kDono.uid), caixa = NomeDaConta(kCaixa.uid);
  // The account that sets it right is named when the system knows it as one of the
  // shop's: the message is checked up to it and from after it.
  const std::string ler_grupo = ", que deixa o grupo " + loja + " ler o certificado.";
  const std::string aberto_demais =
      "o programa só usa um certificado que apenas o dono grava e que apenas o grupo " + loja + " lê. ";
  const std::string execute = "Execute uma tarefa do programa como ";
  struct Caso {
    const char* nome;
    nfce_teste::Conta deixado_por;
    gid_t grupo;
    mode_t pasta, arquivo;
    nfce_teste::Conta leitor;
    std::string inicio, fim;
    nfce_teste::Conta acerta;
  } casos[] = {
      {"left to its owner by an earlier version", kDono, kDono.gid, 0700, 0600, kCaixa,
       "Não foi possível ler o certificado \"" + arquivo.string() + "\": a pasta \"" + pasta.string() + "\" (dono " +
           dono + ", grupo " + NomeDoGrupo(kDono.gid) + ", permissões 0700) não deixa esta conta (" + caixa +
           ") entrar nela. " + execute,
       "root" + ler_grupo, kDono},
      {"a file only its owner reads", kDono, kLoja, 02750, 0600, kCaixa,
       "O certificado \"" + arquivo.string() + "\" está lá, mas esta conta (" + caixa + ") não pode lê-lo: ele (dono " +
           dono + ", grupo " + NomeDoGrupo(kLoja) + ", permissões 0600) não deixa. " + execute,
       "root" + ler_grupo, kRoot},
      {"a folder its owner opened to every account", kDono, kLoja, 02777, 0644, kCaixa,
       "A pasta \"" + pasta.string() + "\" (dono " + dono + ", grupo " + NomeDoGrupo(kLoja) +
           ", permissões 2777) guarda o certificado de uma empresa e está aberta demais: " + aberto_demais + execute,
       "root, que a acerta.", kRoot},
      {"a file the group may change", kDono, kLoja, 02750, 0660, kCaixa,
       "O certificado \"" + arquivo.string() + "\" (dono " + dono + ", grupo " + NomeDoGrupo(kLoja) +
           ", permissões 0660) está aberto demais: " + aberto_demais + execute,
       "root, que o acerta.", kDono},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    deixar(caso.deixado_por, caso.grupo, caso.pasta, caso.arquivo);
    EXPECT_THAT(ler(caso.leitor), AllOf(StartsWith(caso.inicio), EndsWith(caso.fim)));
    EXPECT_EQ(ler(caso.acerta), "ok");
    const uid_t dono_final = caso.acerta.uid == 0 ? kDono.uid : caso.deixado_por.uid;
    EXPECT_EQ(De(pasta), (Estado{dono_final, kLoja, 02750}));
    EXPECT_EQ(De(arquivo), (Estado{dono_final, kLoja, 0640}));
    EXPECT_EQ(ler(caso.leitor), "ok");
    EXPECT_EQ(ler(nfce_teste::kNinguem).find("Não foi possível abrir a pasta"), 0u);
  }

  // Where there is none, nothing is made; what is no certificate file is
  // refused, even to root, and what a link points at is not read.
  fs::remove_all(Raiz() / "Plugin");
  EXPECT_EQ(ler(kCaixa), "sem pasta");
  EXPECT_FALSE(fs::exists(Raiz() / "Plugin"));
  deixar(kDono, kLoja, 02750, 0640);
  fs::remove(arquivo);
  EXPECT_EQ(ler(kCaixa), "sem certificado");
  const fs::path segredo = pasta_.Escrever("segredo", "PFX");
  fs::permissions(segredo, fs::perms(0600));
  fs::create_symlink(segredo, arquivo);
  EXPECT_EQ(ler(kRoot), "\"" + arquivo.string() +
                            "\" é um link simbólico, e o programa não segue links no lugar do certificado de uma "
                            "empresa. Apague o link e copie o certificado de novo.");
  fs::remove(arquivo);
  ASSERT_EQ(::mkfifo(arquivo.c_str(), 0640), 0);
  EXPECT_EQ(ler(kRoot), "Não foi possível ler o certificado \"" + arquivo.string() +
                            "\": há ali um FIFO (pipe com nome), não um arquivo comum. Mova-o para outro lugar e copie o "
                            "certificado de novo.");
}

// Every account of the group may make folders where the companies' folders are, so
// one of them could put another company's certificate where the owner's is looked
// for: make the certificate's folder before the owner copies one in, or leave its
// file in the owner's folder. What another account of the group made is used only by
// that account: the owner, root and the other till users are told whose it is and
// what to do, and root's pass does not give it to the database's owner.
TEST_F(PastasDoPrograma, ACertificateAnotherAccountOfTheGroupMadeIsNeverUsedNorGivenToTheOwner) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  const fs::path cert = "Empresas/1_2/Cert";
  const fs::path pasta = Raiz() / cert, arquivo = pasta / "1.pfx";
  const std::string dono = NomeDaConta(kDono.uid), caixa = NomeDaConta(kCaixa.uid);
  const std::string regra = "o programa só usa um certificado que o dono da base de dados (" + dono +
                            ") ou root copiou, pois outra conta poderia ter posto ali o de outra empresa. ";
  const std::string copie = " e copie o certificado de novo no programa como " + dono + " ou como root.";
  struct Caso {
    const char* nome;
    nfce_teste::Conta da_pasta;
    std::function<std::string()> recusa;
    bool copia_recusada;  // the owner's copy, which would write in the folder
  } casos[] = {
      {"a till user made the folder first", kCaixa,
       [&] {
         return "A pasta \"" + pasta.string() + "\" (" + DonoEDireitosDe(pasta) +
                ") guarda o certificado de uma empresa, mas foi criada por outra conta (" + caixa + "): " + regra +
                "Apague essa pasta como root ou como " + caixa + copie;
       },
       true},
      {"a till user's file in the owner's folder", kDono,
       [&] {
         return "O certificado \"" + arquivo.string() + "\" (" + DonoEDireitosDe(arquivo) +
                ") foi gravado por outra conta (" + caixa + "): " + regra + "Apague-o como root ou como " + caixa +
                copie;
       },
       false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    fs::remove_all(Raiz() / "Empresas");
    ASSERT_EQ(Como(kDono, 022, [&] { AbrirPastaDoPrograma(Raiz(), "Empresas/1_2", Loja(), {}, kEmpresas); }), "ok");
    ASSERT_EQ(Como(caso.da_pasta, 022, [&] { Abrir(cert, Acesso::Certificado); }), "ok");
    std::ofstream(arquivo) << "PFX";
    ASSERT_EQ(::chown(arquivo.c_str(), kCaixa.uid, kLoja), 0);
    fs::permissions(arquivo, fs::perms(0640));

    EXPECT_EQ(LerComo(kCaixa, cert), "ok");
    for (const auto& leitor : {kDono, kRoot, kOutroCaixa}) {
      SCOPED_TRACE(leitor.uid);
      const std::string recusa = caso.recusa();
      // Named from the account that reads it: its own, the owner's or root's.
      EXPECT_EQ(LerComo(leitor, cert), leitor.uid == kOutroCaixa.uid
                                           ? std::string(recusa).replace(recusa.find("o dono da base"), 0,
                                                                         "esta conta (" + NomeDaConta(leitor.uid) + "), ")
                                           : recusa);
    }
    ASSERT_EQ(Como(kRoot, 022, [&] { AcertarPastas(Raiz(), kEmpresas, Loja()); }), "ok");
    EXPECT_EQ(De(pasta), (Estado{caso.da_pasta.uid, kLoja, 02750}));
    EXPECT_EQ(De(arquivo), (Estado{kCaixa.uid, kLoja, 0640}));
    EXPECT_EQ(LerComo(kDono, cert), caso.recusa());
    EXPECT_EQ(Como(kDono, 022, [&] { Abrir(cert, Acesso::Certificado); }), caso.copia_recusada ? caso.recusa() : "ok");
  }
}

// The folders that hold the companies' folders keep each account's entries its own:
// a till user neither renames nor removes the owner's company folder, its
// certificate's folder or the certificate, and still makes, renames and removes its
// own folders there.
TEST_F(PastasDoPrograma, NoAccountOfTheGroupRenamesOrRemovesTheCertificateAnotherMade) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  const fs::path empresas = Raiz() / "Empresas", cert = empresas / "1_2/Cert";
  ASSERT_EQ(Como(kDono, 077, [&] {
              AbrirPastaDoPrograma(Raiz(), "Empresas/1_2/Cert", Loja(), Acesso::Certificado, kEmpresas);
              std::ofstream(cert / "1.pfx") << "PFX";
              fs::permissions(cert / "1.pfx", fs::perms(0640));
            }),
            "ok");
  EXPECT_EQ(De(empresas), (Estado{kDono.uid, kLoja, 03770}));
  EXPECT_EQ(De(empresas / "1_2"), (Estado{kDono.uid, kLoja, 03770}));
  struct Tentativa {
    const char* nome;
    std::function<int()> fazer;
  } tentativas[] = {
      {"the certificate's folder renamed",
       [&] { return ::rename(cert.c_str(), (empresas / "1_2/Velha").c_str()); }},
      {"the company's folder renamed",
       [&] { return ::rename((empresas / "1_2").c_str(), (empresas / "Velha").c_str()); }},
      {"the certificate removed", [&] { return ::unlink((cert / "1.pfx").c_str()); }},
      {"the certificate renamed",
       [&] { return ::rename((cert / "1.pfx").c_str(), (empresas / "1_2/1.pfx").c_str()); }},
  };
  for (const auto& tentativa : tentativas) {
    EXPECT_EQ(nfce_teste::ComoOutraConta(kCaixa, [&] { return std::to_string(tentativa.fazer()); }), "-1")
        << tentativa.nome;
  }
  EXPECT_EQ(LerComo(kCaixa, "Empresas/1_2/Cert"), "ok");
  EXPECT_EQ(Como(kCaixa, 077, [&] {
              AbrirPastaDoPrograma(Raiz(), "Empresas/3_4/Cert", Loja(), Acesso::Certificado, kEmpresas);
              fs::create_directory(empresas / "1_2/Propria");
              fs::rename(empresas / "1_2/Propria", empresas / "1_2/Renomeada");
              fs::remove(empresas / "1_2/Renomeada");
              fs::rename(empresas / "3_4", empresas / "5_6");
              fs::remove_all(empresas / "5_6");
            }),
            "ok");
}

// The pass a start or a task makes: every folder the program makes that is there is
// set right by its owner or root, the shared and certificate files it names too;
// another account changes nothing of theirs, nothing is made and no link is
// followed.
TEST_F(PastasDoPrograma, ThePassSetsRightWhatItsOwnerOrRootLeftAndFollowsNoLink) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  const std::vector<PastaConhecida> conhecidas = {
      {"Conf",
       Acesso::Compartilhada,
       {{"*", Acesso::Compartilhada, {{"Cert", Acesso::Certificado, {}, {}, ".pfx"}}}},
       {"nsu.json"}},
      {"Log", Acesso::Compartilhada, {{"Util"}}},
  };
  const nfce_teste::PastaTemporaria fora{"nfce-pastas-fora"};
  for (const auto& deixou : {kDono, kRoot}) {
    SCOPED_TRACE(deixou.uid);
    for (const char* pasta : {"Conf", "Log"}) fs::remove_all(Raiz() / pasta);
    // As an earlier version left them, under umask 077.
    for (const char* pasta : {"Conf/a/Cert", "Conf/b", "Log"}) fs::create_directories(Raiz() / pasta);
    std::ofstream(Raiz() / "Conf/a/Cert/a.pfx") << "PFX";
    std::ofstream(Raiz() / "Conf/nsu.json") << "{}";
    std::ofstream(Raiz() / "Conf/a/Cert/leia-me.txt") << "texto";
    fs::create_directory_symlink(fora.Caminho(), Raiz() / "Conf/c");
    fs::permissions(fora.Caminho(), fs::perms(0700));
    for (const char* nome : {"Conf", "Conf/a", "Conf/a/Cert", "Conf/b", "Log", "Conf/nsu.json", "Conf/a/Cert/a.pfx",
                             "Conf/a/Cert/leia-me.txt"}) {
      ASSERT_EQ(::lchown((Raiz() / nome).c_str(), deixou.uid, deixou.gid), 0);
      fs::permissions(Raiz() / nome, fs::perms(fs::is_directory(Raiz() / nome) ? 0700 : 0600));
    }
    const Estado fora_antes = De(fora.Caminho());

    ASSERT_EQ(Como(kCaixa, 022, [&] { AcertarPastas(Raiz(), conhecidas, Loja()); }), "ok");
    EXPECT_EQ(De(Raiz() / "Conf"), (Estado{deixou.uid, deixou.gid, 0700}));
    ASSERT_EQ(Como(deixou.uid == 0 ? kRoot : kDono, 022, [&] { AcertarPastas(Raiz(), conhecidas, Loja()); }), "ok");
    for (const char* pasta : {"Conf", "Conf/a", "Conf/b", "Log"})
      EXPECT_EQ(De(Raiz() / pasta), (Estado{kDono.uid, kLoja, 02770})) << pasta;
    EXPECT_EQ(De(Raiz() / "Conf/a/Cert"), (Estado{kDono.uid, kLoja, 02750}));
    EXPECT_EQ(De(Raiz() / "Conf/nsu.json"), (Estado{kDono.uid, kLoja, 0660}));
    EXPECT_EQ(De(Raiz() / "Conf/a/Cert/a.pfx"), (Estado{kDono.uid, kLoja, 0640}));
    EXPECT_EQ(De(Raiz() / "Conf/a/Cert/leia-me.txt"), (Estado{deixou.uid, deixou.gid, 0600}));
    EXPECT_FALSE(fs::exists(Raiz() / "Log" / "Util"));
    EXPECT_EQ(De(fora.Caminho()), fora_antes);
  }
}

// A folder a library's caller names (outside the program's folders): its missing
// parents are made as the umask says, and only the last one, when private, is its
// owner's alone.
TEST(PastasDeBiblioteca, OnlyThePrivateFolderItselfIsTheOwnersAlone) {
  const nfce_teste::PastaTemporaria pasta{"nfce-pastas"};
  const mode_t umask = ::umask(022);
  const std::string feito = Tentar([&] { CriarPastas(pasta.Caminho() / "a" / "b" / "cert", Acesso::Privada); });
  const std::string de_novo = Tentar([&] { CriarPastas(pasta.Caminho() / "a" / "b" / "cert", Acesso::Privada); });
  ::umask(umask);
  ASSERT_EQ(feito, "ok");
  EXPECT_EQ(de_novo, "ok");
  EXPECT_EQ(De(pasta.Caminho() / "a").direitos, 0755);
  EXPECT_EQ(De(pasta.Caminho() / "a" / "b").direitos, 0755);
  EXPECT_EQ(De(pasta.Caminho() / "a" / "b" / "cert").direitos, 0700);
  std::ofstream(pasta.Caminho() / "arquivo") << "x";
  EXPECT_THAT(Tentar([&] { CriarPastas(pasta.Caminho() / "arquivo" / "b"); }), HasSubstr("não é uma pasta"));
}

}  // namespace
}  // namespace base

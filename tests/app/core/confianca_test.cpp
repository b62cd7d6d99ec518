// What the program runs or is configured by may be replaced by no account but the
// owner of the program's folder and root: another one's settings, driver, services
// table, CA file or executable, or a folder that lets it put them there, is refused
// at start, before anything of it is read or loaded, and told with its owner, group
// and rights and what to do; a till user running the program with the owner's files
// starts as before.
#include "app/core/confianca.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "app/core/components.h"
#include "app/core/startup.h"
#include "app/db/database_lock.h"
#include "app/db/pasta_de_dados.h"
#include "app/db/sqlite_odbc.h"
#include "base/files.h"
#include "base/pastas.h"
#include "core_fixture.h"
#include "support/acl.h"
#include "support/comandos_da_mensagem.h"
#include "support/outra_conta.h"

namespace {

namespace fs = std::filesystem;
using base::NomeDaConta;
using base::NomeDoGrupo;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const nfce_teste::Loja& kContas = nfce_teste::ContasDaLoja();
const gid_t kLoja = kContas.grupo;
const nfce_teste::Conta kRoot{0, 0}, kDono = kContas.dono, kCaixa = kContas.caixa;
const gid_t kOutroGrupo = nfce_teste::GidLivre(5);
using Acl = nfce_teste::EntradaAcl;

class Confianca : public coretest::ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
    DoDono(Folder(), 0755);
  }

  // The owner's, its group the shop's.
  static void DoDono(const fs::path& caminho, mode_t direitos) {
    ASSERT_EQ(::lchown(caminho.c_str(), kDono.uid, kLoja), 0) << caminho;
    fs::permissions(caminho, fs::perms(direitos));
  }
  void Configuracoes(const std::string& json) const {
    WriteSettings(json);
    DoDono(Folder() / app::kSettingsFileName, 0644);
  }

  // Why the check refused, or "" when it let the start go on.
  static std::string Recusa(const std::optional<fs::path>& executavel = std::nullopt) {
    app::TOstrelResources::FreeInstance();
    try {
      app::ConferirArquivosDoPrograma(executavel);
      return "";
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  // One start as the account (root: in this process) whose window opens the database:
  // its exit code, then what it was told.
  static std::string Iniciar(const nfce_teste::Conta& conta) {
    const auto iniciar = [] {
      std::string relato;
      const int codigo = app::OstrelRun(
          [] {
            app::TOstrelComponents::New()->Connection()->Query()->SQL("select 1 as x").Open();
            return 0;
          },
          [&](const std::string& mensagem) { relato += mensagem; });
      return std::to_string(codigo) + " " + relato;
    };
    return conta.uid == 0 ? iniciar() : nfce_teste::ComoOutraConta(conta, iniciar);
  }

  // One start as the account whose window logs `linha` (none when empty): its exit
  // code, then what it was told.
  static std::string IniciarComLinha(const nfce_teste::Conta& conta, const std::string& linha) {
    const auto corpo = [&] {
      std::string relato;
      const int codigo = app::OstrelRun(
          [&] {
            if (!linha.empty()) app::TOstrelComponents::New()->Log()->Log(linha);
            return 0;
          },
          [&](const std::string& m) { relato = m; });
      return std::to_string(codigo) + relato;
    };
    return conta.uid == 0 ? corpo() : nfce_teste::ComoOutraConta(conta, corpo);
  }

  // The command that gives the shop the regular files of one name in `pasta` (those
  // named `nome`, quoted, when given), only while that folder is root's or the owner's
  // and no other account may write in it.
  static std::string NaPastaFechada(const std::string& pasta, const std::string& nome, const std::string& direitos) {
    return "find \"" + pasta + "\" -maxdepth 1 -path \"" + pasta + "\" \\( ! -type d -o ! \\( -user 0 -o -user " +
           std::to_string(kDono.uid) + " \\) -o -perm /022 \\) -prune -o ! -path \"" + pasta + "\"" +
           (nome.empty() ? "" : " -name " + nome) + " -type f -links 1 -exec chown " + db::ContaNoShell(kDono.uid) +
           ":" + db::GrupoNoShell(kLoja) + " {} + -exec chmod " + direitos + " {} +";
  }
  // The command that puts at the database's name in `pasta` a copy of one name.
  static std::string CopiaDeUmNome(const std::string& pasta, const std::string& nome) {
    const std::string copia = "\"" + pasta + "/" + nome + ".um-nome\"";
    return "find \"" + pasta + "\" -maxdepth 1 -path \"" + pasta + "\" \\( ! -type d -o ! \\( -user 0 -o -user " +
           std::to_string(kDono.uid) + " \\) -o -perm /022 \\) -prune -o ! -path \"" + pasta + "\" -name \"" + nome +
           "\" -type f -links +1 -exec cp -T --remove-destination {} " + copia + " \\; -exec mv -T " + copia + " {} \\;";
  }
  static std::string Dados(const struct stat& st) {
    return "dono " + NomeDaConta(st.st_uid) + ", grupo " + NomeDoGrupo(st.st_gid) + ", permissões " +
           base::TextoDireitos(st.st_mode);
  }
  static std::string Dados(const fs::path& caminho) {
    struct stat st {};
    ::lstat(caminho.c_str(), &st);
    return Dados(st);
  }
};

// Every row starts from the owner's folder 0755 with its settings 0644 and the
// program 0755 in it, and changes one thing.
TEST_F(Confianca, WhatAnotherAccountMayReplaceIsRefusedNamingItWithItsOwnerAndRights) {
  dbtest::TempDir fora;  // under /tmp, which every account writes in
  const fs::path programa = Folder() / "velmora_nfce_sync";
  const fs::path configuracoes = Folder() / app::kSettingsFileName;
  const std::string dono = NomeDaConta(kDono.uid), loja = NomeDoGrupo(kLoja);
  const auto arquivo = [](const fs::path& caminho, const nfce_teste::Conta& conta, mode_t direitos) {
    std::ofstream(caminho) << "x";
    ASSERT_EQ(::chown(caminho.c_str(), conta.uid, conta.gid), 0);
    fs::permissions(caminho, fs::perms(direitos));
  };
  struct Caso {
    const char* nome;
    std::string json;
    std::function<void()> muda;
    std::string inicio;  // what the refusal names first, "" when there is none
    std::string motivo;
  } casos[] = {
      {"the owner's files", R"({"DatabaseDriver": "sqlite:nfce.db"})", [] {}, "", ""},
      {"settings left root's", "{}", [&] { arquivo(configuracoes, kRoot, 0600); }, "", ""},
      {"a driver the system's odbcinst.ini names", R"({"DatabaseDriver": "FreeTDS"})", [] {}, "", ""},
      {"files named in the system's folders",
       R"({"DatabaseDriver": "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
           "SefazArquivoCA": "/etc/ssl/certs/ca-certificates.crt"})",
       [] {}, "", ""},
      {"a services table not there yet, in the owner's folder", R"({"SefazIniServicos": "servicos.ini"})", [] {}, "",
       ""},
      {"the owner's services table beside the program", "{}",
       [&] { arquivo(Folder() / "DUDeNFeServicos.ini", kDono, 0644); }, "", ""},
      {"settings whose ACL lets a group only read", "{}",
       [&] {
         ASSERT_TRUE(nfce_teste::PorAcl(configuracoes, {{Acl::Dono, 6}, {Acl::GrupoDoArquivo, 4}, {Acl::Grupo, 6, kOutroGrupo},
                                                        {Acl::Mascara, 4}, {Acl::Outros, 4}}));
       },
       "", ""},
      {"program folder 2775", "{}", [&] { DoDono(Folder(), 02775); }, "a pasta do programa \"" + Folder().string(),
       "deixa o grupo " + loja + " gravar nela"},
      {"program folder 0777", "{}", [&] { DoDono(Folder(), 0777); }, "a pasta do programa \"" + Folder().string(),
       "deixa qualquer conta do computador gravar nela"},
      {"settings the group writes", "{}", [&] { DoDono(configuracoes, 0664); },
       "o arquivo de configurações \"" + configuracoes.string(), "deixa o grupo " + loja + " gravar nele"},
      {"settings a member's", "{}", [&] { arquivo(configuracoes, kCaixa, 0644); },
       "o arquivo de configurações \"" + configuracoes.string(), "é da conta " + NomeDaConta(kCaixa.uid)},
      {"settings a link to a member's file", "{}",
       [&] {
         arquivo(fora.path() / "caixa.json", kCaixa, 0644);
         fs::remove(configuracoes);
         fs::create_symlink(fora.path() / "caixa.json", configuracoes);
       },
       "o arquivo de configurações \"" + (fora.path() / "caixa.json").string(),
       "é da conta " + NomeDaConta(kCaixa.uid)},
      {"settings an ACL lets another group write", "{}",
       [&] {
         ASSERT_TRUE(nfce_teste::PorAcl(configuracoes, {{Acl::Dono, 6}, {Acl::GrupoDoArquivo, 4}, {Acl::Grupo, 6, kOutroGrupo},
                                                        {Acl::Mascara, 6}, {Acl::Outros, 4}}));
       },
       "o arquivo de configurações \"" + configuracoes.string() + "\" (dono " + dono + ", grupo " + loja +
           ", permissões 0664, ACL group:" + NomeDoGrupo(kOutroGrupo) + ":rw-,mask::rw-)",
       "deixa, por uma ACL (lista de controle de acesso), o grupo " + NomeDoGrupo(kOutroGrupo) + " gravar nele"},
      {"a member's services table beside the program", "{}",
       [&] { arquivo(Folder() / "DUDeNFeServicos.ini", kCaixa, 0644); },
       "a tabela de serviços da SEFAZ ao lado do programa \"" + (Folder() / "DUDeNFeServicos.ini").string(),
       "é da conta " + NomeDaConta(kCaixa.uid)},
      {"program the group writes", "{}", [&] { DoDono(programa, 0775); }, "o programa \"" + programa.string(),
       "deixa o grupo " + loja + " gravar nele"},
      {"services table the group writes", R"({"SefazIniServicos": "servicos.ini"})",
       [&] { arquivo(Folder() / "servicos.ini", kDono, 0664); },
       "a tabela de serviços da SEFAZ (SefazIniServicos) \"" + (Folder() / "servicos.ini").string(),
       "deixa o grupo " + NomeDoGrupo(kDono.gid) + " gravar nela"},
      {"services table in a folder the group writes", R"({"SefazIniServicos": "conf/servicos.ini"})",
       [&] {
         fs::create_directory(Folder() / "conf");
         DoDono(Folder() / "conf", 02775);
         arquivo(Folder() / "conf/servicos.ini", kDono, 0644);
       },
       "a pasta \"" + (Folder() / "conf").string() + "\" (" + "dono " + dono + ", grupo " + loja +
           ", permissões 2775), onde está a tabela de serviços da SEFAZ (SefazIniServicos) \"" +
           (Folder() / "conf/servicos.ini").string(),
       "deixa o grupo " + loja + " gravar nela"},
      {"CA file in a folder every account writes in, as /tmp",
       R"({"SefazArquivoCA": ")" + (fora.path() / "publica/ca.pem").string() + R"("})",
       [&] {
         fs::create_directory(fora.path() / "publica");
         fs::permissions(fora.path() / "publica", fs::perms(01777));
         arquivo(fora.path() / "publica/ca.pem", kRoot, 0644);
       },
       "a pasta \"" + (fora.path() / "publica").string() + "\"", "deixa qualquer conta do computador gravar nela"},
      {"CA file a member's, outside", R"({"SefazArquivoCA": ")" + (fora.path() / "ca.pem").string() + R"("})",
       [&] { arquivo(fora.path() / "ca.pem", kCaixa, 0644); },
       "o arquivo de autoridades certificadoras da SEFAZ (SefazArquivoCA) \"" + (fora.path() / "ca.pem").string(),
       "é da conta " + NomeDaConta(kCaixa.uid)},
      {"driver library a member's, named by its path",
       R"({"DatabaseDriver": ")" + (Folder() / "caixa.so").string() + R"("})",
       [&] { arquivo(Folder() / "caixa.so", kCaixa, 0755); },
       "a biblioteca do driver do banco de dados (DatabaseDriver) \"" + (Folder() / "caixa.so").string(),
       "é da conta " + NomeDaConta(kCaixa.uid)},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    for (const char* nome : {"conf", "servicos.ini", "caixa.so", "velmora_nfce_sync", "DUDeNFeServicos.ini"})
      fs::remove_all(Folder() / nome);
    for (const char* nome : {"ca.pem", "publica", "caixa.json"}) fs::remove_all(fora.path() / nome);
    fs::remove(configuracoes);
    DoDono(Folder(), 0755);
    arquivo(programa, kDono, 0755);
    Configuracoes(caso.json);
    caso.muda();
    const std::string recusa = Recusa(programa);
    if (caso.inicio.empty()) {
      EXPECT_EQ(recusa, "");
      continue;
    }
    EXPECT_THAT(recusa, StartsWith("O programa não será aberto: " + caso.inicio));
    EXPECT_THAT(recusa, HasSubstr(caso.motivo + ", e assim outra conta além de " + dono +
                                  " (dono da pasta do programa) e de root pode trocar "));
  }

  // A program's folder of root's: root alone is named.
  ASSERT_EQ(::chown(Folder().c_str(), 0, 0), 0);
  arquivo(programa, kRoot, 0755);
  arquivo(configuracoes, kCaixa, 0644);
  EXPECT_THAT(Recusa(programa), HasSubstr("é da conta " + NomeDaConta(kCaixa.uid) +
                                          ", e assim outra conta além de root pode trocar o arquivo de configurações. "
                                          "Confira o arquivo de configurações (outra conta pode tê-lo trocado) e dê-o "
                                          "a root: como root, rode este comando:\nchown root:root \"" +
                                          configuracoes.string() + "\"\ne abra o programa de novo."));
}

// A file refused in a folder a till user also writes is not what the commands act on
// first: that user could put a link at its name before they run, and `chmod` would
// change where it leads. The folder is told first; a sticky folder, where no other
// account replaces what is root's or the owner's, keeps the file told. Each refusal's
// commands, run as printed after the till user swapped in a link wherever it could,
// change nothing outside the program's folders, and done step by step they let the
// program start.
TEST_F(Confianca, ARefusedFileIsToldAfterTheFolderThatLetsAnotherAccountPutALinkAtItsName) {
  dbtest::TempDir fora;
  const fs::path alheio = fora.path() / "alheio";  // root's, outside: no command may touch it
  const auto arquivo = [](const fs::path& caminho, const nfce_teste::Conta& conta, mode_t direitos) {
    std::ofstream(caminho) << "x";
    ASSERT_EQ(::chown(caminho.c_str(), conta.uid, conta.gid), 0);
    fs::permissions(caminho, fs::perms(direitos));
  };
  const fs::path conf = Folder() / "conf", publica = fora.path() / "publica";
  struct Caso {
    const char* nome;
    std::string json;
    fs::path arquivo;
    std::function<void()> monta;
    std::vector<std::string> contados;  // what each refusal names first, in turn
    bool abre;                          // the start then goes on (outside, /tmp itself is refused next)
  } casos[] = {
      {"services table the group writes in a folder the group writes", R"({"SefazIniServicos": "conf/servicos.ini"})",
       conf / "servicos.ini",
       [&] {
         fs::create_directory(conf);
         DoDono(conf, 02775);
         arquivo(conf / "servicos.ini", kDono, 0664);
       },
       {"a pasta \"" + conf.string() + "\"", "a tabela de serviços da SEFAZ (SefazIniServicos) \"" +
                                                  (conf / "servicos.ini").string() + "\""},
       true},
      {"services table a member's in a folder the group writes", R"({"SefazIniServicos": "conf/servicos.ini"})",
       conf / "servicos.ini",
       [&] {
         fs::create_directory(conf);
         DoDono(conf, 02775);
         arquivo(conf / "servicos.ini", kCaixa, 0644);
       },
       {"a pasta \"" + conf.string() + "\"", "a tabela de serviços da SEFAZ (SefazIniServicos) \"" +
                                                  (conf / "servicos.ini").string() + "\""},
       true},
      {"CA file root's that every account writes, in a sticky folder",
       R"({"SefazArquivoCA": ")" + (publica / "ca.pem").string() + R"("})", publica / "ca.pem",
       [&] {
         fs::create_directory(publica);
         fs::permissions(publica, fs::perms(01777));
         arquivo(publica / "ca.pem", kRoot, 0666);
       },
       {"o arquivo de autoridades certificadoras da SEFAZ (SefazArquivoCA) \"" + (publica / "ca.pem").string() + "\"",
        "a pasta \"" + publica.string() + "\""},
       false},
      {"CA file a member's in a sticky folder", R"({"SefazArquivoCA": ")" + (publica / "ca.pem").string() + R"("})",
       publica / "ca.pem",
       [&] {
         fs::create_directory(publica);
         fs::permissions(publica, fs::perms(01777));
         arquivo(publica / "ca.pem", kCaixa, 0644);
       },
       {"a pasta \"" + publica.string() + "\"",
        "o arquivo de autoridades certificadoras da SEFAZ (SefazArquivoCA) \"" + (publica / "ca.pem").string() + "\""},
       false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    fs::remove_all(conf);
    fs::remove_all(publica);
    arquivo(alheio, kRoot, 0666);
    Configuracoes(caso.json);
    caso.monta();
    for (std::size_t passo = 0;; ++passo) {
      SCOPED_TRACE(passo);
      const std::string recusa = Recusa();
      if (passo == caso.contados.size()) {
        if (caso.abre) {
          EXPECT_EQ(recusa, "");
        }
        break;
      }
      ASSERT_THAT(recusa, StartsWith("O programa não será aberto: " + caso.contados[passo]));
      struct stat antes {};
      ASSERT_EQ(::lstat(caso.arquivo.c_str(), &antes), 0);
      // The till user puts a link to the outside file at the file's name, where it can.
      nfce_teste::ComoOutraConta(kCaixa, [&] {
        const fs::path troca = caso.arquivo.parent_path() / "troca";
        std::error_code ec;
        fs::create_symlink(alheio, troca, ec);
        if (!ec) fs::rename(troca, caso.arquivo, ec);
        return std::string();
      });
      const bool trocado = fs::is_symlink(caso.arquivo);
      EXPECT_EQ(nfce_teste::RodarComandos(recusa), "");
      EXPECT_EQ(Dados(alheio), "dono root, grupo " + NomeDoGrupo(0) + ", permissões 0666");
      if (trocado) {
        // Put back as it was, as the shop would find and mend it.
        fs::remove(caso.arquivo);
        arquivo(caso.arquivo, {antes.st_uid, antes.st_gid}, antes.st_mode & 07777);
      }
    }
  }
}

// A member of the shop's group, which may write in a program folder left 2775, put
// its own settings over the owner's, naming its own library as the driver. Neither
// root's start nor the owner's reads them or loads the library, nor makes anything in
// the folder; once the folder is the owner's alone, the file itself is refused.
TEST_F(Confianca, AMembersSettingsPutOverTheOwnersAreRefusedAtStartAndNothingOfThemIsLoaded) {
  DoDono(Folder(), 02775);
  Configuracoes(R"({"DatabaseDriver": "sqlite:nfce.db"})");
  const fs::path biblioteca = Folder() / "caixa.so";
  const fs::path marca = Folder() / "caixa.so.carregada";
  const std::string bytes = base::ReadFileBytes(NFCE_TEST_MARCA);
  ASSERT_EQ(nfce_teste::ComoOutraConta(kCaixa,
                                       [&]() -> std::string {
                                         try {
                                           base::WriteFileAtomic(biblioteca, bytes, fs::perms(0755));
                                           base::WriteFileAtomic(Folder() / "caixa.json",
                                                                 R"({"DatabaseDriver": ")" + biblioteca.string() +
                                                                     R"("})");
                                           fs::rename(Folder() / "caixa.json", Folder() / app::kSettingsFileName);
                                           return "ok";
                                         } catch (const std::exception& e) {
                                           return e.what();
                                         }
                                       }),
            "ok");

  const std::string pasta = "a pasta do programa \"" + Folder().string() + "\" (" + Dados(Folder()) + ")";
  for (const auto& conta : {kRoot, kDono}) {
    SCOPED_TRACE(conta.uid);
    EXPECT_THAT(Iniciar(conta), StartsWith("1 O programa não será aberto: " + pasta));
    EXPECT_FALSE(fs::exists(marca));
    EXPECT_FALSE(fs::exists(Folder() / "Plugin"));
  }
  // The settings are the shop's, whoever left them: given to the owner, to be checked,
  // never removed; the library, which no start loads (another account's driver is
  // refused), stays where it is, its maker's.
  EXPECT_EQ(Iniciar(kRoot),
            "1 O programa não será aberto: " + pasta + " deixa o grupo " + NomeDoGrupo(kLoja) +
                " gravar nela, e assim outra conta além de " + NomeDaConta(kDono.uid) +
                " (dono da pasta do programa) e de root pode trocar o que o programa executa e lê nela. Outras contas "
                "deixaram nela \"" + std::string(app::kSettingsFileName) + "\" (de " + NomeDaConta(kCaixa.uid) +
                ") e \"caixa.so\" (de " + NomeDaConta(kCaixa.uid) +
                "). O que o programa não lê nem apaga fica onde está, de quem o deixou (\"caixa.so\"). Confira o "
                "arquivo de configurações, que outra conta pode ter trocado. Como root, tire dela a permissão de "
                "escrita do grupo e dos outros e dê a " + NomeDaConta(kDono.uid) + " \"" +
                std::string(app::kSettingsFileName) + "\": rode estes comandos, um por linha:\nchmod go-w \"" +
                Folder().string() + "\"\nfind \"" + (Folder() / app::kSettingsFileName).string() +
                "\" -maxdepth 0 -type f -links 1 -exec chown " + db::ContaNoShell(kDono.uid) + ":" +
                db::GrupoNoShell(kLoja) + " {} + -exec chmod go-w {} +\ne abra o programa de novo. Um banco de dados SQLite que as contas do grupo gravam fica numa "
                "pasta de dados à parte, que o grupo grava (por exemplo \"DatabaseDriver\": \"sqlite:dados/nfce.db\").");

  DoDono(Folder(), 02755);
  const fs::path configuracoes = Folder() / app::kSettingsFileName;
  for (const auto& conta : {kRoot, kDono}) {
    SCOPED_TRACE(conta.uid);
    EXPECT_EQ(Iniciar(conta), "1 O programa não será aberto: o arquivo de configurações \"" + configuracoes.string() +
                                  "\" (" + Dados(configuracoes) + ") é da conta " + NomeDaConta(kCaixa.uid) +
                                  ", e assim outra conta além de " + NomeDaConta(kDono.uid) +
                                  " (dono da pasta do programa) e de root pode trocar o arquivo de configurações. "
                                  "Confira o arquivo de configurações (outra conta pode tê-lo trocado) e dê-o a " +
                                  NomeDaConta(kDono.uid) + ": como root, rode este comando:\nchown " +
                                  db::ContaNoShell(kDono.uid) + ":" + db::GrupoNoShell(kLoja) + " \"" +
                                  configuracoes.string() + "\"\ne abra o programa de novo.");
    EXPECT_FALSE(fs::exists(marca));
    EXPECT_FALSE(fs::exists(Folder() / "Plugin"));
  }
}

// A till user runs the program with the owner's files, in a folder only the owner
// writes in; so do the owner and root.
TEST_F(Confianca, ATillUserStartsWithTheOwnersFiles) {
  struct Caso {
    mode_t pasta, configuracoes;
  } casos[] = {{0755, 0644}, {02755, 0640}, {02750, 0640}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(base::TextoDireitos(caso.pasta) + " " + base::TextoDireitos(caso.configuracoes));
    DoDono(Folder(), caso.pasta);
    Configuracoes(R"({"DatabaseDriver": "sqlite:nfce.db"})");
    DoDono(Folder() / app::kSettingsFileName, caso.configuracoes);
    for (const auto& conta : {kCaixa, kDono, kRoot}) {
      const std::string resposta = conta.uid == 0 ? std::to_string(app::OstrelRun([] { return 0; }, [](auto&) {}))
                                                  : nfce_teste::ComoOutraConta(conta, [] {
                                                      std::string relato;
                                                      const int codigo = app::OstrelRun(
                                                          [] { return 0; },
                                                          [&](const std::string& m) { relato = m; });
                                                      return std::to_string(codigo) + relato;
                                                    });
      EXPECT_EQ(resposta, "0") << conta.uid;
    }
  }
}

// The shop's layout: the program's folder only its owner writes in, the database in
// a data folder the group writes in. A till user cannot make the folders at the top
// of the program's folder; the owner's start makes them, shared with the group, and
// the till user's log lines then reach the day's file.
TEST_F(Confianca, TheOwnersStartMakesTheFoldersEveryAccountWritesIn) {
  DoDono(Folder(), 02755);
  fs::create_directory(Folder() / "dados");
  db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, Folder() / "dados/nfce.db"))->Connect();
  DoDono(Folder() / "dados", 02770);
  DoDono(Folder() / "dados/nfce.db", 0660);
  Configuracoes(R"({"DatabaseDriver": "sqlite:dados/nfce.db"})");
  DoDono(Folder() / app::kSettingsFileName, 0640);
  EXPECT_EQ(IniciarComLinha(kCaixa, ""), "0");
  EXPECT_FALSE(fs::exists(Folder() / "Log"));

  EXPECT_EQ(IniciarComLinha(kDono, ""), "0");
  // The folders that hold other accounts' folders and logs keep each one's own (sticky).
  const std::pair<const char*, const char*> feitas[] = {
      {"Plugin", "3770"}, {"Log", "3770"}, {"Log/Util", "3770"}, {"Certificados", "2770"}};
  for (const auto& [pasta, direitos] : feitas) {
    struct stat st {};
    ASSERT_EQ(::lstat((Folder() / pasta).c_str(), &st), 0) << pasta;
    EXPECT_EQ(Dados(st), "dono " + NomeDaConta(kDono.uid) + ", grupo " + NomeDoGrupo(kLoja) + ", permissões " +
                             std::string(direitos))
        << pasta;
  }
  EXPECT_EQ(IniciarComLinha(kCaixa, "linha do caixa"), "0");
  std::string dia;
  for (const auto& arquivo : fs::directory_iterator(Folder() / "Log/Util")) dia += base::ReadFileBytes(arquivo.path());
  EXPECT_THAT(dia, HasSubstr("linha do caixa"));
}

// The README's layout with a database file that is not the shop's to share: restored
// by root, of a uid and gid this machine does not have, a till user's copy in its own
// group, one the group may not write. Root's start gives it to the data folder's owner
// and the shop's group, through the descriptor it looked at, says so in the day's log,
// and every account then writes it; but a second name of the file (a hard link), which
// may be another file's, it leaves, and is refused with root's commands. One put in
// place after the start is told at another till user's connection with the same
// commands, never asking it to join the file's group; so is a data folder root left
// in its own group, with root's chgrp.
TEST_F(Confianca, ADatabaseOutsideTheShopsGroupIsGivenToItByRootsStartAndToldWithRootsCommandsToTheOthers) {
  DoDono(Folder(), 02755);
  fs::create_directory(Folder() / "dados");
  const fs::path banco = Folder() / "dados/nfce.db";
  {
    auto conexao = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, banco));
    conexao->Connect();
    conexao->Execute({"create table t (x integer)", {}});
  }
  DoDono(Folder() / "dados", 02770);
  Configuracoes(R"({"DatabaseDriver": "sqlite:dados/nfce.db"})");
  DoDono(Folder() / app::kSettingsFileName, 0640);
  const std::string dados = (Folder() / "dados").string();
  const std::string comandos = "chmod go-w \"" + dados + "\"\n" + NaPastaFechada(dados, "\"nfce.db\"", "660") +
                               "\nchmod g+w \"" + dados + "\"\n";
  const auto gravar = [](const nfce_teste::Conta& conta) {
    return nfce_teste::ComoOutraConta(conta, [] {
      try {
        db::Query(app::TOstrelComponents::New()->Connection()->Connection())
            .SQL("insert into t (x) values (1)")
            .ExecSQL();
        return std::string("gravou");
      } catch (const std::exception& e) {
        return std::string(e.what());
      }
    });
  };
  const fs::path segundo_nome = Folder() / "copia.db";
  const struct Caso {
    const char* nome;
    uid_t dono;
    gid_t grupo;
    mode_t direitos;
    bool link_fisico;
  } casos[] = {
      {"restored by root", 0, 0, 0660, false},
      {"of a uid and gid this machine does not have", 7777, 7777, 0660, false},
      {"a till user's copy in its own group", kCaixa.uid, kCaixa.gid, 0600, false},
      {"one the group may not write", kDono.uid, kLoja, 0640, false},
      {"restored by root, with a second name", 0, 0, 0660, true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    fs::remove_all(Folder() / "Log");
    fs::remove(segundo_nome);
    ASSERT_EQ(::chown(banco.c_str(), caso.dono, caso.grupo), 0);
    fs::permissions(banco, fs::perms(caso.direitos));
    if (caso.link_fisico) fs::create_hard_link(banco, segundo_nome);
    const std::string antes = Dados(banco);
    const std::string recusa = "1 O programa não será aberto: o banco de dados \"" + banco.string() + "\" (" + antes + ") ";
    if (caso.link_fisico) {
      // Never given as it stands, by root's start or root's commands: the database's
      // name gets a copy of one name, and the other name keeps the file as it was.
      const std::string bytes = base::ReadFileBytes(banco);
      const std::string dito = Iniciar(kCaixa);
      EXPECT_THAT(dito, AllOf(StartsWith(recusa),
                              HasSubstr(". Ele tem outro nome no disco (um link físico, como os de uma cópia feita com "
                                        "cp -al), que são o mesmo arquivo, não uma cópia, e podem estar fora das pastas "
                                        "da loja: só root pode pôr no nome do banco de dados uma cópia dele de um nome "
                                        "só e dá-la a " + NomeDaConta(kDono.uid) + " e ao grupo " + NomeDoGrupo(kLoja) +
                                        ", que o gravam; os outros nomes ficam com o arquivo como está. Feche o "
                                        "programa em todos os caixas e contas e, como root, rode estes comandos, um "
                                        "por linha:\nchmod go-w \"" + dados + "\"\n" + CopiaDeUmNome(dados, "nfce.db") +
                                        "\n" + NaPastaFechada(dados, "\"nfce.db\"", "660") + "\nchmod g+w \"" + dados +
                                        "\"\ne abra o programa de novo.")));
      EXPECT_EQ(Iniciar(kRoot), dito);
      EXPECT_EQ(Dados(banco), antes);
      ASSERT_EQ(nfce_teste::RodarComandos(dito), "");
      EXPECT_EQ(Dados(banco), "dono " + NomeDaConta(kDono.uid) + ", grupo " + NomeDoGrupo(kLoja) + ", permissões 0660");
      EXPECT_EQ(fs::hard_link_count(banco), 1u);
      EXPECT_EQ(fs::hard_link_count(segundo_nome), 1u);
      EXPECT_FALSE(fs::exists(Folder() / "dados/nfce.db.um-nome"));
      for (const auto& conta : {kCaixa, kDono, kRoot}) EXPECT_EQ(Iniciar(conta), "0 ") << conta.uid;
      EXPECT_EQ(gravar(kCaixa), "gravou");
      EXPECT_EQ(Dados(segundo_nome), antes);
      EXPECT_EQ(base::ReadFileBytes(segundo_nome), bytes);
      continue;
    }
    EXPECT_THAT(Iniciar(kCaixa), AllOf(StartsWith(recusa), HasSubstr(" Só root pode dá-lo a " + NomeDaConta(kDono.uid) +
                                                                     " e ao grupo " + NomeDoGrupo(kLoja) +
                                                                     ", que o gravam: como root, rode estes comandos, um "
                                                                     "por linha:\n" + comandos + "e abra o programa de novo.")));
    EXPECT_EQ(Iniciar(kRoot), "0 ");
    EXPECT_EQ(Dados(banco), "dono " + NomeDaConta(kDono.uid) + ", grupo " + NomeDoGrupo(kLoja) + ", permissões 0660");
    std::string dia;
    for (const auto& arquivo : fs::directory_iterator(Folder() / "Log/Util")) dia += base::ReadFileBytes(arquivo.path());
    EXPECT_THAT(dia, HasSubstr("O banco de dados \"" + banco.string() + "\" (" + antes + ") "));
    EXPECT_THAT(dia, HasSubstr(". Aberto como root, o programa deu-o a " + NomeDaConta(kDono.uid) + " e ao grupo " +
                               NomeDoGrupo(kLoja) + ", permissões 0660."));
    for (const auto& conta : {kCaixa, kDono}) EXPECT_EQ(Iniciar(conta), "0 ") << conta.uid;
    EXPECT_EQ(gravar(kCaixa), "gravou");

    // The same file put in place after the starts.
    if (caso.direitos & 0040) continue;  // one the group reads opens, to be refused at its write
    ASSERT_EQ(::chown(banco.c_str(), caso.dono, caso.grupo), 0);
    fs::permissions(banco, fs::perms(caso.direitos));
    EXPECT_THAT(gravar(kContas.outro_caixa), AllOf(HasSubstr("Só root pode dá-lo a " + NomeDaConta(kDono.uid) + " e ao grupo " +
                                          NomeDoGrupo(kLoja)),
                                HasSubstr(comandos), Not(HasSubstr("inclua nesse grupo"))));
  }

  // The commands as printed, run by root line by line, a till user putting a link to
  // root's file at the database's name before each line wherever it still may: before
  // the first, it may, and the link is left as it is and root's file too; after it,
  // it may not, and the database is given to the shop.
  fs::remove(segundo_nome);
  const fs::path de_root = Folder().parent_path() / (Folder().filename().string() + "-de-root");
  base::WriteFileAtomic(de_root, "de root", fs::perms(0600));
  const auto por_link = [&] {
    return nfce_teste::ComoOutraConta(kCaixa, [&] {
      const fs::path troca = Folder() / "dados/troca";
      return std::string(::symlink(de_root.c_str(), troca.c_str()) == 0 && ::rename(troca.c_str(), banco.c_str()) == 0
                             ? "trocou"
                             : "barrado");
    });
  };
  for (const auto& [antes_de_tudo, dois_nomes] : {std::pair{true, false}, {false, false}, {true, true}, {false, true}}) {
    SCOPED_TRACE(std::string(antes_de_tudo ? "a link before the first line" : "links tried between the lines") +
                 (dois_nomes ? ", the database with a second name" : ""));
    fs::remove(segundo_nome);
    ASSERT_EQ(::chown(banco.c_str(), 0, 0), 0);
    fs::permissions(banco, fs::perms(0600));
    if (dois_nomes) fs::create_hard_link(banco, segundo_nome);
    const std::string recusa = Iniciar(kCaixa);
    ASSERT_THAT(recusa, HasSubstr(dois_nomes ? CopiaDeUmNome(dados, "nfce.db") : comandos));
    const fs::path guardado = Folder() / "guardado.db";
    if (antes_de_tudo) fs::rename(banco, guardado);
    const std::vector<std::string> linhas = nfce_teste::ComandosDaMensagem(recusa);
    for (std::size_t i = 0; i < linhas.size(); ++i) {
      if (antes_de_tudo || i > 0) {
        EXPECT_EQ(por_link(), antes_de_tudo && i == 0 ? "trocou" : "barrado") << linhas[i];
      }
      EXPECT_EQ(std::system(linhas[i].c_str()), 0) << linhas[i];
    }
    EXPECT_EQ(Dados(de_root), "dono root, grupo root, permissões 0600");
    EXPECT_EQ(base::ReadFileBytes(de_root), "de root");
    if (antes_de_tudo) {
      fs::rename(guardado, banco);
      continue;
    }
    EXPECT_EQ(Dados(banco), "dono " + NomeDaConta(kDono.uid) + ", grupo " + NomeDoGrupo(kLoja) + ", permissões 0660");
    EXPECT_EQ(Dados(Folder() / "dados"), "dono " + NomeDaConta(kDono.uid) + ", grupo " + NomeDoGrupo(kLoja) +
                                             ", permissões 2770");
    EXPECT_EQ(Iniciar(kCaixa), "0 ");
    if (dois_nomes) {
      EXPECT_EQ(Dados(segundo_nome), "dono root, grupo root, permissões 0600");
    }
  }
  fs::remove(segundo_nome);
  fs::remove(de_root);

  // The data folder itself left root's by a restore: given to the shop's group, as root
  // runs it, and the till user starts.
  ASSERT_EQ(::chown(banco.c_str(), kDono.uid, kLoja), 0);
  fs::permissions(banco, fs::perms(0660));
  ASSERT_EQ(::chown((Folder() / "dados").c_str(), 0, 0), 0);
  const std::string recusa = Iniciar(kCaixa);
  EXPECT_THAT(recusa, AllOf(HasSubstr("Não é do grupo " + NomeDoGrupo(kLoja) +
                                      ", o das contas que usam o programa: como root, rode este comando:\nchgrp " +
                                      db::GrupoNoShell(kLoja) + " \"" + (Folder() / "dados").string() +
                                      "\"\ne tente de novo."),
                            Not(HasSubstr("inclua nesse grupo"))));
  ASSERT_EQ(nfce_teste::RodarComandos(recusa), "");
  EXPECT_EQ(Iniciar(kCaixa), "0 ");
}

// A folder root installed (root:root 0755) for a server database: no data folder
// tells the shop's group. Root's start opens; a till user's start is refused once
// with root's commands that give the folder, and the folders root's start made in it,
// the till user's shared group, never asking it to join root's; done as told, the till
// user starts and its lines reach the day's log.
TEST_F(Confianca, AFolderOfRootsOwnGroupIsGivenTheShopsGroupAsTheTillUsersStartTells) {
  ASSERT_EQ(::chown(Folder().c_str(), 0, 0), 0);
  fs::permissions(Folder(), fs::perms(0755));
  WriteSettings(R"({"DatabaseDriver": "FreeTDS"})");
  fs::permissions(Folder() / app::kSettingsFileName, fs::perms(0644));
  EXPECT_EQ(IniciarComLinha(kRoot, "linha de root"), "0");
  const std::string p = Folder().string();
  const std::string recusa = IniciarComLinha(kCaixa, "");
  EXPECT_EQ(recusa, "1O programa não será aberto: a pasta do programa \"" + p +
                        "\" (dono root, grupo root, permissões 0755) é do grupo root, que é de uma só conta, e assim "
                        "esta conta (" + NomeDaConta(kCaixa.uid) +
                        ") não entra nas pastas que o programa cria nela. Dê a ela, e às que o programa já criou nela, o "
                        "grupo das contas que usam o programa: como root, rode estes comandos, um por linha:\nchgrp " +
                        db::GrupoNoShell(kLoja) + " \"" + p + "\"\nchgrp -R " + db::GrupoNoShell(kLoja) + " \"" + p +
                        "/Plugin\" \"" + p + "/Certificados\" \"" + p + "/Log\"\ne abra o programa de novo.");
  EXPECT_THAT(recusa, Not(HasSubstr("inclua")));
  // Which of its groups is the shop's only the shop knows: a till user of two is given
  // each one's commands, the shop's the same as above; one that shares no group with
  // others is given none, no command being able to let it in.
  const gid_t outro = nfce_teste::GidLivre(9);
  const std::string de_dois = IniciarComLinha({kCaixa.uid, kCaixa.gid, {outro, kLoja}}, "");
  const std::string da_loja = "\npara o grupo " + NomeDoGrupo(kLoja) + ":\n";
  ASSERT_THAT(de_dois, AllOf(HasSubstr("\npara o grupo " + NomeDoGrupo(outro) + ":\nchgrp " + db::GrupoNoShell(outro)),
                             HasSubstr(da_loja)));
  const std::size_t bloco = de_dois.find(da_loja) + da_loja.size();
  EXPECT_EQ(nfce_teste::ComandosDaMensagem(de_dois.substr(bloco, de_dois.find("\npara o grupo", bloco) - bloco)),
            nfce_teste::ComandosDaMensagem(recusa));
  const std::string de_nenhum = IniciarComLinha({nfce_teste::UidLivre(8), nfce_teste::GidLivre(10)}, "");
  EXPECT_THAT(de_nenhum, HasSubstr("Esta conta não pertence a nenhum grupo que partilhe com outras contas"));
  EXPECT_THAT(nfce_teste::ComandosDaMensagem(de_nenhum), ::testing::IsEmpty());
  ASSERT_EQ(nfce_teste::RodarComandos(recusa), "");
  EXPECT_EQ(IniciarComLinha(kCaixa, "linha do caixa"), "0");
  EXPECT_EQ(IniciarComLinha(kRoot, ""), "0");
  std::string dia;
  for (const auto& arquivo : fs::directory_iterator(Folder() / "Log/Util")) dia += base::ReadFileBytes(arquivo.path());
  EXPECT_THAT(dia, AllOf(HasSubstr("linha de root"), HasSubstr("linha do caixa")));
}

// Shops whose group the program's folder does not tell, with accounts the name service
// knows: installed by root (root:root) with till users made by `useradd -g` (their
// primary group the owner's own, which no group entry lists them in), and a folder of
// its owner's own group with the shop's group on the data folder. The shop's group is
// the one its accounts share: every account starts at once, none is refused, root's
// start gives the database to no one (never to root's group), and every folder the
// program makes is the shop's group's, which every till user writes in.
TEST_F(Confianca, AShopsGroupIsTheOneItsAccountsShareWhateverGroupTheProgramsFolderHas) {
  if (!nfce_teste::ContasConhecidas()) GTEST_SKIP() << "the test's accounts need root";
  const nfce_teste::LojaDoGrupoDoDono& useradd_g = nfce_teste::ContasDaLojaDoGrupoDoDono();
  struct Caso {
    const char* nome;
    uid_t dono_da_pasta;
    gid_t grupo_da_pasta;
    mode_t direitos_da_pasta;
    nfce_teste::Conta dono;
    gid_t grupo;  // the shop's
    std::vector<nfce_teste::Conta> caixas;
  };
  const Caso casos[] = {
      {"installed by root, the till users' primary group the owner's", 0, 0, 0755, useradd_g.dono, useradd_g.grupo,
       {useradd_g.caixa, useradd_g.outro_caixa}},
      {"the program's folder of its owner's own group", kDono.uid, kDono.gid, 02755, kDono, kLoja,
       {kCaixa, kContas.outro_caixa}},
  };
  const fs::path banco = Folder() / "dados/nfce.db";
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    for (const char* feita : {"Plugin", "Log", "Certificados", "dados"}) fs::remove_all(Folder() / feita);
    fs::create_directory(Folder() / "dados");
    {
      auto conexao = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, banco));
      conexao->Connect();
      conexao->Execute({"create table t (x integer)", {}});
    }
    for (const auto& [caminho, direitos] : {std::pair{Folder() / "dados", 02770}, std::pair{banco, 0660}}) {
      ASSERT_EQ(::chown(caminho.c_str(), caso.dono.uid, caso.grupo), 0);
      fs::permissions(caminho, fs::perms(direitos));
    }
    WriteSettings(R"({"DatabaseDriver": "sqlite:dados/nfce.db"})");
    ASSERT_EQ(::chown((Folder() / app::kSettingsFileName).c_str(), caso.dono_da_pasta, caso.grupo_da_pasta), 0);
    fs::permissions(Folder() / app::kSettingsFileName, fs::perms(0644));
    ASSERT_EQ(::chown(Folder().c_str(), caso.dono_da_pasta, caso.grupo_da_pasta), 0);
    fs::permissions(Folder(), fs::perms(caso.direitos_da_pasta));
    const std::string antes = Dados(banco);

    std::vector<nfce_teste::Conta> contas = caso.caixas;
    contas.push_back(caso.dono);
    contas.push_back(kRoot);
    for (int rodada = 0; rodada < 2; ++rodada)
      for (const nfce_teste::Conta& conta : contas) EXPECT_EQ(Iniciar(conta), "0 ") << conta.uid;
    EXPECT_EQ(Dados(banco), antes);
    for (const char* feita : {"Plugin", "Log", "Log/Util", "Certificados"}) {
      struct stat st {};
      ASSERT_EQ(::lstat((Folder() / feita).c_str(), &st), 0) << feita;
      EXPECT_EQ(st.st_gid, caso.grupo) << feita;
      EXPECT_EQ(st.st_uid, caso.dono.uid) << feita;
    }
    for (const nfce_teste::Conta& caixa : caso.caixas)
      EXPECT_EQ(IniciarComLinha(caixa, "linha de " + std::to_string(caixa.uid)), "0") << caixa.uid;
    std::string dia;
    for (const auto& arquivo : fs::directory_iterator(Folder() / "Log/Util")) dia += base::ReadFileBytes(arquivo.path());
    for (const nfce_teste::Conta& caixa : caso.caixas) EXPECT_THAT(dia, HasSubstr("linha de " + std::to_string(caixa.uid)));
  }
}

// The layout an earlier version's README gave: the program's folder the group's
// (2775) with the SQLite database in it, and what a till user left there meanwhile.
// The refusal names what other accounts left and tells, as commands for root, the
// way out: the database (and the ERP's beside it) moved to a data folder the group
// writes in, the folder's write right taken off, what they left removed, and the
// settings line to change. Done as told, every account starts, and a till user
// writes the database and takes a task's lock in the data folder.
TEST_F(Confianca, AFolderOfTheOldLayoutIsMadeSafeByWhatTheRefusalTells) {
  DoDono(Folder(), 02775);
  Configuracoes(R"({"DatabaseDriver": "sqlite:nfce.db"})");
  DoDono(Folder() / app::kSettingsFileName, 0640);
  for (const char* banco : {"nfce.db", "TORVALHONET.db"}) {
    auto conexao = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, Folder() / banco));
    conexao->Connect();
    conexao->Execute({"create table t (x integer)", {}});
    DoDono(Folder() / banco, 0664);
  }
  ASSERT_EQ(nfce_teste::ComoOutraConta(kCaixa,
                                       [&]() -> std::string {
                                         try {
                                           base::WriteFileAtomic(Folder() / "qt.conf", "[Paths]\nPlugins=plugins\n");
                                           base::WriteFileAtomic(Folder() / "DUDeNFeServicos.ini", "[NFCe_BA_H]\n");
                                           fs::create_directory(Folder() / "platforms");
                                           return "ok";
                                         } catch (const std::exception& e) {
                                           return e.what();
                                         }
                                       }),
            "ok");

  const std::string p = Folder().string(), dono = NomeDaConta(kDono.uid), caixa = NomeDaConta(kCaixa.uid),
                    loja = NomeDoGrupo(kLoja);
  const std::string da_loja = db::ContaNoShell(kDono.uid) + ":" + db::GrupoNoShell(kLoja);
  const std::string comandos = "chmod go-w \"" + p + "\"\nrm -r \"" + p + "/DUDeNFeServicos.ini\" \"" + p +
                               "/platforms\" \"" + p + "/qt.conf\"\nmkdir -m 700 \"" + p + "/dados\"\nmv \"" + p +
                               "/nfce.db\" \"" + p + "/TORVALHONET.db\" \"" + p + "/dados/\"\n" +
                               NaPastaFechada(p + "/dados", "", "660") + "\nchown " + da_loja + " \"" + p +
                               "/dados\"\nchmod 2770 \"" + p + "/dados\"\n";
  const std::string recusa = Iniciar(kRoot);
  EXPECT_EQ(recusa, "1 O programa não será aberto: a pasta do programa \"" + p + "\" (dono " + dono + ", grupo " + loja +
                        ", permissões 2775) deixa o grupo " + loja + " gravar nela, e assim outra conta além de " +
                        dono +
                        " (dono da pasta do programa) e de root pode trocar o que o programa executa e lê nela. Outras "
                        "contas deixaram nela \"DUDeNFeServicos.ini\" (de " +
                        caixa + "), \"platforms\" (de " + caixa + ") e \"qt.conf\" (de " + caixa +
                        "). Os comandos abaixo apagam dela só o que o Qt ou o programa carregariam "
                        "(\"DUDeNFeServicos.ini\", \"platforms\" e \"qt.conf\"). O banco de dados fica na pasta do "
                        "programa \"" + p + "\", onde só " + dono +
                        " (dono da pasta) e root gravam, e o SQLite grava ao lado dele a cada gravação: com outras "
                        "contas usando o programa, ele fica numa pasta de dados à parte, que o grupo " +
                        loja + " grava. Feche o programa em todos os caixas e contas e, como root, rode estes "
                        "comandos, um por linha:\n" + comandos +
                        "e troque no arquivo de configurações \"" + p + "/" + app::kSettingsFileName +
                        "\" \"DatabaseDriver\" para \"sqlite:dados/nfce.db\"; depois abra o programa de novo.");
  EXPECT_EQ(Iniciar(kDono), recusa);

  // As told, as root: each command as it stands.
  ASSERT_EQ(nfce_teste::RodarComandos(recusa), "");
  Configuracoes(R"({"DatabaseDriver": "sqlite:dados/nfce.db"})");
  DoDono(Folder() / app::kSettingsFileName, 0640);

  for (const auto& conta : {kRoot, kDono, kCaixa}) EXPECT_EQ(Iniciar(conta), "0 ") << conta.uid;
  EXPECT_EQ(nfce_teste::ComoOutraConta(kCaixa,
                                       [] {
                                         try {
                                           auto hub = app::TOstrelComponents::New();
                                           auto conexao = hub->Connection()->Connection();
                                           const auto trava = db::DatabaseLock::TryAcquire(conexao, "tarefa");
                                           db::Query(conexao).SQL("insert into t (x) values (1)").ExecSQL();
                                           return std::string(trava ? "gravou" : "ocupada");
                                         } catch (const std::exception& e) {
                                           return std::string(e.what());
                                         }
                                       }),
            "gravou");
  EXPECT_EQ(Dados(Folder()), "dono " + dono + ", grupo " + loja + ", permissões 2755");
  EXPECT_EQ(Dados(Folder() / "dados/TORVALHONET.db"), "dono " + dono + ", grupo " + loja + ", permissões 0660");
}

// The same layout with the database reached through SQLite's ODBC driver, the settings
// naming its file by DatabaseAlias: in the program's folder, the refusal tells the
// move and the alias to change, the driver staying; in a data folder a till user
// made there, that folder holds the shop's database and no command the refusal
// prints removes it.
TEST_F(Confianca, AnOldLayoutReachedThroughSqlitesOdbcDriverIsToldItsMoveAndLosesNoDatabase) {
  const std::string p = Folder().string();
  const auto banco = [&](const fs::path& arquivo) {
    auto conexao = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, arquivo));
    conexao->Connect();
    conexao->Execute({"create table t (x integer)", {}});
    conexao->Execute({"insert into t (x) values (7)", {}});
  };
  const auto guarda_o_sete = [](const fs::path& arquivo) {
    auto conexao = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, arquivo));
    conexao->Connect();
    const auto linhas = db::Query(conexao).SQL("select x from t").Open();
    return linhas->FieldByName("x").AsInteger() == 7;
  };
  const auto deixar_do_caixa = [&] {
    ASSERT_EQ(nfce_teste::ComoOutraConta(kCaixa,
                                         [&] {
                                           base::WriteFileAtomic(Folder() / "qt.conf", "[Paths]\n");
                                           return std::string("ok");
                                         }),
              "ok");
  };
  DoDono(Folder(), 02775);

  // In the program's folder.
  Configuracoes(std::string(R"({"DatabaseDriver": ")") + dbtest::kSqliteOdbcDriver +
                R"(", "DatabaseAlias": "nfce.db"})");
  banco(Folder() / "nfce.db");
  DoDono(Folder() / "nfce.db", 0664);
  deixar_do_caixa();
  const std::string recusa = Iniciar(kDono);
  EXPECT_THAT(recusa, AllOf(HasSubstr("\nmv \"" + p + "/nfce.db\" \"" + p + "/dados/\"\n"),
                            HasSubstr("\"DatabaseAlias\" para \"dados/nfce.db\"")));
  EXPECT_THAT(recusa, Not(HasSubstr("\"DatabaseDriver\" para")));
  ASSERT_EQ(nfce_teste::RodarComandos(recusa), "");
  Configuracoes(std::string(R"({"DatabaseDriver": ")") + dbtest::kSqliteOdbcDriver +
                R"(", "DatabaseAlias": "dados/nfce.db"})");
  DoDono(Folder() / app::kSettingsFileName, 0640);
  for (const auto& conta : {kRoot, kDono, kCaixa}) EXPECT_EQ(Iniciar(conta), "0 ") << conta.uid;
  EXPECT_TRUE(guarda_o_sete(Folder() / "dados/nfce.db"));

  // In a data folder a till user made in the group's folder.
  fs::remove_all(Folder() / "dados");
  DoDono(Folder(), 02775);
  ASSERT_EQ(nfce_teste::ComoOutraConta(kCaixa,
                                       [&] {
                                         fs::create_directory(Folder() / "dados");
                                         fs::permissions(Folder() / "dados", fs::perms(02770));
                                         return std::string("ok");
                                       }),
            "ok");
  banco(Folder() / "dados/nfce.db");
  DoDono(Folder() / "dados/nfce.db", 0660);
  deixar_do_caixa();
  const std::string do_caixa = Iniciar(kDono);
  ASSERT_THAT(do_caixa, HasSubstr("rm -r \"" + p + "/qt.conf\""));
  for (const std::string& comando : nfce_teste::ComandosDaMensagem(do_caixa))
    EXPECT_THAT(comando, Not(HasSubstr(p + "/dados"))) << do_caixa;
  ASSERT_EQ(nfce_teste::RodarComandos(do_caixa), "");
  EXPECT_TRUE(guarda_o_sete(Folder() / "dados/nfce.db"));
}

}  // namespace

#include "app/core/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/files.h"
#include "base/pastas.h"
#include "base/system.h"
#include "base/text.h"
#include "core_fixture.h"
#include "support/outra_conta.h"

namespace {

class DailyLog : public coretest::ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    WriteSettings("{}");
  }
  std::string Day(const char* name) const { return base::ReadFileBytes(Folder() / "Log/Util" / name); }

  std::shared_ptr<base::FakeClock> clock_ = std::make_shared<base::FakeClock>(base::EncodeDateTime(2024, 3, 7, 23, 59, 59));
  base::ScopedClock scoped_{clock_};
};

TEST_F(DailyLog, OneFileADayOneLineAMessage) {
  std::vector<std::string> seen;
  auto log = app::TOstrelComponentsLog::New();
  log->OnLog([&](const std::string& m) { seen.push_back(m); });
  log->Log("primeira").Log("Nota %s: %.0f", {"x", 12.0});
  clock_->Set(base::EncodeDateTime(2024, 3, 8, 0, 0, 0));
  log->Log("linha 1\r\nlinha 2");
  EXPECT_EQ("23:59:59  primeira\r\n23:59:59  Nota x: 12\r\n", Day("2024-03-07.txt"));
  EXPECT_EQ("00:00:00  linha 1\r\nlinha 2\r\n", Day("2024-03-08.txt"));
  EXPECT_EQ((std::vector<std::string>{"primeira", "Nota x: 12", "linha 1\r\nlinha 2"}), seen);

  // A second log object of the process appends to the same file.
  app::TOstrelComponentsLog::New()->OnLog(nullptr).Log("outra");
  EXPECT_EQ("00:00:00  linha 1\r\nlinha 2\r\n00:00:00  outra\r\n", Day("2024-03-08.txt"));
}

// A till is run by several accounts: the database's owner and till users of the
// database's group, each under its own umask, and root now and then. The log's
// folders and the day's file are the group's, whoever logged first and however
// narrow that account's umask, and no account outside the group has any right on
// them.
class SharedLog : public DailyLog {
 protected:
  void SetUp() override {
    DailyLog::SetUp();
    WriteSettings(R"({"DatabaseDriver": "sqlite:local.db"})");
    std::ofstream(Folder() / "local.db") << "";
    if (!nfce_teste::PodeTrocarDeConta()) return;
    ASSERT_EQ(::chown(Folder().c_str(), kDono.uid, kLoja), 0);
    ASSERT_EQ(::chown((Folder() / "local.db").c_str(), kDono.uid, kLoja), 0);
    std::filesystem::permissions(Folder(), std::filesystem::perms(0775));
    std::filesystem::permissions(Folder() / "local.db", std::filesystem::perms(0660));
  }

  // The lines the account's log gave its callback, after it logged `linha` under
  // the umask (root: in this process).
  std::string Registrar(const nfce_teste::Conta& conta, mode_t umask, const std::vector<std::string>& linhas) {
    const auto registrar = [&] {
      const mode_t antes = ::umask(umask);
      std::vector<std::string> vistas;
      auto log = app::TOstrelComponentsLog::New();
      log->OnLog([&](const std::string& m) { vistas.push_back(m); });
      for (const auto& linha : linhas) log->Log(linha);
      ::umask(antes);
      return base::Join(vistas, "\n");
    };
    return conta.uid == 0 ? registrar() : nfce_teste::ComoOutraConta(conta, registrar);
  }
  struct Estado {
    uid_t dono;
    gid_t grupo;
    unsigned direitos;
    bool operator==(const Estado&) const = default;
  };
  static Estado De(const std::filesystem::path& caminho) {
    struct stat st {};
    if (::lstat(caminho.c_str(), &st) != 0) return {0, 0, 0};
    return {st.st_uid, st.st_gid, st.st_mode & 07777u};
  }

  const gid_t kLoja = nfce_teste::ContasDaLoja().grupo;
  const nfce_teste::Conta kRoot{0, 0}, kDono = nfce_teste::ContasDaLoja().dono,
                          kCaixa = nfce_teste::ContasDaLoja().caixa,
                          kOutroCaixa = nfce_teste::ContasDaLoja().outro_caixa;
};

TEST_F(SharedLog, EveryAccountsLinesAreKeptWhoeverLoggedFirst) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  const auto pasta = Folder() / "Log/Util";
  struct Caso {
    const char* nome;
    nfce_teste::Conta primeira;
    mode_t umask;
    bool deixada_por_outra_versao;
  } casos[] = {
      {"a till user first, under umask 077", kCaixa, 077, false},
      {"the owner first, under umask 077", kDono, 077, false},
      {"root first", kRoot, 022, false},
      {"folder and file an older version left to root", kRoot, 022, true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::filesystem::remove_all(Folder() / "Log");
    clock_->Set(base::EncodeDateTime(2024, 3, 7, 10, 0, 0));
    std::string antes;
    if (caso.deixada_por_outra_versao) {
      std::filesystem::create_directories(pasta);
      std::filesystem::permissions(Folder() / "Log", std::filesystem::perms(0755));
      std::filesystem::permissions(pasta, std::filesystem::perms(0755));
      antes = "09:00:00  antiga\r\n";
      std::ofstream(pasta / "2024-03-07.txt", std::ios::binary) << antes;
      std::filesystem::permissions(pasta / "2024-03-07.txt", std::filesystem::perms(0644));
    }
    EXPECT_EQ(Registrar(caso.primeira, caso.umask, {"primeira"}), "primeira");
    for (const auto& conta : {kDono, kCaixa, kOutroCaixa, kRoot}) {
      SCOPED_TRACE(conta.uid);
      EXPECT_EQ(Registrar(conta, 077, {"de " + std::to_string(conta.uid)}), "de " + std::to_string(conta.uid));
    }
    EXPECT_EQ(antes + "10:00:00  primeira\r\n10:00:00  de " + std::to_string(kDono.uid) + "\r\n10:00:00  de " +
                  std::to_string(kCaixa.uid) + "\r\n10:00:00  de " + std::to_string(kOutroCaixa.uid) +
                  "\r\n10:00:00  de 0\r\n",
              Day("2024-03-07.txt"));
    // The group's, each account's entries its own; root gave the program folder's
    // owner what root made and the folders that keep every account's entries,
    // whoever made them, and left a till user's file its own.
    const uid_t dono = caso.primeira.uid == 0 ? kDono.uid : caso.primeira.uid;
    EXPECT_EQ(De(Folder() / "Log"), (Estado{kDono.uid, kLoja, 03770}));
    EXPECT_EQ(De(pasta), (Estado{kDono.uid, kLoja, 03770}));
    EXPECT_EQ(De(pasta / "2024-03-07.txt"), (Estado{dono, kLoja, 0660}));

    // The next day a till user logs first, under its narrow umask.
    clock_->Set(base::EncodeDateTime(2024, 3, 8, 8, 0, 0));
    EXPECT_EQ(Registrar(kCaixa, 077, {"no dia seguinte"}), "no dia seguinte");
    EXPECT_EQ(De(pasta / "2024-03-08.txt"), (Estado{kCaixa.uid, kLoja, 0660}));
    EXPECT_EQ(Registrar(kDono, 077, {"o dono depois"}), "o dono depois");
    EXPECT_EQ("08:00:00  no dia seguinte\r\n08:00:00  o dono depois\r\n", Day("2024-03-08.txt"));
  }
}

// An account of the machine outside the shop's group cannot read the log, remove it,
// or plant a file at a day's name; a file planted while an older version left the
// folder open to every account is told to the shop once, and root's next run takes
// it over for the shop.
TEST_F(SharedLog, AnAccountOutsideTheGroupCanNeitherReadNorRemoveNorPlantAFile) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  const auto pasta = Folder() / "Log/Util";
  const auto intruso = [&](const std::string& dia, bool apagar) {
    return nfce_teste::ComoOutraConta(nfce_teste::kNinguem, [&] {
      std::string feito;
      std::string lido;
      if (base::TryReadFileBytes(pasta / "2024-03-07.txt", lido)) feito += "leu ";
      if (apagar && ::unlink((pasta / "2024-03-07.txt").c_str()) == 0) feito += "apagou ";
      const int fd = ::open((pasta / dia).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
      if (fd >= 0) {
        feito += "plantou ";
        ::close(fd);
      }
      return feito.empty() ? std::string("nada") : feito;
    });
  };
  // An older version's folder and file, open to every account.
  std::filesystem::create_directories(pasta);
  std::filesystem::permissions(Folder() / "Log", std::filesystem::perms::all);
  std::filesystem::permissions(pasta, std::filesystem::perms::all);
  std::ofstream(pasta / "2024-03-07.txt", std::ios::binary) << "09:00:00  antiga\r\n";
  std::filesystem::permissions(pasta / "2024-03-07.txt", std::filesystem::perms(0666));
  EXPECT_EQ(intruso("2024-03-08.txt", false), "leu plantou ");

  clock_->Set(base::EncodeDateTime(2024, 3, 7, 10, 0, 0));
  EXPECT_EQ(Registrar(kRoot, 022, {"de root"}), "de root");
  EXPECT_EQ(Registrar(kCaixa, 077, {"do caixa"}), "do caixa");
  EXPECT_EQ(intruso("2024-03-09.txt", true), "nada");
  EXPECT_EQ("09:00:00  antiga\r\n10:00:00  de root\r\n10:00:00  do caixa\r\n", Day("2024-03-07.txt"));
  EXPECT_FALSE(std::filesystem::exists(pasta / "2024-03-09.txt"));

  // The day of the planted file: the shop is told once, and what to do.
  clock_->Set(base::EncodeDateTime(2024, 3, 8, 10, 0, 0));
  const std::string arquivo = (pasta / "2024-03-08.txt").string();
  EXPECT_EQ(Registrar(kCaixa, 077, {"um", "dois"}),
            "O log do dia não está sendo gravado em \"" + arquivo + "\": Não foi possível gravar no arquivo \"" +
                arquivo + "\": ele (dono nobody, grupo nogroup, permissões 0600) não deixa esta conta (" +
                base::NomeDaConta(kCaixa.uid) + ") gravar nele. Execute uma tarefa do programa como root, que o abre "
                "ao grupo " + base::NomeDoGrupo(kLoja) + " (o da pasta do programa \"" + Folder().string() +
                "\"), ou apague esse arquivo: o programa o cria de novo, aberto a esse grupo. Até que isso se "
                "resolva, as mensagens aparecem só aqui.\num\ndois");
  EXPECT_EQ(Registrar(kRoot, 022, {"de root"}), "de root");
  EXPECT_EQ(Registrar(kCaixa, 077, {"três"}), "três");
  EXPECT_EQ("10:00:00  de root\r\n10:00:00  três\r\n", Day("2024-03-08.txt"));
  EXPECT_EQ(De(pasta / "2024-03-08.txt"), (Estado{kDono.uid, kLoja, 0660}));
}

// An account that may write Log/ (one of the shop's) puts a link to a folder of
// root's alone at Log/Util, or a link at the day's name: root's next run neither
// follows it nor makes or changes anything there, and says so once.
TEST_F(SharedLog, ALinkAtLogUtilIsNeverFollowed) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  const nfce_teste::PastaTemporaria fora{"nfce-log-fora"};
  std::filesystem::permissions(fora.Caminho(), std::filesystem::perms(0700));
  EXPECT_EQ(Registrar(kCaixa, 077, {"do caixa"}), "do caixa");
  ASSERT_EQ(nfce_teste::ComoOutraConta(kCaixa, [&] {
              std::error_code ec;
              std::filesystem::remove_all(Folder() / "Log/Util", ec);
              std::filesystem::create_directory_symlink(fora.Caminho(), Folder() / "Log/Util", ec);
              return ec ? ec.message() : std::string("ok");
            }),
            "ok");
  const std::string primeira = Registrar(kRoot, 022, {"um", "dois"});
  EXPECT_EQ(primeira.substr(0, primeira.find('\n')),
            "O log do dia não está sendo gravado em \"" + (Folder() / "Log/Util/2024-03-07.txt").string() + "\": \"" +
                (Folder() / "Log/Util").string() +
                "\" é um link simbólico, e o programa não segue links nas pastas que cria: um link ali levaria os "
                "arquivos do programa para outro lugar. Apague o link; o programa cria a pasta quando precisar dela. "
                "Até que isso se resolva, as mensagens aparecem só aqui.");
  EXPECT_EQ(primeira.substr(primeira.find('\n') + 1), "um\ndois");
  EXPECT_TRUE(std::filesystem::is_empty(fora.Caminho()));
  EXPECT_EQ(std::filesystem::status(fora.Caminho()).permissions(), std::filesystem::perms(0700));

  // A link at the day's name, to a file of root's alone.
  std::filesystem::remove(Folder() / "Log/Util");
  EXPECT_EQ(Registrar(kCaixa, 077, {"de volta"}), "de volta");
  const auto segredo = fora.Escrever("segredo", "de root");
  ASSERT_EQ(nfce_teste::ComoOutraConta(kCaixa, [&] {
              std::error_code ec;
              std::filesystem::remove(Folder() / "Log/Util/2024-03-07.txt", ec);
              std::filesystem::create_symlink(segredo, Folder() / "Log/Util/2024-03-07.txt", ec);
              return ec ? ec.message() : std::string("ok");
            }),
            "ok");
  EXPECT_THAT(Registrar(kRoot, 022, {"tres"}), ::testing::HasSubstr("é um link simbólico"));
  EXPECT_EQ(base::ReadFileBytes(segredo), "de root");
  EXPECT_EQ(std::filesystem::status(segredo).permissions(), std::filesystem::perms(0644));
}

// A task logs a line for each of thousands of notes through one log object, which
// walks to the day's folder once and keeps it while it is the one at Log/Util. The
// owner swaps Log/Util for a link to a folder of root's alone after the first line:
// root's next line goes neither there nor to the folder moved away, and is told.
// The folder moved away within the day (to a trash, or renamed to be archived)
// keeps the lines before, and the next one goes to Log/Util, made again.
TEST_F(SharedLog, TheWalkedFolderIsKeptWhileItIsTheOneAtItsName) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  const nfce_teste::PastaTemporaria fora{"nfce-log-fora"};
  std::filesystem::permissions(fora.Caminho(), std::filesystem::perms(0700));
  const auto util = Folder() / "Log/Util", antiga = Folder() / "Log/Util.antiga";
  std::vector<std::string> vistas;
  auto log = app::TOstrelComponentsLog::New();
  log->OnLog([&](const std::string& m) { vistas.push_back(m); });
  log->Log("antes");
  ASSERT_EQ(nfce_teste::ComoOutraConta(kDono, [&] {
              std::error_code ec;
              std::filesystem::rename(util, antiga, ec);
              if (!ec) std::filesystem::create_directory_symlink(fora.Caminho(), util, ec);
              return ec ? ec.message() : std::string("ok");
            }),
            "ok");
  log->Log("depois");
  EXPECT_TRUE(std::filesystem::is_empty(fora.Caminho()));
  EXPECT_EQ(base::ReadFileBytes(antiga / "2024-03-07.txt"), "23:59:59  antes\r\n");
  ASSERT_EQ(vistas.size(), 3u);
  EXPECT_THAT(vistas[1], ::testing::HasSubstr("\"" + util.string() + "\" é um link simbólico"));

  std::filesystem::remove(util);
  std::filesystem::remove_all(antiga);
  vistas.clear();
  std::filesystem::create_directory(Folder() / "Lixeira");
  for (const char* movida : {"Log/Util-arquivada", "Lixeira/Util"}) {
    SCOPED_TRACE(movida);
    log->Log(std::string("antes de ") + movida);
    std::filesystem::rename(util, Folder() / movida);
    log->Log(std::string("depois de ") + movida);
    EXPECT_EQ(base::ReadFileBytes(Folder() / movida / "2024-03-07.txt"),
              std::string("23:59:59  antes de ") + movida + "\r\n");
    EXPECT_EQ(Day("2024-03-07.txt"), std::string("23:59:59  depois de ") + movida + "\r\n");
    std::filesystem::remove_all(util);
  }
  // Removed with its lines while the program runs: the next line makes it again.
  log->Log("refeita");
  EXPECT_EQ(Day("2024-03-07.txt"), "23:59:59  refeita\r\n");
  EXPECT_EQ(De(util), (Estado{kDono.uid, kLoja, 03770}));
  EXPECT_EQ(vistas, (std::vector<std::string>{"antes de Log/Util-arquivada", "depois de Log/Util-arquivada",
                                              "antes de Lixeira/Util", "depois de Lixeira/Util", "refeita"}));
}

// A line that cannot be written still reaches the callback; the first one is
// preceded by a line telling why, the next ones are not.
TEST_F(DailyLog, AFailedWriteStillReachesTheCallbackAndIsToldOnce) {
  std::filesystem::create_directories(Folder() / "Log");
  std::ofstream(Folder() / "Log/Util") << "a file where the folder should be";
  std::vector<std::string> seen;
  auto log = app::TOstrelComponentsLog::New();
  log->OnLog([&](const std::string& m) { seen.push_back(m); });
  EXPECT_NO_THROW(log->Log("mensagem"));
  EXPECT_NO_THROW(log->Log("outra"));
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "O log do dia não está sendo gravado em \"" + (Folder() / "Log/Util/2024-03-07.txt").string() +
                          "\": \"" + (Folder() / "Log/Util").string() +
                          "\" não é uma pasta: é um arquivo comum. Mova-o para outro lugar; o programa cria a pasta "
                          "quando precisar dela. Até que isso se resolva, as mensagens aparecem só aqui.",
                      "mensagem", "outra"}));
  // Once the file is written again, a new failure is told again.
  std::filesystem::remove(Folder() / "Log/Util");
  log->Log("gravada");
  std::filesystem::remove_all(Folder() / "Log");
  std::ofstream(Folder() / "Log") << "";
  seen.clear();
  log->Log("de novo");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], "de novo");
}

TEST_F(DailyLog, AFailingCallbackReachesTheCaller) {
  auto log = app::TOstrelComponentsLog::New();
  log->OnLog([](const std::string&) { throw std::runtime_error("memo"); });
  EXPECT_THROW(log->Log("x"), std::runtime_error);
  EXPECT_EQ("23:59:59  x\r\n", Day("2024-03-07.txt"));
}

}  // namespace

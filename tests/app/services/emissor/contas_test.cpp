// The program's files among the accounts of one till. The database's owner copies
// the company's certificate in, and every account of the shop's group prepares the
// emitter with it and signs; one that a till user cannot read is told as such,
// naming whose it is and what to do, and nothing is fetched from the cloud service
// over it. Whoever runs the program, with a server database and whatever the umask,
// no account outside the shop's group reads anything the program made.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/core/nsu_store.h"
#include "app/core/schemas.h"
#include "app/core/startup.h"
#include "app/services/emissor/emissor_dude.h"
#include "app/services/emissor/preparar_emissor.h"
#include "app/services/consulta_distribuicao_dfe.h"
#include "app/services/download_xml.h"
#include "app/services/importar_notas_erp.h"
#include "app/services/importar_notas_zelt.h"
#include "app/services/inutilizar_numeracao.h"
#include "app/services/service.h"
#include "app/services/tarefa.h"
#include "app/services/transmitir_contingencia.h"
#include "cloud/models/empresa.h"
#include "dfe/componente_nfe.h"
#include "support/diario_quente.h"
#include "support/espera_fifo.h"
#include "support/outra_conta.h"
#include "support/pasta_temporaria.h"
#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {
namespace {

using app::TNFCeAmbiente;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const nfce_teste::Loja& kContas = nfce_teste::ContasDaLoja();
const gid_t kLoja = kContas.grupo;
const nfce_teste::Conta kRoot{0, 0}, kDono = kContas.dono, kCaixa = kContas.caixa;

// The program's folder and the database are the owner's, shared with the shop's
// group; nothing the fixture made as root is left in it.
class Contas : public Tarefas {
 protected:
  void SetUp() override {
    Tarefas::SetUp();
    if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
    // The sample note is read here, as root, and kept: an account the test runs as may
    // not reach the checkout, whose folders are not the shop's to open.
    NFCe(1);
    for (const char* pasta : {"Plugin", "Certificados", "Log"}) std::filesystem::remove_all(dir_.path() / pasta);
    ASSERT_EQ(::chown(dir_.path().c_str(), kDono.uid, kLoja), 0);
    ASSERT_EQ(::chown((dir_.path() / "local.db").c_str(), kDono.uid, kLoja), 0);
    std::filesystem::permissions(dir_.path(), std::filesystem::perms(0775));
    std::filesystem::permissions(dir_.path() / "local.db", std::filesystem::perms(0660));
  }

  // `corpo` as the account (root: in this process) under the umask: "ok", or what it
  // raised.
  static std::string Como(const nfce_teste::Conta& conta, mode_t umask, const std::function<void()>& corpo) {
    const auto rodar = [&] {
      const mode_t antes = ::umask(umask);
      std::string resposta = "ok";
      try {
        corpo();
      } catch (const std::exception& e) {
        resposta = e.what();
      }
      ::umask(antes);
      return resposta;
    };
    return conta.uid == 0 ? rodar() : nfce_teste::ComoOutraConta(conta, rodar);
  }

  // The README's layout: the program's folder 2755 and its settings 0640, the
  // owner's, in the shop's group; the SQLite database in a data folder the group
  // writes in (dados/ 2770, the database 0660), reached by the program or, with
  // `odbc`, through SQLite's ODBC driver as a server database is.
  std::filesystem::path LayoutDoLeiaMe(bool odbc = false) {
    const auto dados = dir_.path() / "dados";
    std::filesystem::create_directory(dados);
    std::filesystem::copy_file(dir_.path() / "local.db", dados / "local.db",
                               std::filesystem::copy_options::overwrite_existing);
    nlohmann::json settings = nlohmann::json::parse(base::ReadFileBytes(dir_.path() / app::kSettingsFileName));
    settings["DatabaseDriver"] = odbc ? std::string(dbtest::kSqliteOdbcDriver) : "sqlite:dados/local.db";
    if (odbc) settings["DatabaseAlias"] = (dados / "local.db").string();
    const auto arquivo = dir_.path() / app::kSettingsFileName;
    base::WriteFileAtomic(arquivo, settings.dump());
    for (const auto& p : {dados, dados / "local.db", arquivo}) EXPECT_EQ(::chown(p.c_str(), kDono.uid, kLoja), 0);
    std::filesystem::permissions(dados, std::filesystem::perms(02770));
    std::filesystem::permissions(dados / "local.db", std::filesystem::perms(0660));
    std::filesystem::permissions(arquivo, std::filesystem::perms(0640));
    // The services table and the authorities the settings name: every account reads them.
    for (const char* nome : {"sefaz.ini", "ac.pem"})
      std::filesystem::permissions(dir_.path() / nome, std::filesystem::perms(0644));
    std::filesystem::permissions(dir_.path(), std::filesystem::perms(02755));
    app::TOstrelResources::FreeInstance();
    return dados / "local.db";
  }

  // A start of the program by the account, whose window logs a line and runs a task
  // (which sets the program's folders right): "ok", or what it was told.
  static std::string Iniciar(const nfce_teste::Conta& conta) {
    return Como(conta, 077, [&] {
      std::string falha;
      app::OstrelRun(
          [&] {
            auto hub = app::TOstrelComponents::New();
            hub->Log()->Log("início de " + base::NomeDaConta(conta.uid));
            { const app::TTarefaEmExecucao tarefa(hub); }
            return 0;
          },
          [&](const std::string& mensagem) { falha = mensagem; });
      if (!falha.empty()) throw base::Exception(falha);
    });
  }

  // Owner, group and rights of what stands at the path (a link not followed).
  struct Estado {
    uid_t dono;
    gid_t grupo;
    mode_t direitos;
  };
  // The whole state as a text, for a comparison.
  static std::string Situacao(const std::filesystem::path& caminho) {
    const Estado e = EstadoDe(caminho);
    return std::to_string(e.dono) + ":" + std::to_string(e.grupo) + " " + base::TextoDireitos(e.direitos);
  }
  static Estado EstadoDe(const std::filesystem::path& caminho) {
    struct stat st {};
    if (::lstat(caminho.c_str(), &st) != 0) return {99999, 99999, 0};
    return {st.st_uid, st.st_gid, st.st_mode & 07777};
  }

  // What the account's preparation of the emitter logged, each line followed by a
  // line break, and then "assinada" when it signed a note with the certificate it
  // installed (and the signature verifies), or what it raised.
  std::string PrepararEAssinar(const nfce_teste::Conta& conta) {
    const auto corpo = [&] {
      const mode_t antes = ::umask(077);
      std::string log;
      try {
        auto hub = app::TOstrelComponents::New();
        hub->Log()->OnLog([&](const std::string& linha) { log += linha + "\n"; });
        const auto emissor = app::PrepararEmissor(kIdEmpresa, TNFCeAmbiente::taHomologacao,
                                                  *app::NewOstrelDAOFactory(hub), *hub);
        const std::string assinada = emissor->DUDe().SSL().Assinar(NFCe(1), "NFe", "infNFe");
        log += app::AssinaturaNFeConfere(assinada) ? "assinada" : "assinatura que não confere";
      } catch (const std::exception& e) {
        log += e.what();
      }
      ::umask(antes);
      return log;
    };
    return conta.uid == 0 ? corpo() : nfce_teste::ComoOutraConta(conta, corpo);
  }
};

// Whatever the owner's umask, the certificate it copied in (as the window does) is
// read by a till user of the group, who signs with it; the cloud service is not
// asked for one.
TEST_F(Contas, AGroupMemberSignsWithTheCertificateTheOwnerCopiedIn) {
  const auto origem = dir_.path() / "escolhido.p12";
  base::WriteFileAtomic(origem, PfxLoja(), std::filesystem::perms(0644));
  for (const mode_t umask : {mode_t{077}, mode_t{022}}) {
    SCOPED_TRACE(umask);
    std::filesystem::remove_all(dir_.path() / "Plugin");
    ASSERT_EQ(Como(kDono, umask, [&] { app::CopiarCertificado(origem, ArquivoCertificadoLocal()); }), "ok");
    EXPECT_EQ(PrepararEAssinar(kCaixa),
              "Certificado localizado automaticamente: " + ArquivoCertificadoLocal().string() + ".\nassinada");
  }
  EXPECT_TRUE(nuvem_.Requests().empty());
}

// A certificate that is there but that a till user cannot read (its folder left to
// the owner by an earlier version, or a file only its owner reads) is no missing
// one: the preparation says whose it is and what to do, logs no "não encontrado" and
// asks the cloud service for nothing. The owner's next preparation sets it right,
// and the till user signs then.
TEST_F(Contas, ACertificateAGroupMemberCannotReadIsToldAsSuchAndNothingIsFetched) {
  const std::filesystem::path arquivo = ArquivoCertificadoLocal(), cert = arquivo.parent_path();
  const std::string dono = base::NomeDaConta(kDono.uid), caixa = base::NomeDaConta(kCaixa.uid);
  struct Caso {
    const char* nome;
    gid_t grupo;
    mode_t pasta;
    std::string recusa;
  } casos[] = {
      {"its folder left to the owner", kDono.gid, 0700,
       "Não foi possível ler o certificado \"" + arquivo.string() + "\": a pasta \"" + cert.string() + "\" (dono " +
           dono + ", grupo " + base::NomeDoGrupo(kDono.gid) + ", permissões 0700) não deixa esta conta (" + caixa +
           ") entrar nela. "},
      {"a file only the owner reads", kLoja, 02750,
       "O certificado \"" + arquivo.string() + "\" está lá, mas esta conta (" + caixa + ") não pode lê-lo: ele (dono " +
           dono + ", grupo " + base::NomeDoGrupo(kLoja) + ", permissões 0600) não deixa. "},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::filesystem::remove_all(dir_.path() / "Plugin");
    ASSERT_EQ(Como(kDono, 077, [&] { app::CriarPastaDoPrograma(cert.parent_path()); }), "ok");
    std::filesystem::create_directory(cert);
    base::WriteFileAtomic(arquivo, PfxLoja(), std::filesystem::perms(0600));
    for (const auto& p : {cert, arquivo}) ASSERT_EQ(::chown(p.c_str(), kDono.uid, caso.grupo), 0);
    std::filesystem::permissions(cert, std::filesystem::perms(caso.pasta));
    std::filesystem::permissions(arquivo, std::filesystem::perms(0600));

    EXPECT_THAT(PrepararEAssinar(kCaixa),
                AllOf(StartsWith(caso.recusa), EndsWith(", que deixa o grupo " + base::NomeDoGrupo(kLoja) +
                                                        " (o da pasta do programa \"" +
                                                        dir_.path().string() +
                                                        "\") ler o certificado.")));
    EXPECT_TRUE(nuvem_.Requests().empty());

    const std::string assinou = "Certificado localizado automaticamente: " + arquivo.string() + ".\nassinada";
    EXPECT_EQ(PrepararEAssinar(kDono), assinou);
    EXPECT_EQ(PrepararEAssinar(kCaixa), assinou);
    EXPECT_TRUE(nuvem_.Requests().empty());
  }
}

// A till user of the group may make folders where the companies' folders are: it
// cannot move the owner's certificate folder away to put its own in its place, and
// one it made before the owner copied one in is never used by the owner, nor written
// over by its copy, nor given to it by root's next task; the till user still signs
// with the owner's certificate. The cloud service is asked for nothing.
TEST_F(Contas, ATillUsersCertificateNeverStandsInForTheOwners) {
  const std::filesystem::path arquivo = ArquivoCertificadoLocal(), cert = arquivo.parent_path();
  const auto origem = dir_.path() / "escolhido.pfx";
  base::WriteFileAtomic(origem, PfxLoja(), std::filesystem::perms(0644));
  const std::string assinou = "Certificado localizado automaticamente: " + arquivo.string() + ".\nassinada";
  const auto dono_de = [](const std::filesystem::path& caminho) {
    struct stat st {};
    return ::lstat(caminho.c_str(), &st) == 0 ? st.st_uid : 99999;
  };

  std::filesystem::remove_all(dir_.path() / "Plugin");
  ASSERT_EQ(Como(kDono, 077, [&] { app::CopiarCertificado(origem, arquivo); }), "ok");
  for (const auto& mover : std::vector<std::function<void()>>{
           [&] { std::filesystem::rename(cert, cert.parent_path() / "Cert.velha"); },
           [&] { std::filesystem::rename(cert.parent_path(), cert.parent_path().parent_path() / "velha"); },
           [&] { std::filesystem::remove_all(cert); }})
    EXPECT_NE(Como(kCaixa, 077, mover), "ok");
  EXPECT_EQ(PrepararEAssinar(kCaixa), assinou);
  EXPECT_EQ(PrepararEAssinar(kDono), assinou);

  std::filesystem::remove_all(dir_.path() / "Plugin");
  ASSERT_EQ(Como(kCaixa, 077, [&] { app::CopiarCertificado(origem, arquivo); }), "ok");
  const std::string recusa = "A pasta \"" + cert.string() + "\" (dono " + base::NomeDaConta(kCaixa.uid) + ", grupo " +
                             base::NomeDoGrupo(kLoja) +
                             ", permissões 2750) guarda o certificado de uma empresa, mas foi criada por outra conta";
  EXPECT_THAT(PrepararEAssinar(kDono), StartsWith(recusa));
  EXPECT_THAT(Como(kDono, 077, [&] { app::CopiarCertificado(origem, arquivo); }), ::testing::HasSubstr(recusa));
  { const app::TTarefaEmExecucao tarefa(app::TOstrelComponents::New()); }
  EXPECT_EQ(dono_de(cert), kCaixa.uid);
  EXPECT_EQ(dono_de(arquivo), kCaixa.uid);
  EXPECT_THAT(PrepararEAssinar(kDono), StartsWith(recusa));
  EXPECT_THAT(PrepararEAssinar(kRoot), StartsWith(recusa));
  EXPECT_EQ(PrepararEAssinar(kCaixa), assinou);
  EXPECT_TRUE(nuvem_.Requests().empty());
}

// The database file sits in a folder the group writes in, so a till user may put its
// own copy at its name (`cp -p nfce.db .n && mv -f .n nfce.db`), in the shop's group
// or in a group of its own, or a link to a backup only root reads. Whose certificate
// every account signs with, and to whom root's start gives what it made, follow the
// program's folder: the owner's preparation never takes the certificate the till user
// planted for its own, and root's start gives no folder to the till user nor to its
// group, nor shuts the group out of one. A link is refused before anything is handed
// over, naming it.
TEST_F(Contas, ATillUsersFileAtTheDatabasesNameChangesNoOnesCertificateNorFolders) {
  const std::filesystem::path banco = LayoutDoLeiaMe();
  const std::filesystem::path arquivo = ArquivoCertificadoLocal(), cert = arquivo.parent_path();
  const auto origem = dir_.path() / "do_caixa.pfx";
  base::WriteFileAtomic(origem, PfxLoja(), std::filesystem::perms(0644));
  const auto copia = base::ReadFileBytes(banco);
  const auto backup = dir_.path() / "backup.db";
  base::WriteFileAtomic(backup, copia, std::filesystem::perms(0600));
  const std::string caixa = base::NomeDaConta(kCaixa.uid);
  const struct Caso {
    const char* nome;
    std::function<void()> trocar;  // run by the till user
    std::string recusa;            // of root's start
  } casos[] = {
      {"a copy in the shop's group",
       [&] {
         base::WriteFileAtomic(banco.parent_path() / ".n", copia, std::filesystem::perms(0660));
         std::filesystem::rename(banco.parent_path() / ".n", banco);
       },
       ""},
      {"a copy in the till user's own group, only it may read",
       [&] {
         base::WriteFileAtomic(banco.parent_path() / ".n", copia, std::filesystem::perms(0600));
         if (::chown((banco.parent_path() / ".n").c_str(), -1, kCaixa.gid) != 0) throw std::runtime_error("chown");
         std::filesystem::rename(banco.parent_path() / ".n", banco);
       },
       ""},
      {"a link to a backup only root reads",
       [&] {
         std::filesystem::create_symlink(backup, banco.parent_path() / ".n");
         std::filesystem::rename(banco.parent_path() / ".n", banco);
       },
       "O programa não será aberto: o banco de dados \"" + banco.string() + "\" (dono " + caixa + ", grupo " +
           base::NomeDoGrupo(kLoja) + ", permissões 0777) é um link simbólico"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    for (const char* pasta : {"Plugin", "Certificados", "Log"}) std::filesystem::remove_all(dir_.path() / pasta);
    std::filesystem::remove(banco);
    base::WriteFileAtomic(banco, copia, std::filesystem::perms(0660));
    ASSERT_EQ(::chown(banco.c_str(), kDono.uid, kLoja), 0);
    std::filesystem::permissions(banco, std::filesystem::perms(0660));
    ASSERT_EQ(Iniciar(kDono), "ok");
    // The till user plants its own certificate where the company's goes, and puts its
    // file at the database's name.
    ASSERT_EQ(Como(kCaixa, 077, [&] { app::CopiarCertificado(origem, arquivo); }), "ok");
    ASSERT_EQ(Como(kCaixa, 077, caso.trocar), "ok");

    EXPECT_THAT(PrepararEAssinar(kDono), Not(HasSubstr("Certificado localizado automaticamente")));
    // Every folder and file the program made.
    std::vector<std::filesystem::path> caminhos;
    for (const char* raiz : {"Plugin", "Certificados", "Log"}) {
      caminhos.push_back(dir_.path() / raiz);
      for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path() / raiz))
        caminhos.push_back(e.path());
    }
    std::vector<std::string> antes;
    for (const auto& caminho : caminhos) antes.push_back(Situacao(caminho));
    const std::string iniciou = Iniciar(kRoot);
    if (caso.recusa.empty())
      EXPECT_EQ(iniciou, "ok");
    else
      EXPECT_THAT(iniciou, StartsWith(caso.recusa));
    EXPECT_THAT(PrepararEAssinar(kDono), Not(HasSubstr("Certificado localizado automaticamente")));
    EXPECT_THAT(PrepararEAssinar(kRoot), Not(HasSubstr("Certificado localizado automaticamente")));

    for (std::size_t i = 0; i < caminhos.size(); ++i) {
      const std::filesystem::path& caminho = caminhos[i];
      SCOPED_TRACE(caminho.string());
      // Refused, the start changed nothing.
      if (!caso.recusa.empty()) {
        EXPECT_EQ(Situacao(caminho), antes[i]);
        continue;
      }
      // Each is the owner's (the till user's certificate and its folder stay its
      // own), in the shop's group, open to it.
      const Estado estado = EstadoDe(caminho);
      const bool do_caixa = caminho == cert || caminho == arquivo;
      EXPECT_EQ(estado.dono, do_caixa ? kCaixa.uid : kDono.uid);
      EXPECT_EQ(estado.grupo, kLoja);
      const mode_t grupo = std::filesystem::is_directory(caminho) ? (do_caixa ? 0050 : 0070) : 0040;
      EXPECT_EQ(estado.direitos & grupo, grupo);
    }
    // The other till user still writes its lines where the group's go.
    EXPECT_EQ(Como(kContas.outro_caixa, 077, [] { app::TOstrelComponents::New()->Log()->Log("linha do outro"); }),
              "ok");
    bool achou = false;
    for (const auto& dia : std::filesystem::directory_iterator(dir_.path() / "Log/Util"))
      achou = achou || base::ReadFileBytes(dia.path()).find("linha do outro") != std::string::npos;
    EXPECT_TRUE(achou);
  }
}

// Two folders that keep every account's entries but that a till user made: a
// company's folder, made before the owner copied the certificate into it, and
// Log/Util, made anew by the till user's first line after the owner archived the old
// one (in one row Log too, as a shop upgraded from the earlier layout has it). Their
// maker may rename or remove what the others keep there, and it left in them what
// would cost a copy dear: a sparse file of 256 MiB that takes no block, a FIFO, a
// folder of its own. The owner's start copies, opens and moves nothing: it tells once,
// in the day's log, which folders are left and that root's start hands them over; the
// owner's certificate stays where it is. Root's start gives them to the owner through
// what it opened, writing nothing of what is in them, which stays its maker's. While
// each start runs a till user logs lines, and every one is then in the day's file at
// Log/Util; every account goes on logging and signing.
TEST_F(Contas, AFolderATillUserMadeIsToldByTheOwnersStartAndHandedOverByRootsWritingNothingItHolds) {
  LayoutDoLeiaMe();
  const std::filesystem::path arquivo = ArquivoCertificadoLocal(), cert = arquivo.parent_path(),
                              empresa = cert.parent_path(), log = dir_.path() / "Log", util = log / "Util";
  const auto origem = dir_.path() / "escolhido.pfx";
  base::WriteFileAtomic(origem, PfxLoja(), std::filesystem::perms(0644));
  const std::string assinou = "Certificado localizado automaticamente: " + arquivo.string() + ".\nassinada";
  const auto dia = [&] {
    std::string linhas;
    for (const auto& e : std::filesystem::directory_iterator(util))
      if (e.path().extension() == ".txt") linhas += base::ReadFileBytes(e.path());
    return linhas;
  };
  // Blocks the program's folder takes on the disk, every file and folder counted once.
  const auto blocos = [&] {
    std::uintmax_t total = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path())) {
      struct stat st {};
      if (::lstat(e.path().c_str(), &st) == 0) total += static_cast<std::uintmax_t>(st.st_blocks);
    }
    return total;
  };
  // A start of the account in a process of its own: the blocks of 512 bytes that
  // process wrote to the disk (as the system counts them for it), then "ok" or what it
  // was told.
  const auto iniciar = [&](const nfce_teste::Conta& conta) {
    return nfce_teste::ComoOutraConta(conta, [&] {
      const auto escritos = [] {
        struct rusage uso {};
        ::getrusage(RUSAGE_SELF, &uso);
        return uso.ru_oublock;
      };
      const long antes = escritos();
      std::string falha;
      app::OstrelRun([] { return 0; }, [&](const std::string& mensagem) { falha = mensagem; });
      return std::to_string(escritos() - antes) + " " + (falha.empty() ? "ok" : falha);
    });
  };
  // Lines a till user logs in a process of its own while `corpo` runs.
  const auto com_linhas = [&](const std::string& quem, const std::function<std::string()>& corpo) {
    const pid_t escritor = ::fork();
    if (escritor == 0) {
      nfce_teste::ComoOutraConta(kCaixa, [&] {
        auto log_do_caixa = app::TOstrelComponents::New()->Log();
        for (int i = 0; i < 300; ++i) log_do_caixa->Log("durante " + quem + " " + std::to_string(i));
        return std::string();
      });
      ::_exit(0);
    }
    const std::string resposta = corpo();
    int estado = 0;
    ::waitpid(escritor, &estado, 0);
    return resposta;
  };
  // 256 MiB that take no block, which every account may read: a copy of it would write
  // them all.
  const auto esparso = [](const std::filesystem::path& caminho) {
    std::ofstream(caminho).close();
    std::filesystem::resize_file(caminho, std::uintmax_t{256} << 20);
    std::filesystem::permissions(caminho, std::filesystem::perms(0644));
  };
  const auto do_caixa = [&](const std::function<void(const std::filesystem::path&)>& deixar) {
    return [&, deixar] {
      for (const auto& pasta : {empresa, util}) deixar(pasta);
    };
  };
  const struct Caso {
    const char* nome;
    std::function<void()> deixar;  // run by the till user
    bool log_do_caixa;             // Log too is the till user's
  } casos[] = {
      {"a sparse file",
       do_caixa([&](const std::filesystem::path& pasta) { esparso(pasta / "grande.bin"); }),
       false},
      {"a FIFO",
       do_caixa([](const std::filesystem::path& pasta) {
         if (::mkfifo((pasta / "fila").c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
       }),
       false},
      {"a folder of its own, and a sparse file, where Log too is the till user's",
       do_caixa([&](const std::filesystem::path& pasta) {
         std::filesystem::create_directory(pasta / "minha");
         std::ofstream(pasta / "minha" / "nota.txt") << "do caixa";
         esparso(pasta / "grande.bin");
       }),
       true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    for (const char* pasta : {"Plugin", "Certificados", "Log"}) std::filesystem::remove_all(dir_.path() / pasta);
    ASSERT_EQ(Iniciar(kDono), "ok");
    ASSERT_EQ(Como(kCaixa, 077, [&] { app::CriarPastaDoPrograma(empresa); }), "ok");
    ASSERT_EQ(Como(kDono, 077, [&] { app::CopiarCertificado(origem, arquivo); }), "ok");
    ASSERT_EQ(Como(kDono, 077, [&] { std::filesystem::rename(util, log / "Util-2024-03"); }), "ok");
    if (caso.log_do_caixa) {
      ASSERT_EQ(::chown(log.c_str(), kCaixa.uid, kLoja), 0);
    }
    ASSERT_EQ(Como(kCaixa, 077, [] { app::TOstrelComponents::New()->Log()->Log("linha do caixa"); }), "ok");
    ASSERT_EQ(Como(kCaixa, 077, caso.deixar), "ok");
    std::vector<std::filesystem::path> do_caixa_la;
    for (const auto& pasta : {empresa, util})
      for (const auto& e : std::filesystem::directory_iterator(pasta))
        if (EstadoDe(e.path()).dono == kCaixa.uid) do_caixa_la.push_back(e.path());
    std::vector<std::filesystem::path> deixadas = {empresa, util};
    if (caso.log_do_caixa) deixadas.insert(deixadas.begin(), log);

    // The owner's start: nothing written, one line that names what is left for root.
    std::uintmax_t antes = blocos();
    const std::string do_dono = com_linhas("o dono", [&] { return iniciar(kDono); });
    EXPECT_THAT(do_dono, EndsWith(" ok"));
    EXPECT_LT(std::stol(do_dono), 2048) << do_dono;
    EXPECT_LT(blocos(), antes + 2048) << antes;
    const std::string linhas = dia();
    const std::string aviso = "Só root pode dá-las a " + base::NomeDaConta(kDono.uid) + ", e o programa aberto como root as dá";
    const std::size_t onde = linhas.find(aviso);
    EXPECT_NE(onde, std::string::npos) << linhas;
    EXPECT_EQ(linhas.find(aviso, onde + 1), std::string::npos) << linhas;
    const std::size_t inicio_do_aviso = onde == std::string::npos ? 0 : linhas.rfind('\n', onde) + 1;
    const std::string linha_do_aviso =
        onde == std::string::npos ? "" : linhas.substr(inicio_do_aviso, linhas.find('\n', onde) - inicio_do_aviso);
    for (const auto& pasta : deixadas) {
      EXPECT_THAT(linha_do_aviso, HasSubstr("\"" + pasta.string() + "\" (dono " + base::NomeDaConta(kCaixa.uid)));
      EXPECT_EQ(EstadoDe(pasta).dono, kCaixa.uid) << pasta;
    }
    EXPECT_THAT(linha_do_aviso, Not(HasSubstr(cert.string())));
    EXPECT_EQ(EstadoDe(cert).dono, kDono.uid);
    EXPECT_EQ(PrepararEAssinar(kDono), assinou);

    // Root's start: nothing written either; the folders now the owner's, what the till
    // user left in them still its own.
    antes = blocos();
    const std::string de_root = com_linhas("root", [&] { return iniciar(kRoot); });
    EXPECT_THAT(de_root, EndsWith(" ok"));
    EXPECT_LT(std::stol(de_root), 2048) << de_root;
    EXPECT_LT(blocos(), antes + 2048) << antes;
    if (std::getenv("NFCE_LAYOUTS"))
      std::cout << "# " << caso.nome << "\nblocos escritos: dono " << std::stol(do_dono) << ", root "
                << std::stol(de_root) << "\n" << linha_do_aviso << std::endl;
    for (const auto& pasta : deixadas) {
      SCOPED_TRACE(pasta.string());
      const Estado estado = EstadoDe(pasta);
      EXPECT_EQ(estado.dono, kDono.uid);
      EXPECT_EQ(estado.grupo, kLoja);
      EXPECT_EQ(estado.direitos, 03770u);
    }
    for (const auto& deixado : do_caixa_la) EXPECT_EQ(EstadoDe(deixado).dono, kCaixa.uid) << deixado;
    // Nothing of a copy left behind, anywhere.
    for (const auto& pasta : {log, empresa.parent_path()})
      for (const auto& e : std::filesystem::directory_iterator(pasta))
        EXPECT_THAT(e.path().filename().string(), Not(HasSubstr(".anterior"))) << e.path();
    EXPECT_NE(Como(kCaixa, 077, [&] { std::filesystem::rename(cert, empresa / "Cert.velha"); }), "ok");
    EXPECT_NE(Como(kCaixa, 077, [&] { std::filesystem::remove_all(cert); }), "ok");
    EXPECT_EQ(PrepararEAssinar(kDono), assinou);
    EXPECT_EQ(PrepararEAssinar(kCaixa), assinou);

    // A later start of the owner's has nothing left to tell.
    ASSERT_THAT(iniciar(kDono), EndsWith(" ok"));
    ASSERT_EQ(Como(kCaixa, 077, [] { app::TOstrelComponents::New()->Log()->Log("outra linha do caixa"); }), "ok");
    const std::string depois = dia();
    EXPECT_EQ(depois.find(aviso, depois.find(aviso) + 1), std::string::npos);
    std::vector<std::string> esperadas{"linha do caixa", "outra linha do caixa"};
    for (const char* quem : {"o dono", "root"})
      for (int i = 0; i < 300; ++i) esperadas.push_back("durante " + std::string(quem) + " " + std::to_string(i));
    for (const std::string& linha : esperadas) EXPECT_THAT(depois, HasSubstr("  " + linha + "\r\n"));
  }
}

// How `ls -l` shows a folder's or a file's rights: "drwxrws--T".
std::string Direitos(mode_t mode) {
  std::string texto = S_ISDIR(mode) ? "d" : S_ISREG(mode) ? "-" : "?";
  const char* letras = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i) texto += (mode & (0400 >> i)) ? letras[i] : '-';
  if (mode & S_ISGID) texto[6] = (mode & S_IXGRP) ? 's' : 'S';
  if (mode & S_ISVTX) texto[9] = (mode & S_IXOTH) ? 't' : 'T';
  return texto;
}

// The README's layout (the program's folder 2755 and its settings 0640, the owner's;
// the SQLite database in dados/ 2770, 0660), with the database reached by the program
// and through SQLite's ODBC driver as a server database is. The owner, two till users
// of the group and root each run the program, under umask 077 and then 000: a start,
// and every task of the window against the fake SEFAZ and the fake cloud service (the
// export, the three Zelt imports, the DF-e lookup, the invalidation, the contingency
// transmission, the ERP import), besides the company's certificate copied in or read,
// one fetched from the cloud service written, a note's XML, the NSU store and the
// day's log. Every task of every account runs, each account writes in what the others
// made, and an account outside the group lists and reads nothing of it. With
// NFCE_ARVORE set, the tree after the runs under umask 077 is printed, as `ls -l`
// shows it, with the data folder.
class ContasNoLayoutDoLeiaMe : public Contas {
 protected:
  void TodasAsTarefasDeTodasAsContas(bool odbc);
  void CopiaDeSegurancaDaPastaDeDados(bool odbc);

  const base::TDateTime kDia = base::EncodeDate(2024, 3, 7);

  // Notes left in contingency, their XML stored, a dead letter, and the ERP's sales;
  // the certificate the owner copies in, and a folder every account's exports go to.
  void PrepararNotas() {
    for (int numero = 1; numero <= 4; ++numero) {
      InserirNota({.numero = numero});
      GuardarXml(Chave(numero), NFCeSemAssinatura(numero));
    }
    InserirMensagemMorta("nfce_mensagemcloud_morta", Chave(1));
    {
      auto erp = AbrirBancoErp();
      for (int numero = 11; numero <= 14; ++numero)
        InserirVenda(*erp, Chave(numero, 1), numero, base::EncodeDateTime(2024, 3, 7, 12, 0, 0),
                     ProcNFe(NFCe(numero, 1)));
    }
    nuvem_.On("GET", RotaNotas(), {200, "[]"});
    base::WriteFileAtomic(origem_, PfxLoja(), std::filesystem::perms(0644));
    std::filesystem::permissions(saidas_.Caminho(), std::filesystem::perms(01777));
  }

  // One run of the program by the account: a start, and every task of the window:
  // "ok", or what it was told and what each task that failed said.
  std::string TodasAsTarefas(const nfce_teste::Conta& conta, mode_t umask, int numero) {
    const auto& origem = origem_;
    const auto& saidas = saidas_;
    std::string falha;
    const std::string resposta = Como(conta, umask, [&] {
      app::OstrelRun(
          [&] {
            auto controller = app::NewOstrelController();
            auto hub = controller->Components();
            auto servicos = controller->Service();
            hub->Log()->Log("linha de " + std::to_string(conta.uid));
            const auto tarefa = [&](const char* nome, const std::function<void()>& corpo) {
              try {
                corpo();
              } catch (const std::exception& e) {
                falha += std::string(nome) + ": " + e.what() + "\n";
              }
            };
            tarefa("arquivos", [&] {
              TVelmoraModeloInfoCertificado nuvem;
              nuvem.certificado = base::EncodeBase64(PfxLoja());
              nuvem.password = kSenha;
              app::TOstrelComponentsEmissorDUDe().Certificado(nuvem, kIdEmpresa);
              if (conta.uid == kDono.uid) app::CopiarCertificado(origem, ArquivoCertificadoLocal());
              app::PrepararEmissor(kIdEmpresa, TNFCeAmbiente::taHomologacao, *app::NewOstrelDAOFactory(hub), *hub);
              app::GravarXml(app::TOstrelResources::GetInstance().PathXmlNFCe(kIdEmpresa),
                             Chave(100 + numero) + "-nfe.xml", NFCe(100 + numero));
              app::GravarNSU(kIdEmpresa, TNFCeAmbiente::taHomologacao, std::to_string(numero));
            });
            tarefa("Baixar Xml", [&] {
              servicos->DownloadXml()->IdEmpresa(kIdEmpresa).DataInicio(kDia).DataFim(kDia)
                  .FileName((saidas.Caminho() / (std::to_string(conta.uid) + ".zip")).string()).Executar();
            });
            tarefa("Importar notas no ZELT", [&] {
              auto zelt = servicos->ImportarNotasZelt();
              zelt->IdEmpresa(kIdEmpresa).DataInicio(kDia).DataFim(kDia);
              zelt->IntegrarTudo();
              zelt->MensagensMortas();
              if (zelt->ConsultarFaltantes() > 0) zelt->ImportarFaltantes();
            });
            tarefa("Localizar Nota", [&] {
              servicos->ConsultaDistribuicaoDFe()->IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao)
                  .Serie(1).NumeroNota(1).NSUInicial("0").ChaveReferencia("").Executar();
            });
            tarefa("Inutilizar Numeração", [&] {
              servicos->InutilizarNumeracao()->IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao)
                  .Serie("1").NumeroInicial(1000 + 10 * numero).NumeroFinal(1001 + 10 * numero).Ano(2024)
                  .Justificativa("Numeracao pulada por falha no PDV").EnviarParaZelt(true).Executar();
            });
            tarefa("Transmitir Contingência", [&] {
              auto contingencia = servicos->TransmitirContingencia();
              contingencia->IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao).DataInicio(kDia)
                  .DataFim(kDia).ChaveEletronica("");
              if (contingencia->CarregarPendentes() > 0) contingencia->Executar();
            });
            tarefa("Importar do ERP", [&] {
              servicos->ImportarNotasERP()->IdEmpresa(kIdEmpresaBanco).Ambiente(TNFCeAmbiente::taHomologacao)
                  .BancoERP("TORVALHONET").DataInicio(kDia).DataFim(kDia).Importar();
            });
            return 0;
          },
          [&](const std::string& mensagem) { falha += mensagem; });
      if (!falha.empty()) throw base::Exception(falha);
    });
    return resposta;
  }

  std::filesystem::path origem_ = dir_.path() / "escolhido.pfx";
  const nfce_teste::PastaTemporaria saidas_{"nfce-saidas"};
};

TEST_F(ContasNoLayoutDoLeiaMe, EveryAccountRunsEveryTaskAndNoneOutsideTheGroupReadsWhatTheyMade) {
  TodasAsTarefasDeTodasAsContas(false);
}

TEST_F(ContasNoLayoutDoLeiaMe, ThroughTheOdbcDriverEveryAccountRunsEveryTaskAndNoneOutsideTheGroupReadsWhatTheyMade) {
  TodasAsTarefasDeTodasAsContas(true);
}

void ContasNoLayoutDoLeiaMe::TodasAsTarefasDeTodasAsContas(bool odbc) {
  PrepararNotas();
  const auto modelo = dir_.path() / "modelo";
  std::filesystem::create_directory(modelo);
  for (const char* banco : {"local.db", "TORVALHONET.db"})
    std::filesystem::copy_file(dir_.path() / banco, modelo / banco);
  // Every folder and file the program made, as root finds them, none followed.
  const auto feitos = [&] {
    std::vector<std::filesystem::path> caminhos;
    for (const char* pasta : {"Plugin", "Certificados", "Log"}) {
      caminhos.push_back(dir_.path() / pasta);
      for (const auto& entrada : std::filesystem::recursive_directory_iterator(dir_.path() / pasta))
        caminhos.push_back(entrada.path());
    }
    return caminhos;
  };
  const auto linha = [&](const std::filesystem::path& caminho) {
    struct stat st {};
    if (::lstat(caminho.c_str(), &st) != 0) return std::string();
    return Direitos(st.st_mode) + " " + base::NomeDaConta(st.st_uid) + " " + base::NomeDoGrupo(st.st_gid) + " " +
           caminho.lexically_relative(dir_.path()).string() + "\n";
  };

  for (const mode_t umask : {mode_t{077}, mode_t{000}}) {
    SCOPED_TRACE(std::string(odbc ? "ODBC " : "SQLite ") + std::to_string(umask));
    for (const char* pasta : {"Plugin", "Certificados", "Log", "dados"})
      std::filesystem::remove_all(dir_.path() / pasta);
    const std::filesystem::path banco = LayoutDoLeiaMe(odbc);
    std::filesystem::copy_file(modelo / "local.db", banco, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(modelo / "TORVALHONET.db", banco.parent_path() / "TORVALHONET.db");
    for (const auto& p : {banco, banco.parent_path() / "TORVALHONET.db"}) {
      ASSERT_EQ(::chown(p.c_str(), kDono.uid, kLoja), 0);
      std::filesystem::permissions(p, std::filesystem::perms(0660));
    }
    int numero = 0;
    for (const auto& conta : {kDono, kCaixa, kContas.outro_caixa, kRoot})
      EXPECT_EQ(TodasAsTarefas(conta, umask, ++numero), "ok") << conta.uid;

    const std::vector<std::filesystem::path> caminhos = feitos();
    EXPECT_GT(caminhos.size(), 200u);  // the schemas, a note of each run, the certificates, the log...
    std::string arvore = std::string(odbc ? "# ODBC" : "# SQLite") + "\n" + linha(dir_.path());
    for (const auto& caminho : caminhos) {
      struct stat st {};
      ASSERT_EQ(::lstat(caminho.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07, 0u) << caminho;
      EXPECT_EQ(st.st_gid, kLoja) << caminho;
      arvore += linha(caminho);
    }
    for (const auto& entrada : std::filesystem::directory_iterator(dir_.path()))
      if (entrada.path().filename() != "Plugin" && entrada.path().filename() != "Certificados" &&
          entrada.path().filename() != "Log")
        arvore += linha(entrada.path());
    for (const auto& entrada : std::filesystem::directory_iterator(banco.parent_path()))
      arvore += linha(entrada.path());
    if (umask == 077 && std::getenv("NFCE_ARVORE")) std::cout << arvore;
    EXPECT_EQ(nfce_teste::ComoOutraConta(nfce_teste::kNinguem,
                                         [&] {
                                           std::string lidos;
                                           for (const auto& caminho : caminhos) {
                                             const int fd = ::open(caminho.c_str(), O_RDONLY | O_NONBLOCK);
                                             if (fd < 0) continue;
                                             lidos += caminho.string() + "\n";
                                             ::close(fd);
                                           }
                                           return lidos;
                                         }),
              "");
  }
}

// A shop's habit: a backup of the data folder by hard links (cp -al, as snapshot
// tools make it), taken while a till user's write had died midway, so the databases,
// the hot journal and the ERP's database have two names each. Every account's every
// task runs, the first one rolling the write back through the journal's name in the
// data folder: every row is as before that write, the databases whole.
TEST_F(ContasNoLayoutDoLeiaMe, AHardLinkBackupOfTheDataFolderWithAWriteThatDiedInItStopsNoTaskAndLosesNoRow) {
  CopiaDeSegurancaDaPastaDeDados(false);
}

TEST_F(ContasNoLayoutDoLeiaMe, ThroughTheOdbcDriverAHardLinkBackupOfTheDataFolderStopsNoTaskAndLosesNoRow) {
  CopiaDeSegurancaDaPastaDeDados(true);
}

void ContasNoLayoutDoLeiaMe::CopiaDeSegurancaDaPastaDeDados(bool odbc) {
  PrepararNotas();
  const std::filesystem::path banco = LayoutDoLeiaMe(odbc), dados = banco.parent_path(), erp = dados / "TORVALHONET.db";
  std::filesystem::copy_file(dir_.path() / "TORVALHONET.db", erp);
  ASSERT_EQ(::chown(erp.c_str(), kDono.uid, kLoja), 0);
  std::filesystem::permissions(erp, std::filesystem::perms(0660));
  const std::string erp_antes = nfce_teste::ConteudoDoBanco(erp);
  for (const auto& [arquivo, apagar] : {std::pair{banco, "delete from nfce_notaeletronica; delete from velmora_empresa;"},
                                        std::pair{erp, "delete from SaleCustody;"}}) {
    ASSERT_EQ(nfce_teste::ComoOutraConta(kCaixa, [&, arquivo = arquivo, apagar = apagar] {
                return nfce_teste::EscreverSemTerminar(
                    arquivo, std::string(apagar) +
                                 " create table escrita (x); insert into escrita values (randomblob(400000));");
              }),
              "ok");
    ASSERT_TRUE(nfce_teste::DiarioQuente(arquivo.string() + "-journal")) << arquivo;
  }
  const std::filesystem::path copia = dir_.path() / "dados-copia";
  ASSERT_EQ(std::system(("cp -al " + base::CaminhoNoShell(dados.string()) + " " +
                         base::CaminhoNoShell(copia.string())).c_str()),
            0);
  struct stat st {};
  ASSERT_EQ(::stat((dados / "local.db-journal").c_str(), &st), 0);
  ASSERT_EQ(st.st_nlink, 2u);

  int numero = 0;
  for (const auto& conta : {kDono, kCaixa, kContas.outro_caixa, kRoot}) {
    SCOPED_TRACE(conta.uid);
    EXPECT_EQ(TodasAsTarefas(conta, 077, ++numero), "ok");
    if (numero > 1) continue;
    // The first run rolled the write back: every row before it is there again.
    EXPECT_EQ(nfce_teste::ConteudoDoBanco(erp), erp_antes);
    const std::string local = nfce_teste::ConteudoDoBanco(banco);
    EXPECT_THAT(local, AllOf(Not(HasSubstr("escrita:")), EndsWith("\nok")));
    for (int nota = 1; nota <= 4; ++nota) EXPECT_THAT(local, HasSubstr(Chave(nota))) << nota;
  }
}

// The schema folder is the group's, and any member may leave anything at a schema's
// name there: a schema rewritten to pull, through a DTD beside it, a file only root
// reads into an entity; a FIFO; a link to that file; a schema that refuses every
// note; or no schema at all. Root's next transmission neither waits on it nor brings
// anything of the file into its message or the log, and goes as the program's own
// schemas say; the owner's next start puts the program's file back at the name.
TEST_F(Contas, WhatAMemberLeavesAtASchemaNameNeitherHoldsNorLeaksNorChangesATransmission) {
  const auto origem = dir_.path() / "escolhido.pfx";
  base::WriteFileAtomic(origem, PfxLoja(), std::filesystem::perms(0644));
  ASSERT_EQ(Como(kDono, 007,
                 [&] {
                   app::TOstrelResourcesEsquemas::Config();
                   app::CopiarCertificado(origem, ArquivoCertificadoLocal());
                 }),
            "ok");
  const auto segredo = dir_.path() / "segredo.txt";
  base::WriteFileAtomic(segredo, "segredo da raiz", std::filesystem::perms(0600));
  const auto esquemas = app::TOstrelResourcesEsquemas::PathEsquemas();
  const auto xsd = esquemas / "nfe_v4.00.xsd";
  const std::string original = base::ReadFileBytes(std::filesystem::path(NFCE_SCHEMA_DIR) / "nfe_v4.00.xsd");
  ASSERT_EQ(base::ReadFileBytes(xsd), original);

  const auto escrever = [](const std::filesystem::path& arquivo, const std::string& bytes) {
    std::ofstream(arquivo, std::ios::binary | std::ios::trunc) << bytes;
  };
  const std::string cabeca =
      "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"http://www.portalfiscal.inf.br/nfe\" "
      "elementFormDefault=\"qualified\">";
  const struct Caso {
    const char* nome;
    std::function<void()> deixar;  // run by the member
  } casos[] = {
      {"a schema that pulls a root-only file through a DTD beside it",
       [&] {
         escrever(esquemas / "entidades.dtd", "<!ENTITY % conteudo SYSTEM \"file://" + segredo.string() +
                                                   "\"><!ENTITY segredo \"%conteudo;\">");
         escrever(xsd, "<?xml version=\"1.0\"?><!DOCTYPE xs:schema [<!ENTITY % externas SYSTEM \"entidades.dtd\"> "
                       "%externas;]>" +
                           cabeca + "<xs:element name=\"&segredo;\"/></xs:schema>");
       }},
      {"a FIFO renamed over the schema",
       [&] {
         const auto fifo = esquemas / "fifo";
         ::mkfifo(fifo.c_str(), 0660);
         std::filesystem::rename(fifo, xsd);
       }},
      {"a link to the root-only file",
       [&] {
         std::filesystem::remove(xsd);
         std::filesystem::create_symlink(segredo, xsd);
       }},
      {"a schema that refuses every note", [&] { escrever(xsd, cabeca + "<xs:element name=\"outra\"/></xs:schema>"); }},
      {"every schema removed",
       [&] {
         for (const auto& e : std::filesystem::directory_iterator(esquemas)) std::filesystem::remove(e.path());
       }},
  };
  int numero = 0;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    ASSERT_EQ(Como(kCaixa, 007, caso.deixar), "ok");

    std::string mensagem;
    bool autorizada = false;
    const bool esperou = nfce_teste::EsperouPeloFifo(xsd, [&] {
      try {
        auto hub = app::TOstrelComponents::New();
        const auto emissor = app::PrepararEmissor(kIdEmpresa, TNFCeAmbiente::taHomologacao,
                                                  *app::NewOstrelDAOFactory(hub), *hub);
        const app::TOstrelRetornoTransmissao ret = emissor->Transmitir(NFCeSemAssinatura(++numero));
        autorizada = ret.Autorizada;
        mensagem = ret.Motivo;
      } catch (const std::exception& e) {
        mensagem = e.what();
      }
    });
    EXPECT_FALSE(esperou);
    EXPECT_TRUE(autorizada) << mensagem;
    EXPECT_THAT(mensagem + Logs(), Not(HasSubstr("segredo da raiz")));

    ASSERT_EQ(Como(kDono, 007, [] { app::TOstrelResourcesEsquemas::Config(); }), "ok");
    struct stat st {};
    ASSERT_EQ(::lstat(xsd.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(Conteudo(xsd), original);
  }
}

}  // namespace
}  // namespace tarefas

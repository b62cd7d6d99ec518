// The program's folder as shops have it: the layout an earlier README gave (the folder
// the group's, the SQLite database in it) upgraded by what the program itself tells,
// and a services table another account left beside the program. Every task runs as a
// till user of the shop's group, in a process of that account, against the fake
// SEFAZ and the fake cloud service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "app/core/startup.h"
#include "app/dao/sqlite_schema.h"
#include "app/services/download_xml.h"
#include "app/services/tarefa.h"
#include "support/comandos_da_mensagem.h"
#include "support/outra_conta.h"
#include "tests/app/services/entradas_tarefas.h"
#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {
namespace {

namespace fs = std::filesystem;
using app::TNFCeAmbiente;
using fakesefaz::Servico;
using ::testing::AllOf;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

const base::TDateTime kDia = base::EncodeDate(2024, 3, 7);
const nfce_teste::Loja& kContas = nfce_teste::ContasDaLoja();
const gid_t kLoja = kContas.grupo;
const nfce_teste::Conta kRoot{0, 0}, kDono = kContas.dono, kCaixa = kContas.caixa;

class PastaDoPrograma : public Tarefas {
 protected:
  void SetUp() override {
    Tarefas::SetUp();
    if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  }

  // The folder and all in it the owner's, shared with the group, as the earlier README
  // had it made (chown -R gerente:loja PASTA).
  void DarAoDono() const {
    ASSERT_EQ(::lchown(dir_.path().c_str(), kDono.uid, kLoja), 0);
    for (const auto& item : fs::recursive_directory_iterator(dir_.path()))
      ASSERT_EQ(::lchown(item.path().c_str(), kDono.uid, kLoja), 0) << item.path();
  }
  void Direitos(const fs::path& caminho, mode_t direitos) const {
    fs::permissions(dir_.path() / caminho, fs::perms(direitos));
  }
  void MudarConfiguracoes(const std::function<void(nlohmann::json&)>& mudar) const {
    const fs::path arquivo = dir_.path() / app::kSettingsFileName;
    nlohmann::json configuracoes = nlohmann::json::parse(base::ReadFileBytes(arquivo));
    mudar(configuracoes);
    base::WriteFileAtomic(arquivo, configuracoes.dump());
    ASSERT_EQ(::chown(arquivo.c_str(), kDono.uid, kLoja), 0);
    fs::permissions(arquivo, fs::perms(0640));
  }

  // A start of the program as the account, whose window runs `janela`: its exit code
  // and what it was told.
  static std::string Iniciar(const nfce_teste::Conta& conta, const std::function<std::string()>& janela = {}) {
    // As a new process reads them: the settings as they are now.
    app::TOstrelResources::FreeInstance();
    const auto iniciar = [&] {
      std::string relato;
      const int codigo = app::OstrelRun(
          [&] {
            if (janela) relato += janela();
            return 0;
          },
          [&](const std::string& mensagem) { relato += mensagem; });
      return std::to_string(codigo) + " " + relato;
    };
    return conta.uid == 0 ? iniciar() : nfce_teste::ComoOutraConta(conta, iniciar);
  }
};

// ---- the earlier layout

class PastaAntiga : public PastaDoPrograma {
 protected:
  void SetUp() override {
    PastaDoPrograma::SetUp();
    if (IsSkipped()) return;
    // Work for each task: two pending notes, an authorised one of the period with a
    // dead letter, a free range, an ERP sale the local database lacks.
    for (const int numero : {1, 5}) {
      InserirNota({.numero = numero});
      GuardarXml(Chave(numero), NFCeAssinada(numero));
    }
    InserirNota({.numero = 2, .chave_contingencia = Chave(102), .situacao = "AUTORIZADA"});
    GuardarXml(Chave(2), ProcNFe(NFCeAssinada(2)));
    InserirMensagemMorta("nfce_mensagemcloud_morta", Chave(2));
    InserirVenda(*AbrirBancoErp(), Chave(3, 1), 3, kDia + 0.5, ProcNFe(NFCe(3, 1)));
    nuvem_.On("POST", RotaImportacao(), {200, R"({"situacao":"snAutorizada","protocolo":"129240000000001"})"});
    nuvem_.On("GET", RotaNotas(), {200, "[]"});
    hub_.reset();
    dao_.reset();

    DarAoDono();
    Direitos(".", 02775);
    for (const char* banco : {"local.db", "TORVALHONET.db"}) Direitos(banco, 0664);
    Direitos(app::kSettingsFileName, 0640);
  }

  // Every task a till user may start from the window, run in one process of the
  // account: one line each, "ok" or why it was refused, then the lines it logged.
  static std::string TodasAsTarefas(const nfce_teste::Conta& conta, const fs::path& exportacao) {
    app::TOstrelResources::FreeInstance();
    return nfce_teste::ComoOutraConta(conta, [&] {
      std::string relato, linhas;
      try {
        auto hub = app::TOstrelComponents::New();
        hub->Log()->OnLog([&](const std::string& linha) { linhas += "  " + linha + "\n"; });
        auto dao = app::NewOstrelDAOFactory(hub);
        auto contingencia = app::NewOstrelServiceTransmitirContingencia();
        auto zelt = app::NewOstrelServiceImportarNotasZelt();
        auto inutilizar = app::NewOstrelServiceInutilizarNumeracao();
        auto dfe = app::NewOstrelServiceConsultaDistribuicaoDFe();
        auto erp = app::NewOstrelServiceImportarNotasERP();
        auto download = app::NewOstrelServiceDownloadXml();
        contingencia->Components(hub).DAO(dao).IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao)
            .DataInicio(kDia).DataFim(kDia);
        zelt->Components(hub).DAO(dao).IdEmpresa(kIdEmpresa).DataInicio(kDia).DataFim(kDia);
        inutilizar->Components(hub).DAO(dao).IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao)
            .Serie("1").NumeroInicial(50).NumeroFinal(51).Ano(2024).Justificativa("Numeracao pulada por falha no PDV")
            .EnviarParaZelt(true);
        dfe->Components(hub).DAO(dao).IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao);
        erp->Components(hub).DAO(dao).IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao)
            .BancoERP("TORVALHONET").DataInicio(kDia).DataFim(kDia).EnviarParaZelt(true);
        download->Components(hub).DAO(dao).IdEmpresa(kIdEmpresa).DataInicio(kDia).DataFim(kDia)
            .FileName((exportacao / "notas.zip").string());
        auto entradas = tarefas_teste::EntradasDasTarefas(*contingencia, *zelt, *inutilizar, *dfe, *erp);
        entradas.emplace_back("XML download", [&] { download->Executar(); });
        for (const auto& [nome, entrada] : entradas) {
          std::string fim = "ok";
          try {
            entrada();
          } catch (const std::exception& e) {
            fim = e.what();
          }
          relato += std::string(nome) + ": " + fim + "\n";
        }
      } catch (const std::exception& e) {
        relato += std::string("falhou: ") + e.what() + "\n";
      }
      return relato + linhas;
    });
  }

  // The way out a message tells, done as told: its commands run as root, and the
  // settings line it names changed.
  void FazerComoDiz(const std::string& mensagem) {
    ASSERT_THAT(nfce_teste::ComandosDaMensagem(mensagem), Not(IsEmpty())) << mensagem;
    ASSERT_EQ(nfce_teste::RodarComandos(mensagem), "") << mensagem;
    const std::string driver = nfce_teste::DriverDaMensagem(mensagem);
    ASSERT_NE(driver, "") << mensagem;
    MudarConfiguracoes([&](nlohmann::json& c) { c["DatabaseDriver"] = driver; });
  }
};

// The owner took the group's write right off the folder, as the start asked, and left
// the database in it: every task a till user starts that writes it is refused with the
// way out (the data folder, the commands and the settings line), whether the tasks'
// lock file is there yet or not, and no message advises the group's write on the
// program folder. Done as one of them tells, every task of the till user works.
TEST_F(PastaAntiga, ATillUsersTasksTellTheWayToADataFolderAndWorkOnceItIsTaken) {
  Direitos(".", 02755);
  EXPECT_EQ(Iniciar(kDono), "0 ");
  const fs::path exportacao = dir_.path().parent_path() / (dir_.path().filename().string() + "-exportacao");
  fs::create_directory(exportacao);
  fs::permissions(exportacao, fs::perms(01777));
  const std::string mover =
      "O banco de dados fica na pasta do programa \"" + dir_.path().string() + "\", onde só " +
      base::NomeDaConta(kDono.uid) + " (dono da pasta) e root gravam, e o SQLite grava ao lado dele a cada gravação";
  // Each task named is refused with the way out, and so is every write refused in any
  // task's lines; none asks for the group's write on the program's folder.
  const auto recusadas = [&](const std::string& relato, const std::vector<const char*>& tarefas) {
    EXPECT_THAT(relato, Not(HasSubstr("permissão de escrita na pasta"))) << relato;
    EXPECT_THAT(relato, Not(HasSubstr("Dê a essa conta permissão de escrita"))) << relato;
    for (const char* tarefa : tarefas) {
      const std::size_t onde = relato.find(std::string(tarefa) + ": ");
      ASSERT_NE(onde, std::string::npos) << relato;
      EXPECT_THAT(relato.substr(onde, relato.find('\n', onde) - onde), HasSubstr(mover)) << relato;
    }
    for (const char* recusa : {"Sem permissão para criar o arquivo de trava", "só pode lê-lo."})
      for (std::size_t onde = relato.find(recusa); onde != std::string::npos; onde = relato.find(recusa, onde + 1))
        EXPECT_THAT(relato.substr(onde, relato.find('\n', onde) - onde), HasSubstr(mover)) << relato;
  };

  // No lock file yet: every account of the group would make it beside the database.
  const std::string sem_trava = TodasAsTarefas(kCaixa, exportacao);
  recusadas(sem_trava, {"contingency load", "contingency run", "cloud import of the period", "invalidation",
                        "DF-e lookup", "ERP import"});
  EXPECT_THAT(sem_trava, HasSubstr("contingency run: Sem permissão para criar o arquivo de trava")) << sem_trava;

  // A task of the owner's made it, open to the group: the database itself takes no write.
  EXPECT_EQ(nfce_teste::ComoOutraConta(kDono,
                                       [] {
                                         app::TTarefaEmExecucao tarefa(app::TOstrelComponents::New());
                                         return "tomou";
                                       }),
            "tomou");
  const std::string com_trava = TodasAsTarefas(kCaixa, exportacao);
  recusadas(com_trava, {"contingency run", "cloud import of the period", "cloud import of the dead letters",
                        "invalidation", "ERP import"});
  // SEFAZ is not asked an invalidation the database could not record.
  EXPECT_TRUE(sefaz_->Pedidos(Servico::Inutilizacao).empty());
  EXPECT_THAT(com_trava, HasSubstr("cloud import of the period: Tarefa interrompida antes da primeira nota: Não foi "
                                   "possível gravar no banco de dados"))
      << com_trava;

  const std::size_t inicio = com_trava.find("ERP import: ");
  FazerComoDiz(com_trava.substr(inicio, com_trava.find('\n', com_trava.find("\ne troque", inicio) + 1) - inicio));
  EXPECT_FALSE(fs::exists(dir_.path() / "local.db"));
  EXPECT_EQ(Iniciar(kDono), "0 ");

  const std::string depois = TodasAsTarefas(kCaixa, exportacao);
  for (const char* tarefa : {"contingency load", "contingency run", "cloud import of the period",
                             "cloud import of the dead letters", "cloud lookup of the missing notes",
                             "cloud import of the missing notes", "invalidation", "DF-e lookup", "ERP comparison",
                             "ERP import", "XML download"})
    EXPECT_THAT(depois, HasSubstr(std::string(tarefa) + ": ok\n")) << depois;
  EXPECT_THAT(depois, Not(HasSubstr("permissão"))) << depois;
  EXPECT_FALSE(sefaz_->Pedidos(Servico::Inutilizacao).empty());
  EXPECT_TRUE(fs::exists(exportacao / "notas.zip"));
  // The ERP's sale is now a note of the local database, in the data folder.
  auto local = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, dir_.path() / "dados/local.db"));
  local->Connect();
  auto linhas = local->Open({"select count(*) as n from nfce_notaeletronica where ChaveEletronica = ?",
                             {db::Value::Str(Chave(3, 1))}});
  linhas->First();
  EXPECT_EQ(linhas->FieldByName("n").AsInteger(), 1);
  fs::remove_all(exportacao);
}

// ---- a services table beside the program

// A till user left its services table beside the program while the group could write
// in the folder, pointing SEFAZ's addresses at its own server (here the fake SEFAZ).
// Neither root's start nor the owner's goes on with it, and no request reaches that
// server. The owner's own table there replaces the built-in one, as before.
TEST_F(PastaDoPrograma, ATillUsersServicesTableBesideTheProgramRedirectsNothing) {
  InserirNota({.numero = 1});
  GuardarXml(Chave(1), NFCeAssinada(1));
  hub_.reset();
  dao_.reset();
  DarAoDono();
  Direitos(".", 02755);
  MudarConfiguracoes([](nlohmann::json& c) { c.erase("SefazIniServicos"); });
  const fs::path tabela = dir_.path() / "DUDeNFeServicos.ini";
  base::WriteFileAtomic(tabela, sefaz_->TabelaServicos(), fs::perms(0644));
  ASSERT_EQ(::chown(tabela.c_str(), kCaixa.uid, kCaixa.gid), 0);
  std::vector<std::string> linhas;
  const auto transmitir = [&] {
    auto hub = app::TOstrelComponents::New();
    hub->Log()->OnLog([&](const std::string& linha) { linhas.push_back(linha); });
    app::NewOstrelServiceTransmitirContingencia()->Components(hub).DAO(app::NewOstrelDAOFactory(hub))
        .IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao).DataInicio(kDia).DataFim(kDia).Executar();
    return std::string("transmitiu");
  };

  for (const auto& conta : {kRoot, kDono})
    EXPECT_THAT(Iniciar(conta, transmitir),
                AllOf(StartsWith("1 O programa não será aberto: a tabela de serviços da SEFAZ ao lado do programa \"" +
                                 tabela.string() + "\""),
                      HasSubstr("é da conta " + base::NomeDaConta(kCaixa.uid)),
                      HasSubstr("Apague-a: como root, rode este comando:\nrm \"" + tabela.string() + "\"\n")))
        << conta.uid;
  EXPECT_THAT(sefaz_->Pedidos(), IsEmpty());

  ASSERT_EQ(::chown(tabela.c_str(), kDono.uid, kLoja), 0);
  EXPECT_EQ(Iniciar(kRoot, transmitir), "0 transmitiu");
  EXPECT_FALSE(sefaz_->Pedidos(Servico::Autorizacao).empty()) << base::Join(linhas, "\n");
}

}  // namespace
}  // namespace tarefas

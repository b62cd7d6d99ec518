// The program's folder as shops have it: the layout an earlier README gave (the folder
// the group's, the SQLite database in it) upgraded by what the program itself tells,
// and a services table another account left beside the program. Every task runs as a
// till user of the shop's group, in a process of that account, against the fake
// SEFAZ and the fake cloud service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <functional>
#include <utility>
#include <vector>

#include "app/core/nsu_store.h"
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

  // Work for each task: two pending notes, an authorised one of the period with a
  // dead letter, a free range, an ERP sale the local database lacks.
  void PrepararTrabalho() {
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
    direct_.reset();
  }

  // Every task a till user may start from the window, run in one process of the
  // account (the export to `zip`): one line each, "ok" or why it was refused, then the
  // lines it logged.
  static std::string TodasAsTarefas(const nfce_teste::Conta& conta, const fs::path& zip) {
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
            .FileName(zip.string());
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
    PrepararTrabalho();
    DarAoDono();
    Direitos(".", 02775);
    for (const char* banco : {"local.db", "TORVALHONET.db"}) Direitos(banco, 0664);
    Direitos(app::kSettingsFileName, 0640);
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
// way out (the data folder, the commands and the settings line), those that only read
// it work (the tasks' lock, on the folder, makes nothing there), and no message advises
// the group's write on the program folder. Done as one of them tells, every task of
// the till user works.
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
    for (std::size_t onde = relato.find("só pode lê-lo."); onde != std::string::npos;
         onde = relato.find("só pode lê-lo.", onde + 1))
      EXPECT_THAT(relato.substr(onde, relato.find('\n', onde) - onde), HasSubstr(mover)) << relato;
  };

  const std::string antes = TodasAsTarefas(kCaixa, exportacao / "notas.zip");
  recusadas(antes, {"contingency run", "cloud import of the period", "cloud import of the dead letters",
                        "invalidation", "ERP import"});
  // SEFAZ is not asked an invalidation the database could not record.
  EXPECT_TRUE(sefaz_->Pedidos(Servico::Inutilizacao).empty());
  EXPECT_THAT(antes, HasSubstr("cloud import of the period: Tarefa interrompida antes da primeira nota: Não foi "
                               "possível gravar no banco de dados"))
      << antes;
  for (const char* tarefa : {"contingency load", "DF-e lookup", "XML download"})
    EXPECT_THAT(antes, HasSubstr(std::string(tarefa) + ": ok")) << antes;

  const std::size_t inicio = antes.find("ERP import: ");
  FazerComoDiz(antes.substr(inicio, antes.find('\n', antes.find("\ne troque", inicio) + 1) - inicio));
  EXPECT_FALSE(fs::exists(dir_.path() / "local.db"));
  EXPECT_EQ(Iniciar(kDono), "0 ");

  const std::string depois = TodasAsTarefas(kCaixa, exportacao / "notas.zip");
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

// ---- every layout a shop has

// A layout as shops have it, set up as root over the shop's files, which are all
// the owner's and the shop's group's until the layout changes them.
class LayoutsDaLoja;
struct Layout {
  const char* nome;
  void (LayoutsDaLoja::*montar)();
};

// Each layout is started by every account, each in a process of its own, in the order a
// shop's day has them: the two till users, the owner, root. Every command a start
// prints is run as root as it stands (through /bin/sh, taken line by line from the
// message), and the settings line it names is changed, as the user would; a refused
// account is refused once: the next round, every account starts. Then every account
// runs every task, and every certificate, kept note, NSU, log line and setting the shop
// had is still there, byte for byte. With NFCE_LAYOUTS set, what every start printed
// is shown, row by row.
class LayoutsDaLoja : public PastaDoPrograma, public ::testing::WithParamInterface<Layout> {
 public:
  // The layout of the README: the program's folder the owner's alone (2755, settings
  // 0640), the databases in a data folder the group writes in (dados/ 2770, 0660).
  void PastaDeDados() {
    fs::create_directory(dir_.path() / "dados");
    for (const char* banco : {"local.db", "TORVALHONET.db"}) {
      fs::rename(dir_.path() / banco, dir_.path() / "dados" / banco);
      DoDono("dados/" + std::string(banco), 0660);
    }
    DoDono("dados", 02770);
    MudarConfiguracoes([](nlohmann::json& c) { c["DatabaseDriver"] = "sqlite:dados/local.db"; });
    Direitos(".", 02755);
  }
  // The layout an earlier README gave: the folder the group writes in, the databases
  // in it; what the program made there, the first account's to start it.
  void PastaAntigaFeitaPor(const nfce_teste::Conta& conta) {
    Direitos(".", 02775);
    for (const char* banco : {"local.db", "TORVALHONET.db"}) Direitos(banco, 0664);
    for (const char* pasta : {"Plugin", "Log", "Certificados"}) {
      ASSERT_EQ(::lchown((dir_.path() / pasta).c_str(), conta.uid, kLoja), 0);
      for (const auto& e : fs::recursive_directory_iterator(dir_.path() / pasta))
        ASSERT_EQ(::lchown(e.path().c_str(), conta.uid, kLoja), 0) << e.path();
    }
    // The company's certificate, copied in by the owner once the folders were there.
    const fs::path cert = ArquivoCertificadoLocal();
    for (const auto& caminho : {cert.parent_path(), cert}) ASSERT_EQ(::lchown(caminho.c_str(), kDono.uid, kLoja), 0);
    // And what a till user left beside the program while it could.
    ASSERT_EQ(nfce_teste::ComoOutraConta(kCaixa,
                                         [&] {
                                           base::WriteFileAtomic(dir_.path() / "qt.conf", "[Paths]\nPlugins=p\n");
                                           fs::create_directory(dir_.path() / "platforms");
                                           return std::string("ok");
                                         }),
              "ok");
  }
  void PastaAntigaFeitaPeloCaixa() { PastaAntigaFeitaPor(kCaixa); }
  void PastaAntigaFeitaPeloDono() { PastaAntigaFeitaPor(kDono); }
  // A till user's copy of the settings put at their name.
  void ConfiguracoesDeOutraConta() {
    PastaDeDados();
    ASSERT_EQ(::chown((dir_.path() / app::kSettingsFileName).c_str(), kCaixa.uid, kCaixa.gid), 0);
    Direitos(app::kSettingsFileName, 0644);
  }
  // Installed by root under /opt: the program's folder and its settings root's, open
  // to every account to read, the data folder the README's.
  void InstaladoPorRoot() {
    PastaDeDados();
    DeRoot(".", 0755);
    DeRoot(app::kSettingsFileName, 0644);
    for (const char* nome : {"sefaz.ini", "ac.pem"}) DeRoot(nome, 0644);
  }
  // Installed by root under /opt with the database beside the program, and root's
  // start made the program's folders, root's group's as the folder is.
  void InstaladoPorRootComOBancoAoLado() {
    DeRoot(".", 0755);
    for (const char* nome : {app::kSettingsFileName, "sefaz.ini", "ac.pem", "local.db", "TORVALHONET.db"})
      DeRoot(nome, 0644);
    for (const char* pasta : {"Plugin", "Log", "Certificados"}) {
      ASSERT_EQ(::lchown((dir_.path() / pasta).c_str(), 0, 0), 0);
      for (const auto& e : fs::recursive_directory_iterator(dir_.path() / pasta))
        ASSERT_EQ(::lchown(e.path().c_str(), 0, 0), 0) << e.path();
    }
  }
  // The earlier layout with the database named as the shop named it, not ".db", and
  // a till user's write that died midway: its journal holds what undoes it.
  void BancoSqliteComJornalQuente() {
    BancoSqlite();
    banco_antes_ = ConteudoDoBanco(dir_.path() / "loja.sqlite");
    ASSERT_EQ(EscritaDoCaixaQueMorre(false), "morreu no meio");
    const std::string jornal = Conteudo(dir_.path() / "loja.sqlite-journal");
    ASSERT_TRUE(!jornal.empty() && jornal.front() != '\0');
  }
  // The same in write-ahead-log mode: the rows a till user committed are in the log
  // alone, no checkpoint having taken them into the database.
  void BancoSqliteEmWal() {
    BancoSqlite();
    sqlite3* banco = nullptr;
    ASSERT_EQ(sqlite3_open((dir_.path() / "loja.sqlite").c_str(), &banco), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(banco, "pragma journal_mode = wal", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(banco);
    banco_antes_ = EscritaDoCaixaQueMorre(true);
    ASSERT_GT(fs::file_size(dir_.path() / "loja.sqlite-wal"), 0u);
  }
  // The earlier layout, and what a till user saved in the program's folder while it
  // could: an export (the folder the export first offered was the program's), a copy of
  // the database, a certificate file.
  void ArquivosDoCaixaNaPasta() {
    PastaAntigaFeitaPeloCaixa();
    const std::string copia = Conteudo(dir_.path() / "local.db");
    for (const auto& [nome, bytes] : {std::pair<std::string, std::string>{"20261101_a_20261130.zip", "PK\x05\x06zip"},
                                      {"nfce.db.bak", copia},
                                      {"certificado_loja.pfx", PfxLoja("do-caixa")}})
      arquivos_do_caixa_[dir_.path() / nome] = bytes;
    ASSERT_EQ(nfce_teste::ComoOutraConta(kCaixa,
                                         [&] {
                                           for (const auto& [arquivo, bytes] : arquivos_do_caixa_)
                                             base::WriteFileAtomic(arquivo, bytes, fs::perms(0640));
                                           return std::string("ok");
                                         }),
              "ok");
  }

  void BancoSqlite() {
    PastaAntigaFeitaPeloCaixa();
    fs::rename(dir_.path() / "local.db", dir_.path() / "loja.sqlite");
    MudarConfiguracoes([](nlohmann::json& c) { c["DatabaseDriver"] = "sqlite:loja.sqlite"; });
    // Rows enough that a write of them all goes past SQLite's cache into the file.
    sqlite3* banco = nullptr;
    ASSERT_EQ(sqlite3_open((dir_.path() / "loja.sqlite").c_str(), &banco), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(banco,
                           "create table venda_do_caixa (n integer primary key, texto text);"
                           "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                           "insert into venda_do_caixa select i, printf('%.400c', 'v') || i from n",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(banco);
  }
  // A till user's write on the database that dies before its end (the process gone,
  // the connection never closed): with `confirmada`, a write committed to the
  // write-ahead log, with no checkpoint; else one that has written into the file what
  // its journal undoes. What the database held for the till user then.
  std::string EscritaDoCaixaQueMorre(bool confirmada) const {
    const fs::path arquivo = dir_.path() / "loja.sqlite";
    return nfce_teste::ComoOutraConta(kCaixa, [&]() -> std::string {
      sqlite3* banco = nullptr;
      if (sqlite3_open(arquivo.c_str(), &banco) != SQLITE_OK) return "não abriu";
      const char* escrita = confirmada ? "pragma wal_autocheckpoint = 0;"
                                         "insert into venda_do_caixa (texto) select texto || '-wal' from venda_do_caixa "
                                         "where n <= 500"
                                       : "pragma cache_size = 10; begin;"
                                         "update venda_do_caixa set texto = upper(texto) || randomblob(16)";
      if (sqlite3_exec(banco, escrita, nullptr, nullptr, nullptr) != SQLITE_OK) return sqlite3_errmsg(banco);
      return confirmada ? ConteudoDoBanco(banco) : std::string("morreu no meio");
    });
  }

  // Every row of the till user's table and of the notes, and the database's own check.
  static std::string ConteudoDoBanco(sqlite3* banco) {
    std::string conteudo;
    for (const char* consulta : {"pragma integrity_check", "select * from venda_do_caixa order by n",
                                 "select * from nfce_notaeletronica order by rowid"}) {
      sqlite3_stmt* linhas = nullptr;
      if (sqlite3_prepare_v2(banco, consulta, -1, &linhas, nullptr) != SQLITE_OK) return sqlite3_errmsg(banco);
      while (sqlite3_step(linhas) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(linhas); ++i) {
          const auto* texto = sqlite3_column_text(linhas, i);
          conteudo += (texto ? reinterpret_cast<const char*>(texto) : "NULL") + std::string("|");
        }
        conteudo += "\n";
      }
      sqlite3_finalize(linhas);
    }
    return conteudo;
  }
  static std::string ConteudoDoBanco(const fs::path& arquivo) {
    sqlite3* banco = nullptr;
    if (sqlite3_open_v2(arquivo.c_str(), &banco, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      sqlite3_close(banco);
      return "não abriu " + arquivo.string();
    }
    std::string conteudo = ConteudoDoBanco(banco);
    sqlite3_close(banco);
    return conteudo;
  }
  // The database the settings name now.
  fs::path BancoDasConfiguracoes() const {
    const std::string driver = nlohmann::json::parse(Conteudo(dir_.path() / app::kSettingsFileName))["DatabaseDriver"];
    return dir_.path() / driver.substr(driver.find(':') + 1);
  }

  // The database file as a restore or a copy leaves it.
  void BancoRestauradoPorRoot() { Banco(0, 0, 0660); }
  void BancoDeUidEGidDesconhecidos() { Banco(7777, 7777, 0660); }
  void BancoNoGrupoDeUmCaixa() { Banco(kCaixa.uid, kCaixa.gid, 0660); }
  // The settings name the database in the program's folder through a link to it.
  void BancoNomeadoPorUmLink() {
    fs::create_directory_symlink(dir_.path(), Link());
    MudarConfiguracoes([&](nlohmann::json& c) { c["DatabaseDriver"] = "sqlite:" + (Link() / "local.db").string(); });
    Direitos(".", 02755);
  }

  void Banco(uid_t dono, gid_t grupo, mode_t direitos) {
    PastaDeDados();
    ASSERT_EQ(::chown((dir_.path() / "dados/local.db").c_str(), dono, grupo), 0);
    Direitos("dados/local.db", direitos);
  }
  void DoDono(const fs::path& caminho, mode_t direitos) {
    ASSERT_EQ(::lchown((dir_.path() / caminho).c_str(), kDono.uid, kLoja), 0);
    Direitos(caminho, direitos);
  }
  void DeRoot(const fs::path& caminho, mode_t direitos) {
    ASSERT_EQ(::lchown((dir_.path() / caminho).c_str(), 0, 0), 0);
    Direitos(caminho, direitos);
  }
  fs::path Link() const { return dir_.path().parent_path() / (dir_.path().filename().string() + "-link"); }

 protected:
  // What the database holds before the starts (rows and their check), when the layout
  // made it worth looking at; what a till user left, byte for byte.
  std::string banco_antes_;
  std::map<fs::path, std::string> arquivos_do_caixa_;

  void TearDown() override {
    fs::remove(Link());
    PastaDoPrograma::TearDown();
  }

  // What the shop keeps: the company's certificate (the fixture's) and the one fetched
  // from the cloud, a note's XML and an invalidation's proof, the NSU store with
  // another company's NSU, a line of the day's log, and settings of a proxy.
  void GuardarDaLoja() {
    app::GravarCertificado(dir_.path() / "Certificados" / (std::string(kIdEmpresa) + ".pfx"), PfxLoja("da-nuvem"),
                           base::Acesso::Compartilhada);
    const fs::path xml = app::TOstrelResources::GetInstance().PathXmlNFCe(kIdEmpresa);
    app::GravarXml(xml, "serie_1_rp_20000002_numero_2_chave_" + Chave(2) + "-nfe.xml", ProcNFe(NFCe(2)));
    app::GravarXml(xml, "inutilizacao_serie_1_numero_7_a_8_2024.xml", "<retInutNFe>prova</retInutNFe>");
    app::GravarNSU("outra-empresa", TNFCeAmbiente::taProducao, "000000000000123");
    app::TOstrelComponents::New()->Log()->Log("linha de antes");
    // A proxy's port and user (with no proxy's host, which the fakes would not answer).
    MudarConfiguracoes([](nlohmann::json& c) {
      c["ProxyPort"] = 3128;
      c["ProxyUsername"] = "caixa";
    });
  }
  struct Guardado {
    std::map<fs::path, std::string> arquivos;
    nlohmann::json configuracoes;
    std::vector<std::string> linhas;
  };
  Guardado Guardar() const {
    Guardado guardado;
    const fs::path xml = dir_.path() / "Plugin/Velmora/NFCe/Conf/Xml" / kIdEmpresa;
    for (const fs::path& arquivo :
         {ArquivoCertificadoLocal(), dir_.path() / "Certificados" / (std::string(kIdEmpresa) + ".pfx"),
          xml / ("serie_1_rp_20000002_numero_2_chave_" + Chave(2) + "-nfe.xml"),
          xml / "inutilizacao_serie_1_numero_7_a_8_2024.xml"})
      guardado.arquivos[arquivo] = Conteudo(arquivo);
    guardado.configuracoes = nlohmann::json::parse(Conteudo(dir_.path() / app::kSettingsFileName));
    guardado.configuracoes.erase("DatabaseDriver");
    const std::string dia = Logs();
    for (std::size_t inicio = 0, fim; (fim = dia.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2)
      guardado.linhas.push_back(dia.substr(inicio, fim - inicio));
    return guardado;
  }

  // The settings line a message tells to change, changed in the file as it stands.
  void TrocarDriver(const std::string& driver) const {
    const fs::path arquivo = dir_.path() / app::kSettingsFileName;
    struct stat st {};
    ASSERT_EQ(::lstat(arquivo.c_str(), &st), 0);
    nlohmann::json configuracoes = nlohmann::json::parse(base::ReadFileBytes(arquivo));
    configuracoes["DatabaseDriver"] = driver;
    base::WriteFileAtomic(arquivo, configuracoes.dump());
    ASSERT_EQ(::chown(arquivo.c_str(), st.st_uid, st.st_gid), 0);
    fs::permissions(arquivo, fs::perms(st.st_mode & 07777));
  }
};

TEST_P(LayoutsDaLoja, EveryAccountStartsOnceItsStartsCommandsAreRunAndEveryTaskWorksWithNothingLost) {
  PrepararTrabalho();
  GuardarDaLoja();
  DarAoDono();
  Direitos(app::kSettingsFileName, 0640);
  for (const char* nome : {"sefaz.ini", "ac.pem"}) Direitos(nome, 0644);
  (this->*GetParam().montar)();
  const Guardado antes = Guardar();
  ASSERT_FALSE(antes.arquivos.begin()->second.empty());
  const fs::path exportacao = dir_.path().parent_path() / (dir_.path().filename().string() + "-exportacao");
  fs::create_directory(exportacao);
  fs::permissions(exportacao, fs::perms(01777));

  const std::vector<std::pair<const char*, nfce_teste::Conta>> contas = {
      {"caixa", kCaixa}, {"outro caixa", kContas.outro_caixa}, {"dono", kDono}, {"root", kRoot}};
  std::string relato = std::string("# ") + GetParam().nome + "\n";
  for (int rodada = 1; rodada <= 2; ++rodada) {
    bool abriram = true;
    for (const auto& [nome, conta] : contas) {
      const std::string saida = Iniciar(conta);
      relato += "[" + std::to_string(rodada) + "] " + nome + ": " + saida + "\n";
      if (saida == "0 ") continue;
      abriram = false;
      // Refused once only, with the commands that make it start.
      ASSERT_EQ(rodada, 1) << relato;
      ASSERT_THAT(nfce_teste::ComandosDaMensagem(saida), Not(IsEmpty())) << relato;
      ASSERT_EQ(nfce_teste::RodarComandos(saida), "") << relato;
      if (const std::string driver = nfce_teste::DriverDaMensagem(saida); !driver.empty()) TrocarDriver(driver);
    }
    if (abriram) break;
  }
  if (std::getenv("NFCE_LAYOUTS")) std::cout << relato << std::endl;
  // Every row as it was (a write that died midway undone, one committed kept), and
  // every file a till user left, where it was.
  if (!banco_antes_.empty()) {
    EXPECT_THAT(banco_antes_, StartsWith("ok|\n"));
    EXPECT_EQ(ConteudoDoBanco(BancoDasConfiguracoes()), banco_antes_) << relato;
  }
  for (const auto& [arquivo, bytes] : arquivos_do_caixa_) EXPECT_EQ(Conteudo(arquivo), bytes) << arquivo << relato;

  for (const auto& [nome, conta] : contas) {
    SCOPED_TRACE(nome);
    const std::string tarefas = TodasAsTarefas(conta, exportacao / (std::to_string(conta.uid) + ".zip"));
    for (const char* tarefa : {"contingency load", "contingency run", "cloud import of the period",
                               "cloud import of the dead letters", "cloud lookup of the missing notes",
                               "cloud import of the missing notes", "invalidation", "DF-e lookup", "ERP comparison",
                               "ERP import", "XML download"})
      EXPECT_THAT(tarefas, HasSubstr(std::string(tarefa) + ": ok\n")) << relato << tarefas;
  }

  // No folder of the program's that a till user may not enter.
  for (const char* pasta : {"Plugin", "Log", "Certificados"})
    for (const auto& e : fs::recursive_directory_iterator(dir_.path() / pasta)) {
      struct stat st {};
      ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
      if (!S_ISDIR(st.st_mode)) continue;
      EXPECT_EQ(st.st_gid, kLoja) << e.path();
      EXPECT_EQ(st.st_mode & 0050, 0050u) << e.path();
    }
  const Guardado depois = Guardar();
  for (const auto& [arquivo, bytes] : antes.arquivos) EXPECT_EQ(Conteudo(arquivo), bytes) << arquivo;
  EXPECT_EQ(depois.configuracoes, antes.configuracoes);
  for (const std::string& linha : antes.linhas)
    EXPECT_NE(std::find(depois.linhas.begin(), depois.linhas.end(), linha), depois.linhas.end()) << linha;
  EXPECT_EQ(app::LerNSU("outra-empresa", TNFCeAmbiente::taProducao), "000000000000123");
  fs::remove_all(exportacao);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutsDaLoja,
    ::testing::Values(Layout{"LeiaMe", &LayoutsDaLoja::PastaDeDados},
                      Layout{"LeiaMeAnteriorPrimeiroOCaixa", &LayoutsDaLoja::PastaAntigaFeitaPeloCaixa},
                      Layout{"LeiaMeAnteriorPrimeiroODono", &LayoutsDaLoja::PastaAntigaFeitaPeloDono},
                      Layout{"ConfiguracoesDeOutraConta", &LayoutsDaLoja::ConfiguracoesDeOutraConta},
                      Layout{"InstaladoPorRootEmOpt", &LayoutsDaLoja::InstaladoPorRoot},
                      Layout{"InstaladoPorRootComOBancoAoLado", &LayoutsDaLoja::InstaladoPorRootComOBancoAoLado},
                      Layout{"BancoRestauradoPorRoot", &LayoutsDaLoja::BancoRestauradoPorRoot},
                      Layout{"BancoDeUidEGidDesconhecidos", &LayoutsDaLoja::BancoDeUidEGidDesconhecidos},
                      Layout{"BancoNoGrupoDeUmCaixa", &LayoutsDaLoja::BancoNoGrupoDeUmCaixa},
                      Layout{"BancoNomeadoPorUmLink", &LayoutsDaLoja::BancoNomeadoPorUmLink},
                      Layout{"LeiaMeAnteriorBancoSqliteComJornalQuente", &LayoutsDaLoja::BancoSqliteComJornalQuente},
                      Layout{"LeiaMeAnteriorBancoSqliteEmWal", &LayoutsDaLoja::BancoSqliteEmWal},
                      Layout{"LeiaMeAnteriorComArquivosDoCaixa", &LayoutsDaLoja::ArquivosDoCaixaNaPasta}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.nome); });

// ---- what a till user does to the commands of the upgrade

// The earlier layout, with what a till user does to root's commands before they are
// run and between their lines: links, at every name SQLite keeps beside the two
// databases, to files outside the program's folders that a command following them
// would break (a setuid program, a file only root reads, a folder of root's).
class ComandosDaMudanca : public LayoutsDaLoja {
 protected:
  void SetUp() override {
    LayoutsDaLoja::SetUp();
    if (IsSkipped()) return;
    PrepararTrabalho();
    GuardarDaLoja();
    DarAoDono();
    Direitos(app::kSettingsFileName, 0640);
    for (const char* nome : {"sefaz.ini", "ac.pem"}) Direitos(nome, 0644);
    fs::create_directory(Fora());
    fs::permissions(Fora(), fs::perms(0755));
    fs::copy_file("/bin/true", Fora() / "programa-setuid");
    fs::permissions(Fora() / "programa-setuid", fs::perms(04755));
    base::WriteFileAtomic(Fora() / "so-de-root", "segredo", fs::perms(0600));
    base::WriteFileAtomic(Fora() / "de-todos", "lido por todos", fs::perms(0644));
    fs::create_directory(Fora() / "pasta-de-root");
    fs::permissions(Fora() / "pasta-de-root", fs::perms(0700));
    fs::create_directory(Exportacao());
    fs::permissions(Exportacao(), fs::perms(01777));
  }
  void TearDown() override {
    if (!IsSkipped()) fs::remove_all(Fora());
    LayoutsDaLoja::TearDown();
  }

  fs::path Fora() const { return dir_.path().parent_path() / (dir_.path().filename().string() + "-fora"); }
  fs::path Exportacao() const { return Fora() / "exportacao"; }
  std::vector<fs::path> Alvos() const {
    return {Fora() / "programa-setuid", Fora() / "so-de-root", Fora() / "de-todos", Fora() / "pasta-de-root", Fora()};
  }
  // What a command that followed a link would change there: owner, group, rights,
  // names and bytes.
  std::string DeFora() const {
    std::string estado;
    for (const fs::path& alvo : Alvos()) {
      struct stat st {};
      if (::lstat(alvo.c_str(), &st) != 0) {
        estado += alvo.string() + " sumiu\n";
        continue;
      }
      estado += alvo.string() + " " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " +
                base::TextoDireitos(st.st_mode) + " " + std::to_string(st.st_nlink) + " " +
                (S_ISREG(st.st_mode) ? std::to_string(std::hash<std::string>{}(Conteudo(alvo))) : "") + "\n";
    }
    for (const auto& e : fs::directory_iterator(Fora())) estado += e.path().filename().string() + "\n";
    return estado;
  }

  // Every name SQLite keeps beside the two databases, a super-journal's too.
  static std::vector<std::string> NomesAoLado() {
    std::vector<std::string> nomes = {"local.db-mj0A1B2C9D3"};
    for (const char* banco : {"local.db", "TORVALHONET.db"})
      for (const char* lado : {"-journal", "-wal", "-shm"}) nomes.push_back(std::string(banco) + lado);
    return nomes;
  }
  // As the till user: at each of those names in `pasta` that is not a link yet (or at
  // every one, with `todos`), a link to one of the files outside put in its place in one
  // step. How many it could put.
  int PorLinks(const fs::path& pasta, bool todos) const {
    const std::vector<fs::path> alvos = Alvos();
    const std::string feitos = nfce_teste::ComoOutraConta(kCaixa, [&] {
      int n = 0;
      for (std::size_t i = 0; i < NomesAoLado().size(); ++i) {
        const fs::path nome = pasta / NomesAoLado()[i];
        struct stat st {};
        const bool existe = ::lstat(nome.c_str(), &st) == 0;
        if ((existe && S_ISLNK(st.st_mode)) || (!existe && !todos)) continue;
        const fs::path troca = pasta / ".troca";
        ::unlink(troca.c_str());
        if (::symlink(alvos[i % alvos.size()].c_str(), troca.c_str()) == 0 && ::rename(troca.c_str(), nome.c_str()) == 0)
          ++n;
        ::unlink(troca.c_str());
      }
      return std::to_string(n);
    });
    return std::atoi(feitos.c_str());
  }
  // What the till user leaves at those names while it may: empty files of its own.
  void ArquivosAoLado() const {
    ASSERT_EQ(nfce_teste::ComoOutraConta(kCaixa,
                                         [&] {
                                           for (const std::string& nome : NomesAoLado())
                                             base::WriteFileAtomic(dir_.path() / nome, "", fs::perms(0664));
                                           return std::string("ok");
                                         }),
              "ok");
  }

  // The commands of the message run as printed, line by line, the till user putting
  // links at the names beside the databases, in the program's folder and in the data
  // folder, before each line and after the last, wherever it may: what changed outside
  // the program's folders after a line, and the lines that failed.
  std::string RodarTrocando(const std::string& recusa) const {
    const std::string antes = DeFora();
    const fs::path dados = dir_.path() / "dados";
    std::string relato;
    int trocas = 0;
    for (const std::string& comando : nfce_teste::ComandosDaMensagem(recusa)) {
      trocas += PorLinks(dir_.path(), false) + PorLinks(dados, false);
      if (std::system(comando.c_str()) != 0) relato += "falhou: " + comando + "\n";
      if (DeFora() != antes) relato += "mudou fora: " + comando + "\n" + DeFora();
    }
    trocas += PorLinks(dir_.path(), true) + PorLinks(dados, true);
    EXPECT_GT(trocas, 0);
    return relato;
  }

  // Root's start, refused with the commands of the upgrade.
  std::string Recusa() {
    const std::string recusa = Iniciar(kRoot);
    EXPECT_THAT(recusa, HasSubstr("O banco de dados fica na pasta do programa")) << recusa;
    EXPECT_THAT(nfce_teste::ComandosDaMensagem(recusa), Not(IsEmpty())) << recusa;
    return recusa;
  }
  // The driver the message names, and every account starts.
  void TodasAsContasIniciam(const std::string& recusa) {
    TrocarDriver(nfce_teste::DriverDaMensagem(recusa));
    for (const auto& conta : {kCaixa, kContas.outro_caixa, kDono, kRoot})
      EXPECT_EQ(Iniciar(conta), "0 ") << conta.uid << "\n" << recusa;
  }
};

// Links at every name beside the databases when root's start prints the commands:
// each is named for removal, none for chmod, and run as printed they change nothing
// outside the program's folders; the shop's databases are in the data folder, the
// shop's, and every task of a till user works.
TEST_F(ComandosDaMudanca, LinksBesideTheDatabasesAreRemovedAndNothingOutsideChanges) {
  PastaAntigaFeitaPeloCaixa();
  ASSERT_EQ(PorLinks(dir_.path(), true), static_cast<int>(NomesAoLado().size()));
  const std::string antes = DeFora();
  const std::string recusa = Recusa();
  for (const std::string& comando : nfce_teste::ComandosDaMensagem(recusa)) {
    if (!comando.starts_with("chmod") && !comando.starts_with("chown") && !comando.starts_with("mv") &&
        !comando.starts_with("find"))
      continue;
    for (const std::string& nome : NomesAoLado()) EXPECT_THAT(comando, Not(HasSubstr(nome))) << recusa;
  }
  std::string apagar = "rm";
  for (const char* nome : {"local.db-journal", "local.db-mj0A1B2C9D3", "local.db-shm", "local.db-wal",
                                  "TORVALHONET.db-journal", "TORVALHONET.db-shm", "TORVALHONET.db-wal"})
    apagar += " \"" + (dir_.path() / nome).string() + "\"";
  EXPECT_THAT(recusa, HasSubstr("\n" + apagar + "\n")) << recusa;
  ASSERT_EQ(nfce_teste::RodarComandos(recusa), "") << recusa;
  EXPECT_EQ(DeFora(), antes);
  TodasAsContasIniciam(recusa);
  const std::string tarefas = TodasAsTarefas(kCaixa, Exportacao() / "notas.zip");
  for (const char* tarefa : {"contingency run", "invalidation", "ERP import", "XML download"})
    EXPECT_THAT(tarefas, HasSubstr(std::string(tarefa) + ": ok\n")) << tarefas;
  EXPECT_EQ(DeFora(), antes);
}

// The names beside the databases are the till user's files when the commands are
// printed, and it puts links in their place before each line runs and after the
// last, wherever it still may: run as printed, the commands change nothing outside
// the program's folders, and give the shop only the regular files of one name they
// find.
TEST_F(ComandosDaMudanca, LinksSwappedInBetweenTheLinesChangeNothingOutside) {
  PastaAntigaFeitaPeloCaixa();
  ArquivosAoLado();
  const std::string antes = DeFora();
  const std::string recusa = Recusa();
  const fs::path dados = dir_.path() / "dados";
  EXPECT_EQ(RodarTrocando(recusa), "");
  EXPECT_EQ(DeFora(), antes);
  for (const char* banco : {"local.db", "TORVALHONET.db"}) {
    struct stat st {};
    ASSERT_EQ(::lstat((dados / banco).c_str(), &st), 0) << banco;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, kDono.uid);
    EXPECT_EQ(st.st_gid, kLoja);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
  }
}

// The till user makes a folder of its own at the data folder's name before the
// commands run: the move's mkdir fails there, and what the commands after it do in
// that folder, where the till user keeps putting links, changes nothing outside the
// program's folders.
TEST_F(ComandosDaMudanca, AFolderATillUserMadeAtTheDataFoldersNameGetsNothingFollowed) {
  PastaAntigaFeitaPeloCaixa();
  ArquivosAoLado();
  const std::string antes = DeFora();
  const std::string recusa = Recusa();
  ASSERT_EQ(nfce_teste::ComoOutraConta(kCaixa,
                                       [&] {
                                         fs::create_directory(dir_.path() / "dados");
                                         fs::permissions(dir_.path() / "dados", fs::perms(0777));
                                         return std::string("ok");
                                       }),
            "ok");
  EXPECT_THAT(RodarTrocando(recusa), AllOf(HasSubstr("falhou: mkdir"), Not(HasSubstr("mudou fora"))));
  EXPECT_EQ(DeFora(), antes);
}

// A till user made a folder at the name of one Qt loads TLS plugins from and keeps
// in it the authorities file the owner's settings name, beside a library of its own.
// The folder is kept and given to the owner with that file, the library goes, and the
// tasks still reach SEFAZ through that file.
TEST_F(ComandosDaMudanca, AFolderAtAQtNameHoldingWhatTheSettingsNameIsKeptAndHandedOver) {
  PastaAntigaFeitaPeloCaixa();
  const std::string autoridades = Conteudo(dir_.path() / "ac.pem");
  const fs::path tls = dir_.path() / "tls";
  ASSERT_EQ(nfce_teste::ComoOutraConta(kCaixa,
                                       [&] {
                                         fs::create_directory(tls);
                                         fs::permissions(tls, fs::perms(0775));
                                         base::WriteFileAtomic(tls / "ca-sefaz.pem", autoridades, fs::perms(0664));
                                         base::WriteFileAtomic(tls / "libqcaixa.so", "ELF", fs::perms(0775));
                                         return std::string("ok");
                                       }),
            "ok");
  fs::remove(dir_.path() / "ac.pem");
  MudarConfiguracoes([](nlohmann::json& c) { c["SefazArquivoCA"] = "tls/ca-sefaz.pem"; });
  const std::string recusa = Recusa();
  for (const std::string& comando : nfce_teste::ComandosDaMensagem(recusa))
    if (comando.starts_with("rm ")) {
      EXPECT_THAT(comando, Not(HasSubstr(tls.string()))) << recusa;
    }
  ASSERT_EQ(nfce_teste::RodarComandos(recusa), "") << recusa;
  TodasAsContasIniciam(recusa);

  EXPECT_EQ(Conteudo(tls / "ca-sefaz.pem"), autoridades);
  EXPECT_FALSE(fs::exists(tls / "libqcaixa.so"));
  for (const fs::path& dado : {tls, tls / "ca-sefaz.pem"}) {
    struct stat st {};
    ASSERT_EQ(::lstat(dado.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kDono.uid) << dado;
    EXPECT_EQ(st.st_mode & 022, 0u) << dado;
  }
  const std::string tarefas = TodasAsTarefas(kCaixa, Exportacao() / "notas.zip");
  EXPECT_THAT(tarefas, HasSubstr("contingency run: ok\n")) << tarefas;
  EXPECT_FALSE(sefaz_->Pedidos(Servico::Autorizacao).empty()) << tarefas;
}

// The ERP's database kept where the ERP keeps it (a folder of the shop's group), and
// linked into the data folder. A link a till user put there is refused, told as a link
// to the ERP's database that no task follows, with root's one command that puts root's
// own link in its place; run as printed, also after the till user swapped another link
// in, it changes nothing outside the data folder, and the import then works through it,
// the ERP keeping its file where it is. The program folder's owner's link is followed
// as root's is; a link to a file with a second name is refused.
TEST_F(ComandosDaMudanca, AnErpDatabaseLinkedIntoTheDataFolderIsImportedThroughALinkOfRootsOrTheOwners) {
  PastaDeDados();
  const fs::path erp = Fora() / "erp", dados = dir_.path() / "dados", link = dados / "TORVALHONET.db";
  fs::create_directory(erp);
  ASSERT_EQ(::chown(erp.c_str(), kDono.uid, kLoja), 0);
  fs::permissions(erp, fs::perms(02770));
  fs::rename(link, erp / "TORVALHONET.db");
  const auto por = [&](const nfce_teste::Conta& conta, const fs::path& alvo) {
    return nfce_teste::ComoOutraConta(conta, [&] {
      const fs::path troca = dados / "troca";
      return std::string(::symlink(alvo.c_str(), troca.c_str()) == 0 && ::rename(troca.c_str(), link.c_str()) == 0
                             ? "ok"
                             : "barrado");
    });
  };
  ASSERT_EQ(por(kCaixa, erp / "TORVALHONET.db"), "ok");
  for (const auto& conta : {kDono, kRoot}) ASSERT_EQ(Iniciar(conta), "0 ") << conta.uid;
  const auto da_erp = [&] {
    std::string lista;
    for (const auto& e : fs::directory_iterator(erp)) lista += e.path().filename().string() + "\n";
    return lista;
  };
  const std::string fora = DeFora(), arquivos_do_erp = da_erp();

  const std::string antes = TodasAsTarefas(kCaixa, Exportacao() / "notas.zip");
  const std::size_t inicio = antes.find("ERP import: ");
  ASSERT_NE(inicio, std::string::npos) << antes;
  const std::string recusa = antes.substr(inicio, antes.find("e tente de novo.", inicio) - inicio);
  EXPECT_THAT(recusa, AllOf(HasSubstr("O banco do ERP \"" + link.string() + "\" (dono " +
                                      base::NomeDaConta(kCaixa.uid)),
                            HasSubstr("é um link simbólico para \"" + (erp / "TORVALHONET.db").string() +
                                      "\", posto por uma conta que não é root ou " + base::NomeDaConta(kDono.uid) +
                                      " (dono da pasta do programa)"),
                            Not(HasSubstr("usa ao lado dele")),
                            HasSubstr("como root, rode este comando:\nln -sfT \"" + (erp / "TORVALHONET.db").string() +
                                      "\" \"" + link.string() + "\"\n")))
      << antes;
  // The till user's link swapped for another before the command runs.
  ASSERT_EQ(por(kCaixa, Fora() / "so-de-root"), "ok");
  ASSERT_EQ(nfce_teste::RodarComandos(recusa), "") << recusa;
  EXPECT_EQ(DeFora(), fora);
  EXPECT_EQ(fs::read_symlink(link), erp / "TORVALHONET.db");

  const auto importou = [&](const std::string& relato) {
    for (const char* tarefa : {"ERP comparison", "ERP import"})
      EXPECT_THAT(relato, HasSubstr(std::string(tarefa) + ": ok\n")) << relato;
    auto local = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, dados / "local.db"));
    local->Connect();
    auto linhas = local->Open({"select count(*) as n from nfce_notaeletronica where ChaveEletronica = ?",
                               {db::Value::Str(Chave(3, 1))}});
    linhas->First();
    EXPECT_EQ(linhas->FieldByName("n").AsInteger(), 1);
  };
  importou(TodasAsTarefas(kCaixa, Exportacao() / "notas.zip"));
  EXPECT_TRUE(fs::is_regular_file(erp / "TORVALHONET.db"));
  EXPECT_EQ(da_erp(), arquivos_do_erp);
  EXPECT_EQ(DeFora(), fora);

  // The owner's own link is followed as root's is.
  fs::remove(link);
  ASSERT_EQ(por(kDono, erp / "TORVALHONET.db"), "ok");
  importou(TodasAsTarefas(kCaixa, Exportacao() / "notas.zip"));

  // A second name of the ERP's file is the same file, its journal kept beside another
  // name: refused, nothing attached.
  fs::create_hard_link(erp / "TORVALHONET.db", erp / "copia.db");
  const std::string duas = TodasAsTarefas(kCaixa, Exportacao() / "notas.zip");
  EXPECT_THAT(duas, HasSubstr("ERP import: O banco do ERP \"" + link.string() + "\" (dono " +
                              base::NomeDaConta(kDono.uid)))
      << duas;
  EXPECT_THAT(duas, HasSubstr(", que não leva a um arquivo comum de um nome só (\"" + (erp / "TORVALHONET.db").string() +
                              "\": tem 2 nomes)"))
      << duas;
}

}  // namespace
}  // namespace tarefas

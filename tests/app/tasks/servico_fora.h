#pragma once
// The world of the tests of a peer that fails in the middle of a task's notes: the
// task tests' world (tarefas_fixture.h) with the services of the five loops over
// notes on it, run after run as a shop runs them, and what the service answers to
// each note set note by note.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/services/emissor/emissor_dude.h"
#include "app/services/importar_notas_erp.h"
#include "app/services/importar_notas_zelt.h"
#include "app/services/transmitir_contingencia.h"
#include "base/peer_wait.h"
#include "cloud/client.h"
#include "cloud/client_auth.h"
#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {

using app::TNFCeAmbiente;
using fakesefaz::Servico;
using std::chrono::milliseconds;

inline const base::TDateTime kDia = base::EncodeDate(2024, 3, 7);
// Notes pending in each run: paying the bound once per note would take this many.
inline constexpr int kNotas = 6;
// The bound a test waits out: the cloud's span, SEFAZ's time-out, the database's lock
// wait, of the peer that falls silent.
inline constexpr milliseconds kVao{1000};

enum class Laco { IntegrarTudo, MensagensMortas, ImportarFaltantes, ERP, Contingencia };

inline const char* NomeLaco(Laco laco) {
  switch (laco) {
    case Laco::IntegrarTudo: return "IntegrarTudo";
    case Laco::MensagensMortas: return "MensagensMortas";
    case Laco::ImportarFaltantes: return "ImportarFaltantes";
    case Laco::ERP: return "ERP";
    case Laco::Contingencia: return "Contingencia";
  }
  return "?";
}

class ServicoFora : public Tarefas {
 protected:
  void SetUp() override {
    Tarefas::SetUp();
    hub_->Log()->OnLog([this](const std::string& linha) { Registrar(linha); });
    nuvem_.On("POST", RotaImportacao(), {200, R"({"situacao":"snAutorizada","protocolo":"129240000000001"})"});
    erp_ = AbrirBancoErp();
    CriarServicos(dao_);
  }
  // The loops' services on the hub, working through the DAOs given.
  void CriarServicos(const std::shared_ptr<app::IOstrelDAOFactory>& dao) {
    zelt_ = app::NewOstrelServiceImportarNotasZelt();
    zelt_->Components(hub_).DAO(dao).IdEmpresa(kIdEmpresa).DataInicio(kDia).DataFim(kDia);
    erp_servico_ = app::NewOstrelServiceImportarNotasERP();
    erp_servico_->Components(hub_).DAO(dao).IdEmpresa(kIdEmpresaBanco).Ambiente(TNFCeAmbiente::taHomologacao)
        .BancoERP("TORVALHONET").DataInicio(kDia).DataFim(kDia).EnviarParaZelt(true);
    contingencia_ = app::NewOstrelServiceTransmitirContingencia();
    contingencia_->Components(hub_).DAO(dao).IdEmpresa(kIdEmpresaBanco).Ambiente(TNFCeAmbiente::taHomologacao)
        .DataInicio(kDia).DataFim(kDia);
  }
  void TearDown() override {
    abertos_.clear();
    Tarefas::TearDown();
  }
  void Registrar(const std::string& linha) {
    log_.push_back(linha);
    quando_.push_back(std::chrono::steady_clock::now());
    if (ao_registrar_) ao_registrar_(linha);
  }
  // A new start of the program (`outro_caixa`: another till, the first one still
  // open): a hub, DAO factory and services of its own on the same database, files,
  // SEFAZ and cloud service, holding nothing of the runs before.
  void NovoPrograma(bool outro_caixa) {
    if (outro_caixa) abertos_.push_back(hub_);
    hub_ = app::TOstrelComponents::New();
    hub_->Log()->OnLog([this](const std::string& linha) { Registrar(linha); });
    dao_ = app::NewOstrelDAOFactory(hub_);
    CriarServicos(dao_);
  }

  // SEFAZ's time-out, for the components set up from now on (the next run's).
  static void EsperaCurtaDaSefaz() { app::TOstrelComponentsEmissorDUDe::TempoLimiteSefaz(kVao); }
  // The cloud client's span, once it holds the login's token: only the requests
  // that fall silent wait it out.
  void EsperaCurtaDaNuvem() {
    TVelmoraClient& cliente = hub_->VelmoraClient(TNFCeAmbiente::taHomologacao);
    TVelmoraClientAuth(cliente).Token();
    cliente.Timeout(static_cast<int>(kVao.count()));
  }

  // The loop's notes, pending. `sefaz_autoriza`: each one's stored XML lacks the
  // authorisation, which SEFAZ holds (the cloud loops then ask SEFAZ, the
  // contingency marks the note); otherwise the cloud loops have it stored and the
  // contingency finds it unknown to SEFAZ.
  void Preparar(Laco laco, bool sefaz_autoriza, int notas = kNotas) {
    for (int i = 1; i <= notas; ++i) PrepararNota(laco, sefaz_autoriza, i);
    // The window's first click, before the confirmation.
    if (laco == Laco::ImportarFaltantes) {
      nuvem_.On("GET", RotaNotas(), {200, "[]"});
      ASSERT_EQ(zelt_->ConsultarFaltantes(), notas) << Log();
    }
    if (laco == Laco::Contingencia) {
      ASSERT_EQ(contingencia_->CarregarPendentes(), notas) << Log();
    }
  }

  // Note i of the loop, pending, as Preparar makes it (a new sale, a note issued offline).
  void PrepararNota(Laco laco, bool sefaz_autoriza, int i) {
    const std::string emitida = NFCeAssinada(i);
    if (sefaz_autoriza) sefaz_->RegistrarNota(emitida, 100);
    const std::string guardado = sefaz_autoriza || laco == Laco::Contingencia ? emitida : ProcNFe(emitida);
    switch (laco) {
      case Laco::IntegrarTudo:
        InserirNota({.numero = i, .chave_contingencia = Chave(100 + i), .situacao = "AUTORIZADA"});
        break;
      case Laco::MensagensMortas:
        InserirMensagemMorta("nfce_mensagemcloud_morta", Chave(i));
        break;
      case Laco::ImportarFaltantes:
        InserirNota({.numero = i, .situacao = "AUTORIZADA"});
        break;
      case Laco::ERP:
        InserirVenda(*erp_, Chave(i, 1), i, kDia + 0.5, ProcNFe(NFCe(i, 1)));
        return;
      case Laco::Contingencia:
        InserirNota({.numero = i});
        break;
    }
    GuardarXml(Chave(i), guardado);
  }

  void Executar(Laco laco) {
    switch (laco) {
      case Laco::IntegrarTudo: return zelt_->IntegrarTudo();
      case Laco::MensagensMortas: return zelt_->MensagensMortas();
      case Laco::ImportarFaltantes: return zelt_->ImportarFaltantes();
      case Laco::ERP: return erp_servico_->Importar();
      case Laco::Contingencia: return contingencia_->Executar();
    }
  }

  struct Fim {
    std::string erro;  // what the run raised; empty when it ended normally
    std::chrono::steady_clock::time_point quando{};  // of the run's last log line
    // The waits on a peer seen while the run went on, as a window reads them, each
    // once, in order.
    std::vector<base::PeerWaitInfo> esperas;
  };
  Fim Rodar(Laco laco) {
    Fim fim;
    std::atomic<bool> terminou{false};
    std::thread observador([&] {
      while (!terminou) {
        const auto atual = base::CurrentPeerWait();
        if (atual && (fim.esperas.empty() || fim.esperas.back().since != atual->since ||
                      fim.esperas.back().what != atual->what))
          fim.esperas.push_back(*atual);
        std::this_thread::sleep_for(milliseconds(2));
      }
    });
    try {
      Executar(laco);
    } catch (const std::exception& e) {
      fim.erro = e.what();
    }
    terminou = true;
    observador.join();
    if (!quando_.empty()) fim.quando = quando_.back();
    return fim;
  }

  // How long the failure held the run: from the start of the last wait on the peer
  // (`peer` begins its name) to the line that ended the run; without such a wait
  // seen, from the line before (the step that met the failure). The notes' own work
  // before it (reading certificates, validating) is not counted.
  milliseconds Espera(const Fim& fim, const std::string& peer) const {
    for (auto it = fim.esperas.rbegin(); it != fim.esperas.rend(); ++it)
      if (it->what.rfind(peer, 0) == 0) return std::chrono::duration_cast<milliseconds>(fim.quando - it->since);
    if (quando_.size() < 2) return milliseconds::max();
    return std::chrono::duration_cast<milliseconds>(fim.quando - quando_[quando_.size() - 2]);
  }

  // The line a window shows for the run's last wait on the peer (`peer` begins its
  // name); empty when no such wait was seen.
  static std::string EsperaDita(const Fim& fim, const std::string& peer) {
    for (auto it = fim.esperas.rbegin(); it != fim.esperas.rend(); ++it)
      if (it->what.rfind(peer, 0) == 0) return base::PeerWaitText(*it);
    return {};
  }

  // The task's database connection waits one bound on another session's lock.
  db::ConnectionParams TravaCurta() {
    db::ConnectionParams parametros = app::TOstrelResources::GetInstance().DatabaseParams();
    parametros.lock_timeout = kVao;
    hub_->Connection(app::TOstrelComponentsConnection::New(parametros));
    return parametros;
  }
  // Another till's connection to the same database.
  std::shared_ptr<db::Connection> OutraSessao() {
    auto sessao = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, dir_.path() / "local.db"));
    sessao->Connect();
    return sessao;
  }

  // The log line with which the loop takes up note i.
  static std::string InicioNota(Laco laco, int i) {
    if (laco == Laco::ERP) return "Nota " + std::to_string(i) + " (" + Chave(i, 1) + ") emitida em ";
    if (laco == Laco::Contingencia) return "Nota " + std::to_string(i) + " (" + Chave(i) + ") emitida em ";
    return "Processando nota " + Chave(i) + ".";
  }
  // How the loop names note i in its messages.
  static std::string NomeNota(Laco laco, int i) {
    return laco == Laco::ERP || laco == Laco::Contingencia ? std::to_string(i) : Chave(i);
  }
  // The line with which the loop logs note i's own failure, up to the failure.
  static std::string ErroNota(Laco laco, int i) {
    if (laco == Laco::ERP) return "  Erro ao importar a nota " + std::to_string(i) + ": ";
    if (laco == Laco::Contingencia) return "  Erro ao processar a nota " + std::to_string(i) + ": ";
    return "Erro ao processar nota " + Chave(i) + ": ";
  }

  // The run ended at note `nota` (the first, by default) with one message naming the
  // peer and saying what to do (`conselho`), logged last and raised; the notes after
  // it were not taken up.
  void ConferirInterrompida(Laco laco, const Fim& fim, const std::string& servico, int nota = 1,
                            const std::string& conselho = " Verifique ") {
    EXPECT_THAT(fim.erro, ::testing::StartsWith("Tarefa interrompida na nota " + NomeNota(laco, nota) + ": ")) << Log();
    EXPECT_THAT(fim.erro, ::testing::HasSubstr(servico));
    EXPECT_THAT(fim.erro, ::testing::HasSubstr(conselho));
    EXPECT_THAT(fim.erro, ::testing::EndsWith(" As notas seguintes não foram processadas."));
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.back(), fim.erro);
    EXPECT_TRUE(RegistrouParte(InicioNota(laco, nota))) << Log();
    EXPECT_FALSE(RegistrouParte(InicioNota(laco, nota + 1))) << Log();
    EXPECT_FALSE(Registrou("Processamento concluído."));
    EXPECT_FALSE(Registrou("Importação concluída."));
  }
  // The run waited on the peer for at least `minimo`. That it waited only once is told
  // by what reached the peer, never by a clock a loaded machine may hold back.
  void ConferirEspera(const Fim& fim, const std::string& peer, milliseconds minimo) {
    EXPECT_GE(Espera(fim, peer), minimo) << Log();
  }

  std::vector<std::shared_ptr<app::IOstrelComponents>> abertos_;  // the hubs of the other tills still open
  std::vector<std::chrono::steady_clock::time_point> quando_;     // of each line of log_
  std::function<void(const std::string&)> ao_registrar_;       // run at each log line, after it is kept
  std::shared_ptr<db::Connection> erp_;
  std::shared_ptr<app::IOstrelServiceImportarNotasZelt> zelt_;
  std::shared_ptr<app::IOstrelServiceImportarNotasERP> erp_servico_;
  std::shared_ptr<app::IOstrelServiceTransmitirContingencia> contingencia_;
};

// A gateway's error page, as nginx writes it.
inline std::string PaginaDeGateway(int status, const std::string& frase) {
  const std::string titulo = std::to_string(status) + " " + frase;
  return "<html>\r\n<head><title>" + titulo + "</title></head>\r\n<body>\r\n<center><h1>" + titulo +
         "</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
}

// A 5xx with an HTML page is the page of the service's framework when the service
// failed on that one note, or of a proxy in front of a service that is down; a
// gateway's status, when the service took longer over a note than the gateway waits,
// or is down behind it.
enum class Servidor { Nuvem, Sefaz };
// Beside the note's normal answer: a page, the service's own error, a gateway's status.
enum class Resposta { Pagina500, DoServico500, Gateway504, Gateway502, Gateway503 };

class PaginasDoServico : public ServicoFora {
 protected:
  static fakesefaz::Resposta PaginaDaSefaz() {
    return {.falha = fakesefaz::Falha::Gateway, .statusHttp = 500,
            .paginaHttp = PaginaDeGateway(500, "Internal Server Error")};
  }
  static fake::CannedResponse PaginaDaNuvem() {
    return {500, PaginaDeGateway(500, "Internal Server Error"), "text/html"};
  }

  // What a gateway in front of the service answers in its place: 504 or 503 without a
  // body, 502 with its page.
  static bool DoGateway(Resposta r) {
    return r == Resposta::Gateway504 || r == Resposta::Gateway502 || r == Resposta::Gateway503;
  }
  static fakesefaz::Resposta GatewayDaSefaz(Resposta r) {
    if (r == Resposta::Gateway504) return {.falha = fakesefaz::Falha::Gateway, .statusHttp = 504};
    if (r == Resposta::Gateway503) return {.falha = fakesefaz::Falha::Gateway, .statusHttp = 503};
    return {.falha = fakesefaz::Falha::Gateway, .statusHttp = 502, .paginaHttp = PaginaDeGateway(502, "Bad Gateway")};
  }
  static fake::CannedResponse GatewayDaNuvem(Resposta r) {
    if (r == Resposta::Gateway504) return {504, "", "text/plain"};
    if (r == Resposta::Gateway503) return {503, "", "text/plain"};
    return {502, PaginaDeGateway(502, "Bad Gateway"), "text/html"};
  }

  // Sets what the service answers to each of the notes 1 to `notas`: `resposta(i)`, or
  // its normal answer.
  void Responder(Laco laco, Servidor servidor, const std::function<std::optional<Resposta>(int)>& resposta,
                 int notas = kNotas) {
    if (servidor == Servidor::Sefaz) {
      for (int i = 1; i <= notas; ++i) {
        const std::optional<Resposta> r = resposta(i);
        if (!r) continue;
        fakesefaz::Resposta falha{.falha = fakesefaz::Falha::Http500, .textoFalha = "Erro no pedido"};
        if (*r == Resposta::Pagina500) falha = PaginaDaSefaz();
        if (DoGateway(*r)) falha = GatewayDaSefaz(*r);
        sefaz_->Roteiro({{Servico::Consulta, Chave(i), {}, falha}});
      }
      return;
    }
    // One route imports every note: it is set as the loop takes each one up.
    ao_registrar_ = [this, laco, resposta, notas](const std::string& linha) {
      for (int i = 1; i <= notas; ++i) {
        if (linha.rfind(InicioNota(laco, i), 0) != 0) continue;
        const std::optional<Resposta> r = resposta(i);
        fake::CannedResponse importacao{200, kImportada};
        if (r == Resposta::Pagina500) importacao = PaginaDaNuvem();
        if (r == Resposta::DoServico500) importacao = {500, R"({"message":"Falha interna"})"};
        if (r && DoGateway(*r)) importacao = GatewayDaNuvem(*r);
        nuvem_.On("POST", RotaImportacao(), importacao);
      }
    };
  }
  // The service down behind its proxy: the same page to every request, the notes'
  // and the run's probe alike.
  void Derrubar(Servidor servidor) {
    if (servidor == Servidor::Sefaz) {
      sefaz_->Roteiro({{Servico::Consulta, {}, {}, PaginaDaSefaz()}, {Servico::Status, {}, {}, PaginaDaSefaz()}});
      return;
    }
    for (int i = 1; i <= kNotas; ++i) nuvem_.On("GET", RotaNota(Chave(i)), PaginaDaNuvem());
    nuvem_.On("POST", RotaImportacao(), PaginaDaNuvem());
    nuvem_.On("GET", RotaNotas(), PaginaDaNuvem());
  }
  void Preparar(Laco laco, Servidor servidor, int notas = kNotas) {
    ServicoFora::Preparar(laco, servidor == Servidor::Sefaz && laco != Laco::Contingencia, notas);
  }
  // What the notes ask fails each of them with the page, while what the probe asks
  // answers: SEFAZ's consultation and its status service, the cloud's import and its
  // list.
  void DerrubarNotas(Servidor servidor) {
    if (servidor == Servidor::Sefaz) {
      sefaz_->Roteiro({{Servico::Consulta, {}, {}, PaginaDaSefaz()}});
      return;
    }
    nuvem_.On("POST", RotaImportacao(), PaginaDaNuvem());
    nuvem_.On("GET", RotaNotas(), {200, "[]"});
  }
  // The requests of the notes that reached what they ask of the service.
  std::size_t PedidosDasNotas(Servidor servidor) const {
    if (servidor == Servidor::Sefaz) return sefaz_->Pedidos(Servico::Consulta).size();
    return Importadas().size();
  }
  // What the run says of a service that answers its probe and fails each of the notes
  // `nomes`, one after another from the run's first (`do_inicio`) or from the last note
  // it landed: `ja_falharam`, each had failed so in an earlier run.
  static std::string FalhaNasNotas(Servidor servidor, const std::vector<std::string>& nomes, bool ja_falharam,
                                   bool do_inicio = true) {
    std::string lista;
    for (std::size_t i = 0; i < nomes.size(); ++i)
      lista += (i == 0 ? "" : i + 1 == nomes.size() ? " e " : ", ") + nomes[i];
    const std::string quais = nomes.size() == 1 ? "à única nota tentada (" + lista + ")"
                                                : "a cada uma das " + std::to_string(nomes.size()) +
                                                      (do_inicio ? " notas tentadas (" : " últimas notas tentadas (") +
                                                      lista + ")";
    const std::string apos = nomes.size() == 1 ? "em seguida" : do_inicio ? "após a segunda nota" : "após a segunda delas";
    const std::string a_quem = servidor == Servidor::Sefaz ? "se a SEFAZ do estado anuncia indisponibilidade."
                                                           : "informe o suporte do ZELT, citando essas notas.";
    const std::string conselho =
        ja_falharam ? ": está no ar, mas falha nessas notas, que já tinham falhado assim em execuções anteriores (as "
                      "notas pendentes que não falharam são tentadas antes delas). Execute a tarefa de novo mais "
                      "tarde; se continuarem falhando, verifique o proxy (quando houver) e " +
                          a_quem
                    : std::string(": está no ar, mas falha nessas notas. Execute a tarefa de novo: ") +
                          (nomes.size() == 1 ? "essa nota fica" : "essas notas ficam") +
                          " para depois das outras notas pendentes. Se continuarem falhando, verifique o proxy "
                          "(quando houver) e " +
                          a_quem;
    if (servidor == Servidor::Sefaz)
      return "a SEFAZ (127.0.0.1) respondeu HTTP 500, sem uma resposta do serviço, " + quais +
             ", embora tenha respondido à consulta de status do serviço feita " + apos + conselho;
    return "o serviço ZELT (127.0.0.1) respondeu HTTP 500 Internal Server Error, sem uma resposta do serviço, " +
           quais + ", embora tenha respondido à consulta feita " + apos + " para verificar o serviço" + conselho;
  }
  // The probes that reached the service: SEFAZ's status, the cloud's empty list.
  std::size_t Sondagens(Servidor servidor) const {
    if (servidor == Servidor::Sefaz) return sefaz_->Pedidos(Servico::Status).size();
    const auto pedidos = nuvem_.ResourceRequests();
    return static_cast<std::size_t>(std::count_if(pedidos.begin(), pedidos.end(), [](const fake::RecordedRequest& p) {
      return p.method == "GET" && p.path == RotaNotas() &&
             p.query == "dataEmissaoInicio=2000-01-01&dataEmissaoFim=2000-01-01";
    }));
  }
  // Every request of the run that reached the service, the probe's included.
  std::size_t Pedidos(Servidor servidor) const {
    return servidor == Servidor::Sefaz ? sefaz_->Pedidos().size() : nuvem_.ResourceRequests().size();
  }
  void EsquecerPedidos() {
    sefaz_->LimparPedidos();
    nuvem_.ClearRequests();
  }
  // Whether note i went through to its end (in this run or an earlier one).
  bool Concluida(Laco laco, int i) {
    switch (laco) {
      case Laco::Contingencia: return Linha(Chave(i))->FieldByName("Situacao").AsString() == "AUTORIZADA";
      case Laco::MensagensMortas:
        // Imported, and so its dead letter gone.
        return Count("select count(*) as n from nfce_mensagemcloud_morta where Mensagem like ?",
                     {db::Value::Str("%" + Chave(i) + "%")}) == 0;
      case Laco::ERP:
        return Count("select count(*) as n from nfce_notaeletronica where ChaveEletronica = ? and Integrado = 1",
                     {db::Value::Str(Chave(i, 1))}) == 1;
      default: return Registrou("Nota " + Chave(i) + " importada com sucesso.");
    }
  }
  int ErrosDaNota(Laco laco, int i) const {
    const std::string erro = ErroNota(laco, i);
    return static_cast<int>(
        std::count_if(log_.begin(), log_.end(), [&](const std::string& l) { return l.rfind(erro, 0) == 0; }));
  }

  static constexpr const char* kImportada = R"({"situacao":"snAutorizada","protocolo":"129240000000001"})";
};

}  // namespace tarefas

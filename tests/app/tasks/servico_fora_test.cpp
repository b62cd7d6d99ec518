// A peer that fails as a whole in the middle of a task's notes: the cloud service
// silent, unreachable or trickling, SEFAZ silent, refusing or cutting the link, the
// database held by another session past the lock bound. The run ends at the first
// note with one message naming the peer and what to check, logged and raised, after
// one bound; the notes after it are not attempted. A bound a test waits out is set
// short, and only for the peer that falls silent; every other exchange keeps the
// fixture's bound, far beyond what any answer takes on a loaded machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

#include "app/db/database_lock.h"
#include "app/services/emissor/emissor_dude.h"
#include "app/services/importar_notas_erp.h"
#include "app/services/importar_notas_zelt.h"
#include "app/services/importar_notas_zelt_nota.h"
#include "app/services/transmitir_contingencia.h"
#include "base/peer_wait.h"
#include "cloud/client.h"
#include "cloud/client_auth.h"
#include "cloud/rest.h"
#include "support/fake_tds.h"
#include "support/montagem.h"
#include "tests/app/tasks/servico_fora.h"

namespace tarefas {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// ---- the cloud service

// Silent, unreachable, trickling, or answering 500 with nothing: the run ends at the
// first note. Or down behind its gateway, which answers every request in its place,
// 504 without a body or 503 with its HTML page: the status a gateway also gives for
// one note the service takes too long over, judged as a page is, by the probe; the run
// ends at the second note, the probe having met the gateway too.
enum class Nuvem { Silenciosa, Inalcancavel, ContaGotas, Gateway504, Html503, Vazia500 };

class NuvemFora : public ServicoFora, public ::testing::WithParamInterface<std::tuple<Laco, Nuvem>> {};

TEST_P(NuvemFora, EndsTheRunAtTheFirstNote) {
  const auto [laco, nuvem] = GetParam();
  Preparar(laco, false);
  // The lookup of every note and the import both fail the same way.
  fake::CannedResponse resposta{200, "{}", "application/json", fake::kSilentUntilStopped};
  if (nuvem == Nuvem::ContaGotas) {
    // Ten bytes a second, far under the floor: the body would take 40 s.
    resposta = {200, "{" + std::string(400, ' ') + "}"};
    resposta.chunked = true;
    resposta.encoding = fake::Encoding::kIdentity;
    resposta.piece_bytes = 1;
    resposta.pause_ms = 100;
  }
  if (nuvem == Nuvem::Gateway504) resposta = {504, "", "text/plain"};
  if (nuvem == Nuvem::Html503) resposta = {503, PaginaDeGateway(503, "Service Temporarily Unavailable"), "text/html"};
  if (nuvem == Nuvem::Vazia500) resposta = {500, "", "text/plain"};
  const bool gateway = nuvem == Nuvem::Gateway504 || nuvem == Nuvem::Html503;
  for (int i = 1; i <= kNotas; ++i) nuvem_.On("GET", RotaNota(Chave(i)), resposta);
  nuvem_.On("POST", RotaImportacao(), resposta);
  // The gateway answers the run's probe (the list) in the service's place too.
  if (gateway) nuvem_.On("GET", RotaNotas(), resposta);
  if (nuvem == Nuvem::Inalcancavel) app::TOstrelResources::GetInstance().SetVelmoraCloud("http://127.0.0.1:1/");
  const bool espera = nuvem == Nuvem::Silenciosa || nuvem == Nuvem::ContaGotas;
  if (espera) EsperaCurtaDaNuvem();

  const Fim fim = Rodar(laco);
  ConferirInterrompida(laco, fim, "serviço ZELT (127.0.0.1)", gateway ? 2 : 1);
  if (nuvem == Nuvem::Inalcancavel) return;  // nothing to wait for
  // One request of the first note at most, after the list of the window's first
  // click; behind the gateway, the second note's and the probe besides. (One that
  // waits out the short span on a loaded machine may give up before its request is in
  // the fake's hands: only a second one would be a fault.)
  const std::size_t pedidos = (laco == Laco::ImportarFaltantes ? 2u : 1u) + (gateway ? 2u : 0u);
  if (espera) {
    EXPECT_LE(nuvem_.ResourceRequests().size(), pedidos) << Log();
  } else {
    EXPECT_EQ(nuvem_.ResourceRequests().size(), pedidos) << Log();
  }
  if (resposta.status >= 500) {
    // The gateway's status is the whole answer: no wait.
    EXPECT_THAT(fim.erro, HasSubstr("o serviço ZELT (127.0.0.1) não está atendendo: respondeu HTTP " +
                                    std::to_string(resposta.status)));
    EXPECT_THAT(fim.erro, HasSubstr(gateway ? ", sem uma resposta do serviço, como na nota anterior e na consulta "
                                              "feita em seguida para verificar o serviço."
                                            : ", sem uma resposta do serviço."));
    return;
  }
  // An answer under the cloud client's floor ends once a span has passed under it.
  ConferirEspera(fim, "o serviço ZELT", kVao);
  // What ends the wait is a span of silence, or under the floor: not the whole request.
  EXPECT_EQ(EsperaDita(fim, "o serviço ZELT"),
            "Aguardando o serviço ZELT (127.0.0.1) (desiste após 1 s sem resposta ou abaixo de 256 bytes/s)…");
}

std::string NomeNuvemFora(const ::testing::TestParamInfo<std::tuple<Laco, Nuvem>>& info) {
  const char* nomes[] = {"Silenciosa", "Inalcancavel", "ContaGotas", "Gateway504", "Html503", "Vazia500"};
  return std::string(NomeLaco(std::get<0>(info.param))) + "_" + nomes[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Lacos, NuvemFora,
    ::testing::Combine(::testing::Values(Laco::IntegrarTudo, Laco::MensagensMortas, Laco::ImportarFaltantes, Laco::ERP),
                       ::testing::Values(Nuvem::Silenciosa, Nuvem::Inalcancavel, Nuvem::ContaGotas, Nuvem::Gateway504,
                                         Nuvem::Html503)),
    NomeNuvemFora);
INSTANTIATE_TEST_SUITE_P(QualquerStatus5xx, NuvemFora,
                         ::testing::Values(std::tuple{Laco::IntegrarTudo, Nuvem::Vazia500},
                                           std::tuple{Laco::ERP, Nuvem::Vazia500}),
                         NomeNuvemFora);

// An exception observer that handles every failure of a note still never hides the
// cloud's own failure from the loop.
TEST_F(ServicoFora, AnObserverThatHandlesFailuresLetsTheCloudsOwnThrough) {
  class TrataTudo final : public app::IOstrelServiceImportarNotasZeltNotaObserverException {
   public:
    TrataTudo& Nota(app::TOstrelModeloNotaEletronica*) override { return *this; }
    TrataTudo& Erro(const std::exception&) override { return *this; }
    bool Executar() override {
      ++tratadas;
      return true;
    }
    int tratadas = 0;
  };
  const auto trata = std::make_shared<TrataTudo>();
  const auto processador = app::NewOstrelServiceImportarNotasZeltNota();
  processador->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresa).AddObserverErro(trata);
  for (int i = 1; i <= 2; ++i) GuardarXml(Chave(i), ProcNFe(NFCeAssinada(i)));
  app::TOstrelModeloNotaEletronica nota;
  nota.Ambiente = TNFCeAmbiente::taHomologacao;

  // The note's own failure (an error status for it) is the observer's.
  nuvem_.On("GET", RotaNota(Chave(1)), {500, R"({"message":"Falha interna"})"});
  nota.ChaveEletronica = Chave(1);
  EXPECT_NO_THROW(processador->Processar(nota));
  EXPECT_EQ(trata->tratadas, 1);
  // Its gateway answering in its place is not.
  nuvem_.On("GET", RotaNota(Chave(2)), {503, PaginaDeGateway(503, "Service Unavailable"), "text/html"});
  nota.ChaveEletronica = Chave(2);
  EXPECT_THROW(processador->Processar(nota), EGBRestException);
  EXPECT_EQ(trata->tratadas, 1);
  // Nor a page in its place, which only the loop tells from the note's own failure.
  nuvem_.On("GET", RotaNota(Chave(2)), {500, PaginaDeGateway(500, "Internal Server Error"), "text/html"});
  EXPECT_THROW(processador->Processar(nota), EGBRestException);
  EXPECT_EQ(trata->tratadas, 1);
  // Nor the cloud silent past its span.
  nuvem_.On("GET", RotaNota(Chave(2)), {200, "{}", "application/json", fake::kSilentUntilStopped});
  EsperaCurtaDaNuvem();
  EXPECT_THROW(processador->Processar(nota), EGBRestExceptionTimeout);
  EXPECT_EQ(trata->tratadas, 1);
}

// ---- SEFAZ

// Silent, refusing, cutting the link at the consultation or at the batch's result,
// 500 without a body at the consultation: the run ends at the first note. Or down
// behind its gateway, which answers its status service too: 503 with its page at the
// consultation, 504 without a body at the send; judged as a page is, by the probe, the
// run ends at the second note.
enum class Sefaz { Silenciosa, Recusa, QuedaNaConsulta, QuedaNoRecibo, Gateway503, Gateway504NoEnvio, Vazia500 };

class SefazFora : public ServicoFora, public ::testing::WithParamInterface<std::tuple<Laco, Sefaz>> {};

TEST_P(SefazFora, EndsTheRunAtTheFirstNote) {
  const auto [laco, sefaz] = GetParam();
  // The cloud loops ask SEFAZ for the authorisation their notes lack; the
  // contingency's notes are unknown to SEFAZ, so each is consulted and then sent.
  Preparar(laco, laco != Laco::Contingencia);
  switch (sefaz) {
    case Sefaz::Silenciosa:
      sefaz_->Roteiro({{Servico::Consulta, {}, {}, {.falha = fakesefaz::Falha::Silencio}}});
      EsperaCurtaDaSefaz();
      break;
    case Sefaz::Recusa: {
      // Every address at a port where nothing listens.
      const std::string porta = ":" + std::to_string(sefaz_->Porta()) + "/";
      base::WriteFileAtomic(dir_.path() / "sefaz.ini", base::ReplaceAll(sefaz_->TabelaServicos(), porta, ":1/"));
      break;
    }
    case Sefaz::QuedaNaConsulta:
      sefaz_->Roteiro({{Servico::Consulta, {}, {}, {.falha = fakesefaz::Falha::QuedaConexao}}});
      break;
    case Sefaz::QuedaNoRecibo:
      // The batch is received (103) and the link is cut when its result is asked:
      // the receipt's status says nothing of the note.
      sefaz_->Roteiro({{Servico::Autorizacao, {}, {}, {.cStat = 103}},
                       {Servico::RetAutorizacao, {}, {}, {.falha = fakesefaz::Falha::QuedaConexao}}});
      break;
    case Sefaz::Gateway503: {
      const fakesefaz::Resposta gateway{.falha = fakesefaz::Falha::Gateway, .statusHttp = 503,
                                        .paginaHttp = PaginaDeGateway(503, "Service Unavailable")};
      sefaz_->Roteiro({{Servico::Consulta, {}, {}, gateway}, {Servico::Status, {}, {}, gateway}});
      break;
    }
    case Sefaz::Gateway504NoEnvio: {
      // The consultation answers (the note is unknown); the send meets the gateway, and
      // so does the status service.
      const fakesefaz::Resposta gateway{.falha = fakesefaz::Falha::Gateway, .statusHttp = 504};
      sefaz_->Roteiro({{Servico::Autorizacao, {}, {}, gateway}, {Servico::Status, {}, {}, gateway}});
      break;
    }
    case Sefaz::Vazia500:
      sefaz_->Roteiro({{Servico::Consulta, {}, {}, {.falha = fakesefaz::Falha::Gateway, .statusHttp = 500}}});
      break;
  }
  const Fim fim = Rodar(laco);

  const bool gateway = sefaz == Sefaz::Gateway503 || sefaz == Sefaz::Gateway504NoEnvio;
  ConferirInterrompida(laco, fim, "SEFAZ (127.0.0.1)", gateway ? 2 : 1);
  // Behind the gateway: both notes' requests and the status service's.
  for (const auto& [caso, status, pedidos] : {std::tuple{Sefaz::Gateway503, 503, 3u},
                                              std::tuple{Sefaz::Gateway504NoEnvio, 504, 5u},
                                              std::tuple{Sefaz::Vazia500, 500, 1u}}) {
    if (sefaz != caso) continue;
    EXPECT_THAT(fim.erro, HasSubstr("a SEFAZ (127.0.0.1) não está atendendo: respondeu HTTP " +
                                    std::to_string(status)));
    EXPECT_EQ(sefaz_->Pedidos().size(), pedidos) << Log();
    if (gateway) {
      EXPECT_EQ(sefaz_->Pedidos(Servico::Status).size(), 1u) << Log();
    }
  }
  // (Refused, or cut without an answer, it costs no wait at all.)
  if (sefaz == Sefaz::Silenciosa) {
    EXPECT_THAT(fim.erro, HasSubstr("a SEFAZ (127.0.0.1) não respondeu dentro do tempo limite."));
    // Nothing moved for one time-out (connecting included), on the first note's
    // consultation alone; the whole exchange is bound at three, and the window is told
    // so while it lasts. (On a loaded machine the handshake may take the whole bound,
    // and the consultation never reach the fake: only a second one would be a fault.)
    ConferirEspera(fim, "a SEFAZ", kVao);
    EXPECT_LE(sefaz_->Pedidos().size(), 1u) << Log();
    EXPECT_EQ(EsperaDita(fim, "a SEFAZ"), "Aguardando a SEFAZ (127.0.0.1) (desiste após 1 s sem resposta ou aos 3 s)…");
  }
  if (laco == Laco::Contingencia) {
    EXPECT_FALSE(RegistrouParte("  SEFAZ: retorno 103")) << Log();
    for (int i = 1; i <= kNotas; ++i) EXPECT_EQ(Linha(Chave(i))->FieldByName("Situacao").AsString(), "CONTINGENCIA");
    // Loaded and not done: the next run takes them up again.
    EXPECT_EQ(contingencia_->CarregarPendentes(), kNotas);
  } else {
    EXPECT_TRUE(Importadas().empty());
  }
}

std::string NomeSefazFora(const ::testing::TestParamInfo<std::tuple<Laco, Sefaz>>& info) {
  const char* nomes[] = {"Silenciosa",         "Recusa", "QuedaNaConsulta", "QuedaNoRecibo", "Gateway503",
                         "Gateway504NoEnvio", "Vazia500"};
  return std::string(NomeLaco(std::get<0>(info.param))) + "_" + nomes[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Lacos, SefazFora,
                         ::testing::Values(std::tuple{Laco::Contingencia, Sefaz::Silenciosa},
                                           std::tuple{Laco::Contingencia, Sefaz::Recusa},
                                           std::tuple{Laco::Contingencia, Sefaz::QuedaNaConsulta},
                                           std::tuple{Laco::Contingencia, Sefaz::QuedaNoRecibo},
                                           std::tuple{Laco::Contingencia, Sefaz::Gateway503},
                                           std::tuple{Laco::Contingencia, Sefaz::Gateway504NoEnvio},
                                           std::tuple{Laco::Contingencia, Sefaz::Vazia500},
                                           std::tuple{Laco::IntegrarTudo, Sefaz::Silenciosa},
                                           std::tuple{Laco::IntegrarTudo, Sefaz::Gateway503},
                                           std::tuple{Laco::MensagensMortas, Sefaz::Gateway503},
                                           std::tuple{Laco::ImportarFaltantes, Sefaz::Gateway503}),
                         NomeSefazFora);

// ---- a note's own error, which the service wrote

// An error status that the service itself answered for the note (a 4xx, or a 5xx with
// its JSON or its SOAP fault) is that note's: logged with it, and the run goes on to
// the end, every note taken up.
enum class ErroDaNota { Nuvem400, NuvemJson500, SefazFalhaSoap500 };

class ErroDaNotaSegue : public ServicoFora, public ::testing::WithParamInterface<std::tuple<Laco, ErroDaNota>> {};

TEST_P(ErroDaNotaSegue, LogsEachNoteAndGoesOn) {
  const auto [laco, erro] = GetParam();
  const bool sefaz = erro == ErroDaNota::SefazFalhaSoap500;
  // The cloud loops' notes lack the authorisation when SEFAZ is asked for it.
  Preparar(laco, sefaz && laco != Laco::Contingencia);
  if (sefaz) {
    sefaz_->Roteiro({{Servico::Consulta, {}, {}, {.falha = fakesefaz::Falha::Http500, .textoFalha = "Erro no pedido"}}});
  } else {
    const fake::CannedResponse resposta =
        erro == ErroDaNota::Nuvem400 ? fake::CannedResponse{400, R"({"message":"Requisição inválida"})"}
                                     : fake::CannedResponse{500, R"({"message":"Falha interna"})"};
    for (int i = 1; i <= kNotas; ++i) nuvem_.On("GET", RotaNota(Chave(i)), resposta);
    nuvem_.On("POST", RotaImportacao(), resposta);
  }

  const Fim fim = Rodar(laco);
  EXPECT_EQ(fim.erro, "") << Log();
  const std::string erro_da_nota = laco == Laco::ERP            ? "  Erro ao importar a nota "
                                   : laco == Laco::Contingencia ? "  Erro ao processar a nota "
                                                                : "Erro ao processar nota ";
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(), [&](const std::string& l) { return l.rfind(erro_da_nota, 0) == 0; }),
            kNotas)
      << Log();
  EXPECT_TRUE(RegistrouParte(InicioNota(laco, kNotas))) << Log();
  EXPECT_EQ(log_.back(), laco == Laco::ERP ? "Importação concluída." : "Processamento concluído.");
  EXPECT_FALSE(RegistrouParte("Tarefa interrompida")) << Log();
}

std::string NomeErroDaNota(const ::testing::TestParamInfo<std::tuple<Laco, ErroDaNota>>& info) {
  const char* nomes[] = {"Nuvem400", "NuvemJson500", "SefazFalhaSoap500"};
  return std::string(NomeLaco(std::get<0>(info.param))) + "_" + nomes[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Nuvem, ErroDaNotaSegue,
    ::testing::Combine(::testing::Values(Laco::IntegrarTudo, Laco::MensagensMortas, Laco::ImportarFaltantes, Laco::ERP),
                       ::testing::Values(ErroDaNota::Nuvem400, ErroDaNota::NuvemJson500)),
    NomeErroDaNota);
INSTANTIATE_TEST_SUITE_P(Sefaz, ErroDaNotaSegue,
                         ::testing::Values(std::tuple{Laco::Contingencia, ErroDaNota::SefazFalhaSoap500},
                                           std::tuple{Laco::IntegrarTudo, ErroDaNota::SefazFalhaSoap500}),
                         NomeErroDaNota);

// ---- a page in place of the service's answer

// A 5xx with an HTML page is the page of the service's framework when the service
// failed on that one note, or of a proxy in front of a service that is down. One
// note's page costs that note, and so does the service's own error. When the very
// next note meets the same page, the run asks the service, with a request that
// touches no note (SEFAZ's status service, the cloud service's list of an empty
// period), whether it is down: the same page there ends the run, naming the service,
// its host and the status; the service's answer there lets the run go on. What an
// earlier run learnt only orders the notes, so every run, after every start and on
// every till, ends the same. The cloud loops' import, or SEFAZ's consultation, answers
// so.
class PaginaNoLugar : public PaginasDoServico, public ::testing::WithParamInterface<std::tuple<Laco, Servidor>> {
 protected:
  // The task run run after run on the same objects, after a new start, and on another
  // till while the first is still open, the service failing each run the same way
  // (`derrubar`, after the window's first click). `conferir` checks each run, given the
  // requests the service had before it.
  void EmCadaExecucao(const std::function<void()>& derrubar,
                      const std::function<void(const Fim&, std::size_t)>& conferir) {
    const auto [laco, servidor] = GetParam();
    const struct {
      const char* nome;
      std::function<void()> antes;
    } execucoes[] = {
        {"the first run", [] {}},
        {"the next click", [] {}},
        {"after a new start", [this] { NovoPrograma(false); }},
        {"on another till", [this] { NovoPrograma(true); }},
    };
    for (const auto& execucao : execucoes) {
      SCOPED_TRACE(execucao.nome);
      execucao.antes();
      log_.clear();
      EsquecerPedidos();
      // The window's first click, before the confirmation; the service falls after it.
      if (laco == Laco::Contingencia && contingencia_->CarregarPendentes() != kNotas) ADD_FAILURE() << Log();
      if (laco == Laco::ImportarFaltantes) {
        nuvem_.On("GET", RotaNotas(), {200, "[]"});
        if (zelt_->ConsultarFaltantes() != kNotas) ADD_FAILURE() << Log();
      }
      derrubar();
      const std::size_t antes = Pedidos(servidor);
      conferir(Rodar(laco), antes);
    }
  }

};

TEST_P(PaginaNoLugar, OneNotesPageCostsThatNoteAlone) {
  const auto [laco, servidor] = GetParam();
  Preparar(laco, servidor);
  // Pages on notes 2 and 4, the service's own error on note 3 between them.
  Responder(laco, servidor, [](int i) -> std::optional<Resposta> {
    if (i == 2 || i == 4) return Resposta::Pagina500;
    if (i == 3) return Resposta::DoServico500;
    return std::nullopt;
  });

  const Fim fim = Rodar(laco);
  ao_registrar_ = nullptr;
  EXPECT_EQ(fim.erro, "") << Log();
  EXPECT_FALSE(RegistrouParte("Tarefa interrompida")) << Log();
  EXPECT_EQ(log_.back(), laco == Laco::ERP ? "Importação concluída." : "Processamento concluído.");
  for (int i = 1; i <= kNotas; ++i) {
    const bool falhou = i >= 2 && i <= 4;
    EXPECT_EQ(ErrosDaNota(laco, i), falhou ? 1 : 0) << "note " << i << "\n" << Log();
    EXPECT_EQ(Concluida(laco, i), !falhou) << "note " << i << "\n" << Log();
  }
  // No two pages in a row: nothing was asked besides the notes.
  EXPECT_EQ(Sondagens(servidor), 0u);
}

// The service down: the same page to the notes and to the probe. Every run ends at
// the second note it takes up, with the same message, after three requests (two
// notes and the probe): run after run on the same objects, after a new start, and on
// another till while the first is still open.
TEST_P(PaginaNoLugar, AServiceDownEndsEveryRunAtItsSecondNote) {
  const Laco laco = std::get<0>(GetParam());
  const Servidor servidor = std::get<1>(GetParam());
  Preparar(laco, servidor);
  const std::string fora =
      servidor == Servidor::Sefaz
          ? "a SEFAZ (127.0.0.1) não está atendendo: respondeu HTTP 500, sem uma resposta do serviço, como na nota "
            "anterior e na consulta de status do serviço feita em seguida. Verifique a conexão desta máquina com a "
            "internet e se o serviço da SEFAZ está no ar, e execute a tarefa de novo."
          : "o serviço ZELT (127.0.0.1) não está atendendo: respondeu HTTP 500 Internal Server Error, sem uma resposta "
            "do serviço, como na nota anterior e na consulta feita em seguida para verificar o serviço. Verifique se o "
            "serviço ZELT está no ar e a conexão desta máquina com a internet (e o proxy, quando houver), e execute a "
            "tarefa de novo; se persistir, informe o suporte do ZELT.";
  EmCadaExecucao([&] { Derrubar(servidor); }, [&](const Fim& fim, std::size_t antes) {
    EXPECT_THAT(fim.erro, StartsWith("Tarefa interrompida na nota ")) << Log();
    EXPECT_THAT(fim.erro, EndsWith(": " + fora + " As notas seguintes não foram processadas.")) << Log();
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.back(), fim.erro);
    EXPECT_FALSE(Registrou("Processamento concluído.")) << Log();
    EXPECT_FALSE(Registrou("Importação concluída.")) << Log();
    EXPECT_EQ(Pedidos(servidor) - antes, 3u) << Log();
    EXPECT_EQ(Sondagens(servidor), 1u) << Log();
    // The first of the two was logged as its note's own failure, the second ended
    // the run.
    EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                            [&](const std::string& l) { return l.find("Erro ao ") != std::string::npos; }),
              1)
        << Log();
  });
}

// Two notes the service fails on alone, side by side, page in every run while the
// service answers its probe: every run, after a new start and on another till,
// reaches the notes after them, each page logged as its note's own, and ends as
// concluded when any note went through.
TEST_P(PaginaNoLugar, TwoNotesThatPageSideBySideLetEveryRunReachTheOthers) {
  const auto [laco, servidor] = GetParam();
  Preparar(laco, servidor);
  const auto respostas = [](int i) -> std::optional<Resposta> {
    if (i == 3 || i == 4) return Resposta::Pagina500;
    return std::nullopt;
  };
  const struct {
    const char* nome;
    std::function<void()> antes;
  } execucoes[] = {
      {"the first run", [] {}},
      {"after a new start", [this] { NovoPrograma(false); }},
      {"on another till", [this] { NovoPrograma(true); }},
  };
  if (servidor == Servidor::Nuvem) nuvem_.On("GET", RotaNotas(), {200, "[]"});
  // The contingency, the dead letters and the ERP import leave the notes they landed
  // out of their next runs, which then have nothing but the two that page: those runs
  // are not concluded.
  const bool so_as_que_falham = laco == Laco::Contingencia || laco == Laco::MensagensMortas || laco == Laco::ERP;
  bool primeira = true;
  for (const auto& execucao : execucoes) {
    SCOPED_TRACE(execucao.nome);
    execucao.antes();
    log_.clear();
    EsquecerPedidos();
    Responder(laco, servidor, respostas);
    if (laco == Laco::ImportarFaltantes && zelt_->ConsultarFaltantes() != kNotas) ADD_FAILURE() << Log();

    const Fim fim = Rodar(laco);
    ao_registrar_ = nullptr;
    if (so_as_que_falham && !std::exchange(primeira, false)) {
      // Both had failed so in the first run.
      EXPECT_EQ(fim.erro, "Tarefa não concluída: " +
                              FalhaNasNotas(servidor, {NomeNota(laco, 3), NomeNota(laco, 4)}, true))
          << Log();
      EXPECT_EQ(log_.back(), fim.erro);
    } else {
      primeira = false;
      EXPECT_EQ(fim.erro, "") << Log();
      EXPECT_EQ(log_.back(), laco == Laco::ERP ? "Importação concluída." : "Processamento concluído.");
    }
    for (int i = 1; i <= kNotas; ++i) {
      const bool pagina = i == 3 || i == 4;
      EXPECT_EQ(ErrosDaNota(laco, i), pagina ? 1 : 0) << "note " << i << "\n" << Log();
      EXPECT_EQ(Concluida(laco, i), !pagina) << "note " << i << "\n" << Log();
    }
    // One probe, after the second page; the service answered it.
    EXPECT_EQ(Sondagens(servidor), 1u) << Log();
  }
}

// The service answers its probe, and what the notes ask of it fails each of them with
// the page. Every run ends at its third note, after three of the notes' requests and
// one probe, naming those three: run after run, after a new start, and on another till
// while the first is still open. Each run takes first the notes no run has tried,
// then those whose failure is oldest: the second run the notes 4 to 6, the third 1 to
// 3 again, saying that they had failed before. Run again once the service takes the
// notes, as the message says, the run lands every note.
TEST_P(PaginaNoLugar, AServiceThatFailsEveryNoteWhileItsProbeAnswersEndsEveryRunAtItsThirdNote) {
  const Laco laco = std::get<0>(GetParam());
  const Servidor servidor = std::get<1>(GetParam());
  Preparar(laco, servidor);
  int execucao = 0;
  EmCadaExecucao([&] { DerrubarNotas(servidor); }, [&](const Fim& fim, std::size_t) {
    const int primeira = execucao % 2 == 0 ? 1 : 4;
    const bool ja_falharam = execucao++ >= 2;
    EXPECT_EQ(fim.erro, "Tarefa interrompida na nota " + NomeNota(laco, primeira + 2) + ": " +
                            FalhaNasNotas(servidor,
                                          {NomeNota(laco, primeira), NomeNota(laco, primeira + 1),
                                           NomeNota(laco, primeira + 2)},
                                          ja_falharam) +
                            " As notas seguintes não foram processadas.")
        << Log();
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.back(), fim.erro);
    EXPECT_FALSE(Registrou("Processamento concluído.")) << Log();
    EXPECT_FALSE(Registrou("Importação concluída.")) << Log();
    EXPECT_EQ(PedidosDasNotas(servidor), 3u) << Log();
    EXPECT_EQ(Sondagens(servidor), 1u) << Log();
    // The first two were logged as their notes' own failures, the third ended the run.
    EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                            [&](const std::string& l) { return l.find("Erro ao ") != std::string::npos; }),
              2)
        << Log();
    for (int i = 1; i <= kNotas; ++i) EXPECT_FALSE(Concluida(laco, i)) << "note " << i;
  });

  // The service takes the notes again.
  log_.clear();
  sefaz_->LimparRoteiro();
  nuvem_.On("POST", RotaImportacao(), {200, kImportada});
  if (laco == Laco::Contingencia && contingencia_->CarregarPendentes() != kNotas) ADD_FAILURE() << Log();
  if (laco == Laco::ImportarFaltantes && zelt_->ConsultarFaltantes() != kNotas) ADD_FAILURE() << Log();
  const Fim fim = Rodar(laco);
  EXPECT_EQ(fim.erro, "") << Log();
  EXPECT_EQ(log_.back(), laco == Laco::ERP ? "Importação concluída." : "Processamento concluído.");
  for (int i = 1; i <= kNotas; ++i) EXPECT_TRUE(Concluida(laco, i)) << "note " << i << "\n" << Log();
}

// A run whose every note met that page ends so even when it has fewer notes than the
// bound: never "concluído".
TEST_P(PaginaNoLugar, ARunOfNothingButThatPageIsNotConcluded) {
  const auto [laco, servidor] = GetParam();
  Preparar(laco, servidor, 2);
  DerrubarNotas(servidor);

  const Fim fim = Rodar(laco);
  EXPECT_EQ(fim.erro, "Tarefa não concluída: " + FalhaNasNotas(servidor, {NomeNota(laco, 1), NomeNota(laco, 2)}, false))
      << Log();
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.back(), fim.erro);
  EXPECT_FALSE(Registrou("Processamento concluído.")) << Log();
  EXPECT_FALSE(Registrou("Importação concluída.")) << Log();
  EXPECT_EQ(Sondagens(servidor), 1u) << Log();
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(ErrosDaNota(laco, i), 1) << "note " << i << "\n" << Log();
}

// Two notes in a row meet the page, and the check the run makes right after them gets
// no answer: the run ends at the second note saying that it was that check, and what
// it met, without the check's own address (a list of one instant in 2000 that would
// tell the user nothing). Its advice followed (the service and the line back), the
// run lands every note.
TEST_P(PaginaNoLugar, AProbeWithoutAnAnswerIsToldAsTheCheckMadeAfterTheTwoPages) {
  const auto [laco, servidor] = GetParam();
  Preparar(laco, servidor);
  DerrubarNotas(servidor);
  TVelmoraClient& cliente = hub_->VelmoraClient(TNFCeAmbiente::taHomologacao);
  const int espera = cliente.Timeout();
  if (servidor == Servidor::Sefaz) {
    sefaz_->Roteiro({{Servico::Status, {}, {}, {.falha = fakesefaz::Falha::QuedaConexao}}});
  } else {
    nuvem_.On("GET", RotaNotas(), {200, "[]", "application/json", fake::kSilentUntilStopped});
    // Only the check waits out a short span: it is set once the second page is in.
    int paginas = 0;
    cliente.OnError([&cliente, paginas](const EGBRestException& e) mutable {
      if (e.StatusCode() == 500 && ++paginas == 2) cliente.Timeout(static_cast<int>(kVao.count()));
    });
  }

  const Fim fim = Rodar(laco);
  const std::string pagina =
      servidor == Servidor::Sefaz
          ? "a SEFAZ (127.0.0.1) respondeu HTTP 500, sem uma resposta do serviço, a esta nota e à anterior, e a "
            "consulta de status do serviço feita em seguida falhou: não foi possível obter resposta da SEFAZ "
            "(127.0.0.1)"
          : "o serviço ZELT (127.0.0.1) respondeu HTTP 500 Internal Server Error, sem uma resposta do serviço, a esta "
            "nota e à anterior, e a consulta feita em seguida para verificar o serviço falhou: o serviço ZELT "
            "(127.0.0.1) ";
  EXPECT_THAT(fim.erro, StartsWith("Tarefa interrompida na nota " + NomeNota(laco, 2) + ": " + pagina)) << Log();
  const std::string conselho =
      servidor == Servidor::Sefaz
          ? " Verifique a conexão desta máquina com a internet e se o serviço da SEFAZ está no ar, e execute a "
            "tarefa de novo."
          : " Verifique a conexão com a internet e tente de novo.";
  EXPECT_THAT(fim.erro, EndsWith(conselho + " As notas seguintes não foram processadas."));
  for (const char* endereco : {"2000-01-01", "http", "NfeStatusServico"})
    EXPECT_THAT(fim.erro, Not(HasSubstr(endereco)));
  EXPECT_EQ(log_.back(), fim.erro);
  // (A check that gives up on a loaded machine may do so before its request is in the
  // fake's hands: only a second one would be a fault.)
  EXPECT_LE(Sondagens(servidor), 1u);

  // The service and the line back, the task run again.
  log_.clear();
  sefaz_->LimparRoteiro();
  nuvem_.On("POST", RotaImportacao(), {200, kImportada});
  nuvem_.On("GET", RotaNotas(), {200, "[]"});
  cliente.OnError(nullptr).Timeout(espera);
  if (laco == Laco::Contingencia && contingencia_->CarregarPendentes() != kNotas) ADD_FAILURE() << Log();
  if (laco == Laco::ImportarFaltantes && zelt_->ConsultarFaltantes() != kNotas) ADD_FAILURE() << Log();
  EXPECT_EQ(Rodar(laco).erro, "") << Log();
  for (int i = 1; i <= kNotas; ++i) EXPECT_TRUE(Concluida(laco, i)) << "note " << i << "\n" << Log();
}

std::string NomePaginaNoLugar(const ::testing::TestParamInfo<std::tuple<Laco, Servidor>>& info) {
  return std::string(NomeLaco(std::get<0>(info.param))) +
         (std::get<1>(info.param) == Servidor::Sefaz ? "_Sefaz" : "_Nuvem");
}

INSTANTIATE_TEST_SUITE_P(
    Lacos, PaginaNoLugar,
    ::testing::Values(std::tuple{Laco::IntegrarTudo, Servidor::Nuvem}, std::tuple{Laco::MensagensMortas, Servidor::Nuvem},
                      std::tuple{Laco::ImportarFaltantes, Servidor::Nuvem}, std::tuple{Laco::ERP, Servidor::Nuvem},
                      std::tuple{Laco::Contingencia, Servidor::Sefaz}, std::tuple{Laco::IntegrarTudo, Servidor::Sefaz}),
    NomePaginaNoLugar);

// SEFAZ's status service answering that the service is stopped, when two notes in a
// row met its page: the run ends there, saying so.
TEST_F(ServicoFora, SefazSayingItsServiceIsStoppedEndsTheRun) {
  Preparar(Laco::Contingencia, false);
  const fakesefaz::Resposta pagina{.falha = fakesefaz::Falha::Gateway, .statusHttp = 500,
                                   .paginaHttp = PaginaDeGateway(500, "Internal Server Error")};
  sefaz_->Roteiro({{Servico::Consulta, {}, {}, pagina}, {Servico::Status, {}, {}, {.cStat = 108}}});

  const Fim fim = Rodar(Laco::Contingencia);
  EXPECT_EQ(fim.erro, "Tarefa interrompida na nota 2: a SEFAZ (127.0.0.1) informa, na consulta de status do serviço, "
                      "que ele está parado: 108 - Serviço Paralisado Momentaneamente (curto prazo). Execute a tarefa "
                      "de novo quando o serviço da SEFAZ voltar a operar. As notas seguintes não foram processadas.")
      << Log();
  ConferirInterrompida(Laco::Contingencia, fim, "a SEFAZ (127.0.0.1)", 2, " Execute a tarefa de novo ");
  EXPECT_EQ(sefaz_->Pedidos(Servico::Status).size(), 1u);
}

// "Consultar Faltantes" asks for the period's list before any note: a status the
// service did not write is told as the loops tell it, naming the service and its host
// (alone it was a bare "HTTP 504 Gateway Timeout"), and a gateway's JSON without a
// message says its status once; the service's own error keeps its words.
TEST_F(ServicoFora, TheMissingNotesListNamesTheServiceThatDidNotAnswerIt) {
  InserirNota({.numero = 1, .situacao = "AUTORIZADA"});
  const std::string servico = "O serviço ZELT (127.0.0.1) não está atendendo: respondeu HTTP ";
  const std::string verifique =
      " Verifique se o serviço ZELT está no ar e a conexão desta máquina com a internet (e o proxy, quando houver), e "
      "execute a tarefa de novo; se persistir, informe o suporte do ZELT.";
  const struct {
    const char* nome;
    fake::CannedResponse resposta;
    std::string mensagem;
  } casos[] = {
      {"a gateway's time-out",
       {504, "", "text/plain"},
       servico + "504 Gateway Timeout (o gateway esgotou o tempo de espera pelo serviço), sem uma resposta do "
                 "serviço." + verifique},
      {"a gateway's JSON without a message",
       {503, R"({"status":503,"error":"Service Unavailable"})"},
       servico + "503 Service Unavailable (serviço indisponível), sem uma resposta do serviço." + verifique},
      {"a gateway's JSON with the service's word",
       {503, R"({"message":"Em manutenção até as 6h."})"},
       servico + "503 Service Unavailable (serviço indisponível): Em manutenção até as 6h." + verifique},
      {"a page", {500, PaginaDeGateway(500, "Internal Server Error"), "text/html"},
       servico + "500 Internal Server Error, sem uma resposta do serviço." + verifique},
      {"the service's own error", {500, R"({"message":"Falha interna"})"}, "Falha interna"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    log_.clear();
    nuvem_.On("GET", RotaNotas(), caso.resposta);
    std::string erro;
    try {
      zelt_->ConsultarFaltantes();
    } catch (const std::exception& e) {
      erro = e.what();
    }
    EXPECT_EQ(erro, caso.mensagem) << Log();
    if (caso.mensagem.rfind("O serviço", 0) == 0) {
      ASSERT_FALSE(log_.empty());
      EXPECT_EQ(log_.back(), caso.mensagem);
    }
  }
}

// A task whose company has no certificate file asks the cloud service for it before
// any note: a gateway's status there is told as the loops tell it, naming the service
// and its host, not as a bare "HTTP 504 Gateway Timeout".
TEST_F(ServicoFora, TheCertificatesFetchNamesTheServiceThatDidNotAnswerIt) {
  Preparar(Laco::IntegrarTudo, false);
  RemoverCertificadoLocal();
  nuvem_.On("GET", std::string("/velmora_brasil/v1/empresa/") + kIdEmpresa, {504, "", "text/plain"});
  const std::string mensagem =
      "O serviço ZELT (127.0.0.1) não está atendendo: respondeu HTTP 504 Gateway Timeout (o gateway esgotou o tempo "
      "de espera pelo serviço), sem uma resposta do serviço. Verifique se o serviço ZELT está no ar e a conexão desta "
      "máquina com a internet (e o proxy, quando houver), e execute a tarefa de novo; se persistir, informe o suporte "
      "do ZELT.";
  std::string erro;
  try {
    zelt_->IntegrarTudo();
  } catch (const std::exception& e) {
    erro = e.what();
  }
  EXPECT_EQ(erro, mensagem) << Log();
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.back(), mensagem);
  EXPECT_EQ(Log().find("Processando nota"), std::string::npos) << Log();
}

// ---- the database

// Another session (another till, another program) takes the database's write lock
// as the run starts and keeps it: the first note's write waits the lock bound and
// gives up busy, and so would every next one. A SQL Server that falls silent in the
// middle of the run is the same failure for the loops, at its statement bound
// (SqlServerFora below).
class BancoFora : public ServicoFora, public ::testing::WithParamInterface<Laco> {};

TEST_P(BancoFora, EndsTheRunAtTheFirstNote) {
  const Laco laco = GetParam();
  const db::ConnectionParams parametros = TravaCurta();
  Preparar(laco, laco != Laco::ERP);

  const auto outra_sessao = OutraSessao();
  outra_sessao->Execute({"begin immediate", {}});
  const Fim fim = Rodar(laco);
  outra_sessao->Execute({"rollback", {}});

  // Another session holds it: the one advice is to try again in a moment, not to look
  // at the server or the network.
  EXPECT_EQ(fim.erro, "Tarefa interrompida na nota " + NomeNota(laco, 1) + ": O banco de dados \"" + parametros.file +
                          "\" está ocupado: outra sessão (outro caixa ou programa) segura há mais de 1 segundo o que "
                          "esta operação precisa. Tente novamente em alguns instantes. (database is locked) As notas "
                          "seguintes não foram processadas.");
  ConferirInterrompida(laco, fim, "O banco de dados \"" + parametros.file + "\" está ocupado", 1,
                       " Tente novamente em alguns instantes.");
  ConferirEspera(fim, "o banco de dados", kVao);
  EXPECT_EQ(EsperaDita(fim, "o banco de dados"),
            "Aguardando o banco de dados \"" + parametros.file + "\" (desiste após 1 s ocupado por outra sessão)…");
}

std::string NomeBancoFora(const ::testing::TestParamInfo<Laco>& info) { return NomeLaco(info.param); }

INSTANTIATE_TEST_SUITE_P(Lacos, BancoFora, ::testing::Values(Laco::Contingencia, Laco::IntegrarTudo, Laco::ERP),
                         NomeBancoFora);

// The shop's SQL Server (the fake TDS server, reached through unixODBC and FreeTDS as
// a till reaches it, the settings pointed at it) answers the task with the local
// database's rows up to its first note and falls silent on that note's stored-XML
// read: nothing more comes on that link, not even the answer to the cancel. The
// statement ends at its bound and the grace for that answer, and the run with it:
// the task's lock lives in the session of that link, so nothing connects again,
// nothing more is sent (the lock's release included), and SEFAZ and the cloud hear
// of no note.
class ServidorDoBanco : public ServicoFora {
 protected:
  // The loop's notes in the local database, the server given their rows (each note's,
  // as the loop reads it again under the lock; the notes of the period; the company,
  // as the emitter is prepared), and the program pointed at the server with the
  // shipped driver (FreeTDS), its statements bound at kVao. What the server is told
  // before this decides first. The contingency's notes are loaded, as the window's
  // first click loads them.
  db::ConnectionParams ApontarParaOServidor(Laco laco, coretest::FakeSqlServer& servidor) {
    for (int i = 1; i <= kNotas; ++i) {
      if (laco == Laco::Contingencia)
        InserirNota({.numero = i});
      else
        InserirNota({.numero = i, .chave_contingencia = Chave(100 + i), .situacao = "AUTORIZADA"});
    }
    // No file of an earlier run waits to be written.
    servidor.AnswerWithRows("and chaveEletronica like", {{"chaveEletronica", "xmlContent64"}, {}});
    for (int i = 1; i <= kNotas; ++i)
      servidor.AnswerWithRows(Chave(i),
                              Linhas("select * from nfce_notaeletronica where ChaveEletronica = ?", Chave(i)));
    servidor.AnswerWithRows("from nfce_notaeletronica",
                            Linhas("select * from nfce_notaeletronica where IdEmpresa = ? order by NumeroNota",
                                   kIdEmpresaBanco));
    servidor.AnswerWithRows("from velmora_empresa",
                            Linhas("select * from velmora_empresa where id = ?", kIdEmpresaBanco));
    nlohmann::json settings = nlohmann::json::parse(base::ReadFileBytes(dir_.path() / app::kSettingsFileName));
    settings.erase("DatabaseDriver");
    settings["DatabaseHost"] = servidor.Host();
    base::WriteFileAtomic(dir_.path() / app::kSettingsFileName, settings.dump());
    app::TOstrelResources::FreeInstance();
    db::ConnectionParams parametros = app::TOstrelResources::GetInstance().DatabaseParams();
    parametros.query_timeout = kVao;
    hub_->Connection(app::TOstrelComponentsConnection::New(parametros));
    CriarServicos(app::NewOstrelDAOFactory(hub_));
    if (laco == Laco::Contingencia) {
      EXPECT_EQ(contingencia_->CarregarPendentes(), kNotas) << Log();
    }
    return parametros;
  }
  // The rows of the local database the server answers with, every cell as text (the
  // program's fields read numbers and dates from text).
  coretest::FakeSqlServer::Rows Linhas(const std::string& sql, const std::string& chave) {
    coretest::FakeSqlServer::Rows linhas;
    auto rows = direct_->Open({sql, {db::Value::Str(chave)}});
    linhas.columns = rows->Columns();
    for (rows->First(); !rows->Eof(); rows->Next()) {
      auto& linha = linhas.cells.emplace_back();
      for (const std::string& coluna : linhas.columns) {
        const db::Field campo = rows->FieldByName(coluna);
        linha.push_back(campo.IsNull() ? std::nullopt : std::optional<std::string>(campo.AsString()));
      }
    }
    return linhas;
  }

  // The first note's stored-XML read, on which the server falls silent or drops the link.
  static constexpr const char* kLeituraDoXml = "select xmlContent64 from nfce_notaeletronica_content";
};

class SqlServerFora : public ServidorDoBanco, public ::testing::WithParamInterface<Laco> {};

TEST_P(SqlServerFora, EndsTheRunAtTheFirstNoteOnTheSessionThatHoldsTheLock) {
  const Laco laco = GetParam();
  coretest::FakeSqlServer servidor(coretest::FakeSqlServer::Mode::Answer, {kLeituraDoXml});
  const db::ConnectionParams parametros = ApontarParaOServidor(laco, servidor);
  if (HasFailure()) return;
  const auto liberacoes = servidor.SessionsThatRan("sp_releaseapplock");

  const auto inicio = std::chrono::steady_clock::now();
  const Fim fim = Rodar(laco);
  const auto duracao = std::chrono::duration_cast<milliseconds>(fim.quando - inicio);

  const std::string banco = "O banco de dados \"" + parametros.database + "\" no servidor \"" + servidor.Host() + "\"";
  ConferirInterrompida(laco, fim, banco + " parou de responder");
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(), [&](const std::string& l) { return l.find(banco) != l.npos; }), 1)
      << Log();
  // A statement no word answers is given its bound and, for the answer to the cancel
  // sent then, a grace of at least a second; the run pays that once.
  constexpr milliseconds kGraca{1000};
  ConferirEspera(fim, "o banco de dados", kVao + kGraca);
  // The window said so while it lasted: the silence that ends the wait, grace included.
  EXPECT_EQ(EsperaDita(fim, "o banco de dados"),
            "Aguardando o banco de dados \"" + parametros.database + "\" no servidor \"" + servidor.Host() +
                "\" (desiste após 2 s sem resposta)…");
  EXPECT_GE(duracao, kVao + kGraca);
  std::printf("[ measured ] %s: statement bound %lld ms (+ %lld ms for the cancel), the wait ended the run at %lld ms, "
              "the run at %lld ms\n",
              NomeLaco(laco), static_cast<long long>(kVao.count()), static_cast<long long>(kGraca.count()),
              static_cast<long long>(Espera(fim, "o banco de dados").count()), static_cast<long long>(duracao.count()));

  // One session all along: nothing connected again, so nothing ran without the lock,
  // and the release went nowhere.
  EXPECT_EQ(servidor.Logins(), 1u) << servidor.Received();
  EXPECT_EQ(servidor.SessionsThatRan("sp_getapplock"), std::vector<int>(laco == Laco::Contingencia ? 2 : 1, 1));
  EXPECT_EQ(servidor.SessionsThatRan("sp_releaseapplock"), liberacoes) << servidor.Received();
  EXPECT_EQ(servidor.SessionsThatRan(kLeituraDoXml), std::vector<int>{1});
  // The unanswered read was the last thing the server was sent.
  const std::string recebido = servidor.Received();
  EXPECT_THAT(recebido.substr(recebido.rfind('\n', recebido.size() - 2) + 1), HasSubstr(kLeituraDoXml)) << recebido;
  for (int i = 2; i <= kNotas; ++i) EXPECT_TRUE(servidor.SessionsThatRan(Chave(i)).empty()) << "note " << i;
  EXPECT_TRUE(sefaz_->Pedidos().empty());
  EXPECT_TRUE(nuvem_.ResourceRequests().empty());
}

// The server drops the link in the middle of the first note's read: the run ends
// there, and what the user reads says once what to check.
TEST_P(SqlServerFora, ALinkDroppedMidStatementSaysWhatToCheckOnce) {
  const Laco laco = GetParam();
  coretest::FakeSqlServer::Silence queda;
  queda.text = kLeituraDoXml;
  queda.drop = true;
  coretest::FakeSqlServer servidor(coretest::FakeSqlServer::Mode::Answer, queda);
  db::ConnectionParams parametros;
  ASSERT_NO_FATAL_FAILURE(parametros = ApontarParaOServidor(laco, servidor));

  const Fim fim = Rodar(laco);
  const std::string inicio =
      "Tarefa interrompida na nota " + NomeNota(laco, 1) + ": A conexão com o banco de dados \"" +
      parametros.database + "\" no servidor \"" + servidor.Host() +
      "\" caiu durante a tarefa, e com ela a trava que impede outro caixa de fazer a mesma tarefa ao mesmo tempo. A "
      "tarefa foi encerrada sem gravar mais nada. Verifique o servidor e a rede e execute a tarefa de novo. (";
  EXPECT_EQ(fim.erro.substr(0, inicio.size()), inicio) << fim.erro;
  // The driver's words, then the end.
  EXPECT_THAT(fim.erro, EndsWith(") As notas seguintes não foram processadas."));
  EXPECT_EQ(fim.erro.find("Verifique"), fim.erro.rfind("Verifique")) << fim.erro;
  ConferirInterrompida(laco, fim, "caiu durante a tarefa");
}

INSTANTIATE_TEST_SUITE_P(Lacos, SqlServerFora, ::testing::Values(Laco::Contingencia, Laco::IntegrarTudo),
                         NomeBancoFora);

// ---- a database or a disk that cannot take a write

// The task's lock file beside the database file, as an earlier task left it: a disk
// that takes no write still lets a task take the lock through it.
void DeixarTrava(const std::filesystem::path& banco) {
  auto conexao = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, banco));
  conexao->Connect();
  ASSERT_TRUE(db::DatabaseLock::TryAcquire(conexao, "velmora_nfce_tarefa"));
}

// The local database (and the ERP's beside it) seen where the program cannot write it:
// a folder mounted read-only, a disk with no inode left for SQLite's journal, a disk
// with no byte left (inodes to spare), or the database's file alone mounted read-only
// in a folder that takes writes.
enum class SemEscrita { DiscoSomenteLeitura, SemInodes, DiscoCheio, ArquivoSomenteLeitura };

class BancoSemEscrita : public ServicoFora {
 protected:
  // The program's database taken to `pasta`, under the program's folder, from now on.
  std::string UsarBancoEm(const std::string& pasta) {
    nlohmann::json settings = nlohmann::json::parse(base::ReadFileBytes(dir_.path() / app::kSettingsFileName));
    settings["DatabaseDriver"] = "sqlite:" + pasta + "/local.db";
    base::WriteFileAtomic(dir_.path() / app::kSettingsFileName, settings.dump());
    app::TOstrelResources::FreeInstance();
    const db::ConnectionParams parametros = app::TOstrelResources::GetInstance().DatabaseParams();
    hub_->Connection(app::TOstrelComponentsConnection::New(parametros));
    CriarServicos(app::NewOstrelDAOFactory(hub_));
    return parametros.file;
  }
  // The database moved where it cannot take a write; its file's name there. Nothing
  // when the system refuses the mount.
  std::optional<std::string> TirarEscrita(SemEscrita como) {
    DeixarTrava(dir_.path() / "local.db");
    if (como == SemEscrita::DiscoSomenteLeitura) {
      montagem_ = nfce_teste::Montagem::SomenteLeitura(dir_.path(), dir_.path() / "leitura");
      if (!montagem_) return std::nullopt;
      return UsarBancoEm("leitura");
    }
    if (como == SemEscrita::ArquivoSomenteLeitura) {
      montagem_ = nfce_teste::Montagem::ArquivoSomenteLeitura(dir_.path() / "local.db");
      if (!montagem_) return std::nullopt;
      return UsarBancoEm(".");
    }
    montagem_ = nfce_teste::Montagem::Tmpfs(dir_.path() / "cheio",
                                            como == SemEscrita::SemInodes ? "size=32m,nr_inodes=64" : "size=8m");
    if (!montagem_) return std::nullopt;
    for (const char* banco : {"local.db", "TORVALHONET.db"})
      std::filesystem::copy_file(dir_.path() / banco, dir_.path() / "cheio" / banco);
    DeixarTrava(dir_.path() / "cheio" / "local.db");
    if (como == SemEscrita::SemInodes)
      nfce_teste::EsgotarInodes(dir_.path() / "cheio");
    else
      nfce_teste::EsgotarBytes(dir_.path() / "cheio");
    return UsarBancoEm("cheio");
  }
  // The window's first click again, on the services that now reach the moved database.
  void CarregarDeNovo(Laco laco) {
    if (laco == Laco::ImportarFaltantes) {
      ASSERT_EQ(zelt_->ConsultarFaltantes(), kNotas) << Log();
    }
    if (laco == Laco::Contingencia) {
      ASSERT_EQ(contingencia_->CarregarPendentes(), kNotas) << Log();
    }
  }
  // Nothing of any note was sent to SEFAZ or the cloud service, nor written to disk.
  void ConferirNadaEnviado() {
    EXPECT_TRUE(sefaz_->Pedidos().empty()) << Log();
    EXPECT_TRUE(Importadas().empty()) << Log();
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(PastaXml(), ec) || ec) << Log();
  }

  std::unique_ptr<nfce_teste::Montagem> montagem_;
};

class BancoSemEscritaNoDisco : public BancoSemEscrita,
                               public ::testing::WithParamInterface<std::tuple<Laco, SemEscrita>> {};

// Seen before any note: the run ends there, once, naming the database and what to
// do, and SEFAZ and the cloud service hear of no note whose answer could not be kept.
TEST_P(BancoSemEscritaNoDisco, EndsTheRunBeforeAnyNoteIsSent) {
  const auto [laco, como] = GetParam();
  Preparar(laco, laco != Laco::ERP);
  const std::optional<std::string> banco = TirarEscrita(como);
  if (!banco) GTEST_SKIP() << nfce_teste::Montagem::PorQueNao();
  CarregarDeNovo(laco);

  const Fim fim = Rodar(laco);
  const std::string nome = "\"" + *banco + "\"";
  const std::string somente_leitura =
      "Não foi possível gravar no banco de dados " + nome +
      ": o disco onde ele fica está montado somente para leitura. Peça a quem administra o computador que monte esse "
      "disco com permissão de escrita, ou mova o banco para um disco gravável, e tente de novo.";
  const std::string mensagem =
      como == SemEscrita::SemInodes
          ? "Não foi possível gravar no banco de dados " + nome +
                ": o disco onde ele fica não tem mais entradas livres para arquivos (inodes), e o banco cria um "
                "arquivo ao lado dele (o diário das alterações) a cada gravação. Apague arquivos desnecessários desse "
                "disco e tente de novo."
      : como == SemEscrita::DiscoCheio
          ? "O banco de dados " + nome +
                " está cheio: não há mais espaço para gravar nele (o disco onde ele fica está cheio, ou o banco chegou "
                "ao tamanho máximo). Libere espaço nesse disco e tente de novo."
          : somente_leitura;
  EXPECT_EQ(fim.erro, "Tarefa interrompida antes da primeira nota: " + mensagem + " Nenhuma nota foi processada.")
      << Log();
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.back(), fim.erro);
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(), [&](const std::string& l) { return l.find(*banco) != l.npos; }), 1)
      << Log();
  EXPECT_FALSE(RegistrouParte(InicioNota(laco, 1))) << Log();
  ConferirNadaEnviado();
}

std::string NomeSemEscrita(const ::testing::TestParamInfo<std::tuple<Laco, SemEscrita>>& info) {
  const char* nomes[] = {"DiscoSomenteLeitura", "SemInodes", "DiscoCheio", "ArquivoSomenteLeitura"};
  return std::string(NomeLaco(std::get<0>(info.param))) + "_" + nomes[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Lacos, BancoSemEscritaNoDisco,
                         ::testing::Combine(::testing::Values(Laco::Contingencia, Laco::IntegrarTudo,
                                                              Laco::MensagensMortas, Laco::ImportarFaltantes, Laco::ERP),
                                            ::testing::Values(SemEscrita::DiscoSomenteLeitura, SemEscrita::SemInodes,
                                                              SemEscrita::DiscoCheio,
                                                              SemEscrita::ArquivoSomenteLeitura)),
                         NomeSemEscrita);

// A connection that may only read (as a file opened read-only), which nothing beside
// the file shows: the write each note makes before SEFAZ or the cloud service is asked
// is refused at the first note, and the run ends there, once, nothing sent.
class BancoSoLeitura : public BancoSemEscrita, public ::testing::WithParamInterface<Laco> {};

TEST_P(BancoSoLeitura, TheFirstRefusedRecordEndsTheRun) {
  const Laco laco = GetParam();
  Preparar(laco, laco != Laco::ERP);
  hub_->Connection()->Connection()->Execute({"pragma query_only = 1", {}});
  const std::string banco = app::TOstrelResources::GetInstance().DatabaseParams().file;

  const Fim fim = Rodar(laco);
  const std::string mensagem =
      "Não foi possível gravar no banco de dados \"" + banco +
      "\": ele só pôde ser aberto para leitura, ou o arquivo que ele cria ao lado dele a cada gravação (o diário das "
      "alterações) não pôde ser criado. Verifique as permissões do arquivo e da pasta dele e o disco onde ficam, e "
      "tente de novo. (attempt to write a readonly database)";
  ConferirInterrompida(laco, fim, mensagem);
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(), [&](const std::string& l) { return l.find(banco) != l.npos; }), 1)
      << Log();
  // Nothing was asked.
  EXPECT_TRUE(sefaz_->Pedidos().empty()) << Log();
  EXPECT_TRUE(Importadas().empty()) << Log();
}

INSTANTIATE_TEST_SUITE_P(Lacos, BancoSoLeitura,
                         ::testing::Values(Laco::Contingencia, Laco::IntegrarTudo, Laco::MensagensMortas,
                                           Laco::ImportarFaltantes, Laco::ERP),
                         NomeBancoFora);

// The shop's SQL Server refuses the writes: the database read-only (error 3906), or the
// program's user without the right to the table (229), at the first note's record; or
// the database marked read-only, which the run asks before its first note. The run
// ends once, in the user's words, naming the database and what to do.
enum class Recusa { SomenteLeitura3906, SemPermissao229, MarcadoSomenteLeitura };

class SqlServerSemEscrita : public ServidorDoBanco,
                            public ::testing::WithParamInterface<std::tuple<Laco, Recusa>> {};

TEST_P(SqlServerSemEscrita, EndsTheRunOnceInPortuguese) {
  const auto [laco, recusa] = GetParam();
  // The notes' stored XML is not on the server: the contingency asks SEFAZ by the
  // key, and SEFAZ has them authorised.
  for (int i = 1; i <= kNotas; ++i) sefaz_->RegistrarNota(NFCeAssinada(i), 100);
  coretest::FakeSqlServer servidor(coretest::FakeSqlServer::Mode::Answer);
  servidor.AnswerWithRows("from nfce_notaeletronica_content", {{"xmlContent64"}, {}});
  if (recusa == Recusa::MarcadoSomenteLeitura)
    servidor.AnswerWithRows("databasepropertyex", {{"atualizacao"}, {{std::optional<std::string>("READ_ONLY")}}});
  for (const char* escrita : {"update nfce_notaeletronica", "MERGE INTO", "delete from"}) {
    if (recusa == Recusa::SomenteLeitura3906)
      servidor.AnswerWithError(escrita, 3906, 16,
                               "Failed to update database \"LOJA\" because the database is read-only.");
    if (recusa == Recusa::SemPermissao229)
      servidor.AnswerWithError(escrita, 229, 14,
                               "The UPDATE permission was denied on the object 'nfce_notaeletronica', database "
                               "'LOJA', schema 'dbo'.");
  }
  const db::ConnectionParams parametros = ApontarParaOServidor(laco, servidor);
  if (HasFailure()) return;

  const Fim fim = Rodar(laco);
  const std::string banco = "\"" + parametros.database + "\" no servidor \"" + servidor.Host() + "\"";
  switch (recusa) {
    case Recusa::SomenteLeitura3906:
    case Recusa::MarcadoSomenteLeitura: {
      const std::string mensagem =
          "Não foi possível gravar no banco de dados " + banco +
          ": o banco está somente para leitura no servidor. Peça a quem administra o SQL Server que o torne gravável "
          "(READ_WRITE) e tente de novo.";
      if (recusa == Recusa::MarcadoSomenteLeitura) {
        EXPECT_EQ(fim.erro, "Tarefa interrompida antes da primeira nota: " + mensagem + " Nenhuma nota foi processada.");
        EXPECT_TRUE(sefaz_->Pedidos().empty());
        EXPECT_FALSE(RegistrouParte(InicioNota(laco, 1))) << Log();
      } else {
        EXPECT_EQ(fim.erro, "Tarefa interrompida na nota " + NomeNota(laco, 1) + ": " + mensagem +
                                " ([FreeTDS][SQL Server]Failed to update database \"LOJA\" because the database is "
                                "read-only.) As notas seguintes não foram processadas.");
      }
      break;
    }
    case Recusa::SemPermissao229:
      EXPECT_EQ(fim.erro, "Tarefa interrompida na nota " + NomeNota(laco, 1) + ": O usuário do banco de dados " + banco +
                              " não tem permissão para esta operação numa tabela do programa. Peça a quem administra o "
                              "SQL Server que dê a esse usuário permissão de leitura e de escrita nas tabelas do banco "
                              "(os papéis db_datareader e db_datawriter) e tente de novo. ([FreeTDS][SQL Server]The "
                              "UPDATE permission was denied on the object 'nfce_notaeletronica', database 'LOJA', "
                              "schema 'dbo'.) As notas seguintes não foram processadas.");
      break;
  }
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.back(), fim.erro);
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(), [&](const std::string& l) { return l.find(banco) != l.npos; }), 1)
      << Log();
  // No note after the first was sent anywhere.
  EXPECT_FALSE(RegistrouParte(InicioNota(laco, 2))) << Log();
  EXPECT_LE(sefaz_->Pedidos().size(), 1u) << Log();
  for (const std::string& chave : Importadas()) EXPECT_EQ(chave, Chave(1));
}

std::string NomeSqlServerSemEscrita(const ::testing::TestParamInfo<std::tuple<Laco, Recusa>>& info) {
  const char* nomes[] = {"SomenteLeitura3906", "SemPermissao229", "MarcadoSomenteLeitura"};
  return std::string(NomeLaco(std::get<0>(info.param))) + "_" + nomes[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Lacos, SqlServerSemEscrita,
                         ::testing::Values(std::tuple{Laco::Contingencia, Recusa::SomenteLeitura3906},
                                           std::tuple{Laco::Contingencia, Recusa::SemPermissao229},
                                           std::tuple{Laco::Contingencia, Recusa::MarcadoSomenteLeitura},
                                           std::tuple{Laco::IntegrarTudo, Recusa::MarcadoSomenteLeitura}),
                         NomeSqlServerSemEscrita);

// The ERP import writes each note's XML file before its record: a disk that takes no
// write there (full of bytes, with no inode left, mounted read-only) is the run's
// failure, met at the first note and told once, naming the file or folder and what to
// do; nothing is recorded and nothing goes to the cloud service.
TEST_F(BancoSemEscrita, AFullOrReadOnlyDiskAtTheErpXmlEndsTheRunOnce) {
  const std::string pasta = PastaXml().string();
  const std::string arquivo =
      (PastaXml() / ("serie_1_rp_" + Chave(1, 1).substr(35, 8) + "_numero_1_chave_" + Chave(1, 1) + "-nfe.xml")).string();
  enum class Disco { Cheio, SemInodes, SomenteLeitura };
  const struct {
    const char* nome;
    Disco disco;
    const char* opcoes;
    std::string mensagem;
  } casos[] = {
      {"no room for its bytes", Disco::Cheio, "size=4k",
       "Não foi possível gravar o arquivo \"" + arquivo +
           "\": não há espaço livre no disco (erro do sistema ENOSPC). Libere espaço no disco e tente de novo."},
      {"no inode for the file", Disco::SemInodes, "nr_inodes=2",
       "Não foi possível criar o arquivo \"" + arquivo +
           "\": não há espaço livre no disco (erro do sistema ENOSPC). Libere espaço no disco e tente de novo."},
      {"mounted read-only", Disco::SomenteLeitura, "size=1m",
       "Não foi possível criar a pasta \"" + pasta +
           "\": o disco é somente de leitura (erro do sistema EROFS). Monte o disco de novo com gravação (mount -o "
           "remount,rw \"" +
           PastaXml().parent_path().string() +
           "\") e tente de novo; se ele não voltar a aceitar gravação, verifique o disco."},
  };
  Preparar(Laco::ERP, false);
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    log_.clear();
    nuvem_.ClearRequests();
    // The XML folders' disk, below the company's folder, which the run makes.
    const auto xml = PastaXml().parent_path();
    std::filesystem::remove_all(xml);
    montagem_ = nfce_teste::Montagem::Tmpfs(xml, std::string(caso.opcoes) + ",mode=0755",
                                            caso.disco == Disco::SomenteLeitura);
    if (!montagem_) GTEST_SKIP() << nfce_teste::Montagem::PorQueNao();
    if (caso.disco != Disco::SomenteLeitura) std::filesystem::create_directory(PastaXml());
    // What is left of the disk taken: its bytes by a file, or its inodes.
    if (caso.disco == Disco::Cheio) {
      const std::string bytes(4096, 'x');
      std::ofstream(xml / "ocupa", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if (caso.disco == Disco::SemInodes) nfce_teste::EsgotarInodes(PastaXml());

    const Fim fim = Rodar(Laco::ERP);
    EXPECT_EQ(fim.erro, "Tarefa interrompida na nota 1: " + caso.mensagem + " As notas seguintes não foram processadas.")
        << Log();
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.back(), fim.erro);
    EXPECT_FALSE(RegistrouParte("Erro ao importar a nota")) << Log();
    EXPECT_FALSE(RegistrouParte(InicioNota(Laco::ERP, 2))) << Log();
    EXPECT_EQ(Count("select count(*) as n from nfce_notaeletronica"), 0);
    EXPECT_TRUE(Importadas().empty());
    montagem_.reset();
  }
}

// The database taken by another session just as the contingency reads a note's stored
// XML: that is no missing XML, to be replaced by the file on disk and sent to SEFAZ.
TEST_F(ServicoFora, ADatabaseGoneAtTheStoredXmlReadIsNotReplacedByTheFile) {
  const db::ConnectionParams parametros = TravaCurta();
  for (int i = 1; i <= 2; ++i) {
    const auto arquivo = dir_.path() / ("contingencia_" + std::to_string(i) + ".xml");
    base::WriteFileAtomic(arquivo, NFCeAssinada(i));
    InserirNota({.numero = i, .path_xml_contingencia = arquivo.string()});
    GuardarXml(Chave(i), NFCeAssinada(i));
  }
  ASSERT_EQ(contingencia_->CarregarPendentes(), 2);
  const auto outra_sessao = OutraSessao();
  // The note's row was read; its stored XML is read next.
  ao_registrar_ = [&](const std::string& linha) {
    if (linha.rfind(InicioNota(Laco::Contingencia, 1), 0) == 0) outra_sessao->Execute({"begin exclusive", {}});
  };
  const Fim fim = Rodar(Laco::Contingencia);
  ao_registrar_ = nullptr;
  outra_sessao->Execute({"rollback", {}});

  ConferirInterrompida(Laco::Contingencia, fim, "O banco de dados \"" + parametros.file + "\" está ocupado", 1,
                       " Tente novamente em alguns instantes.");
  EXPECT_FALSE(RegistrouParte("XML content indisponível no banco")) << Log();
  EXPECT_TRUE(sefaz_->Pedidos().empty());
  ConferirEspera(fim, "o banco de dados", kVao);
}

}  // namespace
}  // namespace tarefas

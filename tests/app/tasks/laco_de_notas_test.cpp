// The rule every loop over notes follows, note by note, on the failures the cloud
// client and the SEFAZ transport raise: which failure ends the run, at which note, and
// with which message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "app/db/backends.h"
#include "app/db/database.h"
#include "app/services/tarefa.h"
#include "base/exceptions.h"
#include "cloud/rest.h"

namespace {

// The lines a loop logs, kept.
class LogEmMemoria final : public app::IOstrelComponentsLog {
 public:
  IOstrelComponentsLog& OnLog(Callback) override { return *this; }
  IOstrelComponentsLog& Log(const std::string& text) override {
    linhas.push_back(text);
    return *this;
  }
  IOstrelComponentsLog& Log(std::string_view format, std::initializer_list<base::FormatArg> args) override {
    return Log(base::Format(format, args));
  }
  std::vector<std::string> linhas;
};

using Nota = std::function<void()>;

const Nota kSegue = [] {};
const Nota kRejeitada = [] { throw base::Exception("Rejeição 539: duplicidade"); };

constexpr const char* kZelt = "https://api.zelt.com.br/nfce/v1/empresa/e1/nfce/importacao";
constexpr const char* kSefaz =
    "https://nfce.sefaz.ba.gov.br/webservices/NFeConsultaProtocolo4/NFeConsultaProtocolo4.asmx";

const std::string kPagina500 =
    "<html><head><title>500 Internal Server Error</title></head><body><h1>Whoops!</h1></body></html>";

Nota Zelt(int status, const std::string& frase, const std::string& corpo, const std::string& tipo = "text/html",
          const std::string& url = kZelt) {
  return [=] { throw EGBRestException(status, frase, corpo, tipo, url); };
}
// The service's own error, with its message, as the client raises it.
Nota ZeltJson(int status, const std::string& frase, const std::string& corpo) {
  return [=] {
    const EGBRestException erro(status, frase, corpo, "application/json", kZelt);
    throw erro.WithMessage("Falha interna");
  };
}
Nota Sefaz(int status, const std::string& corpo, const std::string& url = kSefaz) {
  return [=] {
    throw EDUDeDFeExceptionServicoIndisponivel("Erro Interno: 0\r\nErro HTTP: " + std::to_string(status), url,
                                               "HTTP " + std::to_string(status) + " sem uma resposta SOAP do serviço",
                                               status, !corpo.empty());
  };
}

const std::string kConselhoZelt =
    " Verifique se o serviço ZELT está no ar e a conexão desta máquina com a internet (e o proxy, quando houver), e "
    "execute a tarefa de novo; se persistir, informe o suporte do ZELT.";
const std::string kConselhoSefaz =
    " Verifique a conexão desta máquina com a internet e se o serviço da SEFAZ está no ar, e execute a tarefa de "
    "novo.";
const std::string kSeguintes = " As notas seguintes não foram processadas.";
const std::string kVerifiqueZelt = kConselhoZelt + kSeguintes;
const std::string kVerifiqueSefaz = kConselhoSefaz + kSeguintes;

struct Caso {
  const char* nome;
  std::vector<Nota> notas;
  int interrompida;  // the note (from 1) at which the run ends; 0: it goes to the end
  std::string mensagem = {};  // of the end, when it is checked whole
};

// One run of the loop over `notas`, as a task makes it: every note, then Concluir
// when none ended it. The probe of the notes' service (`da_sefaz`: SEFAZ's) answers
// the first `respondidas` times and then as `sonda`; the other service's must not be
// asked.
struct Execucao {
  int interrompida = 0;        // the note (from 1) the run ended at; 0: none
  bool nao_concluida = false;  // ended by Concluir
  std::string fim;             // what ended it
  int sondagens = 0;
  int sondas_erradas = 0;
  int falhas = 0;  // notes whose request failed
  int erros = 0;   // logged as their note's own
  LogEmMemoria log;
};

// The loop RodarLaco runs, for kIgnorada.
thread_local app::TLacoDeNotas* g_laco = nullptr;
// A note its loop leaves as it was without asking a service (done by an earlier run).
const Nota kIgnorada = [] { g_laco->NotaIgnorada(); };

Execucao RodarLaco(const std::vector<Nota>& notas, const Nota& sonda, bool da_sefaz, int respondidas = 0) {
  Execucao run;
  const std::function<void()> sondar = [&] {
    if (++run.sondagens > respondidas) sonda();
  };
  const std::function<void()> errada = [&] { ++run.sondas_erradas; };
  app::TLacoDeNotas laco(run.log, {.sefaz = da_sefaz ? sondar : errada, .nuvem = da_sefaz ? errada : sondar});
  g_laco = &laco;
  for (std::size_t i = 0; i < notas.size() && run.interrompida == 0; ++i) {
    const Nota contada = [&] {
      try {
        notas[i]();
      } catch (...) {
        ++run.falhas;
        throw;
      }
    };
    try {
      laco.Processar(std::to_string(i + 1), contada, [&](const std::exception&) { ++run.erros; });
    } catch (const base::Exception& e) {
      run.interrompida = static_cast<int>(i + 1);
      run.fim = e.what();
    }
  }
  if (run.interrompida == 0) {
    try {
      laco.Concluir();
    } catch (const base::Exception& e) {
      run.nao_concluida = true;
      run.fim = e.what();
    }
  }
  g_laco = nullptr;
  return run;
}

TEST(LacoDeNotas, APageOfTheServiceEndsTheRunOnlyWhenTheNextNoteMeetsItToo) {
  const Caso casos[] = {
      {"an HTML 500 to every note ends at the second",
       {Zelt(500, "Internal Server Error", kPagina500), Zelt(500, "Internal Server Error", kPagina500), kSegue},
       2,
       "Tarefa interrompida na nota 2: o serviço ZELT (api.zelt.com.br) não está atendendo: respondeu HTTP 500 "
       "Internal Server Error, sem uma resposta do serviço, como na nota anterior." +
           std::string(kVerifiqueZelt)},
      {"one note's HTML 500 costs that note alone",
       {kSegue, Zelt(500, "Internal Server Error", kPagina500), kSegue, kSegue},
       0},
      {"a note in between that goes through starts afresh",
       {Zelt(500, "", kPagina500), kSegue, Zelt(500, "", kPagina500), kSegue, Zelt(500, "", kPagina500)},
       0},
      {"a note in between that fails on its own starts afresh",
       {Zelt(500, "", kPagina500), kRejeitada, Zelt(500, "", kPagina500), ZeltJson(500, "", R"({"message":"x"})"),
        Zelt(500, "", kPagina500)},
       0},
      {"the pages of two services are not the same failure",
       {Zelt(500, "", kPagina500), Sefaz(500, kPagina500), Zelt(500, "", kPagina500)},
       0},
      {"nor those of two hosts",
       {Sefaz(500, kPagina500), Sefaz(500, kPagina500, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta4.asmx")},
       0},
      {"SEFAZ's page to every note ends at the second",
       {kSegue, Sefaz(500, kPagina500), Sefaz(500, kPagina500), kSegue},
       3,
       "Tarefa interrompida na nota 3: a SEFAZ (nfce.sefaz.ba.gov.br) não está atendendo: respondeu HTTP 500, sem "
       "uma resposta do serviço, como na nota anterior." +
           std::string(kVerifiqueSefaz)},
      {"the service's own JSON 500 on every note never ends it",
       {ZeltJson(500, "", R"({"message":"x"})"), ZeltJson(500, "", R"({"message":"x"})"),
        ZeltJson(500, "", R"({"message":"x"})")},
       0},
      {"a 500 with nothing in it ends at once",
       {kSegue, Zelt(500, "Internal Server Error", "  \r\n", "text/plain"), kSegue},
       2,
       "Tarefa interrompida na nota 2: o serviço ZELT (api.zelt.com.br) não está atendendo: respondeu HTTP 500 "
       "Internal Server Error, sem uma resposta do serviço." +
           std::string(kVerifiqueZelt)},
      {"and so does SEFAZ's", {Sefaz(500, "")}, 1},
      {"a gateway's status after a page is the same failure of the service",
       {Zelt(500, "Internal Server Error", kPagina500), Zelt(502, "Bad Gateway", kPagina500), kSegue},
       2,
       "Tarefa interrompida na nota 2: o serviço ZELT (api.zelt.com.br) não está atendendo: respondeu HTTP 502 Bad "
       "Gateway (o gateway não obteve resposta válida do serviço), sem uma resposta do serviço, como na nota anterior "
       "(HTTP 500)." +
           std::string(kVerifiqueZelt)},
      {"a gateway's status to one note costs that note alone",
       {kSegue, Zelt(504, "Gateway Timeout", ""), kSegue, Zelt(502, "Bad Gateway", kPagina500), kSegue,
        Sefaz(504, ""), kSegue},
       0},
      {"a file the run cannot write ends at once, whatever the reason",
       {kSegue, [] { throw app::EArquivoNaoGravado("Não foi possível gravar na pasta \"/loja/Xml\": ela não deixa."); },
        kSegue},
       2,
       "Tarefa interrompida na nota 2: Não foi possível gravar na pasta \"/loja/Xml\": ela não deixa. As notas "
       "seguintes não foram processadas."},
      {"a gateway's JSON without a message says its status once",
       {Zelt(503, "Service Unavailable", R"({"error":"upstream"})", "application/json"),
        Zelt(503, "Service Unavailable", R"({"error":"upstream"})", "application/json")},
       2,
       "Tarefa interrompida na nota 2: o serviço ZELT (api.zelt.com.br) não está atendendo: respondeu HTTP 503 "
       "Service Unavailable (serviço indisponível), sem uma resposta do serviço, como na nota anterior." +
           std::string(kVerifiqueZelt)},
      {"and so does SEFAZ's gateway",
       {Sefaz(504, ""), Sefaz(504, "")},
       2,
       "Tarefa interrompida na nota 2: a SEFAZ (nfce.sefaz.ba.gov.br) não está atendendo: respondeu HTTP 504 (o "
       "gateway esgotou o tempo de espera pelo serviço), sem uma resposta do serviço, como na nota anterior." +
           std::string(kVerifiqueSefaz)},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    LogEmMemoria log;
    app::TLacoDeNotas laco(log);
    std::vector<std::string> esperado;
    std::string fim;
    int processadas = 0;
    try {
      for (std::size_t i = 0; i < caso.notas.size(); ++i) {
        const std::string nota = std::to_string(i + 1);
        ++processadas;
        laco.Processar(nota, caso.notas[i], [&](const std::exception& e) {
          log.Log("Erro ao processar a nota " + nota + ": " + e.what());
        });
      }
    } catch (const base::Exception& e) {
      fim = e.what();
    }
    if (caso.interrompida == 0) {
      EXPECT_EQ(fim, "");
      EXPECT_EQ(processadas, static_cast<int>(caso.notas.size()));
      continue;
    }
    EXPECT_EQ(processadas, caso.interrompida);
    EXPECT_THAT(fim, ::testing::StartsWith("Tarefa interrompida na nota " + std::to_string(caso.interrompida) + ": "));
    if (!caso.mensagem.empty()) {
      EXPECT_EQ(fim, caso.mensagem);
    }
    ASSERT_FALSE(log.linhas.empty());
    EXPECT_EQ(log.linhas.back(), fim);
  }
}

// Each note that is not the one the run ends at has its failure logged by the loop's
// own line, the page before the end included.
TEST(LacoDeNotas, TheNoteBeforeTheEndIsLoggedAsItsOwnError) {
  LogEmMemoria log;
  app::TLacoDeNotas laco(log);
  const auto erro = [&](const std::exception& e) { log.Log(std::string("erro: ") + e.what()); };
  laco.Processar("1", kSegue, erro);
  laco.Processar("2", Zelt(500, "Internal Server Error", kPagina500), erro);
  EXPECT_THROW(laco.Processar("3", Zelt(500, "Internal Server Error", kPagina500), erro), base::Exception);
  ASSERT_EQ(log.linhas.size(), 2u);
  EXPECT_EQ(log.linhas[0], "erro: HTTP 500 Internal Server Error");
  EXPECT_THAT(log.linhas[1], ::testing::StartsWith("Tarefa interrompida na nota 3: "));
}

// Two pages in a row of one service make the run ask that service, with one request
// that touches no note, whether it is down. Each run is a loop of its own, as after a
// start or on another till, and nothing an earlier run met decides: the same notes
// end every run at the same note, or none.
TEST(LacoDeNotas, TwoPagesInARowAskTheServiceWhetherItIsDown) {
  const Nota pagina = Zelt(500, "Internal Server Error", kPagina500);
  const Nota pagina_sefaz = Sefaz(500, kPagina500);
  // Note i (from 1) meets `falha` when it is in `com_falha`; the others go through.
  const auto notas = [](const Nota& falha, std::initializer_list<int> com_falha) {
    std::vector<Nota> lista(6, kSegue);
    for (const int i : com_falha) lista[i - 1] = falha;
    return lista;
  };
  const std::vector<Nota> fora(6, pagina);
  const Nota parada = [] {
    throw app::ESefazParada("a SEFAZ (nfce.sefaz.ba.gov.br) informa, na consulta de status do serviço, que ele está "
                            "parado: 108 - Serviço Paralisado Momentaneamente (curto prazo).");
  };
  const struct {
    const char* nome;
    std::vector<Nota> notas;
    Nota sonda;              // what the service answers to the probe
    bool da_sefaz;           // the pages are SEFAZ's: its probe is asked, never the cloud's
    int interrompida;        // as in Caso
    int sondagens;           // probes asked in each run
    std::string mensagem{};  // of the end, when it is checked whole
    int respondidas = 0;     // probes of each run the service answers before `sonda`
  } casos[] = {
      {"two side by side, the service answering", notas(pagina, {3, 4}), kSegue, false, 0, 1},
      {"three side by side, the service answering, end it at the third", notas(pagina, {3, 4, 5}), kSegue, false, 5,
       1},
      {"pages apart ask nothing", notas(pagina, {1, 3, 5}), pagina, false, 0, 0},
      {"the service down: its probe meets the same page",
       fora,
       pagina,
       false,
       2,
       1,
       "Tarefa interrompida na nota 2: o serviço ZELT (api.zelt.com.br) não está atendendo: respondeu HTTP 500 "
       "Internal Server Error, sem uma resposta do serviço, como na nota anterior e na consulta feita em seguida para "
       "verificar o serviço." +
           std::string(kVerifiqueZelt)},
      {"the probe meets its gateway",
       fora,
       Zelt(503, "Service Unavailable", kPagina500),
       false,
       2,
       1,
       "Tarefa interrompida na nota 2: o serviço ZELT (api.zelt.com.br) respondeu HTTP 500 Internal Server Error, "
       "sem uma resposta do serviço, a esta nota e à anterior, e a consulta feita em seguida para verificar o serviço "
       "falhou: o serviço ZELT (api.zelt.com.br) não está atendendo: respondeu HTTP 503 Service Unavailable (serviço "
       "indisponível), sem uma resposta do serviço." +
           std::string(kVerifiqueZelt)},
      {"the probe not answered is told as the check it was, not by its address",
       notas(pagina, {3, 4}),
       [] {
         throw EGBRestExceptionTimeout(
             "Tempo limite da requisição esgotado (12002): "
             "https://api.zelt.com.br/nfce/v1/empresa/e1/nfce?dataEmissaoInicio=2000-01-01&dataEmissaoFim=2000-01-01. "
             "O serviço ZELT (api.zelt.com.br) não começou a responder em 120 segundos. Verifique a conexão com a "
             "internet e tente de novo.");
       },
       false,
       4,
       1,
       "Tarefa interrompida na nota 4: o serviço ZELT (api.zelt.com.br) respondeu HTTP 500 Internal Server Error, "
       "sem uma resposta do serviço, a esta nota e à anterior, e a consulta feita em seguida para verificar o serviço "
       "falhou: o serviço ZELT (api.zelt.com.br) não começou a responder em 120 segundos. Verifique a conexão com a "
       "internet e tente de novo. As notas seguintes não foram processadas."},
      {"and so is SEFAZ's status service",
       notas(pagina_sefaz, {5, 6}),
       [] {
         throw EDUDeDFeExceptionTimeOut("Tempo limite", "https://nfce.sefaz.ba.gov.br/webservices/NFeStatusServico4");
       },
       true,
       6,
       1,
       "Tarefa interrompida na nota 6: a SEFAZ (nfce.sefaz.ba.gov.br) respondeu HTTP 500, sem uma resposta do "
       "serviço, a esta nota e à anterior, e a consulta de status do serviço feita em seguida falhou: a SEFAZ "
       "(nfce.sefaz.ba.gov.br) não respondeu dentro do tempo limite." +
           std::string(kVerifiqueSefaz)},
      {"two side by side, then two more with the service down", notas(pagina, {2, 3, 5, 6}), pagina, false, 6, 2, {},
       1},
      {"SEFAZ's pages ask SEFAZ",
       notas(pagina_sefaz, {2, 3, 4, 5, 6}),
       pagina_sefaz,
       true,
       3,
       1,
       "Tarefa interrompida na nota 3: a SEFAZ (nfce.sefaz.ba.gov.br) não está atendendo: respondeu HTTP 500, sem uma "
       "resposta do serviço, como na nota anterior e na consulta de status do serviço feita em seguida." +
           std::string(kVerifiqueSefaz)},
      {"SEFAZ saying its service is stopped",
       notas(pagina_sefaz, {1, 2}),
       parada,
       true,
       2,
       1,
       "Tarefa interrompida na nota 2: a SEFAZ (nfce.sefaz.ba.gov.br) informa, na consulta de status do serviço, que "
       "ele está parado: 108 - Serviço Paralisado Momentaneamente (curto prazo). Execute a tarefa de novo quando o "
       "serviço da SEFAZ voltar a operar. As notas seguintes não foram processadas."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    for (int execucao = 1; execucao <= 3; ++execucao) {
      SCOPED_TRACE("run " + std::to_string(execucao));
      const Execucao run = RodarLaco(caso.notas, caso.sonda, caso.da_sefaz, caso.respondidas);
      EXPECT_EQ(run.interrompida, caso.interrompida);
      EXPECT_FALSE(run.nao_concluida) << run.fim;
      EXPECT_EQ(run.sondagens, caso.sondagens);
      EXPECT_EQ(run.sondas_erradas, 0);
      if (!caso.mensagem.empty()) {
        EXPECT_EQ(run.fim, caso.mensagem);
        ASSERT_FALSE(run.log.linhas.empty());
        EXPECT_EQ(run.log.linhas.back(), run.fim);
      }
      // Every page but the one that ended the run was logged as its note's own.
      EXPECT_EQ(run.erros, run.falhas - (run.interrompida ? 1 : 0));
    }
  }
}

// The probe asks what the notes do not ask (SEFAZ's status service, the cloud's list),
// which may answer while what the notes go to fails each of them. A run whose every
// note from its first met the same page, none between going through or failing on its
// own, ends at its third note, asking the probe once; one of fewer notes is not
// concluded either. Each says what the service answered the notes and the probe.
TEST(LacoDeNotas, ARunWhoseEveryNoteMeetsThePageWhileTheProbeAnswersEndsSayingSo) {
  const Nota pagina = Zelt(500, "Internal Server Error", kPagina500);
  const Nota pagina_sefaz = Sefaz(500, kPagina500);
  const Nota outro_host = Zelt(500, "Internal Server Error", kPagina500, "text/html",
                               "https://api2.zelt.com.br/nfce/v1/empresa/e1/nfce/importacao");
  const std::string falha_zelt =
      "o serviço ZELT (api.zelt.com.br) respondeu HTTP 500 Internal Server Error, sem uma resposta do serviço, ";
  const std::string falha_sefaz = "a SEFAZ (nfce.sefaz.ba.gov.br) respondeu HTTP 500, sem uma resposta do serviço, ";
  const std::string no_ar_zelt =
      ": está no ar, mas falha nessas notas. Execute a tarefa de novo mais tarde; se persistir, verifique o proxy "
      "(quando houver) e informe o suporte do ZELT, citando essas notas.";
  // The run's last note met the page, and so did the probe asked at its end.
  const std::string pagina_na_sonda =
      "Tarefa não concluída: o serviço ZELT (api.zelt.com.br) não está atendendo: respondeu HTTP 500 Internal Server "
      "Error, sem uma resposta do serviço, como na consulta feita em seguida para verificar o serviço." +
      kConselhoZelt;
  const std::string tres_zelt = "Tarefa interrompida na nota 3: " + falha_zelt +
                                "a cada uma das 3 notas tentadas (1, 2 e 3), embora tenha respondido à consulta feita "
                                "após a segunda nota para verificar o serviço" +
                                no_ar_zelt + kSeguintes;
  const struct {
    const char* nome;
    std::vector<Nota> notas;
    Nota sonda;
    bool da_sefaz;
    int interrompida;    // the note the run ends at; 0: none
    bool nao_concluida;  // the run, through its last note, ends without being concluded
    int sondagens;
    std::string mensagem{};  // of the end, when it is checked whole
  } casos[] = {
      {"six notes, each a page, the service answering", std::vector<Nota>(6, pagina), kSegue, false, 3, false, 1,
       tres_zelt},
      {"the service's own error to the probe is an answer",
       std::vector<Nota>(6, pagina),
       ZeltJson(404, "Not Found", R"({"message":"x"})"),
       false,
       3,
       false,
       1,
       tres_zelt},
      {"SEFAZ's pages, its status service answering",
       std::vector<Nota>(6, pagina_sefaz),
       kSegue,
       true,
       3,
       false,
       1,
       "Tarefa interrompida na nota 3: " + falha_sefaz +
           "a cada uma das 3 notas tentadas (1, 2 e 3), embora tenha respondido à consulta de status do serviço "
           "feita após a segunda nota: está no ar, mas falha nessas notas. Execute a tarefa de novo mais tarde; se "
           "persistir, verifique o proxy (quando houver) e se a SEFAZ do estado anuncia indisponibilidade." +
           kSeguintes},
      {"two notes, both pages",
       {pagina, pagina},
       kSegue,
       false,
       0,
       true,
       1,
       "Tarefa não concluída: " + falha_zelt +
           "a cada uma das 2 notas tentadas (1 e 2), embora tenha respondido à consulta feita após a segunda nota "
           "para verificar o serviço" +
           no_ar_zelt},
      {"one note, a page: the probe is asked at the end",
       {pagina},
       kSegue,
       false,
       0,
       true,
       1,
       "Tarefa não concluída: " + falha_zelt +
           "à única nota tentada (1), embora tenha respondido à consulta feita em seguida para verificar o serviço" +
           no_ar_zelt},
      {"one note, a page the probe meets too",
       {pagina},
       pagina,
       false,
       0,
       true,
       1,
       pagina_na_sonda},
      {"one SEFAZ page, its status service silent",
       {pagina_sefaz},
       [] {
         throw EDUDeDFeExceptionTimeOut("Tempo limite", "https://nfce.sefaz.ba.gov.br/webservices/NFeStatusServico4");
       },
       true,
       0,
       true,
       1,
       "Tarefa não concluída: " + falha_sefaz +
           "à única nota tentada, e a consulta de status do serviço feita em seguida falhou: a SEFAZ "
           "(nfce.sefaz.ba.gov.br) não respondeu dentro do tempo limite." +
           kConselhoSefaz},
      {"notes left as they were count for nothing",
       {kIgnorada, pagina, kIgnorada, kIgnorada, pagina, pagina, kSegue},
       kSegue,
       false,
       6,
       false,
       1,
       "Tarefa interrompida na nota 6: " + falha_zelt +
           "a cada uma das 3 notas tentadas (2, 5 e 6), embora tenha respondido à consulta feita após a segunda nota "
           "para verificar o serviço" +
           no_ar_zelt + kSeguintes},
      {"nor between two pages", {pagina, kIgnorada, pagina}, kSegue, false, 0, true, 1},
      {"nor alone", {kIgnorada, kIgnorada}, kSegue, false, 0, false, 0},
      {"two pages, then notes that go through", {pagina, pagina, kSegue, kSegue}, kSegue, false, 0, false, 1},
      {"two pages, a note's own failure, then pages",
       {pagina, pagina, kRejeitada, pagina, pagina, pagina},
       kSegue,
       false,
       6,
       false,
       2},
      {"a note that goes through, then pages: the third since ends it",
       {kSegue, pagina, pagina, pagina, pagina, pagina},
       kSegue,
       false,
       4,
       false,
       1,
       "Tarefa interrompida na nota 4: " + falha_zelt +
           "a cada uma das 3 últimas notas tentadas (2, 3 e 4), embora tenha respondido à consulta feita após a segunda "
           "delas para verificar o serviço" +
           no_ar_zelt + kSeguintes},
      {"a page after the last note that went through asks the probe at the end",
       {kSegue, kSegue, pagina},
       kSegue,
       false,
       0,
       false,
       1},
      {"which, meeting the page too, leaves the run not concluded",
       {kSegue, pagina},
       pagina,
       false,
       0,
       true,
       1,
       pagina_na_sonda},
      {"and not answering, says it of the last note",
       {kSegue, pagina_sefaz},
       [] {
         throw EDUDeDFeExceptionTimeOut("Tempo limite", "https://nfce.sefaz.ba.gov.br/webservices/NFeStatusServico4");
       },
       true,
       0,
       true,
       1,
       "Tarefa não concluída: " + falha_sefaz +
           "à última nota tentada, e a consulta de status do serviço feita em seguida falhou: a SEFAZ "
           "(nfce.sefaz.ba.gov.br) não respondeu dentro do tempo limite." +
           kConselhoSefaz},
      {"the pages of two hosts, the probe asked at the end", {pagina, outro_host}, kSegue, false, 0, false, 1},
      {"no note at all", {}, kSegue, false, 0, false, 0},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const Execucao run = RodarLaco(caso.notas, caso.sonda, caso.da_sefaz);
    EXPECT_EQ(run.interrompida, caso.interrompida);
    EXPECT_EQ(run.nao_concluida, caso.nao_concluida) << run.fim;
    EXPECT_EQ(run.sondagens, caso.sondagens);
    EXPECT_EQ(run.sondas_erradas, 0);
    if (!caso.mensagem.empty()) {
      EXPECT_EQ(run.fim, caso.mensagem);
    }
    if (!run.fim.empty()) {
      ASSERT_FALSE(run.log.linhas.empty());
      EXPECT_EQ(run.log.linhas.back(), run.fim);
    }
    // Every page but one that ended the run at its note was logged as its note's own.
    EXPECT_EQ(run.erros, run.falhas - (run.interrompida ? 1 : 0));
  }
}

// A gateway in front of a service that is down answers its statuses by turns: 502 and
// 504 (an overloaded upstream pool), 503 and 504, or the framework's page and 504. They
// are one failure of the service, whatever the status or page of each note, counted
// from the last note a service answered: of 20 notes, the run ends at the second of
// them when the probe meets the gateway too, at the third when the probe answers, asking
// it once, never concluded; the message names each status the notes got.
TEST(LacoDeNotas, AGatewayAnsweringStatusesByTurnsIsOneFailureOfTheService) {
  const std::string pagina502 = "<html><head><title>502 Bad Gateway</title></head></html>";
  const struct {
    const char* nome;
    Nota a, b;              // by turns, a first
    std::string recebidas;  // what the message says the notes got
    bool da_sefaz;
  } pares[] = {
      {"502 and 504", Zelt(502, "Bad Gateway", pagina502), Zelt(504, "Gateway Timeout", ""),
       "o serviço ZELT (api.zelt.com.br) respondeu HTTP 502 Bad Gateway (o gateway não obteve resposta válida do "
       "serviço) ou HTTP 504 Gateway Timeout (o gateway esgotou o tempo de espera pelo serviço), sem uma resposta do "
       "serviço",
       false},
      {"503 and 504", Zelt(503, "Service Unavailable", ""), Zelt(504, "Gateway Timeout", ""),
       "o serviço ZELT (api.zelt.com.br) respondeu HTTP 503 Service Unavailable (serviço indisponível) ou HTTP 504 "
       "Gateway Timeout (o gateway esgotou o tempo de espera pelo serviço), sem uma resposta do serviço",
       false},
      {"a page and 504", Zelt(500, "Internal Server Error", kPagina500), Zelt(504, "Gateway Timeout", ""),
       "o serviço ZELT (api.zelt.com.br) respondeu HTTP 500 Internal Server Error ou HTTP 504 Gateway Timeout (o "
       "gateway esgotou o tempo de espera pelo serviço), sem uma resposta do serviço",
       false},
      {"SEFAZ's 502 and 504", Sefaz(502, pagina502), Sefaz(504, ""),
       "a SEFAZ (nfce.sefaz.ba.gov.br) respondeu HTTP 502 (o gateway não obteve resposta válida do serviço) ou HTTP "
       "504 (o gateway esgotou o tempo de espera pelo serviço), sem uma resposta do serviço",
       true},
      {"SEFAZ's 503 and 504", Sefaz(503, ""), Sefaz(504, ""),
       "a SEFAZ (nfce.sefaz.ba.gov.br) respondeu HTTP 503 (serviço indisponível) ou HTTP 504 (o gateway esgotou o "
       "tempo de espera pelo serviço), sem uma resposta do serviço",
       true},
      {"SEFAZ's page and 504", Sefaz(500, kPagina500), Sefaz(504, ""),
       "a SEFAZ (nfce.sefaz.ba.gov.br) respondeu HTTP 500 ou HTTP 504 (o gateway esgotou o tempo de espera pelo "
       "serviço), sem uma resposta do serviço",
       true},
  };
  for (const auto& par : pares) {
    SCOPED_TRACE(par.nome);
    const std::string sonda = par.da_sefaz ? "consulta de status do serviço feita " : "consulta feita ";
    const std::string verificar = par.da_sefaz ? "" : " para verificar o serviço";
    const std::string conselho = par.da_sefaz ? kConselhoSefaz : kConselhoZelt;
    const std::string no_ar =
        par.da_sefaz ? ": está no ar, mas falha nessas notas. Execute a tarefa de novo mais tarde; se persistir, "
                       "verifique o proxy (quando houver) e se a SEFAZ do estado anuncia indisponibilidade."
                     : ": está no ar, mas falha nessas notas. Execute a tarefa de novo mais tarde; se persistir, "
                       "verifique o proxy (quando houver) e informe o suporte do ZELT, citando essas notas.";
    // The probe meets the gateway's other status: the service is down.
    const std::string fora = par.recebidas + ", a esta nota e à anterior, e a " + sonda + "em seguida" + verificar +
                             " falhou: " + par.recebidas.substr(0, par.recebidas.find(" respondeu ")) +
                             " não está atendendo: respondeu ";
    for (const bool depois_de_uma : {false, true}) {
      SCOPED_TRACE(depois_de_uma ? "after a note the service answered" : "from the first note");
      std::vector<Nota> notas;
      if (depois_de_uma) notas.push_back(kSegue);
      for (int i = 0; i < 20; ++i) notas.push_back(i % 2 == 0 ? par.a : par.b);
      const int antes = depois_de_uma ? 1 : 0;
      const auto nome = [&](int k) { return std::to_string(antes + k); };

      const Execucao respondida = RodarLaco(notas, kSegue, par.da_sefaz);
      EXPECT_EQ(respondida.interrompida, antes + 3);
      EXPECT_EQ(respondida.sondagens, 1);
      EXPECT_EQ(respondida.sondas_erradas, 0);
      EXPECT_EQ(respondida.fim,
                "Tarefa interrompida na nota " + nome(3) + ": " + par.recebidas + ", a cada uma das 3 " +
                    (depois_de_uma ? "últimas " : "") + "notas tentadas (" + nome(1) + ", " + nome(2) + " e " +
                    nome(3) + "), embora tenha respondido à " + sonda +
                    (depois_de_uma ? "após a segunda delas" : "após a segunda nota") + verificar + no_ar + kSeguintes);

      const Execucao caida = RodarLaco(notas, par.b, par.da_sefaz);
      EXPECT_EQ(caida.interrompida, antes + 2);
      EXPECT_EQ(caida.sondagens, 1);
      EXPECT_THAT(caida.fim, ::testing::StartsWith("Tarefa interrompida na nota " + nome(2) + ": " + fora));
      EXPECT_THAT(caida.fim, ::testing::EndsWith(conselho + kSeguintes));
      for (const Execucao* run : {&respondida, &caida}) {
        EXPECT_FALSE(run->nao_concluida);
        ASSERT_FALSE(run->log.linhas.empty());
        EXPECT_EQ(run->log.linhas.back(), run->fim);
        EXPECT_EQ(run->erros, run->falhas - 1);
      }
    }
  }
}

// A database failure ends the run with what to check said once: the database's own
// advice when its message has one (a link lost under the task's lock, a server not
// reached, another session holding it), the loop's otherwise.
TEST(LacoDeNotas, ADatabaseFailureSaysWhatToCheckOnce) {
  db::ConnectionParams params;
  params.driver = "FreeTDS";
  params.server = "srv-loja";
  params.database = "LOJA_CENTRO";
  const std::string banco = "\"LOJA_CENTRO\" no servidor \"srv-loja\"";
  const std::string do_laco = " Verifique o servidor do banco de dados e a rede até ele e execute a tarefa de novo.";
  const struct {
    const char* nome;
    db::EDatabaseError erro;
    std::string visto;  // between "Tarefa interrompida na nota 1: " and " As notas seguintes..."
  } casos[] = {
      {"the link lost mid-statement under the task's lock",
       db::LinkLostError(params, true, "Unexpected EOF from the server"),
       "A conexão com o banco de dados " + banco +
           " caiu durante a tarefa, e com ela a trava que impede outro caixa de fazer a mesma tarefa ao mesmo tempo. "
           "A tarefa foi encerrada sem gravar mais nada. Verifique o servidor e a rede e execute a tarefa de novo. "
           "(Unexpected EOF from the server)"},
      {"no server at the address",
       db::ServerNotReachedError(params, "Unable to connect: Adaptive Server is unavailable or does not exist",
                                 "08001"),
       db::ServerNotReachedError(params, "Unable to connect: Adaptive Server is unavailable or does not exist",
                                 "08001")
           .what()},
      {"another session holding it past the lock bound",
       db::BusyError(params, "database is locked"),
       "O banco de dados " + banco +
           " está ocupado: outra sessão (outro caixa ou programa) segura há mais de 120 segundos o que esta operação "
           "precisa. Tente novamente em alguns instantes. (database is locked)"},
      {"the server silent under the task's lock",
       db::StatementTimeoutError(params, true, std::chrono::seconds(315)),
       db::StatementTimeoutError(params, true, std::chrono::seconds(315)).what() + do_laco},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    LogEmMemoria log;
    app::TLacoDeNotas laco(log);
    std::string fim;
    try {
      laco.Processar("1", [&] { throw caso.erro; }, [](const std::exception&) {});
    } catch (const base::Exception& e) {
      fim = e.what();
    }
    EXPECT_EQ(fim, "Tarefa interrompida na nota 1: " + caso.visto + " As notas seguintes não foram processadas.");
  }
}

}  // namespace

// Notes a service fails alone never hold back the others. The service's framework
// answers a page for a note it fails on (a 500 to the cloud's import, an HTML 500 to a
// SEFAZ consultation), a gateway its status for one the service takes longer over than
// it waits: every loop over notes, run after run as a shop runs it (the next click, a
// new start, a second till on the same database), with new notes arriving behind them
// in number, lands every healthy note, ends a run early only when the service fails
// notes no run had tried, and says which.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/dao/daos.h"
#include "app/services/tarefa.h"
#include "tests/app/tasks/servico_fora.h"

namespace tarefas {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Where the notes the service fails alone stand in the queue at first: the lowest
// numbers, so every loop meets them first; or every other note, healthy ones between.
enum class Onde { NoInicio, Entre };

class FilaDeNotas : public PaginasDoServico {
 protected:
  // The window's click that loads the loop's notes, before its confirmation.
  void CarregarComoAJanela(Laco laco) {
    if (laco == Laco::Contingencia) contingencia_->CarregarPendentes();
    if (laco == Laco::ImportarFaltantes) zelt_->ConsultarFaltantes();
    if (laco == Laco::ERP) erp_servico_->Comparar();
  }
  // The notes the run took up, in the order it took them, of the notes 1 to `ultima`.
  std::vector<int> TomadasNestaExecucao(Laco laco, int ultima) const {
    std::vector<int> ordem;
    for (const std::string& linha : log_)
      for (int i = 1; i <= ultima; ++i)
        if (linha.rfind(InicioNota(laco, i), 0) == 0) ordem.push_back(i);
    return ordem;
  }
  // The ERP's sales recorded locally by an import that did not send them to the cloud
  // service (it could not be reached then): the ERP loop sends them in its second pass,
  // which new sales, taken first, never hold back.
  void ImportarSemEnviar() {
    erp_servico_->EnviarParaZelt(false);
    erp_servico_->Comparar();
    erp_servico_->Importar();
    erp_servico_->EnviarParaZelt(true);
  }
  // The cloud service holds the notes that landed (the cloud loops' keys): its list
  // of the company's notes, which the window's "Consultar Faltantes" and the runs'
  // check ask, names them, and it finds each one asked for.
  void NuvemConhece(const std::set<int>& chegaram) {
    std::string lista;
    for (const int i : chegaram) {
      const std::string nota = R"({"chaveEletronica":")" + Chave(i) + R"(","situacao":"snAutorizada"})";
      lista += (lista.empty() ? "" : ",") + nota;
      nuvem_.On("GET", RotaNota(Chave(i)), {200, nota});
    }
    nuvem_.On("GET", RotaNotas(), {200, "[" + lista + "]"});
  }
  // The key the loop takes note i up by.
  static std::string ChaveDaNota(Laco laco, int i) { return laco == Laco::ERP ? Chave(i, 1) : Chave(i); }
  // Records that the note of `chave` failed alone, last in run `execucao`, as an earlier
  // run leaves it.
  void RegistrarFalha(const std::string& chave, std::int64_t execucao) {
    dao_->IdEmpresa(kIdEmpresa).NotaEletronicaContent()->Salvar(app::ChaveNotaQueFalhou(chave),
                                                                app::RegistroNotaQueFalhou({chave, execucao}));
  }
  // The keys of the notes recorded as failed alone.
  std::set<std::string> Registradas() {
    std::set<std::string> chaves;
    for (const auto& [marca, registro] :
         dao_->IdEmpresa(kIdEmpresa).NotaEletronicaContent()->ListarPorPrefixo(app::kPrefixoNotaQueFalhou))
      if (const auto nota = app::LerNotaQueFalhou(marca, registro)) chaves.insert(nota->chave);
    return chaves;
  }
  // A run as a shop makes them one after another: the first click, the next, a new
  // start of the program, a second till while the first stays open, the next click.
  struct Execucao {
    const char* nome;
    std::function<void()> antes;
  };
  std::vector<Execucao> CincoExecucoes() {
    return {{"the first click", [] {}},
            {"the next click", [] {}},
            {"after a new start", [this] { NovoPrograma(false); }},
            {"on a second till", [this] { NovoPrograma(true); }},
            {"the next click on it", [] {}}};
  }
};

class NotasQueFalhamSozinhas : public FilaDeNotas,
                               public ::testing::WithParamInterface<std::tuple<Laco, Servidor, int, Onde>> {};

// 3, 4 or 10 notes the service fails alone with a page, at the head of the queue or
// among healthy notes, two new healthy notes arriving before each run after the first
// (the ERP's, recorded locally by an import that could not send them, wait for the
// loop's pass over such notes).
// Over five runs every healthy note lands; each run reaches at least one note no run
// had tried; a run whose notes not yet tried are all healthy lands them all; and a run
// that ends early ends at the third of three notes that met the page one after the
// other since the last it landed (or from its first), naming them, saying whether they
// had failed before and what to do, never that the service is down.
TEST_P(NotasQueFalhamSozinhas, NeverHoldBackTheHealthyNotes) {
  const auto [laco, servidor, falham, onde] = GetParam();
  const bool sefaz_autoriza = servidor == Servidor::Sefaz && laco != Laco::Contingencia;
  std::set<int> falhando;
  int ultima = 0;
  if (onde == Onde::NoInicio) {
    for (int i = 1; i <= falham; ++i) falhando.insert(i);
    ultima = falham + 3;
  } else {
    for (int k = 0; k < falham; ++k) falhando.insert(2 * k + 2);
    ultima = 2 * falham + 1;
  }
  for (int i = 1; i <= ultima; ++i) PrepararNota(laco, sefaz_autoriza, i);
  if (laco == Laco::ERP) ImportarSemEnviar();

  std::set<int> tentadas;  // taken up by an earlier run
  std::set<int> chegaram;  // healthy notes that went through
  for (const Execucao& execucao : CincoExecucoes()) {
    SCOPED_TRACE(execucao.nome);
    execucao.antes();
    if (!tentadas.empty()) {
      // New notes, behind the others in number.
      for (int i = ultima + 1; i <= ultima + 2; ++i) PrepararNota(laco, sefaz_autoriza, i);
      ultima += 2;
      if (laco == Laco::ERP) ImportarSemEnviar();
    }
    log_.clear();
    EsquecerPedidos();
    NuvemConhece(laco == Laco::ERP ? std::set<int>{} : chegaram);
    Responder(
        laco, servidor, [&](int i) -> std::optional<Resposta> {
          if (falhando.count(i)) return Resposta::Pagina500;
          return std::nullopt;
        },
        ultima);
    std::set<int> novas;  // pending and never tried
    for (int i = 1; i <= ultima; ++i)
      if (!tentadas.count(i) && !chegaram.count(i)) novas.insert(i);
    CarregarComoAJanela(laco);
    const Fim fim = Rodar(laco);
    ao_registrar_ = nullptr;

    const std::vector<int> ordem = TomadasNestaExecucao(laco, ultima);
    bool alguma_nova = false;
    for (const int i : ordem) alguma_nova = alguma_nova || novas.count(i);
    EXPECT_TRUE(novas.empty() || alguma_nova) << Log();
    bool novas_sadias = true;
    for (const int i : novas) novas_sadias = novas_sadias && !falhando.count(i);
    for (int i = 1; i <= ultima; ++i) {
      if (!Concluida(laco, i)) continue;
      EXPECT_FALSE(falhando.count(i)) << "note " << i;
      chegaram.insert(i);
    }
    if (novas_sadias) {
      for (const int i : novas) EXPECT_TRUE(chegaram.count(i)) << "note " << i << "\n" << Log();
    }

    EXPECT_THAT(fim.erro, ::testing::Not(HasSubstr("não está atendendo"))) << Log();
    if (!fim.erro.empty()) {
      ASSERT_GE(ordem.size(), 1u) << Log();
      ASSERT_FALSE(log_.empty());
      EXPECT_EQ(log_.back(), fim.erro);
      // The run's last notes, since the last it landed, all met the page: three of
      // them, or every one the run had.
      const bool interrompida = fim.erro.rfind("Tarefa interrompida", 0) == 0;
      const std::size_t quantas = interrompida ? 3 : ordem.size();
      ASSERT_GE(ordem.size(), quantas) << Log();
      const std::size_t de = ordem.size() - quantas;
      if (de > 0) {
        EXPECT_FALSE(falhando.count(ordem[de - 1])) << "note " << ordem[de - 1] << "\n" << Log();
      }
      std::vector<std::string> nomes;
      bool ja_falharam = true;
      for (std::size_t k = de; k < ordem.size(); ++k) {
        EXPECT_TRUE(falhando.count(ordem[k])) << "note " << ordem[k] << "\n" << Log();
        nomes.push_back(NomeNota(laco, ordem[k]));
        ja_falharam = ja_falharam && tentadas.count(ordem[k]);
      }
      const std::string falha = FalhaNasNotas(servidor, nomes, ja_falharam, de == 0);
      if (interrompida) {
        EXPECT_EQ(fim.erro, "Tarefa interrompida na nota " + nomes.back() + ": " + falha +
                                " As notas seguintes não foram processadas.");
      } else {
        EXPECT_EQ(fim.erro, "Tarefa não concluída: " + falha);
      }
    }
    tentadas.insert(ordem.begin(), ordem.end());
  }
  for (int i = 1; i <= ultima; ++i) {
    if (falhando.count(i)) continue;
    EXPECT_TRUE(chegaram.count(i)) << "note " << i;
  }
}

std::string NomeFila(const ::testing::TestParamInfo<std::tuple<Laco, Servidor, int, Onde>>& info) {
  return std::string(NomeLaco(std::get<0>(info.param))) +
         (std::get<1>(info.param) == Servidor::Sefaz ? "_Sefaz_" : "_Nuvem_") + std::to_string(std::get<2>(info.param)) +
         (std::get<3>(info.param) == Onde::NoInicio ? "_NoInicio" : "_Entre");
}

// The six loops: the cloud's import in the three cloud loops and the ERP's, SEFAZ's
// consultation in the contingency's and in the cloud's (for a note whose stored XML
// lacks its authorisation).
const std::tuple<Laco, Servidor> kSeisLacos[] = {
    {Laco::IntegrarTudo, Servidor::Nuvem}, {Laco::MensagensMortas, Servidor::Nuvem},
    {Laco::ImportarFaltantes, Servidor::Nuvem}, {Laco::ERP, Servidor::Nuvem},
    {Laco::Contingencia, Servidor::Sefaz},  {Laco::IntegrarTudo, Servidor::Sefaz}};

std::vector<std::tuple<Laco, Servidor, int, Onde>> Filas() {
  std::vector<std::tuple<Laco, Servidor, int, Onde>> filas;
  for (const auto& [laco, servidor] : kSeisLacos)
    for (const int falham : {3, 4, 10})
      for (const Onde onde : {Onde::NoInicio, Onde::Entre}) filas.emplace_back(laco, servidor, falham, onde);
  return filas;
}

INSTANTIATE_TEST_SUITE_P(Lacos, NotasQueFalhamSozinhas, ::testing::ValuesIn(Filas()), NomeFila);

// One note the gateway in front of the service answers in its place, 504 without a
// body or 502 with its page, while the service and every other note work (a note the
// service takes longer over than the gateway waits): that note fails alone, logged as
// its own, and the run lands every other note and is concluded, asking no probe.
class NotaNoGateway : public FilaDeNotas,
                      public ::testing::WithParamInterface<std::tuple<Laco, Servidor, Resposta>> {};

TEST_P(NotaNoGateway, CostsThatNoteAlone) {
  const Laco laco = std::get<0>(GetParam());
  const Servidor servidor = std::get<1>(GetParam());
  const Resposta gateway = std::get<2>(GetParam());
  const bool sefaz_autoriza = servidor == Servidor::Sefaz && laco != Laco::Contingencia;
  constexpr int kCinco = 5;
  for (int i = 1; i <= kCinco; ++i) PrepararNota(laco, sefaz_autoriza, i);
  nuvem_.On("GET", RotaNotas(), {200, "[]"});
  Responder(
      laco, servidor, [&](int i) -> std::optional<Resposta> {
        if (i == 2) return gateway;
        return std::nullopt;
      },
      kCinco);
  EsquecerPedidos();
  CarregarComoAJanela(laco);
  const Fim fim = Rodar(laco);
  ao_registrar_ = nullptr;

  EXPECT_EQ(fim.erro, "") << Log();
  EXPECT_EQ(log_.back(), laco == Laco::ERP ? "Importação concluída." : "Processamento concluído.");
  // Its failure logged as its own, with the gateway's status.
  ASSERT_EQ(ErrosDaNota(laco, 2), 1) << Log();
  const auto erro = std::find_if(log_.begin(), log_.end(),
                                 [&](const std::string& l) { return l.rfind(ErroNota(laco, 2), 0) == 0; });
  EXPECT_THAT(*erro, HasSubstr(gateway == Resposta::Gateway504 ? "504" : "502"));
  for (int i = 1; i <= kCinco; ++i) EXPECT_EQ(Concluida(laco, i), i != 2) << "note " << i << "\n" << Log();
  EXPECT_EQ(Sondagens(servidor), 0u) << Log();
  EXPECT_FALSE(RegistrouParte("não está atendendo")) << Log();
}

std::string NomeNotaNoGateway(const ::testing::TestParamInfo<std::tuple<Laco, Servidor, Resposta>>& info) {
  return std::string(NomeLaco(std::get<0>(info.param))) +
         (std::get<1>(info.param) == Servidor::Sefaz ? "_Sefaz" : "_Nuvem") +
         (std::get<2>(info.param) == Resposta::Gateway504 ? "_504" : "_502");
}

std::vector<std::tuple<Laco, Servidor, Resposta>> NotasNoGateway() {
  std::vector<std::tuple<Laco, Servidor, Resposta>> casos;
  for (const auto& [laco, servidor] : kSeisLacos)
    for (const Resposta gateway : {Resposta::Gateway504, Resposta::Gateway502}) casos.emplace_back(laco, servidor, gateway);
  return casos;
}

INSTANTIATE_TEST_SUITE_P(Lacos, NotaNoGateway, ::testing::ValuesIn(NotasNoGateway()), NomeNotaNoGateway);

// A gateway in front of a service that is down answers its statuses by turns, to the
// notes and to the run's probe alike: 502 and 504 (an overloaded upstream pool), 503 and
// 504, the framework's page and 504. Of 20 notes, every loop ends the run at its second
// note after one probe, never concluded, and records no note as failed alone.
class GatewayPorTurnos : public FilaDeNotas,
                         public ::testing::WithParamInterface<std::tuple<Laco, Servidor, Resposta>> {};

TEST_P(GatewayPorTurnos, EndsTheRunAtItsSecondNote) {
  const Laco laco = std::get<0>(GetParam());
  const Servidor servidor = std::get<1>(GetParam());
  const Resposta primeira = std::get<2>(GetParam());
  constexpr int kVinte = 20;
  Preparar(laco, servidor, kVinte);
  if (servidor == Servidor::Sefaz)
    sefaz_->Roteiro({{Servico::Status, {}, {}, GatewayDaSefaz(Resposta::Gateway504)}});
  else
    nuvem_.On("GET", RotaNotas(), GatewayDaNuvem(Resposta::Gateway504));
  Responder(
      laco, servidor, [&](int i) -> std::optional<Resposta> { return i % 2 == 1 ? primeira : Resposta::Gateway504; },
      kVinte);
  EsquecerPedidos();
  const Fim fim = Rodar(laco);
  ao_registrar_ = nullptr;

  const std::string quem = servidor == Servidor::Sefaz ? "a SEFAZ (127.0.0.1)" : "o serviço ZELT (127.0.0.1)";
  ConferirInterrompida(laco, fim, quem, 2);
  EXPECT_THAT(fim.erro, HasSubstr(", a esta nota e à anterior, e a ")) << Log();
  EXPECT_THAT(fim.erro, HasSubstr(" falhou: " + quem + " não está atendendo: respondeu HTTP 504")) << Log();
  EXPECT_EQ(PedidosDasNotas(servidor), 2u) << Log();
  EXPECT_EQ(Sondagens(servidor), 1u) << Log();
  EXPECT_TRUE(Registradas().empty()) << Log();
}

std::string NomeGatewayPorTurnos(const ::testing::TestParamInfo<std::tuple<Laco, Servidor, Resposta>>& info) {
  const Resposta primeira = std::get<2>(info.param);
  return std::string(NomeLaco(std::get<0>(info.param))) +
         (std::get<1>(info.param) == Servidor::Sefaz ? "_Sefaz" : "_Nuvem") +
         (primeira == Resposta::Gateway502 ? "_502_504" : primeira == Resposta::Gateway503 ? "_503_504" : "_Pagina_504");
}

std::vector<std::tuple<Laco, Servidor, Resposta>> GatewaysPorTurnos() {
  std::vector<std::tuple<Laco, Servidor, Resposta>> casos;
  for (const auto& [laco, servidor] : kSeisLacos)
    for (const Resposta primeira : {Resposta::Gateway502, Resposta::Gateway503, Resposta::Pagina500})
      casos.emplace_back(laco, servidor, primeira);
  return casos;
}

INSTANTIATE_TEST_SUITE_P(Lacos, GatewayPorTurnos, ::testing::ValuesIn(GatewaysPorTurnos()), NomeGatewayPorTurnos);

// A note SEFAZ answers but leaves pending (a status that needs a person, no XML to
// send) is the first of the queue in every run that finds it without a record; behind
// it a gateway answers 504 to each other note while SEFAZ's status service answers.
// The run ends at the third note after it, never paying the gateway's wait for each of
// the 20.
TEST_F(FilaDeNotas, APendingNoteFirstInTheQueueLetsAGatewayEndTheRunWithinAFewNotes) {
  constexpr int kVinte = 20;
  sefaz_->RegistrarNota(NFCeAssinada(1), 110);
  Preparar(Laco::Contingencia, Servidor::Sefaz, kVinte);
  Responder(
      Laco::Contingencia, Servidor::Sefaz,
      [](int i) -> std::optional<Resposta> {
        if (i == 1) return std::nullopt;
        return Resposta::Gateway504;
      },
      kVinte);
  EsquecerPedidos();
  const Fim fim = Rodar(Laco::Contingencia);

  EXPECT_TRUE(Registrou("  Consulta retornou situação que exige análise manual. Nota ignorada.")) << Log();
  ConferirInterrompida(Laco::Contingencia, fim, "a SEFAZ (127.0.0.1)", 4, " Execute a tarefa de novo");
  EXPECT_EQ(fim.erro,
            "Tarefa interrompida na nota 4: a SEFAZ (127.0.0.1) respondeu HTTP 504 (o gateway esgotou o tempo de "
            "espera pelo serviço), sem uma resposta do serviço, a cada uma das 3 últimas notas tentadas (2, 3 e 4), "
            "embora tenha respondido à consulta de status do serviço feita após a segunda delas: está no ar, mas falha "
            "nessas notas. Execute a tarefa de novo: essas notas ficam para depois das outras notas pendentes. Se "
            "continuarem falhando, verifique o proxy (quando houver) e se a SEFAZ do estado anuncia "
            "indisponibilidade. As notas seguintes não foram processadas.");
  EXPECT_EQ(PedidosDasNotas(Servidor::Sefaz), 4u) << Log();
  EXPECT_EQ(Sondagens(Servidor::Sefaz), 1u) << Log();
  EXPECT_EQ(Registradas(), (std::set<std::string>{Chave(2), Chave(3), Chave(4)})) << Log();
}

// A note SEFAZ answers but leaves pending did not go through: it keeps the record of
// its earlier failure, and so its place behind the notes that never failed, run after
// run.
enum class Pendencia { AnaliseManual, SemXml };
class NotaDeixadaPendente : public FilaDeNotas, public ::testing::WithParamInterface<Pendencia> {};

TEST_P(NotaDeixadaPendente, KeepsTheRecordOfItsFailure) {
  const bool analise = GetParam() == Pendencia::AnaliseManual;
  if (analise) sefaz_->RegistrarNota(NFCeAssinada(1), 110);
  Preparar(Laco::Contingencia, Servidor::Sefaz, 3);
  if (!analise) Exec("delete from nfce_notaeletronica_content where ChaveEletronica = ?", {db::Value::Str(Chave(1))});
  RegistrarFalha(Chave(1), 1);
  for (int execucao = 1; execucao <= 2; ++execucao) {
    SCOPED_TRACE("run " + std::to_string(execucao));
    log_.clear();
    if (execucao > 1) contingencia_->CarregarPendentes();
    EXPECT_EQ(Rodar(Laco::Contingencia).erro, "") << Log();
    EXPECT_TRUE(Registrou(analise ? "  Consulta retornou situação que exige análise manual. Nota ignorada."
                                  : "  XML de contingência não encontrado (banco e disco). A nota não consta na SEFAZ "
                                    "e não há o que transmitir."))
        << Log();
    const std::vector<int> ordem = execucao == 1 ? std::vector<int>{2, 3, 1} : std::vector<int>{1};
    EXPECT_EQ(TomadasNestaExecucao(Laco::Contingencia, 3), ordem) << Log();
    EXPECT_EQ(Registradas(), std::set<std::string>{Chave(1)}) << Log();
  }
}

INSTANTIATE_TEST_SUITE_P(Contingencia, NotaDeixadaPendente, ::testing::Values(Pendencia::AnaliseManual, Pendencia::SemXml),
                         [](const ::testing::TestParamInfo<Pendencia>& info) {
                           return std::string(info.param == Pendencia::AnaliseManual ? "AnaliseManual" : "SemXml");
                         });

// Among the notes that failed before, the one whose failure is oldest goes first, after
// the notes that never failed so, in every loop: a note that healed behind newer
// failures is reached, never starved by them. Each, going through, loses its record.
class OrdemDasQueFalharam : public FilaDeNotas, public ::testing::WithParamInterface<Laco> {};

TEST_P(OrdemDasQueFalharam, OldestFailureFirst) {
  const Laco laco = GetParam();
  Preparar(laco, Servidor::Nuvem, 6);
  nuvem_.On("GET", RotaNotas(), {200, "[]"});
  // Note 1 failed last in run 7, note 2 in run 3, note 3 in run 5; notes 4 to 6 never.
  RegistrarFalha(ChaveDaNota(laco, 1), 7);
  RegistrarFalha(ChaveDaNota(laco, 2), 3);
  RegistrarFalha(ChaveDaNota(laco, 3), 5);

  EXPECT_EQ(Rodar(laco).erro, "") << Log();
  EXPECT_EQ(TomadasNestaExecucao(laco, 6), (std::vector<int>{4, 5, 6, 2, 3, 1})) << Log();
  for (int i = 1; i <= 6; ++i) EXPECT_TRUE(Concluida(laco, i)) << "note " << i << "\n" << Log();
  EXPECT_TRUE(Registradas().empty()) << Log();
}

INSTANTIATE_TEST_SUITE_P(Lacos, OrdemDasQueFalharam,
                         ::testing::Values(Laco::IntegrarTudo, Laco::MensagensMortas, Laco::ImportarFaltantes, Laco::ERP,
                                           Laco::Contingencia),
                         [](const ::testing::TestParamInfo<Laco>& info) { return std::string(NomeLaco(info.param)); });

// The records of notes that left the queue another way go: those no task takes up any
// more, as a run finds them when it starts (cancelled, denied, invalidated, integrated
// by another till, authorised under the other key), and those a run finds resolved or
// cancelled since its list was loaded. The record of a note some task still takes up
// stays: pending, authorised and not yet in the cloud service, a dead letter of it
// waiting, imported by this program and not yet integrated, a sale the ERP import has
// not recorded, another company's.
TEST_F(FilaDeNotas, RecordsOfNotesThatLeftTheQueueAreRemoved) {
  const std::string outra_empresa = "{0b1c2d3e-4f50-4617-8899-aabbccddeeff}";
  const struct {
    const char* nome;
    int numero;
    std::function<void()> preparar;
    bool fica;
  } casos[] = {
      {"cancelled", 1, [this] { InserirNota({.numero = 1, .situacao = "CANCELADA", .forma = "NORMAL"}); }, false},
      {"denied", 2, [this] { InserirNota({.numero = 2, .situacao = "DENEGADA", .forma = "NORMAL"}); }, false},
      {"invalidated", 3, [this] { InserirNota({.numero = 3, .situacao = "INUTILIZADA", .forma = "NORMAL"}); }, false},
      {"integrated by another till", 4,
       [this] {
         InserirNota({.numero = 4, .situacao = "AUTORIZADA"});
         Exec("update nfce_notaeletronica set Integrado = 1 where ChaveEletronica = ?", {db::Value::Str(Chave(4))});
       },
       false},
      {"authorised under its other key", 5,
       [this] { InserirNota({.numero = 105, .chave_contingencia = Chave(5), .situacao = "AUTORIZADA"}); }, false},
      {"cancelled, its dead letter waiting", 6,
       [this] {
         InserirNota({.numero = 6, .situacao = "CANCELADA", .forma = "NORMAL"});
         InserirMensagemMorta("nfce_mensagemcloud_morta", Chave(6));
       },
       true},
      {"cancelled, imported by this program and not yet integrated", 7,
       [this] {
         InserirNota({.numero = 7, .situacao = "CANCELADA", .forma = "NORMAL"});
         Exec("update nfce_notaeletronica set Id = ? where ChaveEletronica = ?",
              {db::Value::Str(app::IdNotaInserida(kIdEmpresa, TNFCeAmbiente::taHomologacao, Chave(7))),
               db::Value::Str(Chave(7))});
       },
       true},
      {"pending in contingency", 8, [this] { InserirNota({.numero = 8}); }, true},
      {"authorised, not yet in the cloud service", 9, [this] { InserirNota({.numero = 9, .situacao = "AUTORIZADA"}); },
       true},
      {"a sale not yet imported", 10, [] {}, true},
      {"cancelled in another company", 11,
       [&] {
         InserirNota({.numero = 11, .situacao = "CANCELADA", .forma = "NORMAL"});
         Exec("update nfce_notaeletronica set IdEmpresa = ? where ChaveEletronica = ?",
              {db::Value::Str(outra_empresa), db::Value::Str(Chave(11))});
       },
       true},
  };
  std::set<std::string> ficam;
  for (const auto& caso : casos) {
    caso.preparar();
    RegistrarFalha(Chave(caso.numero), caso.numero);
    if (caso.fica) ficam.insert(Chave(caso.numero));
  }
  const app::TNotasQueFalharam memoria(*dao_, kIdEmpresa);
  EXPECT_EQ(Registradas(), ficam);
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    EXPECT_EQ(memoria.FalhouAntes(Chave(caso.numero)), caso.fica);
  }
}

// The contingency's list was loaded by the window's click; before the confirmation
// another till resolves note 2 and the emitter cancels note 3, both of which had failed
// alone. The run leaves them as they are, and their records go with them.
TEST_F(FilaDeNotas, RecordsOfNotesResolvedOrCancelledSinceTheListWasLoadedAreRemoved) {
  Preparar(Laco::Contingencia, Servidor::Sefaz, 3);
  RegistrarFalha(Chave(2), 1);
  RegistrarFalha(Chave(3), 1);
  Exec("update nfce_notaeletronica set Situacao = 'AUTORIZADA' where ChaveEletronica = ?", {db::Value::Str(Chave(2))});
  Exec("update nfce_notaeletronica set Situacao = 'CANCELADA' where ChaveEletronica = ?", {db::Value::Str(Chave(3))});

  EXPECT_EQ(Rodar(Laco::Contingencia).erro, "") << Log();
  for (const int i : {2, 3})
    EXPECT_TRUE(RegistrouParte("Nota " + std::to_string(i) + " (" + Chave(i) + ") não está mais pendente")) << Log();
  EXPECT_TRUE(Registradas().empty()) << Log();
}

}  // namespace
}  // namespace tarefas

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
// other from its first, naming them, saying whether they had failed before and what to
// do, never that the service is down.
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
      // The notes the run took up from its first all met the page: three of them, or
      // every one it had.
      const std::size_t quantas = std::min<std::size_t>(3, ordem.size());
      std::vector<std::string> nomes;
      bool ja_falharam = true;
      for (std::size_t k = 0; k < quantas; ++k) {
        EXPECT_TRUE(falhando.count(ordem[k])) << "note " << ordem[k] << "\n" << Log();
        nomes.push_back(NomeNota(laco, ordem[k]));
        ja_falharam = ja_falharam && tentadas.count(ordem[k]);
      }
      const std::string falha = FalhaNasNotas(servidor, nomes, ja_falharam);
      if (fim.erro.rfind("Tarefa interrompida", 0) == 0) {
        EXPECT_EQ(ordem.size(), 3u) << Log();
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
  const auto [laco, servidor, gateway] = GetParam();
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

}  // namespace
}  // namespace tarefas

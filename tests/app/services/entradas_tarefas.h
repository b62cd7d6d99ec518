/*
 * Pairs each way a task can start with a name, so a test can call every one in turn while another
 * task runs and expect each to be refused. The name labels the failure when an entry runs instead.
 * Each callable calls exactly one service method and nothing else.
 */
#pragma once
// Every way a task starts, for the tests that check each one is refused while another
// task runs: a new entry point added to a service belongs here.
#include <functional>
#include <utility>
#include <vector>

#include "app/services/consulta_distribuicao_dfe.h"
#include "app/services/importar_notas_erp.h"
#include "app/services/importar_notas_zelt.h"
#include "app/services/inutilizar_numeracao.h"
#include "app/services/transmitir_contingencia.h"

namespace tarefas_teste {

using Entrada = std::pair<const char*, std::function<void()>>;

// The services are taken by reference and each lambda captures them by reference, so the caller
// must keep all five alive while the returned callables are used.
inline std::vector<Entrada> EntradasDasTarefas(app::IOstrelServiceTransmitirContingencia& contingencia,
                                                app::IOstrelServiceImportarNotasZelt& zelt,
                                                app::IOstrelServiceInutilizarNumeracao& inutilizar,
                                                app::IOstrelServiceConsultaDistribuicaoDFe& dfe,
                                                app::IOstrelServiceImportarNotasERP& erp) {
  return {
      {"contingency load", [&] { contingencia.CarregarPendentes(); }},
      {"contingency run", [&] { contingencia.Executar(); }},
      {"cloud import of the period", [&] { zelt.IntegrarTudo(); }},
      {"cloud import of the dead letters", [&] { zelt.MensagensMortas(); }},
      {"cloud lookup of the missing notes", [&] { zelt.ConsultarFaltantes(); }},
      {"cloud import of the missing notes", [&] { zelt.ImportarFaltantes(); }},
      {"invalidation", [&] { inutilizar.Executar(); }},
      {"DF-e lookup", [&] { dfe.Executar(); }},
      {"ERP comparison", [&] { erp.Comparar(); }},
      {"ERP import", [&] { erp.Importar(); }},
  };
}

}  // namespace tarefas_teste

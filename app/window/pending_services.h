#pragma once
// The calls the window makes into task services that are not in the facade yet
// (cloud import, DF-e lookup, invalidation, contingency, ERP import). Each member is
// one call of one button handler, given the inputs the handler collected in the
// order the service's setters take them; until the service is built, each fails
// with a clear message, which the window shows in its error box.
//
// Wiring a service: add its getter to IOstrelService, replace the handler's call of
// the member with the chained setters and the run method of the facade's service,
// and drop the member (the handlers in task_handlers.cpp mark each call).
#include <functional>
#include <string>

#include "app/core/modelo.h"
#include "base/datetime.h"

namespace app {

// Cloud import: IdEmpresa, DataInicio, DataFim.
struct TEntradaImportacaoZelt {
  std::string IdEmpresa;
  base::TDateTime DataInicio = 0;
  base::TDateTime DataFim = 0;
};

// DF-e distribution lookup.
struct TEntradaDistribuicaoDFe {
  std::string IdEmpresa;
  TNFCeAmbiente Ambiente = TNFCeAmbiente::taHomologacao;
  int Serie = 0;
  int NumeroNota = 0;
  std::string NSUInicial;
  std::string ChaveReferencia;
};

// Numbering invalidation.
struct TEntradaInutilizacao {
  std::string IdEmpresa;
  TNFCeAmbiente Ambiente = TNFCeAmbiente::taHomologacao;
  std::string Serie;
  int NumeroInicial = 0;
  int NumeroFinal = 0;
  int Ano = 0;
  std::string Justificativa;
  bool EnviarParaZelt = false;
};

// Contingency transmission.
struct TEntradaContingencia {
  std::string IdEmpresa;
  TNFCeAmbiente Ambiente = TNFCeAmbiente::taHomologacao;
  base::TDateTime DataInicio = 0;
  base::TDateTime DataFim = 0;
  std::string ChaveEletronica;
};

// ERP import.
struct TEntradaImportacaoERP {
  std::string IdEmpresa;
  TNFCeAmbiente Ambiente = TNFCeAmbiente::taHomologacao;
  std::string BancoERP;
  base::TDateTime DataInicio = 0;
  base::TDateTime DataFim = 0;
  bool EnviarParaZelt = false;
};

struct TOstrelServicosPendentes {
  // Cloud import service.
  std::function<void(const TEntradaImportacaoZelt&)> IntegrarTudo;
  std::function<void(const std::string& id_empresa)> MensagensMortas;
  std::function<int(const TEntradaImportacaoZelt&)> ConsultarFaltantes;  // notes missing in Zelt
  std::function<void()> ImportarFaltantes;
  // DF-e distribution service: runs and gives UltimoNSU.
  std::function<std::string(const TEntradaDistribuicaoDFe&)> ConsultarDistribuicao;
  // Invalidation service.
  std::function<void(const TEntradaInutilizacao&)> Inutilizar;
  // Contingency service: CarregarPendentes, then Executar.
  std::function<int(const TEntradaContingencia&)> CarregarPendentesContingencia;
  std::function<void()> TransmitirContingencia;
  // ERP import service: Comparar, then Importar.
  std::function<int(const TEntradaImportacaoERP&)> CompararERP;
  std::function<void()> ImportarERP;
};

// Every member fails with "O serviço "<task>" ainda não está disponível nesta versão.".
TOstrelServicosPendentes ServicosPendentesIndisponiveis();

}  // namespace app

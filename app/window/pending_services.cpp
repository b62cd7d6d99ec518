/*
 * Fills every member of TOstrelServicosPendentes with a lambda that throws base::Exception naming
 * its task, so a button handler that reaches one shows that message and runs nothing. Indisponivel
 * is the only throw point. It is [[noreturn]], which lets the lambdas that return int or
 * std::string end without a return statement.
 */
#include "app/window/pending_services.h"

#include "base/exceptions.h"

namespace app {
namespace {

[[noreturn]] void Indisponivel(const std::string& tarefa) {
  throw base::Exception("O serviço \"" + tarefa + "\" ainda não está disponível nesta versão.");
}

}  // namespace

TOstrelServicosPendentes ServicosPendentesIndisponiveis() {
  TOstrelServicosPendentes s;
  s.IntegrarTudo = [](const TEntradaImportacaoZelt&) { Indisponivel("Integrar Tudo"); };
  s.MensagensMortas = [](const std::string&) { Indisponivel("Importar mensagens mortas"); };
  s.ConsultarFaltantes = [](const TEntradaImportacaoZelt&) -> int { Indisponivel("Consultar Faltantes"); };
  // The second step of each two-step task (here, TransmitirContingencia and ImportarERP) reports
  // its first step's task name, so both calls of one task give the same message.
  s.ImportarFaltantes = [] { Indisponivel("Consultar Faltantes"); };
  s.ConsultarDistribuicao = [](const TEntradaDistribuicaoDFe&) -> std::string {
    Indisponivel("Consultar Distribuição DFe");
  };
  s.Inutilizar = [](const TEntradaInutilizacao&) { Indisponivel("Inutilizar Numeração"); };
  s.CarregarPendentesContingencia = [](const TEntradaContingencia&) -> int { Indisponivel("Transmitir Contingência"); };
  s.TransmitirContingencia = [] { Indisponivel("Transmitir Contingência"); };
  s.CompararERP = [](const TEntradaImportacaoERP&) -> int { Indisponivel("Comparar e Importar"); };
  s.ImportarERP = [] { Indisponivel("Comparar e Importar"); };
  return s;
}

}  // namespace app

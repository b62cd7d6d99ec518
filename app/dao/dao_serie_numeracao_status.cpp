/*
 * Marks numbers of a series as 'INUTILIZADO' in nfce_serienumeracao_status for the company,
 * environment and series. Only rows that already exist are changed; a number with no row gains
 * none.
 */
#include "app/dao/dao_base.h"
#include "app/dao/daos.h"

namespace app {
namespace {

class TOstrelDAOSerieNumeracaoStatus
    : public TOstrelDAOBaseEmpresa<TOstrelModeloNotaEletronica, IOstrelDAOSerieNumeracaoStatus> {
 public:
  using TOstrelDAOBaseEmpresa::TOstrelDAOBaseEmpresa;

  void InutilizarFaixa(TNFCeAmbiente ambiente, const std::string& serie, int numero_inicial,
                       int numero_final) override {
    Query()
        .SQL("update nfce_serienumeracao_status")
        .SQL("set situacao = 'INUTILIZADO'")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and ambiente = :ambiente")
        .SQL("and serie = :serie")
        .SQL("and numeroNota between :numeroInicial and :numeroFinal")
        .ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsString("ambiente", AmbienteToStr(ambiente))
        .ParamAsString("serie", serie)
        .ParamAsInteger("numeroInicial", numero_inicial)
        .ParamAsInteger("numeroFinal", numero_final)
        .ExecSQL();
  }
};

}  // namespace

std::shared_ptr<IOstrelDAOSerieNumeracaoStatus> NewOstrelDAOSerieNumeracaoStatus(
    std::shared_ptr<IOstrelComponents> components) {
  return std::make_shared<TOstrelDAOSerieNumeracaoStatus>(std::move(components));
}

}  // namespace app

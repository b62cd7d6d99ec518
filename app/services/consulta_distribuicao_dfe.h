#pragma once
// Looks for a note in SEFAZ's DF-e distribution of the company's CNPJ: by a
// reference access key (learning that document's NSU) or one page from a starting
// NSU. Each note summary of the answer becomes one log line, the line of the note
// sought (series and number) marked; the last NSU reached is kept per company and
// environment in the NSU store.
#include <memory>
#include <string>

#include "app/core/components.h"
#include "app/dao/interfaces.h"

namespace app {

class IOstrelServiceConsultaDistribuicaoDFe {
 public:
  virtual ~IOstrelServiceConsultaDistribuicaoDFe() = default;
  virtual IOstrelServiceConsultaDistribuicaoDFe& Components(std::shared_ptr<IOstrelComponents> value) = 0;
  virtual IOstrelServiceConsultaDistribuicaoDFe& DAO(std::shared_ptr<IOstrelDAOFactory> value) = 0;
  virtual IOstrelServiceConsultaDistribuicaoDFe& IdEmpresa(const std::string& value) = 0;
  virtual IOstrelServiceConsultaDistribuicaoDFe& Ambiente(TNFCeAmbiente value) = 0;
  virtual IOstrelServiceConsultaDistribuicaoDFe& Serie(int value) = 0;
  virtual IOstrelServiceConsultaDistribuicaoDFe& NumeroNota(int value) = 0;
  virtual IOstrelServiceConsultaDistribuicaoDFe& NSUInicial(const std::string& value) = 0;
  virtual IOstrelServiceConsultaDistribuicaoDFe& ChaveReferencia(const std::string& value) = 0;
  // The NSU the last Executar reached, for the next lookup to start from.
  virtual std::string UltimoNSU() = 0;
  // The stored NSU of the service's company and environment; empty when none.
  virtual std::string NSUSalvo() = 0;
  virtual void Executar() = 0;
};

std::shared_ptr<IOstrelServiceConsultaDistribuicaoDFe> NewOstrelServiceConsultaDistribuicaoDFe();

}  // namespace app

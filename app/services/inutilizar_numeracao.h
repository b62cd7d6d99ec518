#pragma once
// Invalidates (inutiliza) one range of NFC-e numbers of one series at SEFAZ for a
// company and environment: checks the input, refuses a range holding numbers
// already used, sends the invalidation, and once SEFAZ homologates it saves its
// answer as an XML file, marks the range in the local database and, on request,
// queues messages for the cloud service.
#include <memory>
#include <string>

#include "app/core/components.h"
#include "app/dao/interfaces.h"

namespace app {

class IOstrelServiceInutilizarNumeracao {
 public:
  virtual ~IOstrelServiceInutilizarNumeracao() = default;
  virtual IOstrelServiceInutilizarNumeracao& Components(std::shared_ptr<IOstrelComponents> value) = 0;
  virtual IOstrelServiceInutilizarNumeracao& DAO(std::shared_ptr<IOstrelDAOFactory> value) = 0;
  virtual IOstrelServiceInutilizarNumeracao& IdEmpresa(const std::string& value) = 0;
  virtual IOstrelServiceInutilizarNumeracao& Ambiente(TNFCeAmbiente value) = 0;
  // The series as typed; it must be a number from 1 to 999.
  virtual IOstrelServiceInutilizarNumeracao& Serie(const std::string& value) = 0;
  // From 1 to 999999999, the final one not below the first.
  virtual IOstrelServiceInutilizarNumeracao& NumeroInicial(int value) = 0;
  virtual IOstrelServiceInutilizarNumeracao& NumeroFinal(int value) = 0;
  // Four digits; 0 or less takes the current year.
  virtual IOstrelServiceInutilizarNumeracao& Ano(int value) = 0;
  // At least 15 characters.
  virtual IOstrelServiceInutilizarNumeracao& Justificativa(const std::string& value) = 0;
  virtual IOstrelServiceInutilizarNumeracao& EnviarParaZelt(bool value) = 0;
  virtual void Executar() = 0;
};

std::shared_ptr<IOstrelServiceInutilizarNumeracao> NewOstrelServiceInutilizarNumeracao();

// The file of SEFAZ's answer in the company's XML folder:
// inutilizacao_serie_<series>_numero_<first>_a_<last>_<year>.xml, with
// "_homologacao" before the extension for the homologation environment, so a test
// invalidation never replaces the production record of the same range.
std::string NomeArquivoInutilizacao(TNFCeAmbiente ambiente, const std::string& serie, int numero_inicial,
                                    int numero_final, int ano);

}  // namespace app

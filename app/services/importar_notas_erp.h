#pragma once
// Compares the shop's ERP sales with the local database and imports the NFC-e the
// ERP has and the local database lacks: checks each XML (company, environment,
// authorisation), writes it to the company's XML folder, inserts the note row with
// its XML content and, on request, imports the note into the cloud service.
#include <memory>
#include <string>

#include "app/core/components.h"
#include "app/dao/interfaces.h"
#include "base/datetime.h"

namespace app {

class IOstrelServiceImportarNotasERP {
 public:
  virtual ~IOstrelServiceImportarNotasERP() = default;
  virtual IOstrelServiceImportarNotasERP& Components(std::shared_ptr<IOstrelComponents> value) = 0;
  virtual IOstrelServiceImportarNotasERP& DAO(std::shared_ptr<IOstrelDAOFactory> value) = 0;
  virtual IOstrelServiceImportarNotasERP& IdEmpresa(const std::string& value) = 0;
  virtual IOstrelServiceImportarNotasERP& Ambiente(TNFCeAmbiente value) = 0;
  // The ERP database's name (on SQLite, the file of that name beside the local one).
  virtual IOstrelServiceImportarNotasERP& BancoERP(const std::string& value) = 0;
  virtual IOstrelServiceImportarNotasERP& DataInicio(base::TDateTime value) = 0;
  virtual IOstrelServiceImportarNotasERP& DataFim(base::TDateTime value) = 0;
  virtual IOstrelServiceImportarNotasERP& EnviarParaZelt(bool value) = 0;
  // Loads the ERP's NFC-e of the company and period missing locally; their count.
  virtual int Comparar() = 0;
  // Imports the loaded notes, loading them first when there are none.
  virtual void Importar() = 0;
};

std::shared_ptr<IOstrelServiceImportarNotasERP> NewOstrelServiceImportarNotasERP();

}  // namespace app

#pragma once
// Brings authorised local notes into the cloud service ZELT: all the period's
// authorised notes issued in contingency, the notes of the cloud dead-letter table,
// or the period's authorised notes the cloud service lacks. Notes are loaded by
// small commands, one emitter is prepared per environment of the loaded notes, and
// each note goes through the per-note processor, one note a second; a failing note
// is logged and the next one follows.
#include <memory>
#include <string>

#include "app/core/components.h"
#include "app/dao/interfaces.h"
#include "app/services/emissor/emissor_dude.h"
#include "base/datetime.h"

namespace app {

class IOstrelServiceImportarNotasZelt {
 public:
  virtual ~IOstrelServiceImportarNotasZelt() = default;
  virtual IOstrelServiceImportarNotasZelt& Components(std::shared_ptr<IOstrelComponents> value) = 0;
  virtual std::shared_ptr<IOstrelComponents> Components() = 0;
  virtual IOstrelServiceImportarNotasZelt& DAO(std::shared_ptr<IOstrelDAOFactory> value) = 0;
  virtual std::shared_ptr<IOstrelDAOFactory> DAO() = 0;
  virtual IOstrelServiceImportarNotasZelt& IdEmpresa(const std::string& value) = 0;
  virtual std::string IdEmpresa() = 0;
  virtual IOstrelServiceImportarNotasZelt& DataInicio(base::TDateTime value) = 0;
  virtual base::TDateTime DataInicio() = 0;
  virtual IOstrelServiceImportarNotasZelt& DataFim(base::TDateTime value) = 0;
  virtual base::TDateTime DataFim() = 0;
  // The notes loaded by the last of the three entry points.
  virtual TOstrelListaNotas& Notas() = 0;
  // The emitter prepared for the environment by the last run; nullptr when none.
  virtual TOstrelComponentsEmissorDUDe* Emissor(TNFCeAmbiente ambiente) = 0;
  // Moves every note of the list, in order, to the end of the service's list.
  virtual void AdicionarNotas(TOstrelListaNotas& notas, const std::string& origem) = 0;
  // The period's authorised notes that carry a contingency key, then imported.
  virtual void IntegrarTudo() = 0;
  // The notes of the company's cloud dead letters, then imported.
  virtual void MensagensMortas() = 0;
  // Loads the period's authorised notes the cloud service lacks; their count.
  virtual int ConsultarFaltantes() = 0;
  // Processes whatever the list holds.
  virtual void ImportarFaltantes() = 0;
};

std::shared_ptr<IOstrelServiceImportarNotasZelt> NewOstrelServiceImportarNotasZelt();

}  // namespace app

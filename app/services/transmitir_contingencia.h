#pragma once
// Resolves the notes issued offline (contingency) of one company, environment and
// period: asks SEFAZ whether each is known, transmits the stored XML when it is
// not, and once a note is authorised stores the authorised XML on disk and in the
// database, marks the row, queues the note for the cloud service and deletes its
// dead letters. A failing note is logged and the next one follows.
#include <memory>
#include <string>

#include "app/core/components.h"
#include "app/dao/interfaces.h"
#include "base/datetime.h"

namespace app {

class IOstrelServiceTransmitirContingencia {
 public:
  virtual ~IOstrelServiceTransmitirContingencia() = default;
  virtual IOstrelServiceTransmitirContingencia& Components(std::shared_ptr<IOstrelComponents> value) = 0;
  virtual IOstrelServiceTransmitirContingencia& DAO(std::shared_ptr<IOstrelDAOFactory> value) = 0;
  virtual IOstrelServiceTransmitirContingencia& IdEmpresa(const std::string& value) = 0;
  virtual IOstrelServiceTransmitirContingencia& Ambiente(TNFCeAmbiente value) = 0;
  virtual IOstrelServiceTransmitirContingencia& DataInicio(base::TDateTime value) = 0;
  virtual IOstrelServiceTransmitirContingencia& DataFim(base::TDateTime value) = 0;
  // Only the pending note of this key; empty: every pending note.
  virtual IOstrelServiceTransmitirContingencia& ChaveEletronica(const std::string& value) = 0;
  // Loads the pending notes (offline, in contingency or error, by number) and
  // gives how many there are.
  virtual int CarregarPendentes() = 0;
  // Processes the loaded notes, loading them first when there are none.
  virtual void Executar() = 0;
};

std::shared_ptr<IOstrelServiceTransmitirContingencia> NewOstrelServiceTransmitirContingencia();

}  // namespace app

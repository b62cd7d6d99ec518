#pragma once
// One note of the cloud import: obtains its authorised XML (the database, the file
// as sent, or SEFAZ), asks the cloud service ZELT whether it holds the note, imports
// it when it does not, and runs the observers of a processed note (removal of its
// cloud dead letter). Failures go to the exception observers first; when none
// handles one it reaches the caller.
#include <exception>
#include <map>
#include <memory>
#include <string>

#include "app/core/components.h"
#include "app/dao/interfaces.h"
#include "app/services/emissor/emissor_dude.h"

namespace app {

class IOstrelServiceImportarNotasZeltNota;

class IOstrelServiceImportarNotasZeltNotaObserver {
 public:
  virtual ~IOstrelServiceImportarNotasZeltNotaObserver() = default;
  virtual std::string ClassName() const = 0;
  virtual IOstrelServiceImportarNotasZeltNotaObserver& Nota(TOstrelModeloNotaEletronica* value) = 0;
  virtual void Executar() = 0;
};

class IOstrelServiceImportarNotasZeltNotaObserverException {
 public:
  virtual ~IOstrelServiceImportarNotasZeltNotaObserverException() = default;
  virtual IOstrelServiceImportarNotasZeltNotaObserverException& Nota(TOstrelModeloNotaEletronica* value) = 0;
  virtual IOstrelServiceImportarNotasZeltNotaObserverException& Erro(const std::exception& value) = 0;
  // True when it handled the failure.
  virtual bool Executar() = 0;
};

// The emitters of a run, one per environment; not owned.
using TOstrelEmissores = std::map<TNFCeAmbiente, TOstrelComponentsEmissorDUDe*>;

class IOstrelServiceImportarNotasZeltNota {
 public:
  virtual ~IOstrelServiceImportarNotasZeltNota() = default;
  virtual IOstrelServiceImportarNotasZeltNota& Components(std::shared_ptr<IOstrelComponents> value) = 0;
  virtual std::shared_ptr<IOstrelComponents> Components() = 0;
  virtual IOstrelServiceImportarNotasZeltNota& DAO(std::shared_ptr<IOstrelDAOFactory> value) = 0;
  virtual std::shared_ptr<IOstrelDAOFactory> DAO() = 0;
  virtual IOstrelServiceImportarNotasZeltNota& IdEmpresa(const std::string& value) = 0;
  virtual std::string IdEmpresa() = 0;
  virtual IOstrelServiceImportarNotasZeltNota& Emissores(TOstrelEmissores value) = 0;
  // The emitter of the environment; raises when the run prepared none for it.
  virtual TOstrelComponentsEmissorDUDe& Emissor(TNFCeAmbiente ambiente) = 0;
  virtual IOstrelServiceImportarNotasZeltNota& XmlAutorizado(const std::string& value) = 0;
  virtual std::string XmlAutorizado() = 0;
  // The note being processed (the import service's), or nullptr.
  virtual TOstrelModeloNotaEletronica* Nota() = 0;
  virtual void Processar(TOstrelModeloNotaEletronica& nota) = 0;
  virtual IOstrelServiceImportarNotasZeltNota& AddObserver(
      std::shared_ptr<IOstrelServiceImportarNotasZeltNotaObserver> value) = 0;
  virtual IOstrelServiceImportarNotasZeltNota& AddObserverErro(
      std::shared_ptr<IOstrelServiceImportarNotasZeltNotaObserverException> value) = 0;
};

// A processor with the dead-letter removal observer and the exception-log
// observer registered.
std::shared_ptr<IOstrelServiceImportarNotasZeltNota> NewOstrelServiceImportarNotasZeltNota();

}  // namespace app

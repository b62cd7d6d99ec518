#pragma once
// Exports the stored XML of every note of one company and period into one zip
// file, one folder per series, and gives the window the figures of its summary.
// It reads only the local database and writes only the zip file.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/core/components.h"
#include "app/dao/interfaces.h"
#include "base/currency.h"
#include "base/datetime.h"

namespace app {

class IOstrelServiceDownloadXml {
 public:
  virtual ~IOstrelServiceDownloadXml() = default;
  virtual IOstrelServiceDownloadXml& Components(std::shared_ptr<IOstrelComponents> value) = 0;
  virtual IOstrelServiceDownloadXml& DAO(std::shared_ptr<IOstrelDAOFactory> value) = 0;
  virtual IOstrelServiceDownloadXml& IdEmpresa(const std::string& value) = 0;
  virtual IOstrelServiceDownloadXml& FileName(const std::string& value) = 0;
  virtual IOstrelServiceDownloadXml& DataInicio(base::TDateTime value) = 0;
  virtual IOstrelServiceDownloadXml& DataFim(base::TDateTime value) = 0;
  // Offline notes of the period still in contingency or error, both environments.
  virtual std::int32_t QuantidadePendentesContingencia() = 0;
  // Dead letters of the company in both tables.
  virtual std::int32_t QuantidadeMensagensMortas() = 0;
  // Total and count of the authorised notes of the last run; 0 before one.
  virtual base::Currency ValorTotalAutorizadas() = 0;
  virtual std::int32_t QuantidadeAutorizadas() = 0;
  virtual void Executar() = 0;
};

std::shared_ptr<IOstrelServiceDownloadXml> NewOstrelServiceDownloadXml();

// The entry of a note in the zip: "<series>/<key>.xml". A blank series gives the
// folder "SemSerie"; a character of the series or key that cannot stand in a file
// name is written as %XX, so different series keep different folders and no entry
// can leave the archive's own tree.
std::string NomeEntradaZip(std::string_view serie, std::string_view chave);

}  // namespace app

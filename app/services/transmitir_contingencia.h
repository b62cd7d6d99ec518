#pragma once
// Resolves the notes issued offline (contingency) of one company, environment and
// period: asks SEFAZ whether each is known, transmits the stored XML when it is
// not, and once a note is authorised stores the authorised XML on disk and in the
// database, marks the row, queues the note for the cloud service and deletes its
// dead letters. A failing note is logged and the next one follows.
#include <memory>
#include <optional>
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
  // gives how many there are. Both this and Executar first write the files of the
  // authorised notes that earlier runs could not write (TArquivoPendente).
  virtual int CarregarPendentes() = 0;
  // Processes the loaded notes, loading them first when there are none.
  virtual void Executar() = 0;
};

std::shared_ptr<IOstrelServiceTransmitirContingencia> NewOstrelServiceTransmitirContingencia();

// An authorised note whose file could not be written is recorded with its XML in the
// content table, and its file waits there for a later run to write it: a record of it
// under a key of the access keys' length that neither an access key (44 digits) nor
// an invalidation's proof ("INU" and digits) can be, "A" and the key's first 43 digits
// (the last is their check digit). It names the key and the file.
struct TArquivoPendente {
  std::string chave;
  std::string nome;
};
inline constexpr const char* kPrefixoArquivoPendente = "A";
// The record's key in the content table, and its text.
std::string ChaveArquivoPendente(const std::string& chave);
std::string RegistroArquivoPendente(const TArquivoPendente& arquivo);
// The record stored under `marca`, as read back from the database; nothing when it is
// not one RegistroArquivoPendente wrote under that key (a key of 44 digits, a file
// name of NomeArquivoNota's letters that names no other folder).
std::optional<TArquivoPendente> LerArquivoPendente(const std::string& marca, const std::string& registro);

}  // namespace app

#pragma once
// What the program runs or takes its configuration from: the program's folder, the
// executable in it, the settings file, and the driver library, SEFAZ services table
// and CA file the settings name. Another account that may replace one of them makes
// every account that starts the program (root, the folder's owner) run its code or
// take its settings, so the start is refused, as ssh refuses a key that others may
// write, before anything of it is read or loaded. Only the owner of the program's
// folder and root may change them: neither they nor a folder they sit in may be
// written by the group or others, nor belong to another account. A file inside the
// program's folder is looked at up to that folder; one named outside it, up to "/".
// A link is looked at where it stands and again at the path it leads to.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace app {

// The program's folder alone, looked at before anything else, Qt included. Raises
// base::Exception in Portuguese naming the folder, its owner, group and rights (its
// ACL when that is what lets others write), what other accounts left at its top, and
// how to make it safe again: its write right taken off and what they left removed,
// and, when the settings put the SQLite database in it, the database moved to a data
// folder of its own that the group writes in.
void ConferirPastaDoPrograma(const std::filesystem::path& pasta);

// The program's folder (TOstrelResources::AppPath), `executavel`, the settings file;
// then, with the settings read (TOstrelResources::GetInstance), the driver library
// when DatabaseDriver is a path (a bare name is the driver manager's to look up in
// the system's odbcinst.ini), the services table (SefazIniServicos, else the one
// beside the program) and SefazArquivoCA. `executavel`:
// the process's own when it sits in the program's folder, as it always does but in
// the tests, which keep their program's folder apart. Raises base::Exception in
// Portuguese naming the file or folder, its owner, group and rights, and what to do.
// Settings that cannot be read are not this check's to tell: the start tells it
// where it always has.
void ConferirArquivosDoPrograma(const std::optional<std::filesystem::path>& executavel = std::nullopt);

}  // namespace app

#pragma once
// An SQLite database that sits in the program's folder, where only the folder's owner
// and root write: SQLite makes its journal beside the database at every write, and the
// tasks their lock file, so no other account can write it there. A shop of several
// accounts keeps it in a data folder of its own that the database's group writes in.
#include <sys/types.h>

#include <string>

#include "app/db/database.h"

namespace db {

// How to move the SQLite database of `params` out of the program's folder
// (params.program_folder) into a data folder of its own: the commands to run as root
// (the databases of that folder and the journal files beside them moved, the data
// folder and files given to the program folder's owner and the database's group, which
// writes them) and the settings line to change; `comandos_da_pasta` (making the program's
// folder safe again) follow them. Empty when the database is elsewhere, or the
// parameters name no program folder.
std::string ComoMoverParaPastaDeDados(const ConnectionParams& params, const std::string& comandos_da_pasta = {});

// A path as a shell command takes it: in double quotes, or in single quotes when it
// holds a character the shell would read inside double quotes.
std::string CaminhoNoShell(const std::string& caminho);
// An account or a group as chown takes it: its name, or its number when the system
// knows no name for it.
std::string ContaNoShell(uid_t uid);
std::string GrupoNoShell(gid_t gid);

}  // namespace db

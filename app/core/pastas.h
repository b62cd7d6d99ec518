#pragma once
// The program's folders under its folder (AppPath): every one of them is made and
// opened here, shared as the database is so that every account running the program
// can use what another one made (see base/pastas.h); a company certificate's own
// folder is only read by the others. A path outside the program's folder is made as
// a library's would be.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/pastas.h"

namespace app {

// As the program's folder is: its owner and group, the group writing what the
// program makes when it may enter the program's folder (which only its owner
// writes in). Never as the database file, which any account of the group may
// replace where it sits.
base::Partilha PartilhaDoPrograma();

// The SQLite database file (the embedded one's, or the one SQLite's ODBC driver
// opens), looked at where it stands, without following a link, before the start
// hands anything over: a link, anything but a regular file, or a file of an account
// the system knows outside the program folder's group (and not its owner nor root)
// raises base::Exception in Portuguese naming it, its owner, group and rights, and
// what to do. A missing file, or settings that cannot be read, are the start's to tell.
void ConferirBancoDeDados();

// The folder, opened, made with its missing parents. Raises base::Exception in
// Portuguese naming the folder, its owner and rights, and what to do.
base::Pasta AbrirPastaDoPrograma(const std::filesystem::path& pasta,
                                 base::Acesso acesso = base::Acesso::Compartilhada);
// The folder when it is there, opened the same way, for reading: nothing is made
// nor changed, and nothing is returned when it (or one on the way) is missing; a
// certificate's folder (`acesso`) as base::AbrirPastaExistente tells.
std::optional<base::Pasta> AbrirPastaExistenteDoPrograma(const std::filesystem::path& pasta,
                                                         base::Acesso acesso = base::Acesso::Compartilhada);
// The same as AbrirPastaDoPrograma, when only the folder's being there matters; returns it.
std::filesystem::path CriarPastaDoPrograma(const std::filesystem::path& pasta,
                                           base::Acesso acesso = base::Acesso::Compartilhada);

// The file `nome` of an open program folder written whole through the folder's
// descriptor (base::AtomicFile on the folder), never through a path: a link, a
// folder or anything but a regular file at the name is refused and left as it is.
// It takes the share's rights for a file, so every account can read what another
// wrote, or `direitos` when given, whatever the umask, from its first byte on.
void GravarArquivoDoPrograma(const base::Pasta& pasta, const std::string& nome, std::string_view bytes,
                             std::optional<std::filesystem::perms> direitos = std::nullopt);

// Every folder the program makes under its folder, what each one is to the accounts
// of the share, and the shared files in them: what a walk to one of them and a
// set-right pass follow.
const std::vector<base::PastaConhecida>& PastasDoPrograma();

// Sets right every folder the program makes that is there, as far as this account
// may (its owner's or root's run): the folders a version before this one left to
// one account, or open to every account, are shared again, and the companies'
// certificates read by the group, without waiting for a write to walk through them.
// A look at a few folders and names: it runs at every start and every task. Nothing
// fails.
void AcertarPastasDoPrograma() noexcept;

}  // namespace app

#pragma once
// The program's folders under its folder (AppPath): every one of them is made and
// opened here, shared as the database is so that every account running the program
// can use what another one made (see base/pastas.h); only a certificate's own folder
// is private. A path outside the program's folder is made as a library's would be.
#include <filesystem>
#include <string_view>

#include "base/pastas.h"

namespace app {

// As the SQLite database file is shared; where the database is a server, or its
// file cannot be looked at, as the program's folder is.
base::Partilha PartilhaDoPrograma();

// The folder, opened, made with its missing parents. Raises base::Exception in
// Portuguese naming the folder, its owner and rights, and what to do.
base::Pasta AbrirPastaDoPrograma(const std::filesystem::path& pasta,
                                 base::Acesso acesso = base::Acesso::Compartilhada);
// The same, when only the folder's being there matters; returns it.
std::filesystem::path CriarPastaDoPrograma(const std::filesystem::path& pasta,
                                           base::Acesso acesso = base::Acesso::Compartilhada);

// A file of a program folder written whole (base::WriteFileAtomic), with the rights
// the share gives a file whatever the umask, so every account can read what another
// wrote. Its folder must be there.
void GravarArquivoDoPrograma(const std::filesystem::path& arquivo, std::string_view bytes);

}  // namespace app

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

#include "app/db/pasta_de_dados.h"
#include "base/pastas.h"

namespace app {

// The shop (db::DefinirLoja) of the program's folder and the settings, when they can
// be read: its folder's owner and the group of the accounts that share what the
// program makes.
db::Loja LojaDoPrograma();

// As the shop is: its owner and group, the group writing what the program makes when
// it may enter the program's folder (which only its owner writes in). Never as the
// database file, which any account of the group may replace where it sits.
base::Partilha PartilhaDoPrograma();

// An account of the shop (neither its owner nor root) outside the shop's group, when
// that group is one no other account shares (a folder installed by root, root:root,
// with no data folder to tell the shop's group): nothing the program makes there would
// let it in, so its start raises base::Exception in Portuguese naming the folder, its
// owner, group and rights, with root's commands that give the folder, and the folders
// the program already made in it, the group of the accounts that run the program (this
// account's own shared group, when it has one).
void ConferirGrupoDaLoja();

// The SQLite database file (the embedded one's, or the one SQLite's ODBC driver
// opens), looked at where it stands, without following a link, before the start
// hands anything over. A link or anything but a regular file raises base::Exception
// in Portuguese naming it, its owner, group and rights, and what to do; so does a
// file that is not the shop's to share (db::ConferirBancoDaLoja), with root's
// commands that make it so, but for root, whose start gives it to the shop through
// the descriptor it looked at and says so in the day's log. So does a database in
// the program's folder this account may not write in, with the way to a data folder
// of its own. A missing file, or settings that cannot be read, are the start's to tell.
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
// certificates read by the group, without waiting for a write to walk through them;
// root gives the shop's owner the folders other accounts made. A look at a few
// folders and names: it runs at every start and every task. Nothing fails. For the
// shop's owner, what it leaves for root: the folders other accounts made, told once
// a start (DeixadasParaRoot).
std::vector<base::PastaDeOutraConta> AcertarPastasDoPrograma() noexcept;

// The folders of other accounts that the shop's owner cannot take, and what to do,
// as its start tells it in the day's log; empty when there are none.
std::string DeixadasParaRoot(const std::vector<base::PastaDeOutraConta>& deixadas);

// Tells those folders in the day's log (DeixadasParaRoot) once for each change of
// them: which folders it told, and whose each was, is kept in a file of this account's
// (`kDitoARoot`) in a folder of its own where no other account renames or removes
// what it made (`Log/`, whose entries each account keeps, else the program's folder),
// so that neither the next start nor a till user renaming `Log/Util` makes it said
// again. Where there is no such folder, it is said at every start. Nothing fails.
void DizerDeixadasParaRoot(const std::vector<base::PastaDeOutraConta>& deixadas) noexcept;
inline constexpr const char* kDitoARoot = ".pastas_deixadas_para_root";

// How root hands those folders over: by starting the program, which runs from a
// terminal too (su, sudo, ssh) and there only sets the folders right and ends. The
// words that ask it, and the program's file on a line of its own, as it is run.
std::string AbrirComoRoot();

}  // namespace app

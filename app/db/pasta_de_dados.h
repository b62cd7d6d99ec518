#pragma once
// The shop that runs the program: its program's folder, where only the folder's owner
// and root write, the accounts that share what the program makes there, and the SQLite
// database the settings name. SQLite makes its journal beside the database at every
// write, and the tasks their lock file, so no other account can write a database in
// the program's folder: a shop of several accounts keeps it in a data folder of its
// own that the shop's group writes in.
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/database.h"
#include "base/files.h"
#include "base/pastas.h"

namespace db {

// The SQLite file the parameters name: the embedded backend's, or the one SQLite's
// ODBC driver opens; empty when the database is no SQLite file.
const std::string& ArquivoSqlite(const ConnectionParams& params);

// The shop, as every check, every piece of advice and every handover takes it: the
// program's folder (its path resolved, its owner and its rights), the shop's owner
// and the group of the accounts that share what the program makes. Owner and group
// are the program folder's, unless the folder's group is one no other account shares
// (root's, or its owner's own): then, as a root install into /opt has it, the owner
// and the group of the data folder the SQLite database sits in, when that folder is
// not the program's and its group is one the shop's accounts share. Who may change
// the program and its settings is the program folder's owner all the same.
struct Loja {
  std::filesystem::path pasta;  // resolved; empty when the parameters name none
  bool conhecida = false;       // the folder could be looked at
  struct stat st {};            // the folder as looked at
  uid_t dono = 0;               // the shop's owner
  gid_t grupo = 0;              // the shop's group
  // Where the owner and the group come from: the program's folder, or the data folder.
  std::filesystem::path pasta_do_grupo;
  // What the shop's group may do on the program's folder (its three bits): the
  // folder's group bits, or its others' when the group is the data folder's.
  mode_t direitos_do_grupo = 0;
  // The SQLite database, its folder resolved and its own name kept (a link there
  // is the database's to refuse, never followed); empty when there is none.
  std::filesystem::path banco;
  bool banco_na_pasta_do_programa = false;
};
Loja DefinirLoja(const ConnectionParams& params);
// Where the shop's owner and group come from, as a message names it after "o grupo X
// (o " or "o dono ":
// "da pasta do programa \"...\"" or "da pasta de dados \"...\"".
std::string OrigemDoGrupo(const Loja& loja);

// Whether the SQLite database file (`banco`, as looked at without following a link)
// is the shop's to share: in the shop's group, which may read and write it, and not
// the file of an account the system knows outside the shop (neither root, the shop's
// owner, nor an account of the shop's group). When it is not: why,
// after the file's name ("é da conta caixa, que não é do grupo loja"), and the
// commands that make it the shop's, for root: given to the owner of the folder it
// sits in, with the shop's group, read and written by that group.
struct BancoForaDaLoja {
  std::string motivo;
  std::vector<std::string> comandos;
  uid_t dono;
  gid_t grupo;
  mode_t direitos;
  nlink_t outros_nomes = 0;  // names the file has besides the database's: the commands copy it first
};
std::optional<BancoForaDaLoja> ConferirBancoDaLoja(const Loja& loja, const struct stat& banco);
// Who may give it to the shop and the commands that do, each on its line, to be
// followed by what to do then: "Só root pode dá-lo a gerente e ao grupo loja, que o
// gravam: como root, rode estes comandos, um por linha:\nchown ...\n".
std::string ComoDarALoja(const BancoForaDaLoja& fora);

// What the move below takes of a folder that holds the SQLite database `banco` (a
// name in it): that database, then the other databases of the folder (SQLite keeps
// the program's and the ERP's side by side), each followed by what SQLite keeps
// beside it (ArquivoAoLadoDoBanco), by name.
std::vector<std::string> ArquivosDoBanco(const std::filesystem::path& pasta, const std::string& banco);

// How to move the SQLite database of `params` out of the program's folder
// (params.program_folder) into a data folder of its own: the commands to run as root,
// one a line (`antes` first: making the program's folder safe again, which goes
// before anything is made in it), then the databases of that folder and the journal
// files beside them moved, the data folder and files given to the program folder's
// owner and the shop's group, which writes them; and the settings line to change.
// Empty when the database is elsewhere (its folder and the program's compared
// resolved), or the parameters name no program folder. `grupo`: the shop's group
// that `antes` gives the program's folder, when they do.
std::string ComoMoverParaPastaDeDados(const ConnectionParams& params, const std::vector<std::string>& antes = {},
                                      std::optional<gid_t> grupo = std::nullopt);

// The commands as a message gives them to root: each on a line of its own, so each
// can be copied and run as it stands.
std::string ComandosEmLinhas(const std::vector<std::string>& comandos);
// "rode este comando:" or "rode estes comandos, um por linha:", then the commands,
// each on its line: the words every message that gives commands says them with.
// `sobre`, when given, says what they do, between those words and the colon.
std::string RodeOsComandos(const std::vector<std::string>& comandos, std::string_view sobre = {});

// "a", "a e b", "a, b e c".
std::string Enumerar(const std::vector<std::string>& itens);

// A name as find's -name and -path take it, quoted for the shell: every character
// itself, none a pattern.
std::string PadraoDoFind(std::string_view nome);
// A command that gives `dono_e_grupo` (chown's "conta:grupo", when not empty) and the
// rights `direitos` (chmod's, when not empty) to what `caminhos` (quoted) hold, at the
// depths and names `onde` says (find's tests; the paths themselves when empty), only
// where it is, when the command runs, of the `tipo` find tells ('f': a regular file,
// of one name too, so no other name of it changes with it; 'd': a folder). A link is
// never followed, not even at the paths given. Safe only where no account but root and
// the owner may put a name: between find's look and chown's, nothing else can take a
// name's place.
std::string SoNoQueE(const std::vector<std::string>& caminhos, std::string_view onde, char tipo,
                     const std::string& dono_e_grupo, std::string_view direitos);

// The same over the regular files in the folder `pasta` (those named `nome`, or all
// of them when it is empty), only when `pasta` is, when the command runs, a folder of
// root's or `dono`'s that no one else may write in: else, as one another account made
// at that name before the commands ran, nothing in it is touched.
// The command that puts at `arquivo`'s name a copy of it with no other name, in the
// same guard: only while its folder is closed as `NaPastaFechada` asks, and only when
// what stands at the name is a regular file with other names.
std::string CopiaDeUmNome(const std::filesystem::path& arquivo, uid_t dono);

std::string NaPastaFechada(const std::filesystem::path& pasta, uid_t dono, const std::string& nome,
                           const std::string& dono_e_grupo, std::string_view direitos);

// What SQLite keeps beside a database of that name, which holds what undoes or
// completes its last writes (a journal, a write-ahead log and its index, the
// super-journals of a write to several databases at once), and goes wherever the
// database goes: whether `nome` is one of them.
bool ArquivoAoLadoDoBanco(const std::string& nome, const std::string& banco);

using base::CaminhoNoShell;
using base::ContaNoShell;
using base::GrupoNoShell;

}  // namespace db

#include "app/db/pasta_de_dados.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/db/backends.h"
#include "base/pastas.h"

namespace db {
namespace {

namespace fs = std::filesystem;

fs::path Normal(const std::string& caminho) {
  std::error_code ec;
  fs::path normal = fs::absolute(caminho, ec).lexically_normal();
  if (ec) return {};
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

// A folder as the system reaches it, through every link on its way: two names of one
// folder (one of them through a link) are one folder.
fs::path Resolvida(const std::string& caminho) {
  const fs::path normal = Normal(caminho);
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(normal, ec);
  return ec ? normal : real;
}

bool Existe(const fs::path& caminho) {
  struct stat st {};
  return ::lstat(caminho.c_str(), &st) == 0;
}

}  // namespace

// A journal left by a run that ended in the middle of a write holds what undoes it,
// and a write-ahead log the rows committed since the last checkpoint: each must go
// with its database.
std::vector<std::string> ArquivosDoBanco(const fs::path& pasta, const std::string& banco) {
  std::vector<std::string> nomes, bancos = {banco};
  if (DIR* d = ::opendir(pasta.c_str())) {
    while (const dirent* e = ::readdir(d)) nomes.emplace_back(e->d_name);
    ::closedir(d);
  }
  std::sort(nomes.begin(), nomes.end());
  for (const std::string& nome : nomes) {
    struct stat st {};
    if (nome != banco && nome.size() > 3 && nome.ends_with(".db") && ::lstat((pasta / nome).c_str(), &st) == 0 &&
        S_ISREG(st.st_mode))
      bancos.push_back(nome);
  }
  std::vector<std::string> arquivos;
  for (const std::string& nome : bancos) {
    arquivos.push_back(nome);
    for (const std::string& junto : nomes)
      if (ArquivoAoLadoDoBanco(junto, nome)) arquivos.push_back(junto);
  }
  return arquivos;
}

const std::string& ArquivoSqlite(const ConnectionParams& params) {
  static const std::string nenhum;
  if (params.backend == Backend::SQLite) return params.file;
  return IsSqliteOdbcDriver(params.driver) ? params.database : nenhum;
}

Loja DefinirLoja(const ConnectionParams& params) {
  Loja loja;
  if (params.program_folder.empty()) return loja;
  loja.pasta = Resolvida(params.program_folder);
  if (const std::string& arquivo = ArquivoSqlite(params); !arquivo.empty()) {
    const fs::path normal = Normal(arquivo);
    loja.banco = Resolvida(normal.parent_path().string()) / normal.filename();
    loja.banco_na_pasta_do_programa = loja.banco.parent_path() == loja.pasta;
  }
  loja.conhecida = ::stat(loja.pasta.c_str(), &loja.st) == 0;
  if (!loja.conhecida) return loja;
  loja.dono = loja.st.st_uid;
  loja.grupo = loja.st.st_gid;
  loja.pasta_do_grupo = loja.pasta;
  loja.direitos_do_grupo = (loja.st.st_mode >> 3) & 7;
  // A folder installed by root (root:root) serves no group of the shop's: the data
  // folder, which the shop's group writes in, tells which group that is.
  if (loja.banco.empty() || loja.banco_na_pasta_do_programa || !base::GrupoDeUmaSoConta(loja.grupo)) return loja;
  struct stat dados {};
  const fs::path pasta_dos_dados = loja.banco.parent_path();
  if (::stat(pasta_dos_dados.c_str(), &dados) != 0 || !S_ISDIR(dados.st_mode) || base::GrupoDeUmaSoConta(dados.st_gid))
    return loja;
  loja.dono = dados.st_uid;
  loja.grupo = dados.st_gid;
  loja.pasta_do_grupo = pasta_dos_dados;
  loja.direitos_do_grupo = loja.st.st_mode & 7;
  return loja;
}

std::string OrigemDoGrupo(const Loja& loja) {
  return (loja.pasta_do_grupo == loja.pasta ? "da pasta do programa " : "da pasta de dados ") +
         CaminhoNoShell(loja.pasta_do_grupo.string());
}

std::optional<BancoForaDaLoja> ConferirBancoDaLoja(const Loja& loja, const struct stat& banco) {
  if (!loja.conhecida || loja.banco.empty()) return std::nullopt;
  struct stat referencia = loja.st;
  referencia.st_uid = loja.dono;
  referencia.st_gid = loja.grupo;
  const std::string grupo = "o grupo " + base::NomeDoGrupo(loja.grupo) + " (o " + OrigemDoGrupo(loja) + ")";
  // A group of one account shares nothing: what group the file has is then no one else's concern.
  const bool partilhado = !base::GrupoDeUmaSoConta(loja.grupo);
  std::string motivo;
  if (banco.st_uid != 0 && banco.st_uid != loja.dono && base::NaPartilha(banco.st_uid, referencia) == false)
    motivo = "é da conta " + base::NomeDaConta(banco.st_uid) + ", que não é d" + grupo +
             ": outra conta pode ter posto esse arquivo no lugar do banco de dados";
  else if (partilhado && banco.st_gid != loja.grupo)
    motivo = "é do grupo " + base::NomeDoGrupo(banco.st_gid) + ", não d" + grupo +
             ", o das contas que usam o programa, e assim elas não o gravam";
  else if (partilhado && (banco.st_mode & 0060) != 0060)
    motivo = "não deixa " + grupo + ", o das contas que usam o programa, lê-lo e gravá-lo";
  if (motivo.empty()) return std::nullopt;
  // Its folder's owner keeps it, as the data folder was laid out; never root for a
  // folder that is not root's.
  struct stat pasta {};
  const uid_t dono = ::stat(loja.banco.parent_path().c_str(), &pasta) == 0 ? pasta.st_uid : loja.dono;
  // Given where no account of the group can put a name in its place meanwhile: its
  // folder closed to the group's writes around it, and of root's or the shop owner's,
  // who alone could open it again in between.
  const std::string citada = CaminhoNoShell(loja.banco.parent_path().string());
  BancoForaDaLoja fora{motivo, {"chmod go-w " + citada}, dono, loja.grupo, 0660};
  // A file with other names (a copy made with hard links is one) is never given as it
  // stands, as another name may be outside the shop's folders: the database's name
  // gets a copy of one name first, the other names keeping the file as it is.
  fora.outros_nomes = banco.st_nlink > 1 ? banco.st_nlink - 1 : 0;
  if (fora.outros_nomes > 0) fora.comandos.push_back(CopiaDeUmNome(loja.banco, loja.dono));
  fora.comandos.push_back(NaPastaFechada(loja.banco.parent_path(), loja.dono, loja.banco.filename().string(),
                                         ContaNoShell(dono) + ":" + GrupoNoShell(loja.grupo), "660"));
  fora.comandos.push_back("chmod g+w " + citada);
  return fora;
}

std::string ComoDarALoja(const BancoForaDaLoja& fora) {
  const std::string a_quem = base::NomeDaConta(fora.dono) + " e ao grupo " + base::NomeDoGrupo(fora.grupo);
  if (fora.outros_nomes == 0) return "Só root pode dá-lo a " + a_quem + ", que o gravam: como root, " + RodeOsComandos(fora.comandos);
  const std::string nomes = fora.outros_nomes == 1 ? "outro nome" : std::to_string(fora.outros_nomes) + " outros nomes";
  return "Ele tem " + nomes + " no disco (um link físico, como os de uma cópia feita com cp -al), que são o mesmo "
         "arquivo, não uma cópia, e podem estar fora das pastas da loja: só root pode pôr no nome do banco de dados "
         "uma cópia dele de um nome só e dá-la a " + a_quem + ", que o gravam; os outros nomes ficam com o arquivo "
         "como está. Feche o programa em todos os caixas e contas e, como root, " + RodeOsComandos(fora.comandos);
}

std::string ComandosEmLinhas(const std::vector<std::string>& comandos) {
  std::string texto = "\n";
  for (const std::string& comando : comandos) texto += comando + "\n";
  return texto;
}

std::string RodeOsComandos(const std::vector<std::string>& comandos, std::string_view sobre) {
  return std::string(comandos.size() == 1 ? "rode este comando" : "rode estes comandos, um por linha") +
         std::string(sobre) + ":" + ComandosEmLinhas(comandos);
}

bool ArquivoAoLadoDoBanco(const std::string& nome, const std::string& banco) {
  if (!nome.starts_with(banco + "-")) return false;
  const std::string_view fim = std::string_view(nome).substr(banco.size());
  return fim == "-journal" || fim == "-wal" || fim == "-shm" || fim.starts_with("-mj");
}

std::string Enumerar(const std::vector<std::string>& itens) {
  std::string texto;
  for (std::size_t i = 0; i < itens.size(); ++i)
    texto += (i == 0 ? "" : i + 1 == itens.size() ? " e " : ", ") + itens[i];
  return texto;
}

std::string PadraoDoFind(std::string_view nome) {
  std::string padrao;
  for (const char c : nome) {
    if (c == '\\' || c == '*' || c == '?' || c == '[') padrao += '\\';
    padrao += c;
  }
  return base::NomeNoShell(padrao, true);
}

std::string SoNoQueE(const std::vector<std::string>& caminhos, std::string_view onde, char tipo,
                     const std::string& dono_e_grupo, std::string_view direitos) {
  std::string comando = "find";
  for (const std::string& caminho : caminhos) comando += " " + caminho;
  comando += onde.empty() ? std::string(" -maxdepth 0") : " " + std::string(onde);
  comando += std::string(" -type ") + tipo + (tipo == 'f' ? " -links 1" : "");
  if (!dono_e_grupo.empty()) comando += " -exec chown " + dono_e_grupo + " {} +";
  if (!direitos.empty()) comando += " -exec chmod " + std::string(direitos) + " {} +";
  return comando;
}

namespace {

// find's test for the entries of `pasta` (those named `nome`, or all when it is empty),
// true only while `pasta` is a folder of root's or `dono`'s that no one else may write in.
std::string OndeNaPastaFechada(const fs::path& pasta, uid_t dono, const std::string& nome) {
  const std::string padrao = PadraoDoFind(pasta.string());
  const std::string de_quem = "-user 0" + (dono == 0 ? std::string() : " -o -user " + std::to_string(dono));
  return "-maxdepth 1 -path " + padrao + " \\( ! -type d -o ! \\( " + de_quem +
         " \\) -o -perm /022 \\) -prune -o ! -path " + padrao +
         (nome.empty() ? std::string() : " -name " + PadraoDoFind(nome));
}

}  // namespace

std::string NaPastaFechada(const fs::path& pasta, uid_t dono, const std::string& nome, const std::string& dono_e_grupo,
                           std::string_view direitos) {
  return SoNoQueE({CaminhoNoShell(pasta.string())}, OndeNaPastaFechada(pasta, dono, nome), 'f', dono_e_grupo,
                  direitos);
}

std::string CopiaDeUmNome(const fs::path& arquivo, uid_t dono) {
  const fs::path pasta = arquivo.parent_path();
  const std::string nome = arquivo.filename().string();
  // A name nothing holds yet; cp takes it off before it writes, so nothing another
  // account put there is written through.
  std::string provisorio = nome + ".um-nome";
  for (int n = 2; Existe(pasta / provisorio); ++n) provisorio = nome + ".um-nome" + std::to_string(n);
  const std::string copia = CaminhoNoShell((pasta / provisorio).string());
  return "find " + CaminhoNoShell(pasta.string()) + " " + OndeNaPastaFechada(pasta, dono, nome) +
         " -type f -links +1 -exec cp -T --remove-destination {} " + copia + " \\; -exec mv -T " + copia + " {} \\;";
}

std::string ComoMoverParaPastaDeDados(const ConnectionParams& params, const std::vector<std::string>& antes,
                                      std::optional<gid_t> grupo) {
  Loja loja = DefinirLoja(params);
  if (grupo) loja.grupo = *grupo;
  if (loja.banco.empty() || !loja.banco_na_pasta_do_programa || !loja.conhecida) return {};
  const fs::path& pasta = loja.pasta;
  const uid_t dono = loja.dono;
  // A name nothing holds yet, so nothing is moved over what is there.
  std::string dados = "dados";
  for (int n = 2; Existe(pasta / dados); ++n) dados = "dados" + std::to_string(n);
  const fs::path destino = pasta / dados;
  const std::string banco = loja.banco.filename().string();
  const std::vector<std::string> arquivos = ArquivosDoBanco(pasta, banco);

  // A link at a name beside a database holds nothing of it: it goes, and is never
  // taken where the database goes. The database's own name goes where it goes,
  // whatever stands there (the guard tells a link there when it meets it).
  std::string mover = "mv", apagar = "rm";
  std::vector<std::string> links;
  for (const std::string& nome : arquivos) {
    struct stat st {};
    const bool link = nome != banco && ::lstat((pasta / nome).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    (link ? apagar : mover) += " " + CaminhoNoShell((pasta / nome).string());
    if (link) links.push_back(base::NomeNoShell(nome, true));
  }
  const std::string citado = CaminhoNoShell(destino.string());
  const std::string dono_e_grupo = ContaNoShell(dono) + ":" + GrupoNoShell(loja.grupo);
  std::vector<std::string> comandos = antes;
  if (!links.empty()) comandos.push_back(apagar);
  // Made root's alone, so that what is moved in is given to the shop where no other
  // account can put a name in its place between one command and the next; opened to
  // the group last.
  comandos.push_back("mkdir -m 700 " + citado);
  comandos.push_back(mover + " " + CaminhoNoShell(destino.string() + "/"));
  comandos.push_back(NaPastaFechada(destino, dono, {}, dono_e_grupo, "660"));
  comandos.push_back("chown " + dono_e_grupo + " " + citado);
  comandos.push_back("chmod 2770 " + citado);
  std::string sobre;
  if (!links.empty())
    sobre = std::string(", que apagam ") + (links.size() == 1 ? "o link " : "os links ") + Enumerar(links) +
            " (um link ao lado do banco não guarda nada dele)";
  const std::string configuracoes =
      params.settings_file.empty() ? std::string("nas configurações")
                                   : "no arquivo de configurações " + CaminhoNoShell(params.settings_file);
  return "O banco de dados fica na pasta do programa " + CaminhoNoShell(pasta.string()) + ", onde só " +
         (dono == 0 ? std::string("root grava") : base::NomeDaConta(dono) + " (dono da pasta) e root gravam") +
         ", e o SQLite grava ao lado dele a cada gravação: com outras contas usando o programa, ele fica numa "
         "pasta de dados à parte, que o grupo " +
         base::NomeDoGrupo(loja.grupo) +
         " grava. Feche o programa em todos os caixas e contas e, como root, " + RodeOsComandos(comandos, sobre) +
         "e troque " + configuracoes +
         // Through SQLite's ODBC driver the file is the alias's; the driver stays.
         (params.backend == Backend::SQLite ? " \"DatabaseDriver\" para \"sqlite:" : " \"DatabaseAlias\" para \"") +
         dados + "/" + loja.banco.filename().string() + "\"; depois abra o programa de novo.";
}

}  // namespace db

#include "app/db/pasta_de_dados.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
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

bool Existe(const fs::path& caminho) {
  struct stat st {};
  return ::lstat(caminho.c_str(), &st) == 0;
}

// The databases of the folder (SQLite keeps the program's and the ERP's side by side)
// and what SQLite keeps beside each of them between two runs: a journal left by a run
// that ended in the middle of a write holds what undoes it, and must go with its
// database. The program's database first.
std::vector<std::string> ArquivosDoBanco(const fs::path& pasta, const std::string& banco) {
  std::vector<std::string> bancos;
  if (DIR* d = ::opendir(pasta.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string nome = e->d_name;
      struct stat st {};
      if (nome != banco && nome.size() > 3 && nome.ends_with(".db") &&
          ::lstat((pasta / nome).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        bancos.push_back(nome);
    }
    ::closedir(d);
  }
  std::sort(bancos.begin(), bancos.end());
  bancos.insert(bancos.begin(), banco);
  std::vector<std::string> arquivos;
  for (const std::string& nome : bancos) {
    arquivos.push_back(nome);
    for (const char* junto : {"-journal", "-wal", "-shm"})
      if (Existe(pasta / (nome + junto))) arquivos.push_back(nome + junto);
  }
  return arquivos;
}

}  // namespace

std::string CaminhoNoShell(const std::string& caminho) {
  if (caminho.find_first_of("\"$`\\!") == std::string::npos) return "\"" + caminho + "\"";
  std::string citado = "'";
  for (const char c : caminho) citado += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return citado + "'";
}

std::string ContaNoShell(uid_t uid) {
  struct passwd conta {}, *achada = nullptr;
  std::vector<char> nomes(16384);
  if (::getpwuid_r(uid, &conta, nomes.data(), nomes.size(), &achada) == 0 && achada) return achada->pw_name;
  return std::to_string(uid);
}

std::string GrupoNoShell(gid_t gid) {
  struct group grupo {}, *achado = nullptr;
  std::vector<char> nomes(16384);
  if (::getgrgid_r(gid, &grupo, nomes.data(), nomes.size(), &achado) == 0 && achado) return achado->gr_name;
  return std::to_string(gid);
}

std::string ComoMoverParaPastaDeDados(const ConnectionParams& params, const std::string& comandos_da_pasta) {
  const bool sqlite = params.backend == Backend::SQLite || IsSqliteOdbcDriver(params.driver);
  if (!sqlite || params.program_folder.empty()) return {};
  const fs::path banco = Normal(params.backend == Backend::SQLite ? params.file : params.database);
  const fs::path pasta = Normal(params.program_folder);
  if (banco.empty() || pasta.empty() || banco.parent_path() != pasta) return {};

  struct stat st_pasta {}, st_banco {};
  if (::stat(pasta.c_str(), &st_pasta) != 0) return {};
  // The database's group is the shop's: the one its accounts share it through.
  const gid_t grupo = ::stat(banco.c_str(), &st_banco) == 0 ? st_banco.st_gid : st_pasta.st_gid;
  const std::string dono = base::NomeDaConta(st_pasta.st_uid);
  const std::string nome_grupo = base::NomeDoGrupo(grupo);
  // A name nothing holds yet, so nothing is moved over what is there.
  std::string dados = "dados";
  for (int n = 2; Existe(pasta / dados); ++n) dados = "dados" + std::to_string(n);
  const fs::path destino = pasta / dados;
  const std::vector<std::string> arquivos = ArquivosDoBanco(pasta, banco.filename().string());

  std::string mover = "mv", direitos = "chmod 660";
  for (const std::string& nome : arquivos) {
    mover += " " + CaminhoNoShell((pasta / nome).string());
    direitos += " " + CaminhoNoShell((destino / nome).string());
  }
  std::string comandos = "mkdir " + CaminhoNoShell(destino.string()) + " && " + mover + " " +
                         CaminhoNoShell(destino.string() + "/") + " && chown -R " + ContaNoShell(st_pasta.st_uid) + ":" + GrupoNoShell(grupo) + " " +
                         CaminhoNoShell(destino.string()) + " && chmod 2770 " + CaminhoNoShell(destino.string()) +
                         " && " + direitos;
  if (!comandos_da_pasta.empty()) comandos += " && " + comandos_da_pasta;
  const std::string configuracoes =
      params.settings_file.empty() ? std::string("nas configurações")
                                   : "no arquivo de configurações " + CaminhoNoShell(params.settings_file);
  return "O banco de dados fica na pasta do programa \"" + pasta.string() + "\", onde só " +
         (st_pasta.st_uid == 0 ? std::string("root grava") : dono + " (dono da pasta) e root gravam") +
         ", e o SQLite grava ao lado dele a cada gravação: com outras contas usando o programa, ele fica numa "
         "pasta de dados à parte, que o grupo " +
         nome_grupo + " grava. Feche o programa em todos os caixas e contas e, como root, rode\n" + comandos +
         "\ne troque " + configuracoes + " \"DatabaseDriver\" para \"sqlite:" + dados + "/" +
         banco.filename().string() + "\"; depois abra o programa de novo.";
}

}  // namespace db

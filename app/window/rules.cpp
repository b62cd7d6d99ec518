/*
 * Implements the window's rules that need no widget: formatting a CNPJ and a money value, checking
 * a period, naming the export zip, and choosing and checking the export folder. The two folder
 * functions share PastaPessoal and Gravavel. Gravavel uses stat plus faccessat with AT_EACCESS, so
 * the check uses the effective user's rights, the same rights the later write has.
 */
#include "app/window/rules.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "app/core/settings.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/format.h"
#include "base/pastas.h"
#include "base/text.h"

namespace app {

const char* const kMensagemPeriodoInvertido = "A data final não pode ser anterior à data inicial.";

std::string TextoCnpj(const std::string& num_documento) {
  const std::string cnpj = base::Trim(num_documento);
  // Utf8Length counts characters, not bytes. Any other length, an empty document included, is
  // returned trimmed but unformatted.
  if (base::Utf8Length(cnpj) != 14) return "CNPJ: " + cnpj;
  const auto parte = [&cnpj](std::size_t inicio, std::size_t tamanho) { return base::Utf8Copy(cnpj, inicio, tamanho); };
  // The positions are 1-based: for "11222333000181", parts 1..2, 3..5, 6..8, 9..12 and 13..14 give
  // 11.222.333/0001-81.
  return base::Format("CNPJ: %s.%s.%s/%s-%s", {parte(1, 2), parte(3, 3), parte(6, 3), parte(9, 4), parte(13, 2)});
}

void ValidarOrdemPeriodo(base::TDateTime inicio, base::TDateTime fim) {
  // Only the calendar days are compared, so an end earlier in the clock on the same day still
  // passes.
  if (base::DateOf(fim) < base::DateOf(inicio)) throw base::Exception(kMensagemPeriodoInvertido);
}

void ValidarPeriodo(base::TDateTime inicio, base::TDateTime fim, int max_dias, const std::string& mensagem) {
  ValidarOrdemPeriodo(inicio, fim);
  if (base::DaysBetween(inicio, fim) > max_dias) throw base::Exception(mensagem);
}

std::string FormatarValor(base::Currency valor) {
  const std::string texto = valor.ToString(2, ',');
  const bool negativo = !texto.empty() && texto[0] == '-';
  const std::size_t virgula = texto.find(',');
  // The integer digits, without the sign. For "-1234567,89", virgula is 8 and inteiros is
  // "1234567".
  const std::string inteiros = texto.substr(negativo ? 1 : 0, virgula - (negativo ? 1 : 0));
  std::string agrupado;
  for (std::size_t i = 0; i < inteiros.size(); ++i) {
    // A dot goes before each digit that has a multiple of three digits after it. For "1234567"
    // (size 7), i=1 and i=4 get one, giving 1.234.567.
    if (i > 0 && (inteiros.size() - i) % 3 == 0) agrupado += '.';
    agrupado += inteiros[i];
  }
  // substr(virgula) keeps the comma and the two decimals, e.g. ",89".
  return (negativo ? "-" : "") + agrupado + texto.substr(virgula);
}

std::filesystem::path NomeArquivoZip(const std::filesystem::path& pasta, base::TDateTime inicio,
                                     base::TDateTime fim) {
  return pasta /
         base::Format("%s_a_%s.zip", {base::FormatDateTime("yyyymmdd", inicio), base::FormatDateTime("yyyymmdd", fim)});
}

namespace {

// This account's home: $HOME, as its session sets it, else the system's record.
std::optional<std::filesystem::path> PastaPessoal() {
  // An empty HOME counts as unset and falls through to the account record.
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
  struct passwd conta {}, *achada = nullptr;
  // This is the buffer for the strings getpwuid_r fills in. If it is too small, the call fails and
  // the home is reported as unknown.
  std::vector<char> nomes(16384);
  if (::getpwuid_r(::geteuid(), &conta, nomes.data(), nomes.size(), &achada) == 0 && achada && achada->pw_dir &&
      *achada->pw_dir)
    return std::filesystem::path(achada->pw_dir);
  return std::nullopt;
}

bool Gravavel(const std::filesystem::path& pasta) {
  struct stat st {};
  return ::stat(pasta.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::faccessat(AT_FDCWD, pasta.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace

std::filesystem::path PastaInicialDaExportacao(const std::optional<std::filesystem::path>& ultima) {
  const std::optional<std::filesystem::path> casa = PastaPessoal();
  // The last export folder is tried before the home. An absent folder, or one this account cannot
  // write in, is skipped.
  for (const auto& pasta : {ultima, casa})
    if (pasta && Gravavel(*pasta)) return *pasta;
  return casa ? *casa : TOstrelResources::GetInstance().AppPath();
}

void ConferirPastaDaExportacao(const std::filesystem::path& pasta) {
  struct stat st {};
  // A missing path or a non-directory is not refused here; the write itself reports it.
  if (::stat(pasta.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;  // the write tells it
  // Only a refusal by permission (EACCES or EPERM) throws. Any other faccessat failure is also
  // left to the write.
  if (::faccessat(AT_FDCWD, pasta.c_str(), W_OK | X_OK, AT_EACCESS) == 0 || (errno != EACCES && errno != EPERM))
    return;
  const std::optional<std::filesystem::path> casa = PastaPessoal();
  // The home is offered as the way out only when this account may write in it; otherwise the
  // message ends at "gravar nela".
  throw base::Exception("Não foi possível salvar o arquivo em \"" + pasta.string() + "\": a pasta (" +
                        base::DonoEDireitos(st) + ") não deixa esta conta (" + base::NomeDaConta(::geteuid()) +
                        ") gravar nela. Escolha uma pasta em que esta conta possa gravar" +
                        (casa && Gravavel(*casa) ? ", como a sua pasta pessoal \"" + casa->string() + "\"." : "."));
}

}  // namespace app

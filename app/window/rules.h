#pragma once
// The main window's rules that need no widget: how it shows a CNPJ and a money
// value, how it checks a period and names the exported zip. How it copies a
// certificate in is the certificates' own (app/core/certificado.h).
#include <filesystem>
#include <optional>
#include <string>

#include "base/currency.h"
#include "base/datetime.h"

namespace app {

// "CNPJ: 11.222.333/0001-81" for a document of exactly 14 characters (blanks and
// control characters at both ends dropped); otherwise "CNPJ: " and the text as it is.
std::string TextoCnpj(const std::string& num_documento);

// Refuses a period whose end lies before its start.
void ValidarOrdemPeriodo(base::TDateTime inicio, base::TDateTime fim);
// Refuses a period whose end lies before its start, and one longer than
// `max_dias` whole days with `mensagem`.
void ValidarPeriodo(base::TDateTime inicio, base::TDateTime fim, int max_dias, const std::string& mensagem);
extern const char* const kMensagemPeriodoInvertido;

// "#,##0.00" with the Brazilian separators: 1.234.567,89.
std::string FormatarValor(base::Currency valor);

// Where the export's folder picker opens: the folder of this account's last export,
// else its home ($HOME, or the system's record of the account), the first of them
// this account may write in; when it may write in neither, its home, or the
// program's folder when it has none. Not the program's folder first: only its
// owner writes there.
std::filesystem::path PastaInicialDaExportacao(const std::optional<std::filesystem::path>& ultima);

// Refuses, before anything is read for it, a folder of the export this account may
// not make a file in, with the way out that serves whoever runs the program:
// another folder, its home.
void ConferirPastaDaExportacao(const std::filesystem::path& pasta);

// <pasta>/<yyyymmdd>_a_<yyyymmdd>.zip.
std::filesystem::path NomeArquivoZip(const std::filesystem::path& pasta, base::TDateTime inicio,
                                     base::TDateTime fim);

}  // namespace app

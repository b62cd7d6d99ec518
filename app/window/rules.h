#pragma once
// The main window's rules that need no widget: how it shows a CNPJ and a money
// value, how it checks a period and names the exported zip. How it copies a
// certificate in is the certificates' own (app/core/certificado.h).
#include <filesystem>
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

// <pasta>/<yyyymmdd>_a_<yyyymmdd>.zip.
std::filesystem::path NomeArquivoZip(const std::filesystem::path& pasta, base::TDateTime inicio,
                                     base::TDateTime fim);

}  // namespace app

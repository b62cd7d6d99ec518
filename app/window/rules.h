#pragma once
// The main window's rules that need no widget: how it shows a CNPJ and a money
// value, how it checks a period, names the exported zip and copies a certificate in.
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

// Copies the chosen certificate to `destino`. The file holds a private key: its
// folder is its owner's alone (the folders above it are shared as the program's
// folders are) and the file is written owner-only beside its target and renamed
// over it, so no one else can read it, not even half-written. Any failure raises
// "Não foi possível copiar o certificado para <destino>." followed by why.
void CopiarCertificado(const std::filesystem::path& origem, const std::filesystem::path& destino);

}  // namespace app

#pragma once
// The rule that names a company's certificate file (.pfx).
#include <filesystem>
#include <string>

#include "app/core/modelo.h"
#include "base/text.h"

namespace app {

// The digits of a text, in order.
using base::SomenteNumeros;

// PathEmpresas/<cnpj>_<ie>/Cert/<cnpj>.pfx, with the CNPJ's and the state
// registration's digits, "ISENTO" for a registration without digits. Creates and
// checks nothing.
std::filesystem::path CaminhoCertificado(const TOstrelModeloEmpresa& empresa);

}  // namespace app

#pragma once
// The program's version information, fixed at build time (the product name and the
// file version that the window's caption shows).
#include <string>

namespace app {

// The value of the named entry ("ProductName", "FileVersion"); empty text for an
// entry the program does not carry.
std::string LerInformacaoVersao(const std::string& nome);

}  // namespace app

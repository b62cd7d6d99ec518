#pragma once
// The OpenSSL library as the providers use it: initialised once per process, its
// error queue read per operation, its version.
#include <string>

namespace DUDeOpenSSL {

// Loads the "default" provider and the "legacy" one (the older encryptions of PKCS#12
// files exported by other programs) once per process. The module search path is left
// as the library was built; a missing legacy provider only leaves those files unreadable.
void Inicializar();
bool LegacyDisponivel();

// Empties the error queue, so that what an operation reports is its own error.
void LimparErros();
// "Error: code - text" of the first error in the queue (code 0 when there is none);
// the queue is emptied.
std::string UltimoErro();

// The library's version text (OpenSSL_version, type 0) and number.
std::string VersaoTexto();
unsigned long VersaoNumero();

}  // namespace DUDeOpenSSL

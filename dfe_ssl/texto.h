#pragma once
// Small text routines the front and its providers share.
#include <string>
#include <string_view>

namespace DUDeDFeSSLTexto {

// Two upper-case hexadecimal digits per byte.
std::string ParaHexa(std::string_view bytes);

// The repeating-key XOR that keeps passwords out of plain sight in memory and in
// settings files: every byte XORed with the key byte of its position, except a byte
// equal to its key byte. The same call scrambles and unscrambles.
std::string Embaralhar(std::string_view texto, std::string_view chave);

// The text from the first "<?" to the next "?>", both included; empty when absent.
std::string ObterDeclaracaoXML(std::string_view xml);

}  // namespace DUDeDFeSSLTexto

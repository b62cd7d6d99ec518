#pragma once
// Base64 the plain way, a character at a time, for the tests and fuzz targets that
// hold the program's faster decoder to it: blanks and line ends skipped, then
// groups of four with up to two "=" closing the text, or a last group of two or
// three characters. Header only.
#include <string>
#include <string_view>

namespace testbase64 {

inline bool Decodificar(std::string_view texto, std::string& saida) {
  std::string limpo;
  for (char c : texto)
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') limpo += c;
  std::size_t iguais = 0;
  while (iguais < limpo.size() && limpo[limpo.size() - 1 - iguais] == '=') ++iguais;
  if (iguais > 2 || (iguais > 0 && limpo.size() % 4 != 0) || limpo.size() % 4 == 1) return false;
  limpo.resize(limpo.size() - iguais);
  static const std::string alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned acumulado = 0;
  int bits = 0;
  for (char c : limpo) {
    const std::size_t v = alfabeto.find(c);
    if (v == std::string::npos) return false;
    acumulado = (acumulado << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((acumulado >> bits) & 0xFF);
    }
  }
  saida = std::move(bytes);
  return true;
}

}  // namespace testbase64

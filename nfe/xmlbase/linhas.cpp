/*
 * Rewrites every CR, LF or CR LF as CR LF and ends a non-empty text with a final CR LF.
 */
#include "nfe/xmlbase/linhas.h"

namespace DUDeXmlBase {

std::string LinhasComCRLF(std::string_view texto) {
  std::string saida;
  saida.reserve(texto.size() + 2);
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const char c = texto[i];
    if (c == '\r' || c == '\n') {
      saida += "\r\n";
      if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
    } else {
      saida += c;
    }
  }
  if (!saida.empty() && saida.back() != '\n') saida += "\r\n";
  return saida;
}

}  // namespace DUDeXmlBase

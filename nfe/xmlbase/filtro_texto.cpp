/*
 * Cleans text before it becomes XML content. FiltrarTextoXML runs the allowed-character step, then
 * optional collapsing of blanks, then optional replacement of line breaks, and trims the result.
 * The character step either maps codes 192 to 255 to plain letters and blanks everything outside
 * printable ASCII and CR/LF, or keeps the text and blanks only the characters barred from XML.
 * Both forms first pass the input through base::DecodeUtf8OrCp1252.
 */
#include <array>

#include "base/text.h"
#include "nfe/xmlbase/xml_base.h"

namespace DUDeXmlBase {
namespace {

// Plain letters for the Windows-1252 codes 192 to 255, in code order.
constexpr std::string_view kSemAcento192 =
    "AAAAAAA"   // 192-198 À Á Â Ã Ä Å Æ
    "C"         // 199 Ç
    "EEEE"      // 200-203
    "IIII"      // 204-207
    "D"         // 208 Ð
    "N"         // 209 Ñ
    "OOOOO"     // 210-214
    "x"         // 215 ×
    "0"         // 216 Ø
    "UUUU"      // 217-220
    "Y"         // 221 Ý
    "b"         // 222 Þ
    "B"         // 223 ß
    "aaaaaaa"   // 224-230
    "c"         // 231 ç
    "eeee"      // 232-235
    "iiii"      // 236-239
    "o"         // 240 ð
    "n"         // 241 ñ
    "ooooo"     // 242-246
    "/"         // 247 ÷
    "0"         // 248 ø
    "uuuu"      // 249-252
    "y"         // 253 ý
    "b"         // 254 þ
    "y";        // 255 ÿ
// The table is indexed by cp - 192, so it must hold exactly one character per code.
static_assert(kSemAcento192.size() == 64);

void TrocarQuebras(std::string& texto, std::string_view quebra) {
  // CR LF is handled before a lone CR so that the pair becomes one break, not two.
  texto = base::ReplaceAll(texto, "\r\n", "\n");
  texto = base::ReplaceAll(texto, "\r", "\n");
  if (quebra != "\n") texto = base::ReplaceAll(texto, "\n", quebra);
}

}  // namespace

std::string RetirarAcentos(std::string_view texto) {
  std::string saida;
  saida.reserve(texto.size());
  // Works on code points, so each accented character yields one output byte; a tab is turned into
  // a blank here, unlike in TrocarCaracteresProibidos.
  for (char32_t cp : base::Utf8ToCodePoints(base::DecodeUtf8OrCp1252(texto))) {
    if (cp >= 192 && cp <= 255) {
      saida += kSemAcento192[cp - 192];
    } else if ((cp >= 32 && cp <= 126) || cp == '\n' || cp == '\r') {
      saida += static_cast<char>(cp);
    } else {
      // Every other character, control characters (backspace too) included: a
      // blank keeps the words apart and the output well-formed XML.
      saida += ' ';
    }
  }
  return saida;
}

std::string TrocarCaracteresProibidos(std::string_view texto) {
  std::string saida = base::DecodeUtf8OrCp1252(texto);
  for (std::size_t i = 0; i < saida.size(); ++i) {
    const auto c = static_cast<unsigned char>(saida[i]);
    // Scans bytes: bytes below 0x20 other than tab, LF and CR become blanks, while bytes of
    // multibyte sequences are 0x80 or above and pass through.
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      saida[i] = ' ';
    } else if (c == 0xEF && i + 2 < saida.size() && static_cast<unsigned char>(saida[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(saida[i + 2]) == 0xBE || static_cast<unsigned char>(saida[i + 2]) == 0xBF)) {
      saida.replace(i, 3, " ");  // U+FFFE, U+FFFF
    }
  }
  return saida;
}

std::string TextoPermitido(std::string_view texto, bool retirar_acentos) {
  return retirar_acentos ? RetirarAcentos(texto) : TrocarCaracteresProibidos(texto);
}

std::string ColapsarEspacos(std::string_view texto) {
  std::string saida;
  saida.reserve(texto.size());
  for (char c : texto) {
    // Only runs of ' ' collapse; tabs and line breaks are left as they are.
    if (c == ' ' && !saida.empty() && saida.back() == ' ') continue;
    saida += c;
  }
  return saida;
}

std::string SubstituirQuebrasLinha(std::string_view texto, std::string_view quebra) {
  std::string saida(texto);
  // Breaks are replaced only when the trimmed text is not empty.
  if (!base::Trim(saida).empty()) TrocarQuebras(saida, quebra);
  return saida;
}

std::string FiltrarTextoXML(bool retirar_espacos, std::string_view texto, bool retirar_acentos,
                            bool substituir_quebras, std::string_view quebra_de_linha) {
  std::string saida = TextoPermitido(texto, retirar_acentos);
  if (retirar_espacos) saida = ColapsarEspacos(saida);
  if (substituir_quebras) saida = SubstituirQuebrasLinha(saida, quebra_de_linha);
  return base::Trim(saida);
}

std::string NormalizarBooleano(std::string_view texto) {
  // Any casing of "true" gives "True"; everything else gives "False".
  return base::LowerCase(texto) == "true" ? "True" : "False";
}

}  // namespace DUDeXmlBase

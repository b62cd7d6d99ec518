#include "dfe/texto_xml.h"

#include "base/text.h"
#include "base/text_file.h"
#include "dfe/messages/leitura.h"

namespace DUDeTextoXML {

namespace {

bool Branco(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view SemBrancosNoInicio(std::string_view texto) {
  std::size_t i = 0;
  while (i < texto.size() && Branco(texto[i])) ++i;
  return texto.substr(i);
}

}  // namespace

std::string SemDeclaracao(std::string_view xml) {
  std::string_view resto = SemBrancosNoInicio(base::StripUtf8Bom(xml));
  // "<?xml-stylesheet" and the like are instructions of their own, not the declaration.
  constexpr std::string_view kInicio = "<?xml";
  if (!resto.starts_with(kInicio) || resto.size() == kInicio.size()) return std::string(xml);
  const char depois = resto[kInicio.size()];
  if (!Branco(depois) && depois != '?') return std::string(xml);
  const std::size_t fim = resto.find("?>");
  if (fim == std::string_view::npos) return std::string(xml);
  return std::string(SemBrancosNoInicio(resto.substr(fim + 2)));
}

std::string ParaUTF8(std::string_view xml) {
  if (base::XmlDeclaresUtf8(xml) && base::IsValidUtf8(xml)) return std::string(xml);
  return std::string(DFeLeitura::kDeclaracaoXML) + SemDeclaracao(base::XmlBytesToUtf8(xml));
}

}  // namespace DUDeTextoXML

#include "dfe/texto_xml.h"

#include <algorithm>

#include "base/text.h"
#include "base/text_file.h"
#include "dfe/messages/leitura.h"
#include "nfe/util/dfe_util.h"
#include "nfe/xml/xml_parse.h"

namespace DUDeTextoXML {

namespace {

bool Branco(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view SemBrancosNoInicio(std::string_view texto) {
  std::size_t i = 0;
  while (i < texto.size() && Branco(texto[i])) ++i;
  return texto.substr(i);
}

constexpr std::string_view kXmlDsig = "http://www.w3.org/2000/09/xmldsig#";

bool MinusculaIgual(char a, char b) { return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b; }

// Every element named Signature is written with that name in its tag, and no text
// read here declares entities that could write one: a text without the word holds
// none, and is not parsed.
bool CitaAssinatura(std::string_view xml) {
  constexpr std::string_view kPalavra = "signature";
  return std::search(xml.begin(), xml.end(), kPalavra.begin(), kPalavra.end(), MinusculaIgual) != xml.end();
}

bool CaractereDeNome(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// A start tag "<prefix:Signature" in the text's characters, the form the unprefixed
// word search misses.
bool CitaAssinaturaPrefixada(std::string_view xml) {
  constexpr std::string_view kNome = ":Signature";
  for (std::size_t i = xml.find(kNome); i != std::string_view::npos; i = xml.find(kNome, i + 1)) {
    const std::size_t fim = i + kNome.size();
    if (fim < xml.size() && !Branco(xml[fim]) && xml[fim] != '>' && xml[fim] != '/') continue;
    std::size_t inicio = i;
    while (inicio > 0 && CaractereDeNome(xml[inicio - 1])) --inicio;
    if (inicio < i && inicio > 0 && xml[inicio - 1] == '<') return true;
  }
  return false;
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

bool Assinado(std::string_view xml) {
  if (!CitaAssinatura(xml)) return false;
  // Read as a stream, not as a tree: a note is read, signed and written again at every
  // send, and a tree of it would be built only to be searched. The read goes on past
  // the signature to the end, as a text that breaks further on does not parse and is
  // judged by its words alone.
  bool assinado = false;
  const nfe_xml::StreamResult leitura = nfe_xml::StreamElements(xml, [&](std::string_view nome, std::string_view ns) {
    assinado = assinado || (nome == "Signature" && ns == kXmlDsig);
    return true;
  });
  if (leitura == nfe_xml::StreamResult::Complete) return assinado;
  return DUDeDFeUtil::XmlPossuiAssinatura(xml) || CitaAssinaturaPrefixada(xml);
}

}  // namespace DUDeTextoXML

#include "dfe/texto_xml.h"

#include <libxml/tree.h>

#include <algorithm>
#include <exception>
#include <memory>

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

bool AssinaturaXmlDsig(const xmlNode* no) {
  for (const xmlNode* n = no; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (xmlStrcmp(n->name, BAD_CAST "Signature") == 0 && n->ns && n->ns->href &&
        std::string_view(reinterpret_cast<const char*>(n->ns->href)) == kXmlDsig)
      return true;
    if (AssinaturaXmlDsig(n->children)) return true;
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
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> documento(nullptr, xmlFreeDoc);
  try {
    documento.reset(nfe_xml::ParseMemory(xml));
  } catch (const std::exception&) {
    return DUDeDFeUtil::XmlPossuiAssinatura(xml);
  }
  return AssinaturaXmlDsig(xmlDocGetRootElement(documento.get()));
}

}  // namespace DUDeTextoXML

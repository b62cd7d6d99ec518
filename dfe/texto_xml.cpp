#include "dfe/texto_xml.h"

#include "base/text.h"
#include "dfe/messages/leitura.h"
#include "dfe_ssl/texto.h"

namespace DUDeTextoXML {

std::string SemDeclaracao(std::string_view xml) {
  const std::string declaracao = DUDeDFeSSLTexto::ObterDeclaracaoXML(xml);
  if (declaracao.empty()) return std::string(xml);
  const std::size_t inicio = xml.find(declaracao);
  return std::string(xml.substr(0, inicio)) + std::string(xml.substr(inicio + declaracao.size()));
}

std::string ParaUTF8(std::string_view xml) {
  if (DUDeDFeSSLTexto::XmlEhUTF8(xml)) return std::string(xml);
  return std::string(DFeLeitura::kDeclaracaoXML) + base::DecodeUtf8OrCp1252(SemDeclaracao(xml));
}

}  // namespace DUDeTextoXML

/*
 * Forwards the generator's document checks, digit test and substring search to the shared base and
 * DFe utilities; only the text filter chains steps of its own.
 */
#include "nfe/gerador/auxiliar.h"

#include "base/text.h"
#include "nfe/util/dfe_util.h"
#include "nfe/xmlbase/xml_base.h"

namespace pcnAuxiliar {

std::string FiltrarTextoXML(bool retirar_espacos, std::string_view texto, bool retirar_acentos,
                            bool substituir_quebras, std::string_view quebra_de_linha) {
  // Characters are filtered before escaping, so blank collapsing and break replacement work on the
  // escaped text, and trimming comes last.
  std::string saida = DUDeXmlBase::TextoPermitido(texto, retirar_acentos);
  saida = base::XmlEncode(saida);
  if (retirar_espacos) saida = DUDeXmlBase::ColapsarEspacos(saida);
  if (substituir_quebras) saida = DUDeXmlBase::SubstituirQuebrasLinha(saida, quebra_de_linha);
  return base::Trim(saida);
}

bool ConferirCNPJ(std::string_view cnpj) { return DUDeDFeUtil::ConferirCNPJ(cnpj); }

bool ConferirCPF(std::string_view cpf) { return DUDeDFeUtil::ConferirCPF(cpf); }

bool TextoNumerico(std::string_view texto) { return base::IsAllDigits(texto); }

std::size_t PosicaoAPartirDe(std::string_view sub, std::string_view texto, std::size_t inicio) {
  // A start of 0 is taken as 1, the first character.
  return base::Pos(sub, texto, inicio == 0 ? 1 : inicio);
}

}  // namespace pcnAuxiliar

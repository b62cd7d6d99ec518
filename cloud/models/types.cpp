/*
 * Builds the texts behind the enumeration helpers. SplitIdentifiers cuts the macro's stringised
 * enumerator list at each comma and trims the spaces. Pick returns the text at a value's position
 * in a fixed list. Each helper pairs one enumeration with a list written in that enumeration's
 * declaration order.
 */
#include "cloud/models/types.h"

#include <initializer_list>

#include "base/text.h"

namespace velmora_detail {
std::vector<std::string> SplitIdentifiers(std::string_view list) {
  std::vector<std::string> out;
  for (const auto& part : base::Split(list, ',')) out.push_back(base::Trim(part));
  return out;
}
}  // namespace velmora_detail

namespace {
template <typename E>
std::string Pick(E value, std::initializer_list<const char*> texts) {
  const auto i = static_cast<std::size_t>(value);
  // The underlying value is the index: iaTruncamento is 1, so ToValue gives "T". A value past the
  // end of the list gives an empty string rather than reading beyond it.
  return i < texts.size() ? std::string(texts.begin()[i]) : std::string();
}
}  // namespace

std::string TDFIndicadorArredondamentoHelper::ToString(TDFIndicadorArredondamento v) {
  return Pick(v, {"ARREDONDAMENTO", "TRUNCAMENTO"});
}
std::string TDFIndicadorArredondamentoHelper::ToValue(TDFIndicadorArredondamento v) { return Pick(v, {"A", "T"}); }
std::string TDFIndicadorProducaoHelper::ToString(TDFIndicadorProducao v) { return Pick(v, {"PROPRIA", "TERCEIRO"}); }
std::string TDFIndicadorProducaoHelper::ToValue(TDFIndicadorProducao v) { return Pick(v, {"P", "T"}); }
std::string TDFTipoAlteracaoHelper::ToString(TDFTipoAlteracao v) {
  return Pick(v, {"INCLUSAO", "ALTERACAO", "EXCLUSAO"});
}
std::string TDFTipoAlteracaoHelper::ToValue(TDFTipoAlteracao v) { return Pick(v, {"I", "A", "E"}); }
std::string TDFReinfSituacaoTransmissaoHelper::ToString(TDFReinfSituacaoTransmissao v) {
  return Pick(v, {"EMABERTO", "EMPROCESSAMENTO", "TRANSMITIDO", "ERRO", "EMEXCLUSAO", "EXCLUIDO"});
}
std::string TDFProcessoTipoHelper::ToString(TDFProcessoTipo v) { return Pick(v, {"Download XML", "Envio de Email"}); }
std::string TDFProcessoSituacaoHelper::ToString(TDFProcessoSituacao v) {
  return Pick(v, {"Em Aberto", "Em Processamento", "Concluído", "Erro"});
}

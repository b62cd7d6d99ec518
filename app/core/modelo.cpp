/*
 * Converts the application's enumerations and ids to and from the texts that the local database
 * and queue messages store. Each conversion is a table lookup or a plain comparison, so the order
 * of the texts must follow the order of the enumerators.
 */
#include "app/core/modelo.h"

#include <array>

#include "base/text.h"

namespace app {
namespace {

// Indexed by the situation's ordinal.
constexpr std::array<std::string_view, 9> kSituacaoTextos = {
    "EMABERTO", "EMPROCESSAMENTO", "AUTORIZADA", "EMCANCELAMENTO", "CANCELADA",
    "ERRO",     "CONTINGENCIA",    "DENEGADA",   "INUTILIZADA"};

}  // namespace

std::string SituacaoNotaEletronicaToStr(TNFCeSituacaoNotaEletronica value) {
  // at() throws std::out_of_range for an ordinal beyond the nine texts rather than reading past
  // the table.
  return std::string(kSituacaoTextos.at(static_cast<std::size_t>(value)));
}

void StrToSituacaoNotaEletronica(TNFCeSituacaoNotaEletronica& value, std::string_view text) {
  // The text's index is the situation's ordinal: "CANCELADA" sits at 4 and so gives snCancelada.
  for (std::size_t i = 0; i < kSituacaoTextos.size(); ++i) {
    if (kSituacaoTextos[i] == text) {
      value = static_cast<TNFCeSituacaoNotaEletronica>(i);
      return;
    }
  }
}

std::string AmbienteToStr(TNFCeAmbiente value) {
  return value == TNFCeAmbiente::taProducao ? "PRODUCAO" : "HOMOLOGACAO";
}

// The comparison is case-sensitive: "producao" or "Producao" gives homologação.
TNFCeAmbiente StrToAmbiente(std::string_view text) {
  return text == "PRODUCAO" ? TNFCeAmbiente::taProducao : TNFCeAmbiente::taHomologacao;
}

TNFCeAmbiente EnumNameToAmbiente(std::string_view text) {
  // Lower-casing first makes "TAPRODUCAO" production too; any other text, empty included, is
  // homologação.
  return base::LowerCase(text) == "taproducao" ? TNFCeAmbiente::taProducao : TNFCeAmbiente::taHomologacao;
}

std::string AmbienteEnumName(TNFCeAmbiente value) {
  return value == TNFCeAmbiente::taProducao ? "taProducao" : "taHomologacao";
}

std::string SituacaoEnumName(TNFCeSituacaoNotaEletronica value) {
  static const std::array<const char*, 9> names = {"snEmAberto",     "snEmProcessamento", "snAutorizada",
                                                   "snEmCancelamento", "snCancelada",     "snErro",
                                                   "snContingencia", "snDenegada",        "snInutilizada"};
  return names.at(static_cast<std::size_t>(value));
}

// Braces are dropped wherever they stand, not only at the ends: "{AB}C{D}" gives "abcd".
std::string IdNormalizado(std::string_view id) {
  std::string out;
  out.reserve(id.size());
  for (const char c : id)
    if (c != '{' && c != '}') out += c;
  return base::LowerCase(out);
}

std::string TipoMensagemToTabela(TOstrelTipoMensagem value) {
  // Any kind other than tmLocal goes to the cloud table.
  return value == TOstrelTipoMensagem::tmLocal ? "nfce_mensagem_morta" : "nfce_mensagemcloud_morta";
}

}  // namespace app

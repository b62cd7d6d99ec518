#include "app/core/modelo.h"

#include <array>

#include "base/text.h"

namespace app {
namespace {

// Indexed by the situation's ordinal.
const std::array<std::string, 9>& SituacaoTextos() {
  static const auto texts = [] {
    const auto parts =
        base::Split("EMABERTO,EMPROCESSAMENTO,AUTORIZADA,EMCANCELAMENTO,CANCELADA,ERRO,CONTINGENCIA,DENEGADA,INUTILIZADA", ',');
    std::array<std::string, 9> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = parts[i];
    return out;
  }();
  return texts;
}

}  // namespace

std::string SituacaoNotaEletronicaToStr(TNFCeSituacaoNotaEletronica value) {
  return SituacaoTextos().at(static_cast<std::size_t>(value));
}

void StrToSituacaoNotaEletronica(TNFCeSituacaoNotaEletronica& value, std::string_view text) {
  const auto& texts = SituacaoTextos();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == text) {
      value = static_cast<TNFCeSituacaoNotaEletronica>(i);
      return;
    }
  }
}

std::string AmbienteToStr(TNFCeAmbiente value) {
  return value == TNFCeAmbiente::taProducao ? "PRODUCAO" : "HOMOLOGACAO";
}

TNFCeAmbiente StrToAmbiente(std::string_view text) {
  return text == "PRODUCAO" ? TNFCeAmbiente::taProducao : TNFCeAmbiente::taHomologacao;
}

TNFCeAmbiente EnumNameToAmbiente(std::string_view text) {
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

std::string IdNormalizado(std::string_view id) {
  std::string out;
  out.reserve(id.size());
  for (const char c : id)
    if (c != '{' && c != '}') out += c;
  return base::LowerCase(out);
}

std::string TipoMensagemToTabela(TOstrelTipoMensagem value) {
  return value == TOstrelTipoMensagem::tmLocal ? "nfce_mensagem_morta" : "nfce_mensagemcloud_morta";
}

}  // namespace app

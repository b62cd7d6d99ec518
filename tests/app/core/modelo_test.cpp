/*
 * Tests how the model's enumerations turn into text and back. A situation text is taken only when
 * it matches exactly, and otherwise the variable passed in keeps its value. Environment texts have
 * two readers: one for the stored uppercase form and one for the enumerator name in any letter
 * case. Message types map to the names of their tables.
 */
#include "app/core/modelo.h"

#include <gtest/gtest.h>

namespace {

using app::TNFCeAmbiente;
using app::TNFCeSituacaoNotaEletronica;

TEST(Modelo, SituationTextsReadOnlyWhenExact) {
  struct Case {
    std::string text;
    TNFCeSituacaoNotaEletronica expected;
  };
  const Case cases[] = {
      {"AUTORIZADA", TNFCeSituacaoNotaEletronica::snAutorizada},
      {"INUTILIZADA", TNFCeSituacaoNotaEletronica::snInutilizada},
      {"EMABERTO", TNFCeSituacaoNotaEletronica::snEmAberto},
      {"CONTINGENCIA", TNFCeSituacaoNotaEletronica::snContingencia},
      {"autorizada", TNFCeSituacaoNotaEletronica::snErro},  // unchanged
      {"", TNFCeSituacaoNotaEletronica::snErro},
      {"AUTORIZADA ", TNFCeSituacaoNotaEletronica::snErro},
  };
  for (const auto& c : cases) {
    // Starts at snErro, so a text that matches nothing, and leaves the value as it was, reads as
    // snErro.
    auto value = TNFCeSituacaoNotaEletronica::snErro;
    app::StrToSituacaoNotaEletronica(value, c.text);
    EXPECT_EQ(c.expected, value) << c.text;
  }
  // Covers the nine values 0 through 8.
  for (int i = 0; i <= 8; ++i) {
    const auto s = static_cast<TNFCeSituacaoNotaEletronica>(i);
    // Starts at snEmAberto rather than snErro, so a text that was not read back fails for every
    // value except snEmAberto itself.
    auto back = TNFCeSituacaoNotaEletronica::snEmAberto;
    app::StrToSituacaoNotaEletronica(back, app::SituacaoNotaEletronicaToStr(s));
    EXPECT_EQ(s, back);
  }
  EXPECT_EQ("INUTILIZADA", app::SituacaoNotaEletronicaToStr(TNFCeSituacaoNotaEletronica::snInutilizada));
  // The enumerator's own name, not the stored uppercase text.
  EXPECT_EQ("snEmCancelamento", app::SituacaoEnumName(TNFCeSituacaoNotaEletronica::snEmCancelamento));
}

TEST(Modelo, EnvironmentTexts) {
  struct Case {
    std::string text;
    TNFCeAmbiente stored, identifier;
  };
  // Each case gives the result of both readers. The stored reader takes only exact "PRODUCAO". The
  // name reader takes "taProducao" in any case. Any other text gives taHomologacao from both.
  const Case cases[] = {
      {"PRODUCAO", TNFCeAmbiente::taProducao, TNFCeAmbiente::taHomologacao},
      {"producao", TNFCeAmbiente::taHomologacao, TNFCeAmbiente::taHomologacao},
      {"", TNFCeAmbiente::taHomologacao, TNFCeAmbiente::taHomologacao},
      {"X", TNFCeAmbiente::taHomologacao, TNFCeAmbiente::taHomologacao},
      {"taProducao", TNFCeAmbiente::taHomologacao, TNFCeAmbiente::taProducao},
      {"TAPRODUCAO", TNFCeAmbiente::taHomologacao, TNFCeAmbiente::taProducao},
      {"taproducao", TNFCeAmbiente::taHomologacao, TNFCeAmbiente::taProducao},
      {"taHomologacao", TNFCeAmbiente::taHomologacao, TNFCeAmbiente::taHomologacao},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.stored, app::StrToAmbiente(c.text)) << c.text;
    EXPECT_EQ(c.identifier, app::EnumNameToAmbiente(c.text)) << c.text;
  }
  EXPECT_EQ("PRODUCAO", app::AmbienteToStr(TNFCeAmbiente::taProducao));
  EXPECT_EQ("HOMOLOGACAO", app::AmbienteToStr(TNFCeAmbiente::taHomologacao));
  EXPECT_EQ("taHomologacao", app::AmbienteEnumName(TNFCeAmbiente::taHomologacao));
  EXPECT_EQ("nfce_mensagem_morta", app::TipoMensagemToTabela(app::TOstrelTipoMensagem::tmLocal));
  EXPECT_EQ("nfce_mensagemcloud_morta", app::TipoMensagemToTabela(app::TOstrelTipoMensagem::tmCloud));
}

}  // namespace

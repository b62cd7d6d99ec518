/*
 * The fuel table of the vehicle group and the lookup that turns tpComb into its description.
 */
#include "nfe/classes/itens.h"

#include <array>
#include <string_view>

#include "base/text.h"

namespace {

// Fuel codes 1 to 18 of the national vehicle register.
constexpr std::array<std::string_view, 18> kCombustiveis = {
    "01 - ALCOOL",
    "02 - GASOLINA",
    "03 - DIESEL",
    "04 - GASOGENIO",
    "05 - GAS METANO",
    "06 - ELETRICO/FONTE INTERNA",
    "07 - ELETRICO/FONTE EXTERNA",
    "08 - GASOL/GAS NATURAL COMBUSTIVEL",
    "09 - ALCOOL/GAS NATURAL COMBUSTIVEL",
    "10 - DIESEL/GAS NATURAL COMBUSTIVEL",
    "11 - VIDE/CAMPO/OBSERVACAO",
    "12 - ALCOOL/GAS NATURAL VEICULAR",
    "13 - GASOLINA/GAS NATURAL VEICULAR",
    "14 - DIESEL/GAS NATURAL VEICULAR",
    "15 - GAS NATURAL VEICULAR",
    "16 - ALCOOL/GASOLINA",
    "17 - GASOLINA/ALCOOL/GAS NATURAL",
    "18 - GASOLINA/ELETRICO",
};

}  // namespace

std::string TveicProd::CombDescricao() const {
  // A default of 0 for text that is no number fails the range test like any code outside 1..18;
  // "2" and "02" both give 2, the entry at index 1.
  const int codigo = base::StrToIntDef(tpComb, 0);
  if (codigo >= 1 && codigo <= static_cast<int>(kCombustiveis.size()))
    return std::string(kCombustiveis[static_cast<std::size_t>(codigo - 1)]);
  return tpComb;
}

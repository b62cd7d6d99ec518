/*
 * Checks that base::Format fills printf-style placeholders from a braced list of mixed strings and
 * numbers, and that a placeholder with a missing or wrong-kind argument raises
 * base::EConvertError.
 */
#include "base/format.h"

#include <gtest/gtest.h>

#include "base/exceptions.h"

namespace {

TEST(Format, PlaceholdersTheSystemUses) {
  struct Case {
    std::string expected;
    std::string actual;
  };
  // %.0f rounds half away from zero for both signs (12.5 to 13, -12.5 to -13), %f gives 1.50 for
  // 1.5, and %.4s keeps the four characters of "ação" though they take six bytes.
  const Case cases[] = {
      {"serie_1_rp_22_numero_1234_chave_K-nfe.xml",
       base::Format("serie_%s_rp_%s_numero_%.0f_chave_%s-nfe.xml", {"1", "22", 1234.0, "K"})},
      {"numero 13", base::Format("numero %.0f", {12.5})},      // half away from zero
      {"-13", base::Format("%.0f", {-12.5})},
      {"1.50", base::Format("%f", {1.5})},
      {"inutilizacao_1_a_9_2024", base::Format("inutilizacao_%d_a_%d_%d", {1, 9, 2024})},
      {"00FF", base::Format("%.4x", {255})},
      {"007", base::Format("%.3d", {7})},
      {"-42", base::Format("%d", {-42})},
      {"100%", base::Format("%d%%", {100})},
      {"  ab|cd  |", base::Format("%4s|%-4s|", {"ab", "cd"})},
      {"ação", base::Format("%.4s", {"açãoX"})},
      {"0.1", base::Format("%g", {0.1})},
      {"[dbo].T", base::Format("[%s].T", {"dbo"})},
      {"", base::Format("", {})},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, c.actual);
}

TEST(Format, MismatchedOrMissingArgumentRaises) {
  EXPECT_THROW(base::Format("%d", {"x"}), base::EConvertError);
  EXPECT_THROW(base::Format("%s", {1}), base::EConvertError);
  EXPECT_THROW(base::Format("%s %s", {"a"}), base::EConvertError);
  // The message quotes the placeholder itself, here %q, which has no conversion.
  try {
    base::Format("a %q", {1});
    FAIL();
  } catch (const base::EConvertError& e) {
    EXPECT_STREQ("Format '%q' invalid or incompatible with argument", e.what());
  }
}

}  // namespace

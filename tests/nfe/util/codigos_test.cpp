/*
 * Table-driven checks of the DUDeDFeUtil validators for tax-ID documents, GTIN codes, state,
 * municipality and country codes, and several short fixed formats. Each row puts its input in the
 * failure message, so a failing row names itself. The tests share no state; only the year-bound
 * test swaps the clock, through a ScopedClock that holds the fake clock for that test alone.
 */
#include <gtest/gtest.h>

#include <memory>

#include "base/datetime.h"
#include "base/system.h"
#include "nfe/util/dfe_util.h"
#include "nfe/util/validadores.h"

using namespace DUDeDFeUtil;

namespace {

TEST(CodigosDFe, Documents) {
  // Each row holds one input with the expected answers of ConferirCNPJ, ConferirCPF and
  // ConferirCNPJCPF. In every row the third is true exactly when one of the first two is, so the
  // combined check accepts what either accepts and nothing more.
  const struct {
    const char* doc;
    bool cnpj, cpf, either;
  } cases[] = {
      {"11.222.333/0001-81", true, false, true},
      {"34128745000152", true, false, true},
      {"12.ABC.345/01DE-35", true, false, true},  // published alphanumeric example
      {"12abc34501de35", true, false, true},
      {"12ABC34501DE36", false, false, false},
      {"12ABC34501D#35", false, false, false},
      {"12ABC34501DEA5", false, false, false},  // check digits are always digits
      {"11222333000182", false, false, false},
      {"00000000000000", false, false, false},
      {"111.444.777-35", false, true, true},
      {"11144477734", false, false, false},
      {"11111111111", false, false, false},
      {"1114447773", false, false, false},
      {"", false, false, false},
  };
  for (const auto& c : cases) {
    // The CPF row traces so: weights 10 down to 2 over 111444777 sum to 162, 162 mod 11 is 8 and
    // 11 - 8 = 3; weights 11 down to 2 over 1114447773 sum to 204, remainder 6, 11 - 6 = 5. So the
    // digits 35 pass, while the unformatted row ending in 34 fails.
    EXPECT_EQ(ConferirCNPJ(c.doc), c.cnpj) << c.doc;
    EXPECT_EQ(ConferirCPF(c.doc), c.cpf) << c.doc;
    EXPECT_EQ(ConferirCNPJCPF(c.doc), c.either) << c.doc;
  }
  // The Validar forms return a message rather than a bool, and a non-empty text means the value
  // was refused.
  EXPECT_EQ(DUDeValidador::ValidarCNPJ(""), "CNPJ não informado");
  EXPECT_FALSE(DUDeValidador::ValidarCPF("11144477734").empty());
}

// Normalising keeps ASCII digits and ASCII letters, upper-casing the letters, and drops everything
// else. Punctuation, blanks and the two non-ASCII bytes after the S all go, and an input with
// nothing to keep gives an empty string.
TEST(CodigosDFe, DocumentsAreNormalisedToUpperCaseLettersAndDigits) {
  const struct {
    const char* escrito;
    const char* normalizado;
  } cases[] = {
      {"11.222.333/0001-81", "11222333000181"}, {" 12.abc.345/01de-35 ", "12ABC34501DE35"},
      {"123.456.789-09", "12345678909"},        {"S\xC3\xA3o 1", "SO1"},  // only ASCII letters count
      {"", ""},                                 {"./- ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CNPJCPFNormalizado(c.escrito), c.normalizado) << c.escrito;
}

TEST(CodigosDFe, Gtin) {
  // The GTIN-13 row traces with weights 1 and 3 alternating from the left:
  // 7+24+9+3+0+0+0+9+1+15+5+0 = 73. The next multiple of ten is 80, so the check digit is 7 and
  // the row ending in 8 fails. Every row that fails ConferirGTIN also fails the prefix check.
  const struct {
    const char* gtin;
    bool valid, prefix;
  } cases[] = {
      {"7891000315507", true, true},    // GTIN-13, Brazilian prefix
      {"7891000315508", false, false},  // wrong check digit
      {"96385074", true, true},         // GTIN-8
      {"036000291452", true, true},     // GTIN-12 (UPC-A)
      {"17891000315504", true, true},   // GTIN-14
      {"2000000000008", true, false},   // restricted circulation
      {"9780306406157", true, true},    // ISBN
      {"SEM GTIN", false, false},
      {"789100031550", false, false},   // 12 digits, wrong digit
      {"", false, false},
      {"123", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConferirGTIN(c.gtin), c.valid) << c.gtin;
    EXPECT_EQ(ConferirPrefixoGTIN(c.gtin), c.prefix) << c.gtin;
  }
  EXPECT_EQ(DUDeValidador::ValidarGTIN("7891000315508"), "Dígito verificador do GTIN inválido");
}

TEST(CodigosDFe, StatesMunicipalitiesCountries) {
  // State codes 90 and 91 pass beside 35 while 10 fails. An abbreviation must be two upper-case
  // letters, and EX counts as one.
  EXPECT_TRUE(ConferirCodigoUF(90));
  EXPECT_TRUE(ConferirCodigoUF(91));
  EXPECT_TRUE(ConferirCodigoUF(35));
  EXPECT_FALSE(ConferirCodigoUF(10));
  EXPECT_TRUE(ConferirSiglaUF("SP"));
  EXPECT_TRUE(ConferirSiglaUF("EX"));
  EXPECT_FALSE(ConferirSiglaUF("sp"));
  EXPECT_FALSE(ConferirSiglaUF("S"));
  EXPECT_FALSE(ConferirSiglaUF(""));

  const struct {
    int codigo;
    bool valid;
  } municipios[] = {
      {9999999, true},  {3550308, true},  {4202404, true},  {3550309, false}, {2201919, true},
      {2201918, false},  // shares its first six digits with a listed exception
      {3500002, false},  // digits 3-6 are 0000
      {1000008, false},  // no such state
      {355030, false},
  };
  // Only seven-digit codes pass: the six-digit 355030 fails, and 3550309 fails where 3550308,
  // differing only in its last digit, passes.
  for (const auto& m : municipios) EXPECT_EQ(ConferirCodigoMunicipio(m.codigo), m.valid) << m.codigo;

  // The country check returns an int, and these codes get three distinct answers. A caller that
  // tested it as a bool would take the -1 for a pass.
  EXPECT_EQ(ConferirCodigoPais(1058), 1);
  EXPECT_EQ(ConferirCodigoPais(132), 1);
  EXPECT_EQ(ConferirCodigoPais(1007), 0);
  EXPECT_EQ(ConferirCodigoPais(1008), -1);
}

TEST(CodigosDFe, SmallFormats) {
  // AAMM takes exactly four digits with a month from 01 to 12. NVE takes two letters of either
  // case, then four digits. TextoNumerico refuses the empty string.
  EXPECT_TRUE(ConferirAAMM("2412"));
  EXPECT_FALSE(ConferirAAMM("2413"));
  EXPECT_FALSE(ConferirAAMM("2400"));
  EXPECT_FALSE(ConferirAAMM("24 1"));
  EXPECT_FALSE(ConferirAAMM("24121"));
  EXPECT_TRUE(ConferirCodigoNVE("AB1234"));
  EXPECT_TRUE(ConferirCodigoNVE("ab1234"));
  EXPECT_FALSE(ConferirCodigoNVE("A11234"));
  EXPECT_FALSE(ConferirCodigoNVE("AB123"));
  EXPECT_TRUE(TextoNumerico("0123"));
  EXPECT_FALSE(TextoNumerico(""));
  EXPECT_FALSE(TextoNumerico("12a"));

  EXPECT_TRUE(ConferirItemListaServico(101));
  EXPECT_TRUE(ConferirItemListaServico(4001));
  EXPECT_TRUE(ConferirItemListaServico(1724));
  EXPECT_FALSE(ConferirItemListaServico(714));
  EXPECT_FALSE(ConferirItemListaServico(1707));
  EXPECT_FALSE(ConferirItemListaServico(301));

  // The same model code changes its answer with the layout version passed, so the version must be
  // the document's own.
  EXPECT_TRUE(ConferirModeloNFReferenciada(1, 3.10));
  EXPECT_FALSE(ConferirModeloNFReferenciada(2, 3.10));
  EXPECT_TRUE(ConferirModeloNFReferenciada(2, 4.00));
  EXPECT_FALSE(ConferirModeloNFReferenciada(4, 4.00));
}

TEST(CodigosDFe, YearBoundNumbersFollowTheClock) {
  // The fake clock fixes the current year at 2025: numbers starting 25 or 24 pass and 27, two
  // years on, fails. An empty number and all zeros are accepted as they stand.
  base::ScopedClock clock(std::make_shared<base::FakeClock>(base::EncodeDate(2025, 6, 1)));
  EXPECT_TRUE(ConferirNumeroRE(""));
  EXPECT_TRUE(ConferirNumeroRE("000000000000"));
  EXPECT_TRUE(ConferirNumeroRE("250000000001"));
  EXPECT_TRUE(ConferirNumeroRE("240000000001"));
  EXPECT_FALSE(ConferirNumeroRE("270000000001"));  // current year plus 2
  EXPECT_FALSE(ConferirNumeroRE("250000000000"));  // last three digits 0
  EXPECT_FALSE(ConferirNumeroRE("25000000001"));

  // Drawback numbers take nine digits, or eleven whose first two are dropped, with punctuation
  // ignored. The last digit is checked, since 250000017 fails where 250000016 passes.
  EXPECT_TRUE(ConferirNumeroDrawback("250000016"));
  EXPECT_TRUE(ConferirNumeroDrawback("20250000016"));  // eleven digits: the first two drop
  EXPECT_TRUE(ConferirNumeroDrawback("2500.0001-6"));
  EXPECT_FALSE(ConferirNumeroDrawback("250000017"));
  EXPECT_FALSE(ConferirNumeroDrawback("280000010"));  // three years ahead
}

TEST(CodigosDFe, RecopiAndSuframa) {
  // RECOPI needs twenty digits, with dots ignored. The nineteen-digit form and a changed last
  // digit both fail.
  EXPECT_TRUE(ConferirNumeroRECOPI("20120000000001234542"));
  EXPECT_TRUE(ConferirNumeroRECOPI("2012.0000.0000.0123.4542"));
  EXPECT_FALSE(ConferirNumeroRECOPI("20120000000001234543"));
  EXPECT_FALSE(ConferirNumeroRECOPI("2012000000000123454"));

  // Modulo 11 of the first eight digits (weights 9 to 2) against the ninth.
  EXPECT_TRUE(ConferirInscricaoSuframa("200106023"));
  // Traced: 2*9 + 0*8 + 0*7 + 1*6 + 0*5 + 6*4 + 0*3 + 2*2 = 52, 52 mod 11 = 8 and 11 - 8 = 3, the
  // ninth digit. So the same number ending in 4 fails.
  EXPECT_FALSE(ConferirInscricaoSuframa("200106024"));
  EXPECT_FALSE(ConferirInscricaoSuframa("20010602"));
  // Writers never raise: non-digits among the first nine characters just fail.
  EXPECT_NO_THROW(EXPECT_FALSE(ConferirInscricaoSuframa("20.0106.02-3")));
  EXPECT_NO_THROW(EXPECT_FALSE(ConferirInscricaoSuframa("ABCDEFGHI123456789")));
}

TEST(CodigosDFe, StateRegistrationIsCheckedForShapeOnly) {
  // Only the shape is checked. ISENTO and dotted digits pass, while an empty text, a letter among
  // the digits, an unknown state or fifteen digits fail.
  EXPECT_TRUE(ConferirInscricaoEstadual("ISENTO", "SP"));
  EXPECT_TRUE(ConferirInscricaoEstadual("110.042.490.114", "SP"));
  EXPECT_FALSE(ConferirInscricaoEstadual("", "SP"));
  EXPECT_FALSE(ConferirInscricaoEstadual("12A45", "SP"));
  EXPECT_FALSE(ConferirInscricaoEstadual("123456789", "XX"));
  EXPECT_FALSE(ConferirInscricaoEstadual("123456789012345", "SP"));
}

}  // namespace

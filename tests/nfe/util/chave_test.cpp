#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <memory>

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/system.h"
#include "nfe/util/dfe_util.h"

using namespace DUDeDFeUtil;

namespace {

// Hands out a script of values, then repeats the last one.
class ScriptedRandom : public base::RandomSource {
 public:
  explicit ScriptedRandom(std::deque<std::uint32_t> values) : values_(std::move(values)) {}
  std::uint32_t Next(std::uint32_t bound) override {
    bounds.push_back(bound);
    const std::uint32_t v = values_.front();
    if (values_.size() > 1) values_.pop_front();
    return v;
  }
  std::vector<std::uint32_t> bounds;

 private:
  std::deque<std::uint32_t> values_;
};

class ScopedRandom {
 public:
  explicit ScopedRandom(std::shared_ptr<base::RandomSource> r) { base::SetRandom(std::move(r)); }
  ~ScopedRandom() { base::SetRandom(nullptr); }
};

TEST(ChaveDFe, RealKeysRebuildWithTheirCheckDigit) {
  struct Case {
    int uf, serie, numero, tpEmis, cNF, modelo, ano, mes;
    const char* doc;
    const char* chave;
  };
  // Keys of real documents: the first two name the sample files.
  const Case cases[] = {
      {35, 1, 47686, 1, 11893485, 55, 2018, 8, "34.128.745/0001-52", "35180834128745000152550010000476861118934859"},
      {42, 3, 29248, 1, 29536680, 55, 2022, 5, "75277525000178", "42220575277525000178550030000292481295366801"},
      {15, 1, 664350, 1, 42701508, 55, 2023, 12, "07933914000154", "15231207933914000154550010006643501427015088"},
  };
  for (const Case& c : cases) {
    const std::string chave =
        MontarChaveDFe(c.uf, c.doc, c.serie, base::EncodeDate(c.ano, c.mes, 15), c.numero, c.tpEmis, c.cNF, c.modelo);
    EXPECT_EQ(chave, c.chave);
    EXPECT_TRUE(ConferirChaveDFe(chave)) << chave;
    EXPECT_TRUE(ConferirChaveDFe(std::string("NFe") + chave)) << chave;
    int dv = -1;
    ASSERT_TRUE(CalcularDigitoChave(std::string_view(chave).substr(0, 43), dv));
    EXPECT_EQ(dv, chave[43] - '0');
    EXPECT_EQ(ExtrairDigitoChave(std::string("NFe") + chave), chave[43] - '0');
    EXPECT_EQ(ExtrairUFChave(chave), c.uf);
    EXPECT_EQ(ExtrairModeloChave(chave), std::to_string(c.modelo));
    EXPECT_EQ(ExtrairSerieChave(chave), c.serie);
    EXPECT_EQ(ExtrairTipoEmissaoChave(chave), c.tpEmis);
    EXPECT_EQ(ExtrairCodigoNumericoChave(chave), c.cNF);
    EXPECT_EQ(ExtrairCNPJCPFChave(chave), std::string(chave).substr(6, 14));
  }
}

TEST(ChaveDFe, BrokenKeysAreRejected) {
  const std::string ok = "35180834128745000152550010000476861118934859";
  // Gives 43 characters their right check digit, so a row shows one fault only.
  auto comDigito = [](const std::string& k43) {
    int dv = 0;
    EXPECT_TRUE(CalcularDigitoChave(k43, dv));
    return k43 + static_cast<char>('0' + dv);
  };
  const struct {
    std::string chave;
    const char* why;
  } cases[] = {
      {ok.substr(0, 43), "43 digits"},
      {ok + "1", "45 digits"},
      {"NFe" + ok.substr(0, 43), "prefix and 43 digits"},
      {ok.substr(0, 43) + "8", "wrong check digit"},
      {"", "empty"},
      {"NFe", "prefix alone"},
      {comDigito("10" + ok.substr(2, 41)), "unknown state"},
      {comDigito(ok.substr(0, 4) + "13" + ok.substr(6, 37)), "month 13"},
      {comDigito(ok.substr(0, 19) + "3" + ok.substr(20, 23)), "CNPJ check digit"},
      {comDigito(ok.substr(0, 40) + " " + ok.substr(41, 2)), "blank in the numeric code"},
      {comDigito(ok.substr(0, 25) + "A" + ok.substr(26, 17)), "letter in the number"},
      // An anonymised NFC-e sample: its emitter was changed and its check digit was not.
      {"29181033657677000156650010001654399001654399", "stale check digit"},
  };
  for (const auto& c : cases) EXPECT_FALSE(ConferirChaveDFe(c.chave)) << c.why;
  int dv = 0;
  EXPECT_FALSE(CalcularDigitoChave(ok.substr(0, 42), dv));
  EXPECT_FALSE(CalcularDigitoChave(ok, dv));
}

TEST(ChaveDFe, RandomCodesComeFromTheRandomSourceAndSkipForbiddenValues) {
  // Zero, a forbidden sequence and the document number itself are drawn first.
  auto random = std::make_shared<ScriptedRandom>(std::deque<std::uint32_t>{0, 12345678, 1234567, 4242, 777});
  ScopedRandom scoped(random);
  const std::string chave = MontarChaveDFe(35, "34128745000152", 1, base::EncodeDate(2024, 1, 2), 4242, 1, 0, 65);
  EXPECT_EQ(chave.substr(35, 8), "00000777");
  EXPECT_TRUE(ConferirChaveDFe(chave));
  EXPECT_EQ(random->bounds.front(), 99999999u);

  EXPECT_EQ(GerarCodigoNumerico(5, 7), 777);
  EXPECT_EQ(random->bounds.back(), 9999999u);
}

TEST(ChaveDFe, NumericCodeAndOptionalDigitForms) {
  const base::TDateTime data = base::EncodeDate(2024, 3, 9);
  // -2 or less is written as zeros; the optional digit takes position 36.
  EXPECT_EQ(MontarChaveDFe(35, "34128745000152", 1, data, 10, 1, -7, 65).substr(35, 8), "00000000");
  EXPECT_EQ(MontarChaveDFe(35, "34128745000152", 1, data, 10, 1, 1234, 65, 5).substr(35, 8), "50001234");
  // Longer values keep their first digits; the check digit still fits the 43 characters.
  const std::string longa = MontarChaveDFe(35, "34128745000152", 12345, data, 1234567890, 1, 123456789, 65);
  EXPECT_EQ(longa.substr(22, 3), "123");
  EXPECT_EQ(longa.substr(25, 9), "123456789");
  EXPECT_EQ(longa.substr(35, 8), "12345678");
  int dv = 0;
  ASSERT_TRUE(CalcularDigitoChave(longa.substr(0, 43), dv));
  EXPECT_EQ(longa[43] - '0', dv);

  // Random codes are never the number nor a forbidden value; drawn for real here.
  for (int i = 0; i < 200; ++i) {
    const std::string chave = MontarChaveDFe(35, "34128745000152", 1, data, 42, 1, -1, 65);
    const int codigo = std::stoi(chave.substr(35, 8));
    EXPECT_TRUE(ConferirCodigoNumerico(codigo, 42, 8)) << codigo;
    EXPECT_TRUE(ConferirChaveDFe(chave));
  }
}

TEST(ChaveDFe, ForbiddenNumericCodes) {
  for (int v : {0, 11111111, 99999999, 12345678, 90123456, 1234567}) EXPECT_FALSE(ConferirCodigoNumerico(v, 1, 8)) << v;
  for (int v : {0, 1111111, 9012345, 123456}) EXPECT_FALSE(ConferirCodigoNumerico(v, 1, 7)) << v;
  EXPECT_FALSE(ConferirCodigoNumerico(4242, 4242, 8));
  EXPECT_TRUE(ConferirCodigoNumerico(12345679, 1, 8));
  EXPECT_TRUE(ConferirCodigoNumerico(1234567, 1, 7) == false);
  EXPECT_TRUE(ConferirCodigoNumerico(123456, 1, 8));
}

TEST(ChaveDFe, PrefixRemoval) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"ID12", "12"},
      {"NFe", ""},
      {"a1b2c3d4", ""},
      {"NFe35180834128745000152550010000476861118934859", "35180834128745000152550010000476861118934859"},
      {"CTe1x23", "23"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RetirarPrefixoChave(c.in), c.out) << c.in;
}

TEST(ChaveDFe, FieldsByModel) {
  // Model 59: nine-digit series, no emission type, code at 38-43.
  const std::string sat = "35240134128745000152591234567890000012345675";
  EXPECT_EQ(ExtrairSerieChave(sat), 123456789);
  EXPECT_EQ(ExtrairTipoEmissaoChave(sat), 0);
  EXPECT_EQ(ExtrairCodigoNumericoChave(sat), 234567);
  EXPECT_EQ(ExtrairCodigoNumericoChave("35240134128745000152661234567890000012345675"), 1234567);
  EXPECT_THROW(ExtrairCodigoNumericoChave("35240134128745000152XX1234567890000012345675"), base::EConvertError);
  EXPECT_EQ(ExtrairUFChave("XX"), 0);

  // The emitter is a CPF by model, series and emission type.
  const base::TDateTime data = base::EncodeDate(2024, 5, 1);
  const std::string cpf = "11144477735";
  const struct {
    int modelo, serie, tpEmis;
    bool cpf;
  } cases[] = {{55, 920, 1, true}, {65, 969, 1, true}, {55, 970, 1, false}, {55, 1, 1, false},
               {57, 1, 3, true},   {57, 1, 1, false},  {58, 920, 1, true},  {58, 1, 1, false}};
  for (const auto& c : cases) {
    const std::string chave = MontarChaveDFe(35, cpf, c.serie, data, 100, c.tpEmis, 12121212, c.modelo);
    EXPECT_EQ(ExtrairCNPJCPFChave(chave), c.cpf ? cpf : "000" + cpf) << c.modelo << "/" << c.serie;
    if (c.modelo == 55 || c.modelo == 65) {
      EXPECT_EQ(ConferirChaveDFe(chave), c.cpf);
    }
  }
  // Emission type 3 on models 55/65: position 30 says whether it is a CPF.
  const std::string scan = MontarChaveDFe(35, cpf, 1, data, 20000, 3, 12121212, 55);
  EXPECT_EQ(ExtrairCNPJCPFChave(scan), cpf);
}

TEST(ChaveDFe, AlphanumericCnpjKey) {
  // The published example of the alphanumeric CNPJ; letters count their code minus 48.
  const std::string chave = MontarChaveDFe(35, "12.ABC.345/01DE-35", 1, base::EncodeDate(2026, 7, 1), 1, 1, 12345679, 55);
  EXPECT_EQ(chave.substr(6, 14), "12ABC34501DE35");
  EXPECT_TRUE(ConferirChaveDFe(chave));
  int upper = 0, lower = 0;
  std::string minusc = chave.substr(0, 43);
  for (char& ch : minusc) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  ASSERT_TRUE(CalcularDigitoChave(chave.substr(0, 43), upper));
  ASSERT_TRUE(CalcularDigitoChave(minusc, lower));
  EXPECT_EQ(upper, lower);
}

TEST(ChaveDFe, KeysFollowTheSchemaPattern) {
  // [0-9]{6}[0-9A-Z]{12}[0-9]{26}: capital letters only, and only in the first twelve
  // characters of the emitter's CNPJ. Each row gets its right check digit.
  const std::string alfa = MontarChaveDFe(35, "12ABC34501DE35", 1, base::EncodeDate(2026, 7, 1), 1, 1, 12345679, 55);
  auto comDigito = [](const std::string& k43) {
    int dv = 0;
    EXPECT_TRUE(CalcularDigitoChave(k43, dv));
    return k43 + static_cast<char>('0' + dv);
  };
  auto trocar = [&](std::size_t posicao, char c) {
    std::string k = alfa.substr(0, 43);
    k[posicao - 1] = c;
    return comDigito(k);
  };
  std::string minusculas = alfa.substr(0, 43);
  for (char& ch : minusculas) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const struct {
    std::string chave;
    bool valida;
    const char* why;
  } cases[] = {
      {alfa, true, "alphanumeric CNPJ"},
      {alfa.substr(0, 43) + alfa.substr(43), true, "same key"},
      {comDigito(minusculas), false, "lower-case letters"},
      {trocar(9, '*'), false, "symbol in the CNPJ"},
      {trocar(9, 'c'), false, "one lower-case letter"},
      {trocar(19, 'A'), false, "letter in the CNPJ's check digits"},
      {trocar(5, 'A'), false, "letter in the year-month"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConferirChaveDFe(c.chave), c.valida) << c.why << " " << c.chave;
  // Built from a lower-case CNPJ, the key carries it in capitals.
  EXPECT_EQ(MontarChaveDFe(35, "12abc34501de35", 1, base::EncodeDate(2026, 7, 1), 1, 1, 12345679, 55), alfa);
}

TEST(ChaveDFe, NumericCodeOfNoDigitsIsRefused) {
  // A code has at least one digit: a width below 1 is refused before anything is drawn.
  for (int largura : {0, -1, -8}) {
    EXPECT_THROW(GerarCodigoNumerico(0, largura), base::EArgumentOutOfRangeException) << largura;
  }
  EXPECT_GE(GerarCodigoNumerico(0, 1), 1);
}

}  // namespace

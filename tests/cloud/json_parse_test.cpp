// The parse every answer of the cloud service goes through: the value the JSON
// library's own parse gives, in time that grows with the text, and what it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/models/json_mapping.h"

namespace {

// An object of `quantos` members m0, m1 ... whose names in `repetidos` come again at
// its end, with other values.
std::string Objeto(int quantos, const std::vector<int>& repetidos) {
  std::string texto = "{";
  for (int m = 0; m < quantos; ++m) texto += (m ? ",\"m" : "\"m") + std::to_string(m) + "\":" + std::to_string(m);
  for (const int m : repetidos) texto += ",\"m" + std::to_string(m) + "\":[\"de novo\"," + std::to_string(m) + "]";
  return texto + "}";
}

TEST(ParseJson, GivesTheValueTheLibrarysParseGives) {
  std::vector<int> a_cada_sete;
  for (int m = 0; m < 2000; m += 7) a_cada_sete.push_back(m);
  const std::string textos[] = {
      "{}", "[]", " 0 ", "-1.5e3", "18446744073709551615", "-9223372036854775808", R"("a\u00e9\ud83d\ude00")",
      "null", "true", "[1,\"2\",[3,{}],{\"a\":null}]",
      // A name that comes again keeps its first place and takes its last value,
      // whatever it held.
      R"({"a":1,"b":2,"a":3})", R"({"a":{"x":1,"x":2},"b":0,"a":[1,{"x":3,"y":4,"x":5}]})",
      R"({"a":[{"k":1}],"b":{},"a":{"k":3,"k":{}}})",
      // ... also past the members that are walked, and as the names are found afresh
      // while an object grows.
      Objeto(40, {3, 35, 3}), Objeto(2000, a_cada_sete), "[" + Objeto(100, {99}) + "," + Objeto(17, {0, 16}) + "]",
      // Not JSON.
      "", " ", "{", R"({"a":1,})", "[1,]", R"({"a"})", "1 2", R"("\ud800")", "1e999", "[\"\xff\"]", "{'a':1}",
      "[1]]", "/* */ 1",
  };
  for (const std::string& texto : textos) {
    SCOPED_TRACE(texto.substr(0, 80));
    const TJsonValue nosso = ParseJson(texto);
    const TJsonValue biblioteca = TJsonValue::parse(texto, nullptr, false);
    ASSERT_EQ(nosso.is_discarded(), biblioteca.is_discarded());
    if (nosso.is_discarded()) continue;
    EXPECT_EQ(nosso, biblioteca);
    EXPECT_EQ(nosso.dump(), biblioteca.dump());  // the members in the same order
  }
}

// Nesting past the bound, which walking the value would pay for on the call stack, and
// a NUL byte, which would end the text early, are refused.
TEST(ParseJson, RefusesNestingPastItsBoundAndNul) {
  const auto arrays = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  std::string objetos;
  for (int i = 0; i < kMaxJsonDepth; ++i) objetos += R"({"a":)";
  objetos += "1" + std::string(kMaxJsonDepth, '}');
  EXPECT_FALSE(ParseJson(arrays(kMaxJsonDepth)).is_discarded());
  EXPECT_FALSE(ParseJson(objetos).is_discarded());
  EXPECT_TRUE(ParseJson(arrays(kMaxJsonDepth + 1)).is_discarded());
  EXPECT_TRUE(ParseJson("[" + objetos + "]").is_discarded());
  EXPECT_TRUE(ParseJson(std::string("{\"a\":1}\0", 8)).is_discarded());
  EXPECT_TRUE(ParseJson(std::string("[\"a\0\"]", 6)).is_discarded());
}

}  // namespace

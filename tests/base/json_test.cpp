// The parse of the program's files and of every answer of the cloud service: the value
// the JSON library's own parse gives, with work that grows with the text, and what it
// refuses, each refusal told apart.
#include "base/json.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/base/parada_json.h"

namespace {

using base::Json;
using base::LeituraJson;
using Falha = base::LeituraJson::Falha;

// An object of `quantos` members m0, m1 ... whose names in `repetidos` come again at
// its end, with other values.
std::string Objeto(int quantos, const std::vector<int>& repetidos) {
  std::string texto = "{";
  for (int m = 0; m < quantos; ++m) texto += (m ? ",\"m" : "\"m") + std::to_string(m) + "\":" + std::to_string(m);
  for (const int m : repetidos) texto += ",\"m" + std::to_string(m) + "\":[\"de novo\"," + std::to_string(m) + "]";
  return texto + "}";
}

// `quantos` times the text, between commas.
std::string Repetido(const std::string& texto, std::size_t quantos) {
  std::string out;
  out.reserve((texto.size() + 1) * quantos);
  for (std::size_t i = 0; i < quantos; ++i) (out += texto) += ',';
  if (!out.empty()) out.pop_back();
  return out;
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
    const Json nosso = base::ParseJson(texto);
    const Json biblioteca = Json::parse(texto, nullptr, false);
    ASSERT_EQ(nosso.is_discarded(), biblioteca.is_discarded());
    if (nosso.is_discarded()) continue;
    EXPECT_EQ(nosso, biblioteca);
    EXPECT_EQ(nosso.dump(), biblioteca.dump());  // the members in the same order
  }
}

// Text that is not JSON is told with the byte the parse stopped at, as the library
// counts it; nesting past the bound, which walking the value would pay for on the call
// stack, and a NUL byte, which would end the text early, are refused apart.
TEST(ParseJson, TellsWhyAndWhereItRefused) {
  const auto arrays = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  std::string objetos;
  for (int i = 0; i < base::kMaxJsonDepth; ++i) objetos += R"({"a":)";
  objetos += "1" + std::string(base::kMaxJsonDepth, '}');
  const struct Caso {
    std::string texto;
    Falha falha;
    std::size_t byte;
  } casos[] = {
      {arrays(base::kMaxJsonDepth), Falha::kNenhuma, 0},
      {objetos, Falha::kNenhuma, 0},
      {arrays(base::kMaxJsonDepth + 1), Falha::kProfundidade, 0},
      {"[" + objetos + "]", Falha::kProfundidade, 0},
      {std::string("{\"a\":1}\0", 8), Falha::kTexto, 8},
      {std::string("[\"a\0\"]", 6), Falha::kTexto, 4},
      {"[1,]", Falha::kTexto, 4},
      {"{\"a\":1,\n \"b\" 2}", Falha::kTexto, 14},
      {"", Falha::kTexto, 1},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.texto.substr(0, 40));
    LeituraJson leitura;
    const Json json = base::ParseJson(caso.texto, &leitura);
    EXPECT_EQ(json.is_discarded(), caso.falha != Falha::kNenhuma);
    EXPECT_EQ(leitura.falha, caso.falha);
    EXPECT_EQ(leitura.byte, caso.byte);
  }
}

// Whatever makes a text no JSON, the parse stops at the byte the library's own parse
// stops at: the NSU store names that byte of its file.
TEST(ParseJson, StopsWhereTheLibrarysParseStops) {
  const std::string textos[] = {
      "\xEF\xBB\xBF", "\xEF\xBB", "\xEF\xBB\xBE[1]", "\xEF\xBB\xBF[1", "-", "-a", "01", "0.", "0.e1", "1e", "1e+",
      "1E+a", "1e999", "-1e999", "[1 2]", "tru", "trux", "nul", "falsey", "\"abc", "\"\\", "\"\\x\"", "\"\\u12g4\"",
      "\"\\ud800\"", "\"\\ud800\\u0041\"", "\"\\ud800x\"", "\"\\udc00\"", "\"a\x01\"", "\"\xc3\"",
      "\"\xe0\x80\x80\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xff\"", "{\"a\"", "{\"a\":", "{1:2}",
      "{\"a\":1,}", "{\"a\":1 \"b\":2}", "[,]", "[1,2", "]", ":", "{'a':1}", "/* */ 1", "1 2", "[\"a\"]]",
  };
  for (const std::string& texto : textos) {
    SCOPED_TRACE(texto);
    LeituraJson leitura;
    ASSERT_TRUE(base::ParseJson(texto, &leitura).is_discarded());
    EXPECT_EQ(leitura.falha, Falha::kTexto);
    EXPECT_EQ(leitura.byte, TParadaJson::De(texto));
  }
}

// A string is made in a buffer of its own length: a long one was held in buffers that
// double as they grow, the parse's two and the value's, up to twice its length each.
TEST(ParseJson, AStringTakesItsOwnLength) {
  const std::string longa(1000000, 'x');
  for (const std::string& texto : {"\"" + longa + "\"", "[\"" + longa + "\\u00e9\"]", "{\"" + longa + "\":0}"}) {
    SCOPED_TRACE(texto.substr(0, 3));
    LeituraJson leitura;
    const Json json = base::ParseJson(texto, &leitura);
    ASSERT_FALSE(json.is_discarded());
    EXPECT_GE(leitura.memoria, longa.size());
    EXPECT_LE(leitura.memoria, longa.size() + 256);
  }
}

// A map of costs says what each element of an array costs by where it stands; where it
// knows nothing, each costs custo_elemento. Each string value counts its copies.
TEST(ParseJson, CountsEachElementAsTheMapOfCostsSays) {
  // The list's elements cost 100; their member "itens" is a list of elements of 10.
  class Mapa : public base::MapaCustos {
   public:
    Lugar Raiz() const override { return &lista_; }
    Lugar Membro(Lugar objeto, std::string_view nome) const override {
      return objeto == &elemento_ && nome == "itens" ? &itens_ : nullptr;
    }
    Lugar Elemento(Lugar array) const override { return array == &lista_ ? &elemento_ : nullptr; }
    std::uint64_t CustoElemento(Lugar array) const override {
      return array == &lista_ ? 100 : array == &itens_ ? 10 : 1000;
    }

   private:
    int lista_ = 0, elemento_ = 0, itens_ = 0;
  } mapa;
  const std::string texto = R"([{"itens":[1,2,3],"outros":[1,2],"x":{"itens":[1]}},[5]])";
  LeituraJson sem, com;
  base::ParseJson(texto, &sem);
  ASSERT_FALSE(base::ParseJson(texto, &com, {.custo_elemento = 1000, .custos = &mapa}).is_discarded());
  // Two of the list and three of its elements' "itens"; at 1,000, two of "outros", one
  // of an "itens" of what is no element, one of an array that stands as an element.
  EXPECT_EQ(com.memoria - sem.memoria, 2 * 100u + 3 * 10u + 4 * 1000u);

  LeituraJson copias;
  base::ParseJson(R"({"abc":"defgh","x":["ij"]})", &sem);
  base::ParseJson(R"({"abc":"defgh","x":["ij"]})", &copias, {.copias_texto = 2});
  EXPECT_EQ(copias.memoria - sem.memoria, 2u * (5 + 2));
}

// The names that come again in an object are found with a few comparisons for each
// member, however many members it has and however often a name comes: the library's
// own object compares each name with all those before it.
TEST(ParseJson, ComparesEachNameWithAFewOthersOnly) {
  const std::string vinte_mil = Objeto(20000, {});
  const struct Caso {
    const char* nome;
    std::string texto;
    std::uint64_t membros;
  } casos[] = {
      {"20,000 names", vinte_mil, 20000},
      {"one name 20,000 times", "{" + Repetido(R"("a":0)", 20000) + "}", 20000},
      {"20,000 names, each twice", "{" + Repetido(vinte_mil.substr(1, vinte_mil.size() - 2), 2) + "}", 40000},
      {"2,000 objects of 10 names", "[" + Repetido(Objeto(10, {1, 9}), 2000) + "]", 24000},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    LeituraJson leitura;
    ASSERT_FALSE(base::ParseJson(caso.texto, &leitura).is_discarded());
    EXPECT_LE(leitura.comparacoes, 15 * caso.membros);
    EXPECT_GT(leitura.maior_objeto, 0u);
  }
  LeituraJson leitura;
  EXPECT_EQ(base::ParseJson("{" + Repetido(R"("a":0)", 20000) + "}", &leitura), Json::parse(R"({"a":0})"));
  EXPECT_EQ(leitura.maior_objeto, 20000u);
  EXPECT_LE(leitura.comparacoes, 20000u);
}

// An object of more members than asked for (a name that comes again counted each
// time) is refused at the first one past the bound; so is a value that would count
// more memory than asked for, before it is built any further, whatever builds it.
TEST(ParseJson, KeepsTheBoundsAskedFor) {
  const base::LimitesJson limites{.memoria = 1u << 20, .membros = 8, .custo_elemento = 100};
  const struct Caso {
    const char* nome;
    std::string texto;
    Falha falha;
  } casos[] = {
      {"8 members", Objeto(8, {}), Falha::kNenhuma},
      {"9 members", Objeto(9, {}), Falha::kMembros},
      {"8 members, one of them again", Objeto(8, {0}), Falha::kMembros},
      {"9 members deep inside", R"({"a":[1,{"b":)" + Objeto(9, {}) + "}]}", Falha::kMembros},
      {"4 MiB of [0]", R"({"a":[)" + Repetido("[0]", 1u << 20) + "]}", Falha::kMemoria},
      {"4 MiB of 0", "[" + Repetido("0", 2u << 20) + "]", Falha::kMemoria},
      {"a string of 2 MiB", "\"" + std::string(2u << 20, 'x') + "\"", Falha::kMemoria},
      {"4 MiB of objects", "[" + Repetido(Objeto(8, {}), 60000) + "]", Falha::kMemoria},
      {"1,000 elements", "[" + Repetido("[0]", 1000) + "]", Falha::kNenhuma},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    LeituraJson leitura;
    const Json json = base::ParseJson(caso.texto, &leitura, limites);
    EXPECT_EQ(leitura.falha, caso.falha);
    EXPECT_EQ(json.is_discarded(), caso.falha != Falha::kNenhuma);
    EXPECT_LE(leitura.maior_objeto, limites.membros);
    // Refused at the first count past the bound: no more than one string or buffer
    // of the value past it.
    EXPECT_LE(leitura.memoria, limites.memoria + (caso.falha == Falha::kMemoria ? caso.texto.size() * 2 : 0));
    if (caso.falha == Falha::kMemoria) {
      EXPECT_GT(leitura.memoria, limites.memoria);
    }
  }
  // What the reader makes of each element of an array, at any depth, is counted.
  LeituraJson sem, com;
  const std::string texto = "[" + Repetido("[0]", 1000) + "]";
  base::ParseJson(texto, &sem);
  base::ParseJson(texto, &com, {.custo_elemento = 100});
  EXPECT_EQ(com.memoria - sem.memoria, 100u * 2000);
}

// What is counted is what the value holds: every node on the heap, every buffer at
// its capacity, every string that does not fit in its own bytes.
TEST(ParseJson, CountsTheMemoryTheValueHolds) {
  const struct Caso {
    const char* texto;
    std::uint64_t memoria;
  } casos[] = {
      {"1", 0},
      {"[]", sizeof(Json::array_t) + 16},
      {"[1]", sizeof(Json::array_t) + 16 + sizeof(Json) + 16},
      // One, two, then four places: the two elements' buffer counted while the
      // four's is made.
      {"[1,2,3]", sizeof(Json::array_t) + 16 + 2 * sizeof(Json) + 16 + 4 * sizeof(Json) + 16},
      {R"({"a":"b"})", sizeof(Json::object_t) + 16 + sizeof(Json::object_t::value_type) + 16 + sizeof(std::string) +
                           16},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.texto);
    LeituraJson leitura;
    base::ParseJson(caso.texto, &leitura);
    EXPECT_EQ(leitura.memoria, caso.memoria);
  }
  // A long string's bytes, and a long name's.
  LeituraJson leitura;
  base::ParseJson("{\"" + std::string(100, 'n') + "\":\"" + std::string(1000, 'v') + "\"}", &leitura);
  EXPECT_GE(leitura.memoria, 1100u);
  EXPECT_LE(leitura.memoria, 2 * 1100u + 256);
}

}  // namespace

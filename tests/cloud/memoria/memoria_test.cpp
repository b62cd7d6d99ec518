// What reading a hostile list holds at its peak. Every allocation through operator new
// (the models, the parsed elements, the text held) is counted by the replacement
// below, so the peak is measured, not guessed from the list's own count.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "base/datetime.h"
#include "cloud/client.h"
#include "cloud/client_auth.h"
#include "cloud/clients/nfce.h"
#include "cloud/json_array_reader.h"
#include "cloud/support/fake_cloud.h"

namespace {

std::atomic<std::size_t> g_em_uso{0}, g_pico{0};

}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  const std::size_t agora = g_em_uso.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t pico = g_pico.load();
  while (agora > pico && !g_pico.compare_exchange_weak(pico, agora)) {
  }
  return p;
}

void operator delete(void* p) noexcept {
  if (!p) return;
  g_em_uso.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// The most the process held above what it held when the measure began.
class Pico {
 public:
  Pico() : base_(g_em_uso.load()) { g_pico.store(base_); }
  std::size_t Acima() const { return g_pico.load() - base_; }

 private:
  std::size_t base_;
};

std::string Repetido(const std::string& inicio, const std::string& elemento, int vezes, const std::string& fim) {
  std::string text = inicio;
  for (int i = 0; i < vezes; ++i) text += (i ? "," : "") + elemento;
  return text + fim;
}

class MemoriaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TVelmoraClientAuth::ClearTokenCache();
    client.BaseUrl(fake.BaseUrl()).IdEmpresa("emp-1").AuthType(TDFAuthType::atNone);
  }
  void Responder(const std::string& list, const std::string& content_type = "application/json") {
    fake::CannedResponse answer{200, list, content_type};
    answer.chunked = true;
    answer.encoding = fake::Encoding::kGzip;
    fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", answer);
  }

  fake::FakeCloud fake;
  TVelmoraClient client;
};

// Elements that are no notes still make a note each (1.4 KB) for two bytes of text: a
// list of a hundred thousand of them (a few hundred bytes of gzip) held 140 MB, a
// million 1.35 GiB. Each counts what its model takes, so the list is refused at its
// cap, with about the cap held.
TEST_F(MemoriaTest, AListOfElementsThatAreNoNotesStopsAtItsCap) {
  constexpr std::size_t kLimite = 8u << 20;
  client.LimiteRespostaLista(kLimite);
  for (const char* elemento : {"0", "\"\"", "[]", "null", "true"}) {
    SCOPED_TRACE(elemento);
    Responder(Repetido("[", elemento, 100000, "]"));
    const Pico pico;
    try {
      client.NFCe().NotaFiscal().List();
      ADD_FAILURE() << "read whole";
    } catch (const EGBRestRespostaGrande&) {
    }
    EXPECT_LE(pico.Acima(), kLimite + (kLimite >> 2));
  }
}

// One element holding a hundred thousand zeros among its items (200 KB of text) made
// as many items of 1.2 KB each, 120 MB; half a million held 608 MiB. The element is
// refused as soon as it counts past the bound of one element, its text and models
// counted, before it is parsed.
TEST_F(MemoriaTest, OneElementOfManyNestedElementsIsRefusedBeforeItIsParsed) {
  const struct {
    const char *inicio, *fim;
  } casos[] = {
      {R"([{"chaveEletronica":"K1","itens":[)", "]}]"},
      {R"([{"itens":[{"anexos":[)", "]}]}]"},
      {"[[", "]]"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.inicio);
    Responder(Repetido(caso.inicio, "0", 100000, caso.fim));
    const Pico pico;
    try {
      client.NFCe().NotaFiscal().List();
      ADD_FAILURE() << "read whole";
    } catch (const EVelmoraRespostaInvalida& e) {
      EXPECT_NE(e.Message().find("um item da lista passa de"), std::string::npos) << e.Message();
    }
    EXPECT_LE(pico.Acima(), kMaxElementoLista);
  }
}

// Elements each well under the bound of one element, but large: while one is parsed,
// its text, the parser's copies of its longest string and its parsed tree live beside
// the notes already read. A list of notes of 16 MiB of text each peaked some 87 MiB over
// its cap of 256 MiB; in Windows-1252, whose every byte was counted one though the note
// holds it as up to three in UTF-8, at 797 MiB. Counted with what the element in flight
// takes, the list is refused before it holds more than its cap.
TEST_F(MemoriaTest, AListOfLargeElementsIsRefusedWithinItsCap) {
  constexpr std::size_t kLimite = 16u << 20;
  client.LimiteRespostaLista(kLimite);
  std::string item = "{";
  for (unsigned m = 0; m < 500; ++m) item += (m ? ",\"m" : "\"m") + std::to_string(m) + "\":0";
  item += "}";
  const auto nota = [](const std::string& erro) { return R"({"chaveEletronica":"K1","erro":")" + erro + "\""; };
  const struct {
    const char* nome;
    std::string elemento, content_type;
    int vezes;
  } casos[] = {
      {"1 MiB of text", nota(std::string(1u << 20, 'x')) + "}", "application/json", 40},
      {"1 MiB of text once in UTF-8, from Windows-1252", nota(std::string((1u << 20) / 3, '\x80')) + "}",
       "application/json; charset=windows-1252", 80},
      // The members, none of an item's, are dropped once read: the parsed tree holds them.
      {"512 KiB of text and 100 items of 500 members",
       Repetido(nota(std::string(512u << 10, 'x')) + R"(,"itens":[)", item, 100, "]}"), "application/json", 40},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Responder(Repetido("[", caso.elemento, caso.vezes, "]"), caso.content_type);
    const Pico pico;
    try {
      client.NFCe()
          .NotaFiscal()
          .DataEmissaoInicio(base::EncodeDate(2024, 1, 1))
          .DataEmissaoFim(base::EncodeDate(2024, 1, 31))
          .List();
      ADD_FAILURE() << "read whole";
    } catch (const EGBRestRespostaGrande& e) {
      EXPECT_EQ(e.Message(),
                "A lista de notas de 31 dias (01/01/2024 a 31/01/2024) excede o limite de 16 MiB por consulta; "
                "consulte um período menor.");
    }
    // Beside the list, the answer's first megabyte is kept as text for the log, in a
    // buffer of up to twice that.
    EXPECT_LE(pico.Acima(), kLimite + 2 * kMaxKeptStreamedBytes);
  }
}

// `peca` between commas, as many times as fit between `inicio` and `fim` under the cap
// of an answer read whole.
std::string AteOTeto(const std::string& inicio, const std::string& peca, const std::string& fim) {
  const std::size_t vezes = (kMaxResponseBytes - inicio.size() - fim.size()) / (peca.size() + 1);
  std::string bloco;  // many pieces with their commas, appended at once
  for (std::size_t i = 0; i < 4096 && i + 1 < vezes; ++i) (bloco += peca) += ',';
  const std::size_t por_bloco = std::max<std::size_t>(1, bloco.size() / (peca.size() + 1));
  std::string texto;
  texto.reserve(kMaxResponseBytes);
  texto += inicio;
  std::size_t postas = 0;
  for (; postas + por_bloco < vezes && !bloco.empty(); postas += por_bloco) texto += bloco;
  for (; postas + 1 < vezes; ++postas) (texto += peca) += ',';
  return texto + peca + fim;
}

// An answer read whole holds at its most its body, its text when it had to be decoded,
// its parsed value and its models, each counted as the answer is read: whatever it
// holds, read or refused, under 300 MiB. A note whose items were objects of 1,024
// members up to the cap of 64 MiB was refused only after 392 MiB, one string of 64 MiB
// was read at 381 MB (the body, its decoded copy, the parser's two copies of the
// string in buffers that double, the model's).
class RespostaInteira : public MemoriaTest {
 protected:
  // The note whose answer is `corpo`, read whole, or refused: whichever, the most the
  // heap held beyond what it held before is at most `teto`.
  void Ler(std::string corpo, const char* content_type, bool lida, std::size_t teto = 300u << 20) {
    fake::CannedResponse answer{200, std::move(corpo), content_type};
    answer.chunked = true;
    answer.encoding = fake::Encoding::kGzip;
    fake.On("GET", "/nfce/v1/empresa/emp-1/nfce/K1", std::move(answer));
    const Pico pico;
    try {
      const auto nota = client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
      EXPECT_TRUE(lida);
      EXPECT_EQ(nota->erro.size(), kLonga);
    } catch (const EVelmoraRespostaInvalida& e) {
      EXPECT_FALSE(lida) << e.Message();
    }
    EXPECT_LE(pico.Acima(), teto);
  }
  // A note of one string that fills the cap.
  static std::string Texto(const std::string& texto) { return kCabeca + texto + "\"}"; }

  static inline const std::string kCabeca = R"({"chaveEletronica":"K1","erro":")";
  static constexpr std::size_t kLonga = kMaxResponseBytes - 32 - 2;
};

// An answer read whole holds at its most its body, its text when it had to be decoded,
// its parsed value and its models, each counted as the answer is read: whatever it
// holds, read or refused, under 300 MiB. One string of 64 MiB was read at 381 MB (the
// body, its decoded copy, the parser's two copies of the string in buffers that double,
// the model's).
TEST_F(RespostaInteira, AStringThatFillsTheCapIsReadUnder300MiB) {
  Ler(Texto(std::string(kLonga, 'x')), "application/json", true);
}

// Text that is not UTF-8 throughout is decoded, its copy made once at its length and
// counted with what it makes: one byte no UTF-8 made a copy of four bytes for each.
TEST_F(RespostaInteira, AStringThatFillsTheCapWithAByteNoUtf8IsRefusedUnder300MiB) {
  Ler(Texto(std::string(kLonga / 2, 'x') + "\xE9" + std::string(kLonga - kLonga / 2 - 1, 'x')), "application/json",
      false);
}

// In Windows-1252, each byte of these two in UTF-8.
TEST_F(RespostaInteira, AStringThatFillsTheCapInWindows1252IsRefusedUnder300MiB) {
  Ler(Texto(std::string(kLonga, '\xE9')), "application/json; charset=windows-1252", false);
}

// A note whose items were objects of 1,024 members up to the cap was refused only after
// 392 MiB.
TEST_F(RespostaInteira, ObjectsOfManyMembersUpToTheCapAreRefusedUnder300MiB) {
  std::string item = R"({"m":0)";
  for (std::uint64_t m = 1; m < kMaxMembrosObjeto; ++m) item += ",\"m" + std::to_string(m) + "\":" + std::to_string(m);
  Ler(AteOTeto(R"({"chaveEletronica":"K1","itens":[)", item + "}", "]}"), "application/json", false);
}

// Each element counts a model it might make: refused long before its parsed value
// takes much beside the body.
TEST_F(RespostaInteira, ArraysUpToTheCapAreRefusedUnder150MiB) {
  Ler(AteOTeto(R"({"chaveEletronica":"K1","a":[)", "[0]", "]}"), "application/json", false, 150u << 20);
}

}  // namespace

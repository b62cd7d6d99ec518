// The minimum rate of a cloud request: the rule itself at the real span, fed the bytes
// of each kind of answer second by second, and the rule on the wire against the fake
// service with the span set small; and the bound of an error body, at its real span.
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/peer_wait.h"
#include "cloud/clients/nfce.h"
#include "cloud/rest.h"
#include "cloud/support/cloud_fixture.h"
#include "cloud/support/leitor_lento.h"

namespace {

using std::chrono::milliseconds;
using Clock = TGBVazaoMinima::Clock;

// The bytes of a transfer at a moment: sent of the request body, head and body of the
// answer.
struct Bytes {
  std::uint64_t sent = 0, head = 0, body = 0;
};

// Runs the rule over ten minutes, fed four times a second (libcurl calls at least
// once a second), and gives the second at which it gave up, if it did.
std::optional<double> GaveUpAt(std::uint64_t request_bytes, const std::function<Bytes(double)>& at,
                               milliseconds span) {
  const Clock::time_point start{};
  TGBVazaoMinima vazao(span, request_bytes, start);
  for (double t = 0; t <= 600; t += 0.25) {
    const Bytes b = at(t);
    if (!vazao.Segue(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t)), b.sent,
                     b.head, b.body)) {
      return t;
    }
  }
  return std::nullopt;
}

// An answer whose head comes at `from` and whose body then grows as `body` says.
std::function<Bytes(double)> Answer(double from, std::function<std::uint64_t(double)> body) {
  return [from, body](double t) {
    if (t < from) return Bytes{};
    return Bytes{0, 250, body(t - from)};
  };
}

// At the real span of two minutes: what trickles or falls below the floor ends within
// about two spans, and a slow line (8 kbit/s, about 1,000 bytes a second) is read to
// its end even after the service thinks for almost the whole span. At the small spans
// the answers on the wire below have, the same.
TEST(VazaoMinima, AtTheRealSpanWhatIsBelowTheFloorEndsAndASlowLineIsRead) {
  struct Caso {
    const char* name;
    std::uint64_t request_bytes;
    std::function<Bytes(double)> at;
    std::optional<double> de, ate;  // none: read to its end
    milliseconds span = milliseconds(120000);
  };
  const auto rate = [](double per_second) {
    return [per_second](double t) { return static_cast<std::uint64_t>(per_second * t) + 1; };
  };
  const Caso casos[] = {
      // libcurl's own limit restarted at each burst and never ended this one.
      {"6,000 bytes every 110 s (55 bytes a second)", 0,
       Answer(1, [](double t) { return 6000 * (1 + static_cast<std::uint64_t>(t / 110)); }), 120, 240},
      {"a byte every 2 s", 0, Answer(0.5, [](double t) { return 1 + static_cast<std::uint64_t>(t / 2); }), 120, 240},
      {"200 bytes a second, below the floor", 0, Answer(0, rate(200)), 120, 240},
      {"300 bytes a second, above the floor", 0, Answer(0, rate(300)), std::nullopt, std::nullopt},
      {"silent once the request went out", 0, Answer(1e9, rate(0)), 120, 121},
      {"a head, then silence", 0, [](double t) { return Bytes{0, t < 0.1 ? 0u : 300u, 0}; }, 120, 121},
      {"8 kbit/s after 60 s of thinking", 0, Answer(60, rate(1000)), std::nullopt, std::nullopt},
      {"8 kbit/s after 119 s of thinking", 0, Answer(119, rate(1000)), std::nullopt, std::nullopt},
      {"a head at once, the body after 119 s, at 8 kbit/s", 0,
       [](double t) { return Bytes{0, 250, t < 119 ? 0 : static_cast<std::uint64_t>(1000 * (t - 119)) + 1}; },
       std::nullopt, std::nullopt},
      {"a 60 KB request sent at 8 kbit/s, 119 s of thinking, the answer at 8 kbit/s", 60000,
       [](double t) {
         const auto sent = std::min<std::uint64_t>(60000, static_cast<std::uint64_t>(1000 * t));
         return Bytes{sent, t < 179 ? 0u : 250u, t < 179 ? 0 : static_cast<std::uint64_t>(1000 * (t - 179)) + 1};
       },
       std::nullopt, std::nullopt},
      {"a request that stops going out after 10 KB", 60000,
       [](double t) { return Bytes{std::min<std::uint64_t>(10000, static_cast<std::uint64_t>(1000 * t)), 0, 0}; },
       120, 121},
      {"6,000 bytes every 28 s, at a span of 30 s", 0,
       Answer(1, [](double t) { return 6000 * (1 + static_cast<std::uint64_t>(t / 28)); }), 30, 61,
       milliseconds(30000)},
      {"a byte every 2 s, at a span of 3 s", 0,
       Answer(0.5, [](double t) { return 1 + static_cast<std::uint64_t>(t / 2); }), 3, 6.5, milliseconds(3000)},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.name);
    const auto fim = GaveUpAt(caso.request_bytes, caso.at, caso.span);
    if (!caso.de) {
      EXPECT_FALSE(fim) << "gave up at " << *fim << " s";
      continue;
    }
    ASSERT_TRUE(fim);
    EXPECT_GE(*fim, *caso.de);
    EXPECT_LE(*fim, *caso.ate);
  }
}

// The body of an error status at the real bound of two minutes, fed four times a second
// as it arrives (and the bound asked while nothing comes, as libcurl does about once a
// second): it is read for at most the bound from its first byte, however slowly it
// comes, and the service's message that came before it stopped is kept. A page that
// trickled from its first byte at 300 bytes a second was read until it passed 256 KiB,
// 874 s, and 120 s more; a 400 whose message came in its first 119 bytes, then a byte
// a second, lost its message. One that comes whole within the bound is read whole.
TEST(CorpoDeErro, AtTheRealBoundABodyIsReadForAtMostItsBoundFromItsFirstByteKeepingItsMessage) {
  // Fields named in a 400, some `bytes` of them.
  const auto campos = [](std::size_t bytes) {
    std::string texto;
    for (int c = 0; texto.size() < bytes; ++c) {
      texto += (c ? "," : "") + std::string(R"({"campo":"itens[)") + std::to_string(c) + R"(]"})";
    }
    return texto;
  };
  const std::string cedo = R"({"message":"Nota já existe para a empresa","campos":[)";
  std::string pagina = "<html><body>";
  while (pagina.size() < (300u << 10)) pagina += "<p>Servi&ccedil;o indispon&iacute;vel</p>";
  pagina += "</body></html>";
  const auto rate = [](double per_second, std::size_t at_once = 0) {
    return [per_second, at_once](double t) { return at_once + static_cast<std::size_t>(per_second * t); };
  };
  struct Caso {
    const char* name;
    std::string body;
    std::function<std::size_t(double)> arrived;  // the bytes of the body come by t
    std::optional<double> ended;  // none: read whole
    const char* message;  // of the members read; none: no message
  };
  const Caso casos[] = {
      {"a page from its first byte at 300 bytes a second", pagina, rate(300), 120, nullptr},
      {"a 400 whose message came in its first 119 bytes, then a byte a second", cedo + campos(2000) + "]}",
       rate(1, cedo.size()), 120, "Nota já existe para a empresa"},
      {"its message last, at 8 kbit/s, whole in 100 s",
       R"({"campos":[)" + campos(99000) + R"(],"message":"Falha interna"})", rate(1000), std::nullopt,
       "Falha interna"},
      {"300 KiB of fields, its message last, at once",
       R"({"campos":[)" + campos(300u << 10) + R"(],"messageInfo":"Campos inválidos"})", rate(1e9), std::nullopt,
       "Campos inválidos"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.name);
    const TGBCorpoDeErro::Clock::time_point start{};
    const auto at = [start](double t) {
      return start + std::chrono::duration_cast<TGBCorpoDeErro::Clock::duration>(std::chrono::duration<double>(t));
    };
    TGBCorpoDeErro corpo(milliseconds(kEsperaMensagemErroMs), start, "application/json");
    std::optional<double> ended;
    std::size_t read = 0;
    for (double t = 0; t <= 3600 && read < caso.body.size(); t += 0.25) {
      const std::size_t now = std::min(caso.body.size(), caso.arrived(t));
      const bool goes_on = now > read ? corpo.Ler(at(t), std::string_view(caso.body).substr(read, now - read))
                                      : !corpo.Esgotado(at(t));
      read = now;
      if (!goes_on) {
        if (read < caso.body.size()) ended = t;
        break;
      }
    }
    if (caso.ended) {
      ASSERT_TRUE(ended);
      EXPECT_GE(*ended, *caso.ended);
      EXPECT_LE(*ended, *caso.ended + 1);
      EXPECT_LT(corpo.Total(), caso.body.size());
    } else {
      EXPECT_FALSE(ended) << "ended at " << *ended << " s";
      EXPECT_EQ(corpo.Total(), caso.body.size());
    }
    EXPECT_EQ(corpo.Guardado(), caso.body.substr(0, std::min<std::size_t>(read, kMaxErrorBodyBytes)));
    const TJsonValue& membros = corpo.Membros();
    if (caso.message) {
      ASSERT_EQ(membros.size(), 1u) << membros.dump();
      EXPECT_EQ(membros.begin().value(), caso.message);
    } else {
      EXPECT_TRUE(membros.empty()) << membros.dump();
    }
  }
}

using VazaoTest = CloudTest;

constexpr const char* kLista = "/nfce/v1/empresa/emp-1/nfce";

// A list of notes as the service sends it, its text about `bytes` long.
std::string Lista(std::size_t bytes, bool varied = false) {
  std::string list = "[";
  for (unsigned i = 0; list.size() < bytes; ++i) {
    // Varied keys do not compress away: what goes on the wire stays near the text's size.
    const unsigned k = varied ? i * 2654435761u : i;
    list += R"({"chaveEletronica":"K)" + std::to_string(k) + R"(","serie":"1"},)";
  }
  list.back() = ']';
  return list;
}

// On the wire, with the span set small: an answer below the floor is ended by the rule
// (when, the rule's own test above tells, with time as its input), whichever way it
// falls short, and says so. The bursts are those libcurl's own limit never ended: each
// lifted its rate over its last five seconds above the old floor for a while, and the
// span had to be long beside those five seconds for the bursts to come apart.
TEST_F(VazaoTest, AnAnswerBelowTheFloorEndsWithinTwoSpans) {
  struct Caso {
    const char* name;
    int span_ms;
    std::size_t piece_bytes;
    int pause_ms;
  };
  const Caso casos[] = {
      {"6,000 bytes every 28 s (214 bytes a second)", 30000, 6000, 28000},
      {"a byte every 2 s", 3000, 1, 2000},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.name);
    fake::CannedResponse answer{200, Lista(caso.piece_bytes == 1 ? 30 : 4 * caso.piece_bytes)};
    answer.chunked = true;
    answer.encoding = fake::Encoding::kIdentity;
    answer.piece_bytes = caso.piece_bytes;
    answer.pause_ms = caso.pause_ms;
    fake.On("GET", kLista, answer);
    client.Timeout(caso.span_ms);
    try {
      client.NFCe().NotaFiscal().List();
      ADD_FAILURE() << "read whole";
    } catch (const EGBRestExceptionTimeout& e) {
      EXPECT_EQ(e.Message().rfind("Tempo limite da requisição esgotado (12002): " + fake.BaseUrl() +
                                      std::string(kLista).substr(1) + ". A resposta do serviço ZELT (127.0.0.1) trouxe ",
                                  0),
                0u)
          << e.Message();
      EXPECT_NE(e.Message().find(", menos que o mínimo de " + std::to_string(kMinBytesPerSecond * caso.span_ms / 1000) +
                                 " bytes (256 bytes por segundo): a conexão está lenta demais ou parou. Verifique a "
                                 "conexão com a internet e tente de novo."),
                std::string::npos)
          << e.Message();
    }
  }
}

// A slow real line: the service thinks for most of the span before it answers at all,
// then sends a compressed list at 8 kbit/s, about 1,000 bytes a second of gzip (the
// old floor counted those compressed bytes against 1 KiB a second, and cut it).
TEST_F(VazaoTest, ASlowLineIsReadWholeAfterTheServiceThinks) {
  const std::string lista = Lista(60000, true);
  fake::CannedResponse answer{200, lista};
  answer.chunked = true;
  answer.encoding = fake::Encoding::kGzip;
  answer.delay_ms = 4000;
  answer.piece_bytes = 100;
  answer.pause_ms = 100;
  fake.On("GET", kLista, answer);
  client.Timeout(6000);
  const auto notas = client.NFCe().NotaFiscal().List();
  EXPECT_EQ(static_cast<std::size_t>(notas.Count()), TJsonValue::parse(lista).size());
}

// An import of 200 KB (a note's XML in Base64) goes to the kernel at once, and on a
// line of 8 kbit/s reaches the service over minutes: it was taken for a request gone
// out whole, and a service still reading it was cut a span later as one that "não
// começou a responder". The request counts as sent once the kernel holds none of it.
// Here the service reads 2 KB every 50 ms, over two spans: read to the end, it is
// answered; one that stops reading half-way is cut as a send that moves too little,
// and one silent once it read all as a service that did not begin to answer.
TEST(VazaoDoEnvio, AServiceStillReadingTheRequestIsWaitedForAndASilentOneIsNot) {
  constexpr int kSpanMs = 2000;
  const std::string xml(150000, 'x');  // 200,000 bytes of Base64
  const std::string inicio = "Tempo limite da requisição esgotado (12002): ";
  struct Caso {
    const char* name;
    fake::LeituraLenta leitura;
    std::string mensagem;  // what the message says after its address; empty: answered
  } casos[] = {
      {"read slowly to its end", {2048, milliseconds(50), std::size_t(-1), true, R"({"chaveEletronica":"K1"})"}, ""},
      {"stops reading half-way", {2048, milliseconds(0), 100000, false, {}},
       "O envio da requisição ao serviço ZELT (127.0.0.1) moveu "},
      {"silent once it read all", {1 << 20, milliseconds(0), std::size_t(-1), false, {}},
       "O serviço ZELT (127.0.0.1) não começou a responder em 2 segundos. Verifique a conexão com a internet e tente "
       "de novo."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.name);
    fake::LeitorLento servico(caso.leitura);
    TVelmoraClient client;
    client.BaseUrl(servico.BaseUrl()).IdEmpresa("emp-1").AuthType(TDFAuthType::atNone).Timeout(kSpanMs);
    const auto comeco = Clock::now();
    try {
      const auto nota = client.NFCe().NotaFiscal().Importar("77", "K1", xml);
      EXPECT_TRUE(caso.mensagem.empty());
      EXPECT_EQ(nota->chaveEletronica, "K1");
      EXPECT_GE(servico.Lidos(), 200000u);
    } catch (const EGBRestExceptionTimeout& e) {
      const auto levou = std::chrono::duration_cast<milliseconds>(Clock::now() - comeco);
      if (caso.mensagem.empty()) {
        ADD_FAILURE() << e.Message() << " after " << levou.count() << " ms, " << servico.Lidos() << " bytes read";
        continue;
      }
      const std::string url = servico.BaseUrl() + "nfce/v1/empresa/emp-1/nfce/importacao. ";
      EXPECT_EQ(e.Message().rfind(inicio + url + caso.mensagem, 0), 0u) << e.Message();
    }
  }
}

// While a request waits, whoever shows the user what the program does can say it waits
// for the cloud service, and what ends the wait; the wait is gone once it ends.
TEST_F(VazaoTest, ARequestIsToldAsAWaitOnTheService) {
  std::optional<base::PeerWaitInfo> vista;
  fake::CannedResponse answer{200, Lista(1000)};
  answer.chunked = true;
  answer.before_piece = [&vista](std::size_t offset) {
    if (offset == 0) vista = base::CurrentPeerWait();
  };
  fake.On("GET", kLista, answer);
  client.Timeout(7000);
  client.NFCe().NotaFiscal().List();
  ASSERT_TRUE(vista);
  EXPECT_EQ(vista->what, "o serviço ZELT (127.0.0.1)");
  // A span of silence, or under the floor, ends it: a long answer that keeps coming
  // goes on past the span.
  EXPECT_EQ(base::PeerWaitText(*vista),
            "Aguardando o serviço ZELT (127.0.0.1) (desiste após 7 s sem resposta ou abaixo de 256 bytes/s)…");
  EXPECT_FALSE(base::CurrentPeerWait());
}

}  // namespace

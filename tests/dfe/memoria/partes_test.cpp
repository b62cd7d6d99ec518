// What reading a SEFAZ answer takes, whether it is read or refused, told by what the
// machine does not change: the most the heap held meanwhile and all it gave (every
// allocation through operator new and through libxml2, counted by the project's heap
// counter, bench/pico_do_heap.h), what is kept of the answer, the elements looked at to
// keep it, and where an answer is refused and why. A reader that copied or parsed again
// what it has read for each part, or walked what lies above each part for each part,
// would show it here whatever the machine's load; how long each read takes is told by
// the benchmark (bench_leitura_resposta).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libxml/xmlmemory.h>

#include <string>

#include "bench/pico_do_heap.h"
#include "dfe/messages/leitura.h"
#include "dfe/messages/respostas.h"
#include "dfe/webservices/consulta.h"
#include "dfe/webservices/webservices.h"
#include "nfe/proc/nota_do_documento.h"
#include "nfe/xml/xml_document.h"
#include "tests/dfe/events/itens_reforma.h"
#include "tests/dfe/messages/amostras.h"
#include "tests/dfe/webservices/apoio_fake.h"

namespace {

using fakesefaz::Servico;

// Every allocation of libxml2 is counted from the program's start.
const bool kLibXmlContada = (xmlMemSetup(Liberar, Alocar, Realocar, Duplicar), true);

constexpr double kMiB = 1 << 20;
// The most reading any answer under the caps may hold at once.
constexpr double kMemoriaMaxima = 150e6;  // bytes

std::size_t Ocorrencias(const std::string& texto, const std::string& trecho) {
  std::size_t n = 0;
  for (std::size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + trecho.size())) ++n;
  return n;
}

std::size_t Nos(const std::string& texto) { return pcnProcNFe::LeituraParaParser(texto).Nos; }

const std::string kRecusada = "Erro ao obter resposta do webservice.\r\nResposta recusada: ";

// What is kept of a consultation answer: its protocol and each event.
std::size_t Guardado(const TRetConsSitNFe& ret) {
  std::size_t guardado = ret.XMLprotNFe.size();
  for (const auto& item : *ret.procEventoNFe) guardado += item->RetEventoNFe.XML.size();
  return guardado;
}

// The consultation's reader alone. What the answer's parts keep of the elements above
// them is found once per element, whichever parts ask: 30,000 signed parts under 250
// elements of 256 attributes each looked at those elements once, not 30,000 times (the
// 7.7 billion steps that took half a minute). What all the parts keep is bounded for the
// whole answer: one unused prefix of 1,990 bytes on the root, under each part's bound,
// carried into each of 3,000 events, would have kept twelve times the answer. And the
// heap holds, and is given, what the answer's size is worth: a reader that copied or
// parsed the answer again for each part would be given thousands of times it.
TEST(LeituraPorPartes, OQueSeGuardaEOQueSeExaminaCabemNoTamanhoDaResposta) {
  ASSERT_TRUE(kLibXmlContada);
  const std::string chave = amostras::kChave;
  {
    const std::string resposta = amostras::AncestraisPorPartes(chave, 250, 256, 30000);
    TDUDeXmlDocument documento;
    DFeLeitura::Carregar(documento, resposta);
    DFeLeitura::TPartesGuardadas partes(resposta.size());
    const std::string guardado = DFeLeitura::TextoElemento(DFeLeitura::Filho(documento.Root(), "protNFe"), partes);
    EXPECT_EQ(Ocorrencias(guardado, "<Signature"), 30000u);
    EXPECT_LT(guardado.size(), 2 * resposta.size());
    // The 250 elements above the parts, each with its 256 attributes, and the few
    // between them and the root.
    EXPECT_LE(partes.Examinados(), 250u * 257 + 16);
  }
  const std::string prefixada = amostras::EventosMinimos(chave, amostras::PrefixoSemUso(1990), 3000);
  const struct Caso {
    const char* nome;
    std::string resposta;
    std::string recusa;  // empty: read
    std::size_t partes;  // signatures kept, when read
  } casos[] = {
      {"100 elementos de 256 atributos em volta de 10.000 partes assinadas",
       amostras::AncestraisPorPartes(chave, 100, 256, 10000), "", 10000},
      // A protocol of more nodes than any event a layout allows is no SEFAZ protocol.
      {"250 elementos de 256 atributos em volta de 30.000 partes assinadas",
       amostras::AncestraisPorPartes(chave, 250, 256, 30000),
       "XML com mais de 65536 elementos, atributos e textos num elemento protNFe", 0},
      {"prefixo de 1.990 bytes na raiz e 3.000 eventos assinados", prefixada,
       "XML com mais de " + std::to_string(prefixada.size() + 65536) +
           " bytes de declarações de namespace e atributos xml: em volta das partes guardadas, somadas",
       0},
      {"os mesmos 3.000 eventos sem o prefixo", amostras::EventosMinimos(chave, "", 3000), "", 3000},
      {"9.505 eventos, um a mais que os que uma nota pode ter",
       amostras::EventosMinimos(chave, "", TRetConsSitNFe::kMaximoDeEventos + 1),
       "XML com mais de " + std::to_string(TRetConsSitNFe::kMaximoDeEventos) + " procEventoNFe", 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TRetConsSitNFe ret("4.00");
    ret.XmlRetorno = c.resposta;
    const Pico medida;
    const bool lida = ret.LerXml();
    const double pico = static_cast<double>(medida.Bytes()), dado = static_cast<double>(medida.Dado());
    ASSERT_EQ(lida, c.recusa.empty()) << ret.Recusa;
    EXPECT_EQ(ret.Recusa, c.recusa);
    // Each part's document, its kept text and what is read of it, one part at a time:
    // a parser's context for each part, a record for each node.
    const double partes = static_cast<double>(Ocorrencias(c.resposta, "<procEventoNFe") + 1);
    EXPECT_LT(pico, 6.0 * static_cast<double>(c.resposta.size()) + 16 * kMiB);
    EXPECT_LT(dado, 32 * 1024 * partes + 1024.0 * static_cast<double>(Nos(c.resposta)) + 16 * kMiB);
    if (!lida) continue;
    std::size_t assinaturas = Ocorrencias(ret.XMLprotNFe, "<Signature");
    for (const auto& item : *ret.procEventoNFe) assinaturas += Ocorrencias(item->RetEventoNFe.XML, "<Signature");
    EXPECT_EQ(assinaturas, c.partes);
    EXPECT_LT(Guardado(ret), 2 * c.resposta.size());
  }
}

// The message the consultation of the key raised; empty when it raised none.
std::string MensagemDaConsulta(TDUDeNFe& nfe, const std::string& chave) {
  try {
    nfe.Consultar(chave, true);
  } catch (const EDUDeDFeException& e) {
    return e.Message();
  }
  return {};
}

// Answers of events: a cancelled note's answer (cStat 101) of that key, with `eventos`
// procEventoNFe, each built by `evento` from its sequence number.
template <class Evento>
std::string ComEventos(const std::string& chave, int eventos, Evento evento) {
  std::string texto = amostras::InicioDaConsulta(chave, "", true) + amostras::ProtNFe(chave, "135240000012345");
  for (int i = 1; i <= eventos; ++i) texto += evento(i);
  return texto + "</retConsSitNFe>";
}

// An event of the key with its registration, each as small as the checks of a
// consultation take, the registration's reason `motivo`, and `detalhe` in the event.
std::string EventoDe(const std::string& chave, int seq, const std::string& detalhe, const std::string& motivo) {
  return "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID110111" + chave +
         std::to_string(seq) + "\"><chNFe>" + chave + "</chNFe>" + detalhe +
         "</infEvento></evento><retEvento versao=\"1.00\"><infEvento><cStat>135</cStat><xMotivo>" + motivo +
         "</xMotivo><chNFe>" + chave + "</chNFe></infEvento></retEvento></procEventoNFe>";
}

// Just under the consultation's cap, the envelope included.
constexpr std::size_t kTamanho = 16'700'000;

// A consultation answer of `tamanho` bytes whose text `marca` (once in it) becomes as
// long as it takes.
std::string Preenchida(const std::string& resposta, const std::string& marca) {
  return base::ReplaceAll(resposta, marca, std::string(kTamanho - resposta.size() + marca.size(), 'x'));
}

class ConsultaPorPartes : public dfeteste::NoFake {
 protected:
  const TNFeConsulta& Servico() { return t.nfe.WebServices().Consulta(); }

  // The consultation of the key answered with that text: the message it raised (empty
  // when none), and the most the heap held for it on this thread. What the last
  // exchange left held (its answer, its events) is given back by a small one first.
  std::pair<std::string, double> Consultar(const std::string& chave, const std::string& resposta) {
    fake.LimparRoteiro();
    fake.Roteiro({{Servico::Consulta, chave, {}, {.mensagem = amostras::RetConsSitCancelada(chave, "", 1)}},
                  {Servico::Consulta, chave, {}, {.mensagem = resposta}}});
    EXPECT_TRUE(t.nfe.Consultar(chave, true));
    fake.LimparPedidos();
    std::string mensagem;
    double pico = 0;
    {
      const Pico medida{Pico::SoEstaThread{}};
      mensagem = MensagemDaConsulta(t.nfe, chave);
      pico = static_cast<double>(medida.Bytes());
    }
    fake.LimparPedidos();
    return {mensagem, pico};
  }
};

// An answer of 16.7 MB, under the consultation's caps, read through Consultar as over
// TLS, costs at most 150 MB, wherever its bytes lie: in one text of the answer, of its
// protocol, of an event or of an event's registration; in as many events as a note can
// have; in events whose every part is at its bound of nodes; in events of 990 empty
// groups, refused as written in fewer bytes than any layout writes them; in events of
// 100 payments each as short as a layout writes one, whose records take the most beside
// the bytes that write them; in twenty events of 990 groups as a gateway indents them. What the fake SEFAZ holds to answer is its own (it answers on
// threads of its own): the count is of the thread that reads. Each answer is a test of
// its own, so that a busy machine spreads them.
struct SobOsLimites {
  const char* nome;
  const char* recusa;  // empty: read
  std::string (*montar)(const std::string& chave);
  // Without `montar`: a cancelled note's answer whose text `preenchido` is made that long.
  const char* preenchido = nullptr;
};

const SobOsLimites kSobOsLimites[] = {
    {"JustificativaDeUmEvento", "", nullptr, "Cancelamento por erro de digitação"},
    {"MotivoDoRegistroDeUmEvento", "", nullptr, "Evento registrado e vinculado a NF-e"},
    {"MotivoDoProtocolo", "", nullptr, "Autorizado o uso da NF-e"},
    {"MotivoDaResposta", "", nullptr, "Cancelamento de NF-e homologado"},
    {"TantosEventosQuantosUmaNotaPodeTer", "",
     [](const std::string& chave) {
       const int porEvento = static_cast<int>(kTamanho / TRetConsSitNFe::kMaximoDeEventos);
       return ComEventos(chave, static_cast<int>(TRetConsSitNFe::kMaximoDeEventos), [&](int i) {
         const std::string e = EventoDe(chave, i, "", "");
         return EventoDe(chave, i, "", std::string(porEvento - e.size() - 32, 'm'));
       });
     }},
    // Events of the kind whose groups make the fewest bytes, at the bound of nodes of a
    // part (65,000 empty elements): none is one evento with one retEvento.
    {"EventosCadaUmNoLimiteDeNosDeUmaParte", "procEventoNFe que não é um só evento desta chave com um só registro",
     [](const std::string& chave) {
       std::string vazios;
       for (int i = 0; i < 65000; ++i) vazios += "<x/>";
       return ComEventos(chave, static_cast<int>(kTamanho / (vazios.size() + 400)), [&](int i) {
         return EventoDe(chave, i, "", "") + "<procEventoNFe>" + vazios + "</procEventoNFe>";
       });
     }},
    {"EventosDe990GruposVazios",
     "XML com eventos cujos itens, escritos como os leiautes os escrevem, tomariam mais que os ",
     [](const std::string& chave) {
       std::string grupos;
       for (int i = 0; i < itens_reforma::kMaximoDeGrupos; ++i) grupos += "<gCredito/>";
       grupos = "<tpEvento>211150</tpEvento><detEvento>" + grupos + "</detEvento>";
       return ComEventos(chave, static_cast<int>(kTamanho / (grupos.size() + 400)),
                         [&](int i) { return EventoDe(chave, i, grupos, ""); });
     }},
    {"EventosDe100PagamentosMinimos", "",
     [](const std::string& chave) {
       std::string pagamentos = "<tpEvento>110750</tpEvento><detEvento>";
       for (int i = 0; i < 100; ++i) pagamentos += "<detPag><tPag>01</tPag><vPag>1</vPag><dPag>2024-05-10</dPag></detPag>";
       pagamentos += "</detEvento>";
       return ComEventos(chave, static_cast<int>(kTamanho / (pagamentos.size() + 400)),
                         [&](int i) { return EventoDe(chave, i, pagamentos, ""); });
     }},
    {"VinteEventosDe990GruposIndentados", "",
     [](const std::string& chave) {
       std::string t = amostras::InicioDaConsulta(chave, "", false) + amostras::ProtNFe(chave, "135240000012345");
       for (int i = 0; i < 20; ++i) {
         const TDUDeTipoEvento tipo = itens_reforma::kTipos[i % std::size(itens_reforma::kTipos)];
         std::string evento = itens_reforma::Elemento(
             itens_reforma::Lote(chave, tipo, i / 7 + 1, itens_reforma::kMaximoDeGrupos), "evento");
         evento.insert(evento.rfind("</evento>"), amostras::AssinaturaFalsa("ID" + std::to_string(i)));
         t += "<procEventoNFe versao=\"1.00\">" + evento +
              "<retEvento versao=\"1.00\"><infEvento><cStat>135</cStat><chNFe>" + chave +
              "</chNFe></infEvento></retEvento></procEventoNFe>";
       }
       return itens_reforma::Indentado(t + "</retConsSitNFe>");
     }},
};

class UmaRespostaSobOsLimites : public ConsultaPorPartes, public ::testing::WithParamInterface<SobOsLimites> {};

TEST_P(UmaRespostaSobOsLimites, CustaNoMaximo150MB) {
  ASSERT_TRUE(kLibXmlContada);
  const std::string chave = Carregar(610);
  fake.RegistrarNota(NFeAssinada(), 100);
  const std::string resposta = GetParam().montar
                                   ? GetParam().montar(chave)
                                   : Preenchida(amostras::RetConsSitCancelada(chave, "", 1), GetParam().preenchido);
  ASSERT_LE(resposta.size(), kTamanho);
  const auto [mensagem, pico] = Consultar(chave, resposta);
  EXPECT_LT(pico, kMemoriaMaxima);
  if (std::string(GetParam().recusa).empty()) {
    EXPECT_EQ(mensagem, "");
    EXPECT_NE(Servico().cStat(), 0);
  } else {
    EXPECT_THAT(mensagem, ::testing::HasSubstr(GetParam().recusa));
    EXPECT_EQ(Servico().cStat(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(ConsultaPorPartes, UmaRespostaSobOsLimites, ::testing::ValuesIn(kSobOsLimites),
                         [](const ::testing::TestParamInfo<SobOsLimites>& info) { return std::string(info.param.nome); });

// Answers past what a consultation holds are refused where they are, at the cost of what
// was read up to there: past the byte cap, at the transport, which stops receiving them
// (100,000 events carrying an unused prefix of 1,990 bytes, which would once have kept
// nearly 1 GB); past the nodes of a part, before the part is parsed.
TEST_F(ConsultaPorPartes, RespostaAlemDosLimitesRecusadaOndeEsta) {
  ASSERT_TRUE(kLibXmlContada);
  const std::string chave = Carregar(611);
  fake.RegistrarNota(NFeAssinada(), 100);
  const struct Caso {
    const char* nome;
    std::string resposta;
    std::string recusa;
  } casos[] = {
      {"prefixo de 1.990 bytes na raiz e 100.000 eventos assinados",
       amostras::EventosMinimos(chave, amostras::PrefixoSemUso(1990), 100000),
       "XML com mais de 16777216 bytes, o que nenhuma resposta da SEFAZ a este serviço tem."},
      {"250 elementos de 256 atributos em volta de 30.000 partes assinadas",
       amostras::AncestraisPorPartes(chave, 250, 256, 30000),
       "XML com mais de 65536 elementos, atributos e textos num elemento protNFe, o que nenhuma resposta da SEFAZ "
       "tem."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto [mensagem, pico] = Consultar(chave, c.resposta);
    EXPECT_EQ(mensagem, kRecusada + c.recusa);
    EXPECT_EQ(Servico().cStat(), 0);
    // What is received of it, up to the cap, a few times over.
    EXPECT_LT(pico, 3.0 * static_cast<double>(std::min<std::size_t>(c.resposta.size(), 16u << 20)) + 8 * kMiB);
  }
}

}  // namespace

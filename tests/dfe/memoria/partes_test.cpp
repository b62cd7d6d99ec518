// What reading a SEFAZ answer built to cost far more than its size takes, in CPU and in
// memory, whether it is read or refused: the CPU of the thread that reads it
// (getrusage), and the most the heap held meanwhile, every allocation through operator
// new and through libxml2 counted by the project's heap counter (the fake SEFAZ's own
// among them, in the same process).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libxml/xmlmemory.h>
#include <sys/resource.h>

#include <string>

#include "bench/pico_do_heap.h"
#include "dfe/messages/respostas.h"
#include "dfe/webservices/consulta.h"
#include "dfe/webservices/webservices.h"
#include "tests/dfe/messages/amostras.h"
#include "tests/dfe/webservices/apoio_fake.h"

namespace {

using fakesefaz::Servico;

// Every allocation of libxml2 is counted from the program's start.
const bool kLibXmlContada = (xmlMemSetup(Liberar, Alocar, Realocar, Duplicar), true);

constexpr double kCpuMaxima = 2.0;        // seconds
constexpr double kMemoriaMaxima = 150e6;  // bytes

double CpuDaThread() {
  rusage uso{};
  getrusage(RUSAGE_THREAD, &uso);
  const auto segundos = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return segundos(uso.ru_utime) + segundos(uso.ru_stime);
}

// The CPU and the heap a piece of work takes, from its making.
class Medida {
 public:
  double Cpu() const { return CpuDaThread() - cpu_; }
  double Bytes() const { return pico_.Mib() * (1 << 20); }

 private:
  double cpu_ = CpuDaThread();
  Pico pico_;
};

std::size_t Ocorrencias(const std::string& texto, const std::string& trecho) {
  std::size_t n = 0;
  for (std::size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + trecho.size())) ++n;
  return n;
}

const std::string kRecusada = "Erro ao obter resposta do webservice.\r\nResposta recusada: ";

// The consultation's reader alone: what the answer's parts keep of it is found once per
// element above them (30,000 signed parts under 250 elements of 256 attributes each
// took half a minute of CPU, walking every ancestor's attributes for each part), and
// bounded for the whole answer (one unused prefix of 1,990 bytes on the root, under
// each part's bound, carried into each of 3,000 events, kept twelve times the answer).
TEST(LeituraPorPartes, UmaRespostaLidaOuRecusadaCustaOQueSeuTamanho) {
  ASSERT_TRUE(kLibXmlContada);
  const std::string chave = amostras::kChave;
  const std::string prefixada = amostras::EventosMinimos(chave, amostras::PrefixoSemUso(1990), 3000);
  const struct Caso {
    const char* nome;
    std::string resposta;
    std::string recusa;  // empty: read
    std::size_t partes;  // signatures kept, when read
  } casos[] = {
      {"250 elementos de 256 atributos em volta de 30.000 partes assinadas",
       amostras::AncestraisPorPartes(chave, 250, 256, 30000), "", 30000},
      {"prefixo de 1.990 bytes na raiz e 3.000 eventos assinados", prefixada,
       "XML com mais de " + std::to_string(prefixada.size() + 65536) +
           " bytes de declarações de namespace e atributos xml: em volta das partes guardadas, somadas",
       0},
      {"os mesmos 3.000 eventos sem o prefixo", amostras::EventosMinimos(chave, "", 3000), "", 3000},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TRetConsSitNFe ret("4.00");
    ret.XmlRetorno = c.resposta;
    std::size_t guardado = 0, assinaturas = 0;
    const Medida medida;
    const bool lida = ret.LerXml();
    const double cpu = medida.Cpu(), bytes = medida.Bytes();
    EXPECT_LT(cpu, kCpuMaxima);
    EXPECT_LT(bytes, kMemoriaMaxima);
    ASSERT_EQ(lida, c.recusa.empty()) << ret.Recusa;
    EXPECT_EQ(ret.Recusa, c.recusa);
    if (!lida) continue;
    guardado = ret.XMLprotNFe.size();
    assinaturas = Ocorrencias(ret.XMLprotNFe, "<Signature");
    for (const auto& item : *ret.procEventoNFe) {
      guardado += item->RetEventoNFe.XML.size();
      assinaturas += Ocorrencias(item->RetEventoNFe.XML, "<Signature");
    }
    EXPECT_EQ(assinaturas, c.partes);
    // What the parts keep stays in proportion to the answer.
    EXPECT_LT(guardado, 2 * c.resposta.size());
  }
}

class ConsultaPorPartes : public dfeteste::NoFake {};

// The same answers at full size, as Consultar meets them over TLS: under 250 elements of
// 256 attributes, 10,000 signed parts are read, and 30,000 pass what a parser may make
// of any consultation answer; 100,000 events carrying an unused prefix of 1,990 bytes
// (nearly 1 GB at its peak, and half a minute of CPU) pass what any consultation answer
// holds. Each is read or refused within the bounds, the refusal saying why.
TEST_F(ConsultaPorPartes, UmaRespostaLidaOuRecusadaCustaOQueSeuTamanho) {
  ASSERT_TRUE(kLibXmlContada);
  const std::string chave = Carregar(610);
  // The fake's first answer reads its schemas: that is no part of what is measured.
  fake.RegistrarNota(NFeAssinada(), 100);
  ASSERT_TRUE(t.nfe.Consultar(chave, false));
  const struct Caso {
    const char* nome;
    std::string resposta;
    std::string recusa;  // empty: read
  } casos[] = {
      {"250 elementos de 256 atributos em volta de 10.000 partes assinadas",
       amostras::AncestraisPorPartes(chave, 250, 256, 10000), ""},
      {"250 elementos de 256 atributos em volta de 30.000 partes assinadas",
       amostras::AncestraisPorPartes(chave, 250, 256, 30000),
       "XML com mais de 131072 elementos, atributos e textos"},
      {"prefixo de 1.990 bytes na raiz e 100.000 eventos assinados",
       amostras::EventosMinimos(chave, amostras::PrefixoSemUso(1990), 100000), "XML com mais de 16777216 bytes"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    fake.LimparRoteiro();
    fake.Roteiro({{Servico::Consulta, chave, {}, {.mensagem = c.resposta}}});
    std::string mensagem;
    const Medida medida;
    try {
      t.nfe.Consultar(chave, false);
    } catch (const EDUDeDFeException& e) {
      mensagem = e.Message();
    }
    const double cpu = medida.Cpu(), bytes = medida.Bytes();
    EXPECT_LT(cpu, kCpuMaxima);
    EXPECT_LT(bytes, kMemoriaMaxima);
    if (c.recusa.empty()) {
      EXPECT_EQ(mensagem, "");
      EXPECT_EQ(t.nfe.WebServices().Consulta().cStat(), 100);
      EXPECT_EQ(t.nfe.WebServices().Consulta().Protocolo(), "135240000012345");
    } else {
      EXPECT_EQ(mensagem, kRecusada + c.recusa + ", o que nenhuma resposta da SEFAZ a este serviço tem.");
      EXPECT_EQ(t.nfe.WebServices().Consulta().cStat(), 0);
    }
    fake.LimparPedidos();
  }
}

}  // namespace

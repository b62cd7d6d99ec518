// The read of a consultation answer (retConsSitNFe) of a note with 200 events, each
// registration signed by SEFAZ, as the consultation reads it: every procEventoNFe kept
// with what its signatures need. Once as SEFAZ writes it, once with 10,000 prefixes
// declared, and used by nothing, on its root, around every signed part. The counters:
// the answer's size, the size of all the text kept from it, and whether it was read.
#include <benchmark/benchmark.h>

#include <string>

#include "dfe/messages/eventos.h"
#include "dfe/messages/respostas.h"
#include "tests/dfe/messages/amostras.h"

namespace {

using namespace amostras;

std::string Resposta(int prefixos, int eventos) {
  std::string declaracoes;
  for (int i = 0; i < prefixos; ++i)
    declaracoes += " xmlns:p" + std::to_string(i) + "=\"urn:p" + std::to_string(i) + "\"";
  std::string texto = "<retConsSitNFe xmlns=\"" + kNS + "\"" + declaracoes +
                      " versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>101</cStat>"
                      "<xMotivo>Cancelamento de NF-e homologado</xMotivo><cUF>35</cUF>"
                      "<dhRecbto>2024-05-11T09:00:00-03:00</dhRecbto><chNFe>" + kChave + "</chNFe>" +
                      ProtNFe(kChave, "135240000012345");
  for (int i = 1; i <= eventos; ++i) {
    const std::string nprot = std::to_string(135240000100000 + i);
    texto += base::ReplaceAll(ProcEventoCancelamento("", nprot, i), "</infEvento></retEvento>",
                              "</infEvento>" + AssinaturaFalsa("ID" + nprot) + "</retEvento>");
  }
  return texto + "</retConsSitNFe>";
}

void BM_ConsultaComEventos(benchmark::State& state) {
  const std::string resposta = Resposta(static_cast<int>(state.range(0)), 200);
  std::size_t guardado = 0;
  bool lida = false;
  for (auto _ : state) {
    TRetConsSitNFe ret("4.00");
    ret.XmlRetorno = resposta;
    lida = ret.LerXml();
    guardado = ret.XMLprotNFe.size();
    for (const auto& item : *ret.procEventoNFe) guardado += item->RetEventoNFe.XML.size();
    benchmark::DoNotOptimize(guardado);
  }
  state.counters["resposta_bytes"] = static_cast<double>(resposta.size());
  state.counters["guardado_bytes"] = static_cast<double>(guardado);
  state.counters["lida"] = lida ? 1 : 0;
}
BENCHMARK(BM_ConsultaComEventos)->ArgName("prefixos")->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

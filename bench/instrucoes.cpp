// The calls the NF-e benchmarks time, each made a fixed number of times between
// callgrind markers, so that `bench/instrucoes.sh` can give instructions per call:
// a figure that, unlike the time, stays the same whatever else the machine runs.
// Without callgrind it just makes the calls.
//
//   bench_instrucoes [VEZES [NOME]]  (VEZES default 5; every call is made once more
//                                     beforehand, outside the count, so one-time set-up
//                                     is not counted; with NOME only the calls whose name
//                                     holds it, as "NFe990/Modelo")
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/amostras.h"
#include "bench/trabalhos.h"
#include "bench/trabalhos_assinatura.h"
#include "nfe/xml/xml_parse.h"

namespace {

volatile std::size_t g_sumidouro = 0;

std::string g_filtro;

void Medir(const std::string& nome, int vezes, const std::function<std::size_t()>& chamada) {
  if (nome.find(g_filtro) == std::string::npos) return;
  g_sumidouro = g_sumidouro + chamada();
  CALLGRIND_ZERO_STATS;
  for (int i = 0; i < vezes; ++i) g_sumidouro = g_sumidouro + chamada();
  const std::string rotulo = nome + " " + std::to_string(vezes);
  CALLGRIND_DUMP_STATS_AT(rotulo.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int vezes = argc > 1 ? std::atoi(argv[1]) : 5;
  if (vezes < 1) return 2;
  if (argc > 2) g_filtro = argv[2];
  nfe_xml::EnsureLibXml();
  using namespace bench_nfe;
  const std::vector<std::pair<std::string, const std::string*>> notas = {{"NFCe10", &NFCe10()}, {"NFe990", &NFe990()}};

  bench_assinatura::Chaves chaves;
  TDFeSSL ssl;
  bench_assinatura::PrepararAssinador(ssl, chaves);

  for (const auto& [nome, xml] : notas) {
    TNFe lida;
    Ler(*xml, lida);
    Medir(nome + "/Modelo", vezes, [&] {
      TNFe nfe;
      Ler(*xml, nfe);
      return static_cast<std::size_t>(nfe.Det.Count());
    });
    Medir(nome + "/LibXml2", vezes, [&] { return static_cast<std::size_t>(ParseSerializa(*xml)); });
    Medir(nome + "/LerEscrever", vezes, [&] { return LerEscrever(*xml).size(); });
    Medir(nome + "/Escrever", vezes, [&] { return Escrever(lida).size(); });
    {
      TNFeXmlWriter w(&lida);
      w.GerarXml();
      Medir(nome + "/SerializaArvore", vezes, [&] { return Serializar(w.Document().XmlDocInternal()).size(); });
      Medir(nome + "/XmlArvore", vezes, [&] { return w.Document().Xml().size(); });
    }
    Medir(nome + "/LibXml2Texto", vezes, [&] { return ParseSerializaTexto(*xml).size(); });
    const std::string semAssinatura = bench_assinatura::SemAssinatura(*xml);
    Medir(nome + "/TrabalhoNu", vezes,
          [&] { return bench_assinatura::TrabalhoNu(semAssinatura, chaves.chave).size(); });
    Medir(nome + "/Assinador", vezes, [&] { return bench_assinatura::Assinar(ssl, semAssinatura).size(); });
  }
  std::printf("%zu\n", static_cast<std::size_t>(g_sumidouro));
  return 0;
}

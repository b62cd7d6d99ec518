// The read of SEFAZ answers that would cost far more than their size, beside the plain
// ones they are built on. A consultation answer (retConsSitNFe) of a cancelled note
// with 300 and 1,000 events, each registration signed by SEFAZ:
//   simples           as SEFAZ writes it;
//   uri_1mb           with a prefix of a 1 MB URI, used by nothing, on its root;
//   lang_1mb          with an xml:lang of 1 MB on its root;
// one whose root carries 100,000 attributes (atributos_100mil, 1.1 MB); and answers that
// stay under every bound of an element's attributes and of the namespaces in scope:
//   ancestrais        an authorised note whose protocol holds, under 250 nested
//                     elements of 256 plain attributes, 10,000 or 30,000 signed parts as
//                     small as they go (0.9 and 2.4 MB);
//   eventos_minimos   100,000 events as small as a signed registration goes (16.9 MB),
//                     and 16,000, as many as a consultation answer's bound of nodes
//                     lets through (2.7 MB);
//   prefixo_1990      100,000 of those with an unused prefix of 1,990 bytes on the
//                     root, which each registration kept would carry;
//   vazios_28mb       28 MB of empty elements (<p0:y/>) under the root;
//   atributos_22mb    21.9 MB of elements of 256 attributes under the root.
// Consultar refuses an answer past what any consultation answer holds (16 MiB, or
// 131,072 elements, attributes and texts) before it is parsed; the reader alone has no
// such bound, and shows what the parse of each costs.
// leitura/...: the consultation's reader alone (TRetConsSitNFe::LerXml) on the text;
// consultar/...: the component's Consultar of the key over TLS with the client
// certificate, against the tests' fake SEFAZ answering that text (the fake's work, its
// copy of the answer among it, is inside the time and the memory too).
// Counters: the answer's size (resposta_kib), what is kept of it (guardado_kib: the
// protocol and each event's text, as the reader keeps them), whether it was read
// (lida: 0 when refused, with the message of the refusal after the figures of
// consultar/) and the most the heap held beyond what it held before (pico_mib:
// operator new's and libxml2's allocations).
#include <benchmark/benchmark.h>
#include <libxml/xmlmemory.h>

#include <algorithm>
#include <string>

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/text.h"
#include "bench/pico_do_heap.h"
#include "dfe/componente_nfe.h"
#include "dfe/ini.h"
#include "dfe/messages/respostas.h"
#include "dfe/webservices/consulta.h"
#include "dfe/webservices/webservices.h"
#include "nfe/util/dfe_util.h"
#include "support/fake_sefaz.h"
#include "support/pki.h"
#include "tests/dfe/messages/amostras.h"

namespace {

// A key the component takes for one: Bahia, model 65.
const std::string kChave = DUDeDFeUtil::MontarChaveDFe(29, "12345678000195", 1, base::EncodeDate(2024, 5, 10), 101,
                                                       1, 20000101, 65);

std::string Resposta(const std::string& forma, int eventos) {
  const std::string mega(1 << 20, 'u');
  if (forma == "uri_1mb") return amostras::RetConsSitCancelada(kChave, " xmlns:p=\"" + mega + "\"", eventos);
  if (forma == "lang_1mb") return amostras::RetConsSitCancelada(kChave, " xml:lang=\"" + mega + "\"", eventos);
  if (forma == "atributos_100mil") return amostras::RetConsSitCancelada(kChave, amostras::Atributos(100000), eventos);
  if (forma == "ancestrais") return amostras::AncestraisPorPartes(kChave, 250, 256, eventos);
  if (forma == "eventos_minimos") return amostras::EventosMinimos(kChave, "", eventos);
  if (forma == "prefixo_1990") return amostras::EventosMinimos(kChave, amostras::PrefixoSemUso(1990), eventos);
  if (forma == "vazios_28mb") return amostras::RaizDe(kChave, " xmlns:p0=\"urn:p0\"", "<p0:y/>", 28u << 20);
  if (forma == "atributos_22mb")
    return amostras::RaizDe(kChave, "", "<b" + amostras::Atributos(256) + "/>", 21900u * 1024);
  return amostras::RetConsSitCancelada(kChave, "", eventos);
}

void Contar(benchmark::State& state, const std::string& resposta, double guardado, bool lida, double pico) {
  state.counters["resposta_kib"] = static_cast<double>(resposta.size()) / 1024;
  state.counters["guardado_kib"] = guardado / 1024;
  state.counters["lida"] = lida ? 1 : 0;
  state.counters["pico_mib"] = pico;
}

void Leitura(benchmark::State& state, const std::string& forma, int eventos) {
  const std::string resposta = Resposta(forma, eventos);
  std::size_t guardado = 0;
  bool lida = false;
  double pico = 0;
  for (auto _ : state) {
    const Pico medida;
    TRetConsSitNFe ret("4.00");
    ret.XmlRetorno = resposta;
    lida = ret.LerXml();
    guardado = ret.XMLprotNFe.size();
    if (lida)
      for (const auto& item : *ret.procEventoNFe) guardado += item->RetEventoNFe.XML.size();
    benchmark::DoNotOptimize(guardado);
    pico = std::max(pico, medida.Mib());
  }
  Contar(state, resposta, static_cast<double>(guardado), lida, pico);
}

constexpr const char* kSenha = "bench-leitura";

// A Bahia shop's NFC-e component in homologation, pointed at the fake SEFAZ.
struct Sefaz {
  testpki::PastaTemporaria pasta{"nfce-bench-leitura"};
  fakesefaz::FakeSefaz fake{fakesefaz::Opcoes{.uf = "BA"}};
  TDUDeNFe nfe;

  Sefaz() {
    TConfiguracoesNFe& conf = nfe.Configuracoes();
    conf.Arquivos().SetPathSalvar((pasta.Caminho() / "Docs").string());
    conf.Arquivos().SetPathSchemas(NFCE_SCHEMA_DIR);
    conf.Arquivos().SetSalvar(false);
    conf.Geral().SetSalvar(false);
    conf.Geral().SetSSLLib(libOpenSSL);
    conf.Geral().SetModeloDF(TpcnModeloDF::moNFCe);
    conf.WebServices().SetSalvar(false);
    conf.WebServices().SetUF("BA");
    conf.WebServices().SetAmbiente(TDUDeTipoAmbiente::taHomologacao);
    conf.WebServices().SetParams(LinhasDeTexto(fake.TabelaServicos()));
    conf.WebServices().SetArquivoCA(pasta.Escrever("ac.pem", fake.PemAutoridade()).string());
    conf.WebServices().SetTimeOut(60000);
    conf.Certificados().SetDadosPFX(
        testpki::Pkcs12(testpki::Autoridade::Padrao().Emitir(testpki::ECNPJ("EMPRESA", "12345678000195")), kSenha));
    conf.Certificados().SetSenha(kSenha);
  }
};

void Consultar(benchmark::State& state, const std::string& forma, int eventos) {
  static Sefaz sefaz;
  const std::string resposta = Resposta(forma, eventos);
  sefaz.fake.LimparRoteiro();
  sefaz.fake.Roteiro({{fakesefaz::Servico::Consulta, kChave, {}, {.mensagem = resposta}}});
  bool lida = false;
  double pico = 0;
  std::string erro;
  for (auto _ : state) {
    const Pico medida;
    try {
      sefaz.nfe.Consultar(kChave, true);
      lida = sefaz.nfe.WebServices().Consulta().cStat() != 0;
    } catch (const EDUDeDFeException& e) {
      lida = false;
      erro = e.what();
    }
    pico = std::max(pico, medida.Mib());
    // The fake keeps each exchange; they are no part of the read.
    state.PauseTiming();
    sefaz.fake.LimparPedidos();
    state.ResumeTiming();
  }
  Contar(state, resposta, 0, lida, pico);
  // Why it was refused, on the line of its figures.
  if (!erro.empty()) state.SetLabel(base::ReplaceAll(erro, "\r\n", " "));
}

}  // namespace

int main(int argc, char** argv) {
  // Before libxml2's first use, so every allocation of a parse is counted.
  xmlMemSetup(Liberar, Alocar, Realocar, Duplicar);
  const struct {
    const char* forma;
    int eventos;
  } formas[] = {{"simples", 300},          {"simples", 1000},         {"uri_1mb", 300},
                {"uri_1mb", 1000},         {"lang_1mb", 300},         {"lang_1mb", 1000},
                {"atributos_100mil", 0},   {"ancestrais", 10000},     {"ancestrais", 30000},
                {"eventos_minimos", 16000}, {"eventos_minimos", 100000}, {"prefixo_1990", 100000},
                {"vazios_28mb", 0},        {"atributos_22mb", 0}};
  for (const auto& f : formas) {
    const std::string nome = std::string(f.forma) + "/" + std::to_string(f.eventos);
    benchmark::RegisterBenchmark(("leitura/" + nome).c_str(), Leitura, std::string(f.forma), f.eventos)
        ->Unit(benchmark::kMillisecond);
  }
  for (const auto& f : formas) {
    const std::string nome = std::string(f.forma) + "/" + std::to_string(f.eventos);
    benchmark::RegisterBenchmark(("consultar/" + nome).c_str(), Consultar, std::string(f.forma), f.eventos)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

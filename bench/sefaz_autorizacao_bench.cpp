// One authorisation round trip of an NFC-e against the fake SEFAZ of the tests, over
// TLS with the client certificate: the note signed (with its QR code), the enviNFe in
// its SOAP envelope, the HTTPS POST, the answer read and the nfeProc built
// (NotasFiscais.Assinar, then WebServices.Envia) - beside the signer's own cost on the
// same note (TDFeSSL.Assinar) and the note list's signing alone. The fake checks every
// request as SEFAZ would (schema, signature, certificate), so its share is inside the
// round trip as SEFAZ's is in a real one. Real time throughout: the server's thread
// works too. At the end, first the client's own cost: the client thread's CPU of
// signing the note against that of the round trip (the CPU column), the figure the
// client's speed is judged by; then the real times, which hold the fake's work and
// the waiting too, and where the round trip's time goes: the client thread's CPU, the
// whole process's CPU (client and fake, the _processo run) and the rest, waiting.
// The first round trip of a component (trust store read, TLS handshake) is measured
// apart from the later ones, which reuse the transport and its connection; and a
// later one whose connection the server dropped, so it opens a new TCP and TLS
// connection, apart from both. The shared component makes its first round trip
// before the benchmarks start, untimed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/files.h"
#include "bench/amostras.h"
#include "dfe/componente_nfe.h"
#include "dfe/ini.h"
#include "dfe/nota_fiscal.h"
#include "dfe/webservices/autorizacao.h"
#include "dfe/webservices/webservices.h"
#include "support/fake_sefaz.h"
#include "support/pki.h"

namespace {

constexpr const char* kSenha = "bench-sefaz";
constexpr const char* kCNPJ = "33657677000156";  // the sample NFC-e's emitter

// The component of a Bahia shop in homologation, pointed at the fake.
struct Ambiente {
  testpki::PastaTemporaria pasta{"nfce-bench-sefaz"};
  fakesefaz::FakeSefaz fake{fakesefaz::Opcoes{.uf = "BA"}};
  TDUDeNFe nfe;
  std::string amostra = base::ReadFileBytes(bench_nfe::kAmostras / "nfce_sem_qrcode.xml");
  int numero = 1000;

  // The component's first round trip reads the trust store and the PKCS#12 and opens
  // the connection, several times the cost of a later one: made here, before any
  // timing, it lands in none of the benchmarks that share the component, whichever
  // the random interleaving runs first (BM_PrimeiraIdaEVolta times it, on components
  // of its own).
  Ambiente() {
    Configurar(nfe);
    NotaFiscal& nota = NovaNota();
    nfe.NotasFiscais().Assinar();
    if (!nfe.WebServices().Envia(numero, true, false) || nota.cStat() != 100)
      throw std::runtime_error("the fake SEFAZ did not authorise the first note");
  }

  void Configurar(TDUDeNFe& componente) {
    TConfiguracoesNFe& conf = componente.Configuracoes();
    conf.Arquivos().SetPathSalvar((pasta.Caminho() / "Docs").string());
    conf.Arquivos().SetPathSchemas(NFCE_SCHEMA_DIR);
    conf.Arquivos().SetIniServicos((pasta.Caminho() / "servicos.ini").string());
    conf.Arquivos().SetSalvar(false);
    conf.Geral().SetSalvar(false);
    conf.Geral().SetSSLLib(libOpenSSL);
    conf.Geral().SetModeloDF(TpcnModeloDF::moNFCe);
    conf.Geral().SetIdCSC("1");
    conf.Geral().SetCSC("0123456789ABCDEF0123456789ABCDEF");
    conf.WebServices().SetSalvar(false);
    conf.WebServices().SetUF("BA");
    conf.WebServices().SetAmbiente(TDUDeTipoAmbiente::taHomologacao);
    conf.WebServices().SetParams(LinhasDeTexto(fake.TabelaServicos()));
    conf.WebServices().SetArquivoCA(pasta.Escrever("ac.pem", fake.PemAutoridade()).string());
    conf.WebServices().SetTimeOut(20000);
    const testpki::Certificado cert =
        testpki::Autoridade::Padrao().Emitir(testpki::ECNPJ("PMZ CENTRO NORTE S/A", kCNPJ));
    conf.Certificados().SetDadosPFX(testpki::Pkcs12(cert, kSenha));
    conf.Certificados().SetSenha(kSenha);
  }

  // The sample under a number not sent yet, alone in the list.
  NotaFiscal& NovaNota() { return NovaNota(nfe); }
  NotaFiscal& NovaNota(TDUDeNFe& componente) {
    TNotasFiscais& notas = componente.NotasFiscais();
    notas.Clear();
    notas.LoadFromString(amostra);
    NotaFiscal& nota = notas.Items(0);
    nota.NFe().Ide.nNF = ++numero;
    nota.NFe().Ide.cNF = numero;
    return nota;
  }
};

Ambiente& Fixo() {
  static Ambiente ambiente;
  return ambiente;
}

void BM_Assinador(benchmark::State& state) {
  Ambiente& a = Fixo();
  const std::string xml = a.NovaNota().GerarXML();
  for (auto _ : state) benchmark::DoNotOptimize(a.nfe.SSL().Assinar(xml, "NFe", "infNFe", "", "", "", "", ""));
}

void BM_AssinarNota(benchmark::State& state) {
  Ambiente& a = Fixo();
  for (auto _ : state) {
    state.PauseTiming();
    a.NovaNota();
    state.ResumeTiming();
    a.nfe.NotasFiscais().Assinar();
  }
}

void BM_AutorizacaoIdaEVolta(benchmark::State& state) {
  Ambiente& a = Fixo();
  for (auto _ : state) {
    state.PauseTiming();
    NotaFiscal& nota = a.NovaNota();
    state.ResumeTiming();
    a.nfe.NotasFiscais().Assinar();
    if (!a.nfe.WebServices().Envia(a.numero, true, false)) state.SkipWithError("envio recusado");
    state.PauseTiming();
    if (nota.cStat() != 100 || nota.XMLOriginal().find("<nfeProc") == std::string::npos) {
      state.SkipWithError("nota sem nfeProc");
    }
    state.ResumeTiming();
  }
}

// A later round trip of the same component after the server dropped its connection,
// as a server does with an idle one: the transport connects again (TCP and TLS).
void BM_AutorizacaoConexaoNova(benchmark::State& state) {
  Ambiente& a = Fixo();
  for (auto _ : state) {
    state.PauseTiming();
    NotaFiscal& nota = a.NovaNota();
    a.fake.Servidor().DerrubarConexoes();
    state.ResumeTiming();
    a.nfe.NotasFiscais().Assinar();
    if (!a.nfe.WebServices().Envia(a.numero, true, false)) state.SkipWithError("envio recusado");
    state.PauseTiming();
    if (nota.cStat() != 100) state.SkipWithError("nota sem protocolo");
    state.ResumeTiming();
  }
}

// The process's CPU beside the client thread's: the difference is the fake's work.
void BM_AutorizacaoIdaEVolta_processo(benchmark::State& state) { BM_AutorizacaoIdaEVolta(state); }

// The first round trip of a new component: its transport reads the trust store and the
// client certificate and opens its connection.
void BM_PrimeiraIdaEVolta(benchmark::State& state) {
  Ambiente& a = Fixo();
  for (auto _ : state) {
    state.PauseTiming();
    auto componente = std::make_unique<TDUDeNFe>();
    a.Configurar(*componente);
    NotaFiscal& nota = a.NovaNota(*componente);
    state.ResumeTiming();
    componente->NotasFiscais().Assinar();
    if (!componente->WebServices().Envia(a.numero, true, false)) state.SkipWithError("envio recusado");
    state.PauseTiming();
    if (nota.cStat() != 100) state.SkipWithError("nota sem protocolo");
    componente.reset();
    state.ResumeTiming();
  }
}

double Minimo(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_Assinador)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Minimo);
BENCHMARK(BM_AssinarNota)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Minimo);
BENCHMARK(BM_AutorizacaoIdaEVolta)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Minimo);
BENCHMARK(BM_AutorizacaoIdaEVolta_processo)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->ComputeStatistics("min", Minimo);
BENCHMARK(BM_AutorizacaoConexaoNova)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Minimo);
BENCHMARK(BM_PrimeiraIdaEVolta)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Minimo);

// Keeps the real time of every run, to compare them at the end.
class Relator : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.iterations > 0 && !r.error_occurred) {
        tempos[r.benchmark_name()] = r.GetAdjustedRealTime();
        cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> tempos;
  std::map<std::string, double> cpu;
};

// Signing's share of the round trip in the client's CPU (medians when repeated), then
// in real time (from the fastest repetition), and where the round trip's time goes.
void ImprimirParcela(const Relator& relator) {
  auto valor = [&](const std::map<std::string, double>& mapa, const std::string& bench, const char* sufixo) {
    const std::string nome = bench + (std::string(bench).find("_processo") != std::string::npos ? "/process_time" : "") +
                             "/real_time";
    auto it = mapa.find(nome + sufixo);
    if (it == mapa.end()) it = mapa.find(nome);
    return it == mapa.end() ? -1.0 : it->second;
  };
  // CPU in milliseconds, medians when repeated.
  auto cpu = [&](const std::string& bench) { return valor(relator.cpu, bench, "_median"); };
  auto real = [&](const std::string& bench) { return valor(relator.tempos, bench, "_median"); };
  const double cpuCliente = cpu("BM_AutorizacaoIdaEVolta"), cpuNota = cpu("BM_AssinarNota");
  if (cpuCliente > 0 && cpuNota > 0)
    std::printf("CPU do cliente (medianas): assinatura da nota / ida e volta = %.3f; "
                "ida e volta com a conexão mantida = %.2f vezes a assinatura da nota\n",
                cpuNota / cpuCliente, cpuCliente / cpuNota);
  auto tempo = [&](const std::string& bench) { return valor(relator.tempos, bench, "_min"); };
  const double assinador = tempo("BM_Assinador");
  const double nota = tempo("BM_AssinarNota");
  const double idaEVolta = tempo("BM_AutorizacaoIdaEVolta");
  if (assinador <= 0 || nota <= 0 || idaEVolta <= 0) return;
  std::printf("tempo real (com o fake e a espera, das mais rápidas): assinador / ida e volta = %.3f; "
              "assinatura da nota / ida e volta = %.3f; transporte, fake e nfeProc = %.3f da ida e volta\n",
              assinador / idaEVolta, nota / idaEVolta, (idaEVolta - nota) / idaEVolta);
  const double cpuProcesso = cpu("BM_AutorizacaoIdaEVolta_processo"), realProcesso = real("BM_AutorizacaoIdaEVolta_processo");
  if (cpuCliente <= 0 || cpuNota <= 0 || cpuProcesso <= 0 || realProcesso <= 0) return;
  std::printf("ida e volta (medianas, ms): CPU do cliente %.2f, dos quais assinatura da nota %.2f e o resto "
              "(SOAP, TLS, nfeProc) %.2f; CPU do processo (cliente + fake) %.2f; tempo real %.2f, espera %.2f\n",
              cpuCliente, cpuNota, cpuCliente - cpuNota, cpuProcesso, realProcesso, realProcesso - cpuProcesso);
  // The kept connection and a new one apart: their medians and means, which stay
  // close when every run of a benchmark does the same work.
  auto media = [&](const std::string& bench) { return valor(relator.cpu, bench, "_mean"); };
  const double novaMediana = cpu("BM_AutorizacaoConexaoNova"), novaMedia = media("BM_AutorizacaoConexaoNova");
  std::printf("ida e volta com a conexão mantida: CPU do cliente mediana %.2f ms, média %.2f ms; "
              "com conexão nova (TCP e TLS): mediana %.2f ms, média %.2f ms\n",
              cpuCliente, media("BM_AutorizacaoIdaEVolta"), novaMediana, novaMedia);
  const double primeira = cpu("BM_PrimeiraIdaEVolta");
  if (primeira > 0)
    std::printf("primeira ida e volta de um componente (mediana): CPU do cliente %.2f ms, tempo real %.2f ms\n", primeira,
                real("BM_PrimeiraIdaEVolta"));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Relator relator;
  benchmark::RunSpecifiedBenchmarks(&relator);
  ImprimirParcela(relator);
  benchmark::Shutdown();
  return 0;
}

// One authorisation round trip of an NFC-e against the fake SEFAZ of the tests, over
// TLS with the client certificate: the note signed (with its QR code), the enviNFe in
// its SOAP envelope, the HTTPS POST, the answer read and the nfeProc built
// (NotasFiscais.Assinar, then WebServices.Envia) - beside the signer's own cost on the
// same note (TDFeSSL.Assinar) and the note list's signing alone. The fake checks every
// request as SEFAZ would (schema, signature, certificate), so its share is inside the
// round trip as SEFAZ's is in a real one. Real time throughout: the server's thread
// works too. At the end the share of the round trip that is not signing is printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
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

  Ambiente() {
    TConfiguracoesNFe& conf = nfe.Configuracoes();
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
  NotaFiscal& NovaNota() {
    TNotasFiscais& notas = nfe.NotasFiscais();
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

double Minimo(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_Assinador)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Minimo);
BENCHMARK(BM_AssinarNota)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Minimo);
BENCHMARK(BM_AutorizacaoIdaEVolta)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Minimo);

// Keeps the real time of every run, to compare them at the end.
class Relator : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.iterations > 0 && !r.error_occurred) tempos[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> tempos;
};

// The round trip's share beyond signing, from the fastest repetition when the
// benchmarks were repeated, else from the one run.
void ImprimirParcela(const Relator& relator) {
  auto tempo = [&](const std::string& bench) {
    const std::string nome = bench + "/real_time";
    auto it = relator.tempos.find(nome + "_min");
    if (it == relator.tempos.end()) it = relator.tempos.find(nome);
    return it == relator.tempos.end() ? -1.0 : it->second;
  };
  const double assinador = tempo("BM_Assinador");
  const double nota = tempo("BM_AssinarNota");
  const double idaEVolta = tempo("BM_AutorizacaoIdaEVolta");
  if (assinador <= 0 || nota <= 0 || idaEVolta <= 0) return;
  std::printf("assinador / ida e volta = %.3f; assinatura da nota / ida e volta = %.3f; "
              "transporte, fake e nfeProc = %.3f da ida e volta\n",
              assinador / idaEVolta, nota / idaEVolta, (idaEVolta - nota) / idaEVolta);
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

// Exporting 10,000 notes of the demo database into the download zip, against deflating the same XML
// bytes with bare zlib: how much of the export is compression and how much is
// reading, decoding and archiving.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/components.h"
#include "app/dao/daos.h"
#include "app/demo/demo_database.h"
#include "app/services/download_xml.h"

namespace {

constexpr int kNotas = 10000;

struct Banco {
  std::filesystem::path pasta;
  std::shared_ptr<app::IOstrelComponents> hub;
  std::shared_ptr<app::IOstrelDAOFactory> dao;
  std::string empresa;
  base::TDateTime inicio = 0, fim = 0;
  std::vector<std::string> xmls;  // the bytes the export puts into the zip
  std::size_t bytes = 0;

  Banco() {
    pasta = std::filesystem::temp_directory_path() / "nfce_bench_export_zip";
    std::filesystem::remove_all(pasta);
    std::filesystem::create_directories(pasta);
    inicio = base::EncodeDate(2024, 1, 1);
    fim = base::EncodeDate(2024, 3, 31);
    // Some notes of the demo have no stored XML (lost, or invalidated numbers) and a
    // few are ERP-only, so the company gets more notes than it must export; the
    // surplus with XML is then dropped, leaving exactly kNotas in the zip.
    int geradas = kNotas;
    std::vector<std::string> chaves;
    for (;;) {
      Gerar(geradas);
      chaves.clear();
      const auto notas = Notas();
      for (const auto& n : *notas)
        if (dao->NotaEletronica()->XmlStreamPorChave(n->ChaveEletronica)) chaves.push_back(n->ChaveEletronica);
      if (static_cast<int>(chaves.size()) >= kNotas) break;
      geradas += (kNotas - static_cast<int>(chaves.size())) * 11 / 10 + 1;
    }
    auto conexao = hub->Connection()->Connection();
    for (std::size_t i = kNotas; i < chaves.size(); ++i)
      conexao->Execute({"delete from nfce_notaeletronica where ChaveEletronica = ?", {db::Value::Str(chaves[i])}});

    const auto notas = Notas();
    for (const auto& n : *notas)
      if (auto xml = dao->NotaEletronica()->XmlStreamPorChave(n->ChaveEletronica)) {
        bytes += xml->size();
        xmls.push_back(std::move(*xml));
      }
    if (xmls.size() != static_cast<std::size_t>(kNotas)) throw std::runtime_error("the demo did not give 10,000 notes");
  }
  // A fresh demo database with one company of `quantas` notes, reached through the hub.
  void Gerar(int quantas) {
    dao.reset();
    hub.reset();
    app::demo::DemoOptions options;
    options.notas_por_empresa = quantas;
    options.empresas = 1;
    options.hoje = base::EncodeDate(2024, 3, 31);
    const auto local = pasta / "nfce_demo.db";
    app::demo::GerarBancoDemo(local, pasta / "TORVALHONET.db", options);

    hub = app::TOstrelComponents::New();
    db::ConnectionParams params;
    params.backend = db::Backend::SQLite;
    params.file = local.string();
    hub->Connection(app::TOstrelComponentsConnection::New(params));
    dao = app::NewOstrelDAOFactory(hub);
    empresa = dao->Empresa()->Listar()->Items(0)->Id;
  }
  std::unique_ptr<app::TOstrelListaNotas> Notas() {
    return dao->IdEmpresa(empresa).NotaEletronica()->ListarPorPeriodo(inicio, fim);
  }
  ~Banco() {
    std::error_code ignored;
    std::filesystem::remove_all(pasta, ignored);
  }
};

Banco& Dados() {
  static Banco banco;
  return banco;
}

void BM_ExportarZip(benchmark::State& state) {
  Banco& b = Dados();
  auto servico = app::NewOstrelServiceDownloadXml();
  servico->Components(b.hub).DAO(b.dao).IdEmpresa(b.empresa).DataInicio(b.inicio).DataFim(b.fim);
  servico->FileName((b.pasta / "export.zip").string());
  for (auto _ : state) servico->Executar();
  state.counters["notas"] = static_cast<double>(b.xmls.size());
  state.counters["zip_bytes"] = static_cast<double>(std::filesystem::file_size(b.pasta / "export.zip"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.bytes));
}
BENCHMARK(BM_ExportarZip)->Unit(benchmark::kMillisecond);

// Reading and decoding the stored XML alone, as the export does before zipping.
void BM_LerXml(benchmark::State& state) {
  Banco& b = Dados();
  for (auto _ : state) {
    auto dao = b.dao->IdEmpresa(b.empresa).NotaEletronica();
    auto notas = dao->ListarPorPeriodo(b.inicio, b.fim);
    std::size_t total = 0;
    for (const auto& n : *notas)
      if (auto xml = dao->XmlStreamPorChave(n->ChaveEletronica)) total += xml->size();
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.bytes));
}
BENCHMARK(BM_LerXml)->Unit(benchmark::kMillisecond);

// The raw deflate stream a zip entry holds, one XML at a time, at zlib's default level.
void BM_DeflateZlib(benchmark::State& state) {
  Banco& b = Dados();
  std::vector<unsigned char> out;
  std::size_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const auto& xml : b.xmls) {
      z_stream z{};
      deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
      out.resize(deflateBound(&z, xml.size()));
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml.data()));
      z.avail_in = static_cast<uInt>(xml.size());
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, Z_FINISH);
      total += z.total_out;
      deflateEnd(&z);
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["notas"] = static_cast<double>(b.xmls.size());
  state.counters["deflate_bytes"] = static_cast<double>(total);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.bytes));
}
BENCHMARK(BM_DeflateZlib)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

#pragma once
// Builds a demo local database and a demo ERP database as SQLite files: two
// companies, a few thousand NFC-e over several series and situations with their
// stored XML, dead letters in both tables and ERP sales, some of them missing
// locally. The notes are in homologation, the environment the window starts on (a
// few of the second company's in production), and each stored note is signed with a
// demo certificate of its company made for the run, so it passes the schema and its
// signature verifies. The data is drawn from a seeded generator, so two runs with the
// same options give the same notes (with other keys, ids and signatures).
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/datetime.h"

namespace app::demo {

// The ids as the emitter's SQL Server hands them out: upper case, in braces.
inline constexpr const char* kEmpresa1Id = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}";
inline constexpr const char* kEmpresa2Id = "{9B7C6A1E-2D4F-4E8A-B1C3-5D6E7F809A1B}";
// The ERP database's name, as typed in the window.
inline constexpr const char* kBancoErp = "TORVALHONET";

struct DemoOptions {
  int notas_por_empresa = 1500;
  // How many of the two companies to fill (1 or 2).
  int empresas = 2;
  // The day the data ends on; 0 takes today. Notes start two months earlier.
  base::TDateTime hoje = 0;
  std::uint32_t semente = 20240301;
  // Each company gets a certificate made for this run, and every stored note is
  // signed with it. Off only where nobody reads the XML: the notes then carry a
  // signature that verifies nothing.
  bool assinar = true;
};

struct DemoSummary {
  int empresas = 0;
  int notas = 0;
  int conteudos = 0;
  int mensagens_mortas = 0;
  int mensagens_mortas_cloud = 0;
  int vendas_erp = 0;
  int faltantes_locais = 0;  // ERP keys the local database lacks
};

// Writes both files, replacing files of those names; each is built beside its
// target and renamed, so a failure leaves no half-built database.
DemoSummary GerarBancoDemo(const std::filesystem::path& local, const std::filesystem::path& erp,
                           const DemoOptions& options = {});

}  // namespace app::demo

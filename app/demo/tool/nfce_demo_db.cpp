// Writes the demo databases: nfce_demo.db (the local database) and the ERP
// database beside it, named after the ERP database the window asks for.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "app/demo/demo_database.h"
#include "base/text.h"

int main(int argc, char** argv) {
  // It takes no option: one (--help) is no folder to fill with databases.
  const bool opcao = std::any_of(argv + 1, argv + argc, [](const char* arg) { return arg[0] == '-'; });
  if (argc < 2 || argc > 3 || opcao) {
    std::fprintf(stderr, "uso: %s <pasta> [notas por empresa]\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path pasta = argv[1];
    std::filesystem::create_directories(pasta);
    app::demo::DemoOptions options;
    if (argc == 3) {
      int notas = 0;
      if (!base::TryStrToInt(argv[2], notas) || notas < 1) {
        std::fprintf(stderr, "n\xC3\xBAmero de notas inv\xC3\xA1lido: %s\n", argv[2]);
        return 2;
      }
      options.notas_por_empresa = notas;
    }
    const auto local = pasta / "nfce_demo.db";
    const auto erp = pasta / (std::string(app::demo::kBancoErp) + ".db");
    const auto r = app::demo::GerarBancoDemo(local, erp, options);
    std::printf("%s: %d empresas, %d notas, %d XML, %d + %d mensagens mortas\n", local.string().c_str(), r.empresas,
                r.notas, r.conteudos, r.mensagens_mortas, r.mensagens_mortas_cloud);
    std::printf("%s: %d vendas, %d faltando na base local\n", erp.string().c_str(), r.vendas_erp,
                r.faltantes_locais);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

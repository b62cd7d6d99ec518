// fuzz-seeds: tests/fuzz/seeds/nsu/*
// fuzz-dict: json.dict
// The NSU store of the DF-e distribution: any stored content is read or refused
// clearly, and a stored NSU reads back.
#include <nlohmann/json.hpp>

#include "app/core/nsu_store.h"
#include "app/core/settings.h"
#include "fuzz.h"

namespace {

// Known fault, reported and left to the store's owner: a stored number too large for
// a double (tests/fuzz/known/fuzz_nsu_store-number-overflow holds "1e309") escapes
// CarregarNSU as nlohmann's out_of_range 406 instead of the base::Exception the
// store raises for a file that does not parse. Only that one error is let through,
// so that the target still finds everything else; remove this once the store
// reports it as its other parse failures.
template <typename Fn>
bool ExcetoFalhaConhecida(Fn&& fn) {
  try {
    return fuzz::Quietly(fn);
  } catch (const nlohmann::json::out_of_range& e) {
    if (e.id != 406) throw;
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The program's folder, with the settings file the program always has.
  static const bool pasta = [] {
    app::TOstrelResources::SetAppPath(fuzz::TempDir());
    fuzz::WriteFile(fuzz::TempDir() / app::kSettingsFileName, "{}");
    return true;
  }();
  (void)pasta;
  fuzz::Input in(data, size);
  const auto ambiente = in.Byte() & 1 ? app::TNFCeAmbiente::taHomologacao : app::TNFCeAmbiente::taProducao;
  fuzz::WriteFile(app::ArquivoNSU(), in.Rest());
  ExcetoFalhaConhecida([] { (void)app::CarregarNSU(); });
  ExcetoFalhaConhecida([&] { (void)app::LerNSU("7", ambiente); });
  if (ExcetoFalhaConhecida([&] { app::GravarNSU("7", ambiente, "000000000004242"); })) {
    std::string lido;
    FUZZ_CHECK(fuzz::Quietly([&] { lido = app::LerNSU("7", ambiente); }));
    FUZZ_CHECK(lido == "000000000004242");
  }
  return 0;
}

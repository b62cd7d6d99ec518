// fuzz-seeds: tests/fuzz/seeds/nsu/*
// fuzz-dict: json.dict
// The NSU store of the DF-e distribution: any stored content is read or refused
// clearly, and a stored NSU reads back.
#include "app/core/nsu_store.h"
#include "app/core/settings.h"
#include "fuzz.h"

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
  fuzz::Quietly([] { (void)app::CarregarNSU(); });
  fuzz::Quietly([&] { (void)app::LerNSU("7", ambiente); });
  if (fuzz::Quietly([&] { app::GravarNSU("7", ambiente, "000000000004242"); })) {
    std::string lido;
    FUZZ_CHECK(fuzz::Quietly([&] { lido = app::LerNSU("7", ambiente); }));
    FUZZ_CHECK(lido == "000000000004242");
  }
  return 0;
}

// fuzz-seeds: tests/fuzz/seeds/settings/*
// fuzz-dict: json.dict
// The settings file of the program's folder, read as the program starts: any content
// gives the settings or a clear error, with the passwords it holds decrypted. Read
// again, for the database it names, when the start refuses the folder: any content
// gives the refusal.
#include <sys/stat.h>

#include "app/core/confianca.h"
#include "app/core/settings.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool pasta = [] {
    app::TOstrelResources::SetAppPath(fuzz::TempDir());
    return true;
  }();
  (void)pasta;
  fuzz::WriteFile(fuzz::TempDir() / app::kSettingsFileName, fuzz::Text(data, size));
  app::TOstrelResources::FreeInstance();
  fuzz::Quietly([] {
    app::TOstrelResources& r = app::TOstrelResources::GetInstance();
    (void)r.DatabaseHost();
    (void)r.DatabasePassword();
    (void)r.ProxyPassword();
  });
  app::TOstrelResources::FreeInstance();

  // A folder others may write in is always refused, with what the settings say of it.
  ::chmod(fuzz::TempDir().c_str(), 0777);
  const bool recusada = !fuzz::Quietly([] { app::ConferirPastaDoPrograma(fuzz::TempDir()); });
  ::chmod(fuzz::TempDir().c_str(), 0700);
  FUZZ_CHECK(recusada);
  return 0;
}

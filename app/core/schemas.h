#pragma once
// The NF-e schema files that the program carries inside it, extracted at every start
// into the folder where the NF-e component looks them up.
#include <filesystem>
#include <string_view>

namespace app {

class TOstrelResourcesEsquemas {
 public:
  // Extracts the schema archive into the schema folder, overwriting files of the
  // same name and leaving other files alone. Any failure (settings file missing,
  // folder not writable) ends it silently: start-up goes on with whatever the
  // folder holds.
  static void Config();

  // AppPath/Plugin/DUDe/Esquemas/vm60.
  static std::filesystem::path PathEsquemas();
  // The zip archive's bytes.
  static std::string_view Arquivo();

 private:
  void Extrair();
};

}  // namespace app

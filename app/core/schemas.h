#pragma once
// The NF-e schema files that the program carries inside it: the set every validation
// of the NF-e component reads, and the copy extracted at every start into the
// folder where the component looks them up.
#include <filesystem>
#include <memory>
#include <string_view>

#include "nfe/xml/xml_esquemas.h"

namespace app {

class TOstrelResourcesEsquemas {
 public:
  // Extracts the schema archive into the schema folder, replacing what stands at an
  // archive file's name (a changed file, a link, a FIFO: removed, never followed nor
  // opened) and leaving other files alone; a folder at a name is left, and told in the
  // log. Any other failure (settings file missing, folder not writable) ends it
  // silently: start-up goes on with whatever the folder holds.
  static void Config();

  // AppPath/Plugin/DUDe/Esquemas/vm60.
  static std::filesystem::path PathEsquemas();
  // The zip archive's bytes.
  static std::string_view Arquivo();
  // The archive's files, read from the program's memory once.
  static std::shared_ptr<const nfe_xml::Esquemas> Esquemas();
  // Makes the archive's files the schemas of the schema folder for every validation
  // of this process, whatever the folder holds: the folder is shared with the other
  // accounts of the shop, and what they leave in it is never read.
  static void Registrar();

 private:
  void Extrair();
};

}  // namespace app

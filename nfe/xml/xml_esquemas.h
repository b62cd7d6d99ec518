#pragma once
// Where libxml2 reads an XSD schema and the schemas it includes and imports from.
//
// libxml2 opens a schema by its address, reads the DTD it names, substitutes its
// entities and follows its includes wherever they point: a schema folder that other
// accounts can write would let them bring any file the reader may open into a schema
// (and into the messages about it), or hold the reader on a FIFO for good. So every
// schema is read here instead:
//  - a folder whose schema set the program registered (its own, carried in memory)
//    is never opened: every name is read from the set, and a name that is not in it
//    is refused;
//  - any other folder is read only for regular files directly in it, opened without
//    following links nor waiting on anything else at the name, up to a size limit.
// A schema that declares a document type is refused, so no DTD is ever loaded and no
// entity substituted; nothing outside the schema's folder, and nothing on the
// network, is ever read.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace nfe_xml {

// A schema set: file name to bytes.
using Esquemas = std::map<std::string, std::string, std::less<>>;

// Makes `esquemas` the schemas of `pasta` for every later read, in every thread,
// in place of the folder's files; a later call for the same folder replaces it.
void RegistrarEsquemas(const std::filesystem::path& pasta, std::shared_ptr<const Esquemas> esquemas);
// The set registered for the folder; null when there is none.
std::shared_ptr<const Esquemas> EsquemasRegistrados(const std::filesystem::path& pasta);
// Whether the schema file is there to be read: in the set registered for its
// folder, else at its path.
bool EsquemaExiste(const std::filesystem::path& arquivo);

// While it lives, this thread's schema reads (the xmlSchemaParse of a parser context
// made from Uri(), and what it includes and imports) go through the rules above, for
// the folder of `arquivo`. Other threads are not affected.
class LeituraDeEsquemas {
 public:
  explicit LeituraDeEsquemas(const std::filesystem::path& arquivo);
  ~LeituraDeEsquemas();
  LeituraDeEsquemas(const LeituraDeEsquemas&) = delete;
  LeituraDeEsquemas& operator=(const LeituraDeEsquemas&) = delete;

  // The schema's address for xmlSchemaNewParserCtxt.
  const std::string& Uri() const { return FUri; }

  struct Fonte;

 private:
  std::unique_ptr<Fonte> FFonte;
  const Fonte* FAnterior;
  std::string FUri;
};

// Puts the reader of the rules above in libxml2's place, keeping libxml2's own for
// the threads that read no schema, and builds libxml2's built-in schema types, which
// it would otherwise build at the first schema any thread reads, two threads at once
// each building them. Run once, by EnsureLibXml.
void PrepararLeituraDeEsquemas();

}  // namespace nfe_xml

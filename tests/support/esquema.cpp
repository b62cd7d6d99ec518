/*
 * Finds and applies the official XSD files. EsquemaDoDocumento maps a document's root element and
 * its versao to a schema file name in PastaEsquemas. ValidarEsquema loads that file through a
 * process-wide cache and turns libxml2's structured errors into text lines. Carregar keeps each
 * parsed schema under a mutex, keyed by the file's path, so every caller and thread shares one
 * parse. The text overload of ValidarEsquema parses the text and hands the tree to the tree
 * overload.
 */
#include "support/esquema.h"

#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "base/exceptions.h"
#include "nfe/xml/xml_esquemas.h"
#include "nfe/xml/xml_parse.h"

namespace nfce_teste {
namespace {

// Owns one parsed schema and frees it when its cache entry is destroyed at process exit; a schema
// that failed to parse stays null and is not freed.
struct Esquema {
  xmlSchemaPtr schema = nullptr;
  ~Esquema() {
    if (schema) xmlSchemaFree(schema);
  }
};

// A parsed schema is kept for the life of the process: the NF-e schema takes long
// to parse and every test validates against it.
xmlSchemaPtr Carregar(const std::filesystem::path& arquivo) {
  static std::mutex trava;
  static std::map<std::string, std::unique_ptr<Esquema>> cache;
  std::lock_guard<std::mutex> guarda(trava);
  // operator[] inserts an empty pointer for a new path, so the first caller for a path builds the
  // entry while holding the lock. A parse that fails leaves schema null, and later calls for that
  // path get that null without parsing again.
  auto& item = cache[arquivo.string()];
  if (!item) {
    item = std::make_unique<Esquema>();
    // Only the folder's regular files, without DTDs or entities.
    const nfe_xml::LeituraDeEsquemas leitura(arquivo);
    // The parser is opened on leitura's Uri, not on the path itself; the context is freed at once,
    // while the parsed schema outlives it.
    xmlSchemaParserCtxtPtr ctx = xmlSchemaNewParserCtxt(leitura.Uri().c_str());
    if (ctx) {
      item->schema = xmlSchemaParse(ctx);
      xmlSchemaFreeParserCtxt(ctx);
    }
  }
  return item->schema;
}

// xmlGetProp returns a copy that must be freed with xmlFree; a missing attribute gives an empty
// string.
std::string Atributo(xmlNodePtr no, const char* nome) {
  xmlChar* v = xmlGetProp(no, reinterpret_cast<const xmlChar*>(nome));
  std::string s = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return s;
}

}  // namespace

std::filesystem::path PastaEsquemas() {
  // An empty variable counts as unset.
  if (const char* env = std::getenv("NFCE_SCHEMA_DIR"); env && *env) return env;
  return NFCE_SCHEMA_DIR;
}

std::string EsquemaDoDocumento(std::string_view xml) {
  // Both nfeProc and procNFe use the procNFe files, and the ConsCad root uses the files spelled
  // consCad.
  static const std::map<std::string, std::string> kRaizes = {
      {"NFe", "nfe"},
      {"nfeProc", "procNFe"},
      {"procNFe", "procNFe"},
      {"enviNFe", "enviNFe"},
      {"consSitNFe", "consSitNFe"},
      {"consStatServ", "consStatServ"},
      {"consReciNFe", "consReciNFe"},
      {"inutNFe", "inutNFe"},
      {"envEvento", "envEvento"},
      {"procEventoNFe", "procEventoNFe"},
      {"distDFeInt", "distDFeInt"},
      {"ConsCad", "consCad"},
  };
  xmlDocPtr doc = nfe_xml::ParseMemory(xml);
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  const std::string nome = raiz ? reinterpret_cast<const char*>(raiz->name) : "";
  std::string versao = raiz ? Atributo(raiz, "versao") : "";
  // For NFe, the versao of an infNFe child replaces the root's; with several such children the
  // last one wins.
  if (nome == "NFe") {
    for (xmlNodePtr c = raiz->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, reinterpret_cast<const xmlChar*>("infNFe")))
        versao = Atributo(c, "versao");
  }
  xmlFreeDoc(doc);
  const auto it = kRaizes.find(nome);
  if (it == kRaizes.end()) return {};
  const std::string com_versao = it->second + "_v" + versao + ".xsd";
  // The exact versioned file wins when it exists; otherwise the fallbacks are tried in this order.
  // For example, consStatServ without versao tries consStatServ_v4.00.xsd, then _v1.01, _v1.00 and
  // _v2.00.
  if (!versao.empty() && std::filesystem::exists(PastaEsquemas() / com_versao)) return com_versao;
  for (const char* padrao : {"_v4.00.xsd", "_v1.01.xsd", "_v1.00.xsd", "_v2.00.xsd"}) {
    const std::string arquivo = it->second + padrao;
    if (std::filesystem::exists(PastaEsquemas() / arquivo)) return arquivo;
  }
  return {};
}

std::vector<std::string> ValidarEsquema(xmlDocPtr doc, const std::string& esquema) {
  std::vector<std::string> mensagens;
  xmlSchemaPtr schema = Carregar(PastaEsquemas() / esquema);
  // The path named in the message is the same one Carregar tried.
  if (!schema) return {"Esquema não carregado: " + (PastaEsquemas() / esquema).string()};
  xmlSchemaValidCtxtPtr ctx = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(
      ctx,
      [](void* destino, xmlErrorPtr erro) {
        // Trailing newlines and spaces are trimmed, and the line number is prepended, e.g. "linha
        // 12: Element ...".
        std::string m = erro && erro->message ? erro->message : "erro de validação";
        while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
        if (erro) m = "linha " + std::to_string(erro->line) + ": " + m;
        static_cast<std::vector<std::string>*>(destino)->push_back(m);
      },
      &mensagens);
  const int rc = xmlSchemaValidateDoc(ctx, doc);
  xmlSchemaFreeValidCtxt(ctx);
  // A non-zero result with no reported message still gives one entry, so an empty result always
  // means the validator returned zero.
  if (rc != 0 && mensagens.empty()) mensagens.push_back("Documento inválido (código " + std::to_string(rc) + ")");
  return mensagens;
}

std::vector<std::string> ValidarEsquema(std::string_view xml, const std::string& esquema) {
  xmlDocPtr doc = nullptr;
  try {
    doc = nfe_xml::ParseMemory(xml);
  } catch (const base::Exception& e) {
    // A parse failure comes back as a single message, and no validation is run.
    return {e.Message()};
  }
  std::vector<std::string> mensagens = ValidarEsquema(doc, esquema);
  xmlFreeDoc(doc);
  return mensagens;
}

}  // namespace nfce_teste

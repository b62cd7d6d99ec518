#include "nfe/xml/xml_parse.h"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <mutex>

#include "base/exceptions.h"
#include "base/files.h"
#include "nfe/xml/xml_esquemas.h"

namespace nfe_xml {

namespace {

constexpr const char* kParseFallback = "Documento XML inválido.";

// No NF-e, SEFAZ, XML-DSig or cloud document declares a document type; one that does
// brings entity declarations, which every text read would expand however far they
// nest. The parse stops at the declaration, before its internal subset is read.
void RecusarTipoDeDocumento(void* dados, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(dados);
  *static_cast<bool*>(ctxt->_private) = true;
  xmlStopParser(ctxt);
}

// Whatever the context took from the process-wide defaults is put back to the safe
// values before the parse starts. The option bits matter as much as the fields: a new
// context records NOENT and DTDLOAD there when the process-wide defaults ask for them,
// and setting options only ever adds bits.
void LockDown(xmlParserCtxtPtr ctxt, bool dropIndentation) {
  ctxt->options = SafeParseOptions() | (dropIndentation ? XML_PARSE_NOBLANKS : 0);
  ctxt->replaceEntities = 0;
  ctxt->loadsubset = 0;
  ctxt->validate = 0;
  ctxt->pedantic = 0;
  ctxt->keepBlanks = dropIndentation ? 0 : 1;
  // A context made while blanks were to be dropped ignores blank text through its SAX
  // handler, not through keepBlanks alone.
  ctxt->sax->ignorableWhitespace = dropIndentation ? xmlSAX2IgnorableWhitespace : ctxt->sax->characters;
  ctxt->sax->internalSubset = RecusarTipoDeDocumento;
}

xmlDocPtr ParseBytes(std::string_view data, bool dropIndentation) {
  EnsureLibXml();
  if (data.size() > static_cast<std::size_t>(INT_MAX)) throw EDUDeXmlException("Documento XML grande demais.");
  // A context made for the bytes and parsed directly: no reset between the lock-down
  // below and the parse can bring the process-wide defaults back.
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(data.data(), static_cast<int>(data.size()));
  if (!ctxt) throw EDUDeXmlException(data.empty() ? "Document is empty" : "Memória insuficiente para ler o XML.");
  if (!ctxt->sax) {
    xmlFreeParserCtxt(ctxt);
    throw EDUDeXmlException("Memória insuficiente para ler o XML.");
  }
  xmlCtxtUseOptions(ctxt, SafeParseOptions());
  LockDown(ctxt, dropIndentation);
  bool tipoDeDocumento = false;
  ctxt->_private = &tipoDeDocumento;
  xmlParseDocument(ctxt);
  xmlDocPtr doc = ctxt->myDoc;
  ctxt->myDoc = nullptr;
  if (!doc || !ctxt->wellFormed || tipoDeDocumento) {
    std::string message =
        tipoDeDocumento ? std::string(kDocTypeRefused) : LastErrorMessage(&ctxt->lastError, kParseFallback);
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    throw EDUDeXmlException(message);
  }
  xmlFreeParserCtxt(ctxt);
  return doc;
}

struct Stream {
  const std::function<bool(std::string_view, std::string_view)>* onElement = nullptr;
  bool stopped = false;
  bool docType = false;
};

std::string_view View(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

void StreamStart(void* data, const xmlChar* localname, const xmlChar*, const xmlChar* uri, int, const xmlChar**, int,
                 int, const xmlChar**) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
  auto* stream = static_cast<Stream*>(ctxt->_private);
  if (stream->stopped || (*stream->onElement)(View(localname), View(uri))) return;
  stream->stopped = true;
  xmlStopParser(ctxt);
}

void StreamDocType(void* data, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
  static_cast<Stream*>(ctxt->_private)->docType = true;
  xmlStopParser(ctxt);
}

}  // namespace

StreamResult StreamElements(std::string_view data,
                            const std::function<bool(std::string_view, std::string_view)>& onElement) {
  EnsureLibXml();
  if (data.empty() || data.size() > static_cast<std::size_t>(INT_MAX)) return StreamResult::Invalid;
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(data.data(), static_cast<int>(data.size()));
  if (!ctxt) return StreamResult::Invalid;
  if (!ctxt->sax) {
    xmlFreeParserCtxt(ctxt);
    return StreamResult::Invalid;
  }
  xmlCtxtUseOptions(ctxt, SafeParseOptions());
  LockDown(ctxt, false);
  // Only start tags and the document type are heard: nothing builds a tree.
  *ctxt->sax = xmlSAXHandler{};
  ctxt->sax->initialized = XML_SAX2_MAGIC;
  ctxt->sax->startElementNs = StreamStart;
  ctxt->sax->internalSubset = StreamDocType;
  Stream stream;
  stream.onElement = &onElement;
  ctxt->_private = &stream;
  xmlParseDocument(ctxt);
  const bool wellFormed = ctxt->wellFormed;
  if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
  ctxt->myDoc = nullptr;
  xmlFreeParserCtxt(ctxt);
  if (stream.stopped) return StreamResult::Stopped;
  return stream.docType || !wellFormed ? StreamResult::Invalid : StreamResult::Complete;
}

int SafeParseOptions() { return XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING; }

void EnsureLibXml() {
  static std::once_flag once;
  std::call_once(once, [] {
    LIBXML_TEST_VERSION
    xmlInitParser();
    // Before any parse of this process: libxml2 keeps its reader and its schema types
    // process-wide, and they are then only read.
    PrepararLeituraDeEsquemas();
  });
}

xmlDocPtr ParseMemory(std::string_view bytes, bool dropIndentation) { return ParseBytes(bytes, dropIndentation); }

xmlDocPtr ParseFile(const std::filesystem::path& path) {
  // The file is read here, not through libxml2's input layer, which would also
  // resolve other addresses.
  std::string bytes;
  if (!base::TryReadFileBytes(path, bytes))
    throw EDUDeXmlException("Não foi possível ler o arquivo " + path.string());
  return ParseBytes(bytes, false);
}

std::string LastErrorMessage(const xmlError* error, std::string_view fallback) {
  if (error && error->code != XML_ERR_OK && error->message && error->message[0] != '\0')
    return std::string(error->message);
  return std::string(fallback);
}

}  // namespace nfe_xml

#include "nfe/xml/xml_parse.h"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <cstring>
#include <mutex>

#include "base/exceptions.h"
#include "base/files.h"
#include "nfe/xml/xml_esquemas.h"

namespace nfe_xml {

namespace {

constexpr const char* kParseFallback = "Documento XML inválido.";

// What a parse refuses that libxml2 itself lets through.
struct Recusa {
  bool tipoDeDocumento = false;
  std::string nome;  // libxml2's message for a name that is not a qualified name
};

// No NF-e, SEFAZ, XML-DSig or cloud document declares a document type; one that does
// brings entity declarations, which every text read would expand however far they
// nest. The parse stops at the declaration, before its internal subset is read.
void RecusarTipoDeDocumento(void* dados, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(dados);
  static_cast<Recusa*>(ctxt->_private)->tipoDeDocumento = true;
  xmlStopParser(ctxt);
}

// A name that is not a qualified name (two colons, or a colon not followed by a name)
// is only a namespace error to libxml2, which keeps the whole of it, colons and all,
// as the local name: written back under a prefix it makes a name no parser reads. No
// document this system reads has one, so the parse stops there. The other errors
// reach this handler too and are left to the parse's own outcome.
void RecusarNomeNaoQualificado(void* dados, xmlErrorPtr erro) {
  if (!erro || erro->code != XML_NS_ERR_QNAME) return;
  auto* ctxt = static_cast<xmlParserCtxtPtr>(dados);
  auto* recusa = static_cast<Recusa*>(ctxt->_private);
  if (recusa->nome.empty()) recusa->nome = LastErrorMessage(erro, "Nome XML que não é um nome qualificado.");
  xmlStopParser(ctxt);
}

// The handlers of what every parse refuses, on a context whose _private is a Recusa.
void Recusar(xmlParserCtxtPtr ctxt) {
  ctxt->sax->internalSubset = RecusarTipoDeDocumento;
  ctxt->sax->serror = RecusarNomeNaoQualificado;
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
  Recusar(ctxt);
}

// libxml2 gathers a long text a piece at a time into a buffer it doubles as it goes, and
// keeps the buffer as the text node's: the text of a megabyte may hold two. Each long
// text is given back what it does not use (a shrink in place: nothing is copied).
void SemFolgaNosTextos(xmlDocPtr doc) {
  constexpr std::size_t kLongo = 64 * 1024;
  for (xmlNodePtr no = xmlDocGetRootElement(doc); no;) {
    if ((no->type == XML_TEXT_NODE || no->type == XML_CDATA_SECTION_NODE) && no->content &&
        no->content != reinterpret_cast<xmlChar*>(&no->properties) &&
        !(doc->dict && xmlDictOwns(doc->dict, no->content))) {
      const std::size_t tamanho = std::strlen(reinterpret_cast<const char*>(no->content));
      if (tamanho >= kLongo) {
        if (auto* justo = static_cast<xmlChar*>(xmlRealloc(no->content, tamanho + 1))) no->content = justo;
      }
    }
    // Depth first, without recursion: the elements' children only.
    if (no->type == XML_ELEMENT_NODE && no->children) {
      no = no->children;
      continue;
    }
    while (no && !no->next) {
      no = no->parent;
      if (no && no->type == XML_DOCUMENT_NODE) no = nullptr;
    }
    if (no) no = no->next;
  }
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
  Recusa recusa;
  ctxt->_private = &recusa;
  xmlParseDocument(ctxt);
  xmlDocPtr doc = ctxt->myDoc;
  ctxt->myDoc = nullptr;
  if (!doc || !ctxt->wellFormed || recusa.tipoDeDocumento || !recusa.nome.empty()) {
    std::string message = recusa.tipoDeDocumento ? std::string(kDocTypeRefused)
                          : !recusa.nome.empty() ? recusa.nome
                                                 : LastErrorMessage(&ctxt->lastError, kParseFallback);
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    throw EDUDeXmlException(message);
  }
  xmlFreeParserCtxt(ctxt);
  SemFolgaNosTextos(doc);
  return doc;
}

struct Stream : Recusa {
  const std::function<bool(std::string_view, std::string_view)>* onElement = nullptr;
  bool stopped = false;
};

std::string_view View(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

void StreamStart(void* data, const xmlChar* localname, const xmlChar*, const xmlChar* uri, int, const xmlChar**, int,
                 int, const xmlChar**) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
  auto* stream = static_cast<Stream*>(static_cast<Recusa*>(ctxt->_private));
  if (stream->stopped || (*stream->onElement)(View(localname), View(uri))) return;
  stream->stopped = true;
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
  Recusar(ctxt);
  Stream stream;
  stream.onElement = &onElement;
  ctxt->_private = static_cast<Recusa*>(&stream);
  xmlParseDocument(ctxt);
  const bool wellFormed = ctxt->wellFormed;
  if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
  ctxt->myDoc = nullptr;
  xmlFreeParserCtxt(ctxt);
  if (stream.stopped) return StreamResult::Stopped;
  return stream.tipoDeDocumento || !stream.nome.empty() || !wellFormed ? StreamResult::Invalid
                                                                      : StreamResult::Complete;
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

#pragma once
// The one way this system parses XML. Every parse gets its own parser context with
// explicit options: no network, no external entities or DTD loading, no entity
// substitution, and no document type declaration at all (so no entity a text read
// could expand). libxml2's process-wide defaults are never consulted, so a library
// that switches entity expansion on for the process changes nothing here.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace nfe_xml {

// Options of every parse: XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING,
// and none of NOENT, DTDLOAD, DTDATTR, DTDVALID, XINCLUDE. Names go through the
// document's dictionary.
int SafeParseOptions();

// What a parse raises for a document that declares a document type (<!DOCTYPE ...>):
// no document this system reads has one, and its entity declarations are refused
// before they are read.
inline constexpr const char* kDocTypeRefused = "Documento XML com declaração DOCTYPE não é aceito.";

// Initialises libxml2 once per process.
void EnsureLibXml();

// Parses bytes or a file into a new libxml2 document that the caller frees with
// xmlFreeDoc. A text that does not parse raises EDUDeXmlException with libxml2's
// message for that parse; one with a document type declaration raises kDocTypeRefused;
// one with an element or attribute name that is not a qualified name (two colons, or
// a colon not followed by a name), libxml2's message for that name: no tree holds a
// name it could not write back.
//
// With dropIndentation, blank text that only lays out elements (libxml2's
// XML_PARSE_NOBLANKS rule) makes no node: an element whose whole content is blank
// keeps it, as does blank text beside other text or under xml:space="preserve". For
// readers that take values from a tree and drop it: indented notes have as many
// blank text nodes as elements.
xmlDocPtr ParseMemory(std::string_view bytes, bool dropIndentation = false);
xmlDocPtr ParseFile(const std::filesystem::path& path);

// What a streaming read came to: the text read to its end and well-formed, stopped by
// the caller, or found not well-formed (or declaring a document type) before either.
enum class StreamResult { Complete, Stopped, Invalid };
// Reads the bytes as ParseMemory does (the same options, no document type) without
// building a tree: each start tag is handed to onElement, with its local name and its
// namespace URI (empty for none), in document order; the read stops when onElement
// returns false, and then says nothing of the rest of the text, which may not be
// well-formed: a question asked only of a text that parses reads to the end. Never
// raises; a text too large to read is Invalid.
StreamResult StreamElements(std::string_view bytes,
                            const std::function<bool(std::string_view localName, std::string_view namespaceUri)>& onElement);

// The message of an error record, or the fallback when the record is missing, holds
// no error or has no text (a stale or unset record never yields an empty message).
std::string LastErrorMessage(const xmlError* error, std::string_view fallback);

}  // namespace nfe_xml

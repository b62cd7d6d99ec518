#pragma once
// Serialising a libxml2 node or document into a string, byte for byte as libxml2's
// own serialiser writes it with UTF-8 output (xmlSaveToBuffer/xmlSaveToIO with
// "UTF-8", then xmlSaveDoc or xmlSaveTree).
//
// libxml2 sends every piece of its output (a "<", a name, a run of text) through its
// output buffer and a UTF-8 to UTF-8 conversion; for the notes this system writes and
// signs, that was most of the cost of producing their text. The common trees
// (elements, attributes, namespaces, text, CDATA and comments, without indentation)
// are written here straight into the string; anything else (indented output, HTML,
// DTDs, entity references, processing instructions, attribute text that libxml2
// would turn into character references) is left to libxml2 itself. The save options
// are those of the call: libxml2's process-wide settings are never changed.
#include <libxml/tree.h>

#include <string>

namespace nfe_xml {

// Appends the serialisation of node (a document node: the whole document, as
// xmlSaveDoc; any other: the node, as xmlSaveTree) with the given libxml2 save options.
// False when libxml2 reports a failure (what it wrote may stay appended).
bool AppendSerialized(std::string& out, xmlNodePtr node, int options);

// Only the direct writing, for the tests that hold it to libxml2's output: false (and
// out as it was) when the tree needs libxml2's serialiser.
bool AppendSerializedDirect(std::string& out, xmlNodePtr node, int options);

}  // namespace nfe_xml

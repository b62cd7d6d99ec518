#pragma once
// The one rule for XML text the component stores, saves and sends: a text that
// declares UTF-8 is UTF-8 already and is kept as it is; any other text loses its own
// declaration, has the bytes that are not UTF-8 read as Windows-1252 (UTF-8 text is
// never converted a second time) and gets the UTF-8 declaration.
#include <string>
#include <string_view>

namespace DUDeTextoXML {

// The text without the XML declaration it opens with: a byte-order mark and blanks
// before the declaration and blanks after it go with it. A text that does not open
// with one comes back as it is; a processing instruction further in is part of the
// document and stays.
std::string SemDeclaracao(std::string_view xml);
std::string ParaUTF8(std::string_view xml);

}  // namespace DUDeTextoXML

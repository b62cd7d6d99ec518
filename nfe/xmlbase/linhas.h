#pragma once
#include <string>
#include <string_view>

namespace DUDeXmlBase {

// The lines of a text (ended by CR LF, CR or LF) joined by CR LF, with a final line
// break, the way the text files of the original were loaded. Bytes are not decoded.
std::string LinhasComCRLF(std::string_view texto);

}  // namespace DUDeXmlBase

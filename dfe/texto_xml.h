#pragma once
// The one rule for XML text the component stores, saves and sends: a text that
// declares UTF-8 and is UTF-8 is kept as it is; any other text is read as its
// byte-order mark or declaration says (base::XmlBytesToUtf8: UTF-8 text is never
// converted a second time), loses its own declaration and gets the UTF-8 one.
#include <string>
#include <string_view>

namespace DUDeTextoXML {

// The text without the XML declaration it opens with: a byte-order mark and blanks
// before the declaration and blanks after it go with it. A text that does not open
// with one comes back as it is; a processing instruction further in is part of the
// document and stays.
std::string SemDeclaracao(std::string_view xml);
// Raises base::EXmlEncodingError when the text's characters cannot be read.
std::string ParaUTF8(std::string_view xml);
// Whether the text is signed: its parsed document holds a Signature element of the
// XML-DSig namespace, whatever prefix it is written with ("<ds:Signature" as much as
// "<Signature"). Text that only reads "<Signature" (in a comment, a CDATA section,
// or an element of another namespace) holds none. A text that does not parse cannot
// say; it counts as signed when it reads "<signature" in any letter case or a
// prefixed "<prefix:Signature", so that it is never signed again on a guess.
bool Assinado(std::string_view xml);

}  // namespace DUDeTextoXML

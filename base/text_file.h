#pragma once
// Text read from bytes that tell their own encoding: a small text file by its
// byte-order mark, an XML document by its mark or by its declaration. Every reader of
// stored XML (the local database, the ERP's, the files named in a note's row) and the
// DF-e layers that take XML text in follow the one rule here.
#include <optional>
#include <string>
#include <string_view>

#include "base/exceptions.h"

namespace base {

// A UTF-8 or UTF-16 (either order) byte-order mark decides; without one the bytes are
// UTF-8, with Windows-1252 for those that are not. The result is UTF-8.
std::string DecodeTextFile(std::string_view bytes);
// Where in the file a byte of its decoded text stands: of `bytes`, the byte (counted
// from 1) that begins the character whose UTF-8 holds byte `byte` (from 1) of
// DecodeTextFile(bytes); one past the file for a byte past the text.
std::size_t ByteDoArquivo(std::string_view bytes, std::size_t byte);

// An XML document whose characters cannot be read: bytes no encoding it may be in
// gives as text, or an encoding this program does not read.
class EXmlEncodingError : public Exception {
 public:
  using Exception::Exception;
};

// The encoding the XML declaration names, as written (quotes and blanks dropped); empty
// when the text, after a UTF-8 byte-order mark and blanks, opens with no declaration
// or its declaration names none.
std::string XmlDeclaredEncoding(std::string_view xml);
// Whether the declaration names UTF-8 ("UTF-8" or "UTF8", any case).
bool XmlDeclaresUtf8(std::string_view xml);
// Whether the text says it is in another encoding than UTF-8: a UTF-16 byte-order
// mark, or, without a UTF-8 one, a declaration naming another encoding.
bool XmlDeclaresOtherEncoding(std::string_view xml);
// Raises EXmlEncodingError, with the message XmlBytesToUtf8 gives, when a declaration
// naming this encoding is one XmlBytesToUtf8 does not read text by: any but the
// Unicode ones, ISO-8859-1, ISO-8859-15 and Windows-1252 (and their usual aliases).
void RequireReadableXmlEncoding(std::string_view name);

// An XML document's bytes as the UTF-8 text of its characters, read the way a parser
// reads them; the declaration stays as written and a byte-order mark goes.
// - A byte-order mark decides: UTF-8, or UTF-16 in either order (a lone surrogate
//   becomes U+FFFD).
// - Bytes that are UTF-8 throughout are UTF-8 whatever the declaration says: text
//   that came through a database as UTF-8 keeps its original declaration.
// - Otherwise the declaration decides: ISO-8859-1 (its 0x80-0x9F are U+0080-U+009F),
//   ISO-8859-15 and Windows-1252 are read as such; a Unicode one, or none, as UTF-8
//   with Windows-1252 for the bytes that are not.
// Raises EXmlEncodingError for a text holding a null character (UTF-16 or UTF-32
// without the mark XML requires of them) and for any other declared encoding.
std::string XmlBytesToUtf8(std::string_view bytes);

// A stored XML document's bytes as UTF-8 text under a declaration that says so, read
// as XmlBytesToUtf8 reads them: by their byte-order mark, else as UTF-8 when they are
// UTF-8 throughout (text that came through a database as UTF-8 keeps its characters
// whatever its declaration says), else as the encoding an older emitter declared
// (ISO-8859-1, ISO-8859-15, Windows-1252), else as UTF-8 with Windows-1252 for the
// bytes that are not. A declaration that names another encoding is replaced by one
// naming UTF-8: left as it was, it would make any parser read the UTF-8 bytes as that
// encoding instead. Transcoding leaves a signed document's canonical form, and so its
// digest, as it was. Raises EXmlEncodingError when the characters cannot be read.
std::string XmlBytesToUtf8Document(std::string_view bytes);

// A stored XML document that goes out whole, as it was kept (into an archive, say).
// One that says it is in another encoding than UTF-8 (a UTF-16 byte-order mark, or a
// declaration) gives nothing here: its own bytes are what goes, since converted under
// its declaration it would say one thing and hold another. Any other comes back as
// UTF-8: bytes that are UTF-8 throughout as they are (a byte-order mark included),
// others read as Windows-1252.
std::optional<std::string> XmlUtf8UnlessOtherEncoding(std::string bytes);

}  // namespace base

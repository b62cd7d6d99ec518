#pragma once
#include <string>
#include <string_view>

namespace base {

// Standard alphabet with padding, on one line.
std::string EncodeBase64(std::string_view bytes);
// The MIME form: lines of 76 characters separated by CR LF (no trailing line end).
std::string EncodeBase64Lines(std::string_view bytes);
// Decodes standard Base64; CR, LF, blanks and tabs are skipped. Any other character
// outside the alphabet, or a broken length, raises EConvertError.
std::string DecodeBase64(std::string_view text);
// False, leaving `out` alone, where DecodeBase64 raises.
bool TryDecodeBase64(std::string_view text, std::string& out);
// The same, dropping every CR and LF of the decoded bytes on the way: a stored
// text whose own line breaks are not wanted, in one pass.
bool TryDecodeBase64DroppingLineBreaks(std::string_view text, std::string& out);
// Never raises: decodes up to the padding or the first character outside the
// alphabet (line breaks and blanks skipped) and drops an incomplete last byte.
std::string DecodeBase64Lenient(std::string_view text);

}  // namespace base

#pragma once
// The text of a small file whose encoding is told by its byte-order mark.
#include <string>

namespace app {

// A UTF-8 or UTF-16 (either order) byte-order mark decides; without one the bytes are
// UTF-8, with Windows-1252 for those that are not. The result is UTF-8.
std::string DecodeTextFile(const std::string& bytes);

}  // namespace app

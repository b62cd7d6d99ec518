#pragma once
// Compression of the zipped authorisation batch, and decompression of the documents
// that SEFAZ hands out compressed: a gzip stream, a zlib stream or a zip archive, told
// apart by their first bytes. Checksums are verified and the result is capped, so a
// corrupt or hostile document fails instead of coming out as garbage or filling the
// memory.
#include <cstddef>
#include <string>
#include <string_view>

namespace DFeCompactacao {

// Far above any fiscal document; the cap stops a small archive that unpacks into
// gigabytes.
inline constexpr std::size_t kTamanhoMaximoPadrao = 16u * 1024u * 1024u;

// The decompressed bytes: gzip (1F 8B 08), a zip archive (PK 03 04, its first file
// member), anything else read as a zlib stream. Raises EDUDeException when the data is
// damaged, truncated, fails its checksum or would exceed limite bytes.
std::string Descompactar(std::string_view dados, std::size_t limite = kTamanhoMaximoPadrao);

// One gzip member at zlib's default level, with modification time 0, no file name and
// the operating-system byte 255 (unknown), so the same text always gives the same
// bytes: the zipped authorisation batch.
std::string CompactarGzip(std::string_view dados);

}  // namespace DFeCompactacao

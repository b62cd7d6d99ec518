#pragma once
// Small text routines the front and its providers share.
#include <cstddef>
#include <string>
#include <string_view>

namespace DUDeDFeSSLTexto {

// Two upper-case hexadecimal digits per byte.
std::string ParaHexa(std::string_view bytes);

// The repeating-key XOR that keeps passwords out of plain sight in memory and in
// settings files: every byte XORed with the key byte of its position, except a byte
// equal to its key byte. The same call scrambles and unscrambles.
std::string Embaralhar(std::string_view texto, std::string_view chave);

// The text from the first "<?" to the next "?>", both included; empty when absent.
std::string ObterDeclaracaoXML(std::string_view xml);

// At most this much of a peer's answer goes into a message or a log line: an answer of
// megabytes there hides the line and the reason with it.
inline constexpr std::size_t kTamanhoTrechoDaResposta = 2000;

// The answer as a message shows it: whole up to kTamanhoTrechoDaResposta bytes, else
// its start (never cut inside a UTF-8 sequence) and a line saying how much was left out.
std::string TrechoDaResposta(std::string_view resposta);

// The host of an address as libcurl reads it ("https://host:port/path" gives "host",
// an IPv6 address in its brackets); empty when the text is no address libcurl takes.
std::string HostDaUrl(const std::string& url);

}  // namespace DUDeDFeSSLTexto

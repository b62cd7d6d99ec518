/*
 * Stateless helpers that each return a new string: hex text of bytes, the repeating-key scramble,
 * an XML declaration cut from a document, a bounded excerpt of a peer's answer, and a URL's host
 * read through libcurl's URL API.
 */
#include "dfe_ssl/texto.h"

#include <curl/curl.h>

namespace DUDeDFeSSLTexto {

std::string ParaHexa(std::string_view bytes) {
  static constexpr char kDigitos[] = "0123456789ABCDEF";
  std::string hexa;
  hexa.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Unsigned, so b >> 4 stays in 0..15 for bytes above 0x7F; byte 0xAB gives 'A' then 'B'.
    const auto b = static_cast<unsigned char>(c);
    hexa += kDigitos[b >> 4];
    hexa += kDigitos[b & 0x0F];
  }
  return hexa;
}

std::string Embaralhar(std::string_view texto, std::string_view chave) {
  std::string resultado(texto);
  if (texto.empty() || chave.empty()) return resultado;
  for (std::size_t i = 1; i <= resultado.size(); ++i) {
    // Counting from 1, position 0 stands for the key's last byte: with a three-byte key, bytes 1,
    // 2 and 3 use key[0], key[1] and key[2].
    const std::size_t posicao = i % chave.size();
    const char k = posicao == 0 ? chave.back() : chave[posicao - 1];
    char& c = resultado[i - 1];
    // Leaving a byte equal to its key byte alone means no output byte becomes zero.
    if (c != k) c = static_cast<char>(c ^ k);
  }
  return resultado;
}

std::string ObterDeclaracaoXML(std::string_view xml) {
  const std::size_t inicio = xml.find("<?");
  if (inicio == std::string_view::npos) return "";
  // Searching from inicio + 2 keeps "<?>" from closing on its own question mark.
  const std::size_t fim = xml.find("?>", inicio + 2);
  if (fim == std::string_view::npos) return "";
  return std::string(xml.substr(inicio, fim + 2 - inicio));
}

std::string TrechoDaResposta(std::string_view resposta) {
  if (resposta.size() <= kTamanhoTrechoDaResposta) return std::string(resposta);
  std::size_t corte = kTamanhoTrechoDaResposta;
  // Not inside a UTF-8 sequence.
  while (corte > 0 && (static_cast<unsigned char>(resposta[corte]) & 0xC0) == 0x80) --corte;
  // The count covers what the step back added: if byte 2000 continues a character begun at 1999,
  // 1999 bytes are kept.
  return std::string(resposta.substr(0, corte)) + "\r\n[... " + std::to_string(resposta.size() - corte) +
         " bytes da resposta não mostrados]";
}

std::string HostDaUrl(const std::string& url) {
  std::string host;
  if (CURLU* lida = curl_url()) {
    char* parte = nullptr;
    if (curl_url_set(lida, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(lida, CURLUPART_HOST, &parte, 0) == CURLUE_OK && parte)
      host = parte;
    // parte is freed whether or not the lookup succeeded, and the handle is released on every
    // path.
    curl_free(parte);
    curl_url_cleanup(lida);
  }
  return host;
}

}  // namespace DUDeDFeSSLTexto

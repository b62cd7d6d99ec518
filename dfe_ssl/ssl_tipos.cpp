/*
 * Turns enumeration values into their names through arrays kept in declaration order; a value
 * outside its array comes back as its number in text.
 */
#include "dfe_ssl/ssl_tipos.h"

#include <array>
#include <string_view>

namespace {

template <std::size_t N>
std::string Nome(const std::array<std::string_view, N>& nomes, int valor) {
  // The range test keeps the index inside the array: SSLTypeToStr with 9 or with -1 gives "9" or
  // "-1".
  if (valor < 0 || static_cast<std::size_t>(valor) >= N) return std::to_string(valor);
  return std::string(nomes[static_cast<std::size_t>(valor)]);
}

}  // namespace

std::string SSLCryptLibToStr(TSSLCryptLib value) {
  // The value indexes this array, so its order must follow the enumeration's; a new enumerator
  // needs its name added here and the array size raised.
  static constexpr std::array<std::string_view, 5> nomes{"cryNone", "cryOpenSSL", "cryCapicom", "cryWinCrypt",
                                                         "cryCNGCrypt"};
  return Nome(nomes, value);
}

std::string SSLHttpLibToStr(TSSLHttpLib value) {
  static constexpr std::array<std::string_view, 5> nomes{"httpNone", "httpWinINet", "httpWinHttp", "httpOpenSSL",
                                                         "httpIndy"};
  return Nome(nomes, value);
}

std::string SSLXmlSignLibToStr(TSSLXmlSignLib value) {
  static constexpr std::array<std::string_view, 5> nomes{"xsNone", "xsXmlSec", "xsMsXml", "xsMsXmlCapicom",
                                                         "xsLibXml2"};
  return Nome(nomes, value);
}

std::string SSLTypeToStr(TSSLType value) {
  static constexpr std::array<std::string_view, 8> nomes{"LT_all",     "LT_SSLv2",   "LT_SSLv3",   "LT_TLSv1",
                                                         "LT_TLSv1_1", "LT_TLSv1_2", "LT_TLSv1_3", "LT_SSHv2"};
  return Nome(nomes, value);
}

std::string SSLDgstToStr(TSSLDgst value) {
  static constexpr std::array<std::string_view, 8> nomes{"dgstMD2", "dgstMD4",  "dgstMD5",    "dgstRMD160",
                                                         "dgstSHA", "dgstSHA1", "dgstSHA256", "dgstSHA512"};
  return Nome(nomes, value);
}

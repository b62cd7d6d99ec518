/*
 * Maps each crypto, HTTP and XML-signing library choice to a provider object bound to the given
 * front, or raises EDUDeDFeException naming the choice when this build does not carry it. The None
 * choices get the base classes; OpenSSL and libxml2 get their providers. Windows-only choices
 * raise through SomenteWindows, choices switched off here raise fixed texts, and a value no case
 * names falls through to NaoDisponivel. Padrao hands out one shared factory.
 */
#include "dfe_ssl/fabrica.h"

#include "base/exceptions.h"
#include "dfe_ssl/libxml2/xmlsign.h"
#include "dfe_ssl/openssl/crypto.h"
#include "dfe_ssl/openssl/http.h"

namespace {

// The Windows providers need the Windows certificate store, CryptoAPI, CNG, WinHTTP,
// WinINet or the SOAP framework; they are not part of this build.
[[noreturn]] void SomenteWindows(const std::string& nome) {
  throw EDUDeDFeException("Suporte a \"" + nome + "\" disponível apenas em MSWINDOWS");
}

[[noreturn]] void NaoDisponivel(const std::string& nome) {
  throw EDUDeDFeException("Suporte a \"" + nome + "\" não disponível nesta compilação");
}

}  // namespace

std::unique_ptr<TDFeSSLCryptClass> TDFeSSLFabrica::CriarCrypt(TSSLCryptLib lib, TDFeSSL& ssl) const {
  switch (lib) {
    case cryNone:
      return std::make_unique<TDFeSSLCryptClass>(ssl);
    case cryOpenSSL:
      return std::make_unique<TDFeOpenSSL>(ssl);
    case cryCapicom:
      throw EDUDeDFeException("Suporte a libCapicom foi desativado por compilação {$DEFINE DFE_SEM_CAPICOM}");
    case cryWinCrypt:
    case cryCNGCrypt:
      // SomenteWindows is [[noreturn]], so these cases never fall out of the switch.
      SomenteWindows(SSLCryptLibToStr(lib));
  }
  // Reached only by a value that no case matches; the helper throws, so the function never ends
  // without returning a provider.
  NaoDisponivel(SSLCryptLibToStr(lib));
}

std::unique_ptr<TDFeSSLHttpClass> TDFeSSLFabrica::CriarHttp(TSSLHttpLib lib, TDFeSSL& ssl) const {
  switch (lib) {
    case httpNone:
      return std::make_unique<TDFeSSLHttpClass>(ssl);
    case httpWinINet:
    case httpWinHttp:
    case httpIndy:
      // SomenteWindows throws, so these cases never run on into httpOpenSSL below.
      SomenteWindows(SSLHttpLibToStr(lib));
    case httpOpenSSL:
      return std::make_unique<TDFeHttpOpenSSL>(ssl);
  }
  NaoDisponivel(SSLHttpLibToStr(lib));
}

std::unique_ptr<TDFeSSLXmlSignClass> TDFeSSLFabrica::CriarXmlSign(TSSLXmlSignLib lib, TDFeSSL& ssl) const {
  switch (lib) {
    case xsNone:
      return std::make_unique<TDFeSSLXmlSignClass>(ssl);
    case xsXmlSec:
      throw EDUDeDFeException(
          "Suporte a \"xsXmlSec\" foi desativado por compilação {$DEFINE DFE_SEM_OPENSSL} ou {$DEFINE DFE_SEM_XMLSEC}");
    case xsMsXml:
      throw EDUDeDFeException("Suporte a \"xsMsXml\" foi desativado por compilação {$DEFINE DFE_SEM_MSXML}");
    case xsMsXmlCapicom:
      throw EDUDeDFeException(
          "Suporte a \"xsMsXmlCapicom\" disponível apenas em MSWINDOWS, e sem a diretiva de compilação {$DEFINE "
          "DFE_SEM_MSXML}");
    case xsLibXml2:
      return std::make_unique<TDFeSSLXmlSignLibXml2>(ssl);
  }
  NaoDisponivel(SSLXmlSignLibToStr(lib));
}

std::shared_ptr<const TDFeSSLFabrica> TDFeSSLFabrica::Padrao() {
  // A function-local static is built once, even with callers in several threads, and every call
  // shares it.
  static const auto padrao = std::make_shared<const TDFeSSLFabrica>();
  return padrao;
}

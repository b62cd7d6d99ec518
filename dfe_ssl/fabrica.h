#pragma once
// Which provider object each library choice of the front gets. The front asks this
// factory only, so a new provider is plugged in here without touching the front, and
// tests can hand the front providers of their own. A choice this build does not
// carry is refused with the front's message before anything is created.
#include <memory>

#include "dfe_ssl/crypto.h"
#include "dfe_ssl/http.h"
#include "dfe_ssl/ssl_tipos.h"
#include "dfe_ssl/xmlsign.h"

class TDFeSSL;

class TDFeSSLFabrica {
 public:
  virtual ~TDFeSSLFabrica() = default;

  virtual std::unique_ptr<TDFeSSLCryptClass> CriarCrypt(TSSLCryptLib lib, TDFeSSL& ssl) const;
  virtual std::unique_ptr<TDFeSSLHttpClass> CriarHttp(TSSLHttpLib lib, TDFeSSL& ssl) const;
  virtual std::unique_ptr<TDFeSSLXmlSignClass> CriarXmlSign(TSSLXmlSignLib lib, TDFeSSL& ssl) const;

  // The providers this build carries.
  static std::shared_ptr<const TDFeSSLFabrica> Padrao();
};

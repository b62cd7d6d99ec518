#pragma once
// The crypto provider over OpenSSL 3: the certificate and private key from PKCS#12
// bytes with the front's password, the certificate-data record, digests and RSA
// signatures of streams and their checks, and public certificates for verification.
// A certificate comes only from PKCS#12 bytes (directly, from a file or from a
// download); store operations keep the base's refusals.
#include <openssl/types.h>

#include <optional>
#include <string>

#include "dfe_ssl/crypto.h"

class TDFeOpenSSL : public TDFeSSLCryptClass {
 public:
  explicit TDFeOpenSSL(TDFeSSL& DFeSSL);
  ~TDFeOpenSSL() override;

  std::string NomeClasse() const override { return "TDFeOpenSSL"; }

  void Clear() override;
  std::string Versao() override;
  std::string CalcHash(std::istream& Stream, TSSLDgst Digest, bool Assina) override;
  bool ValidarHash(std::istream& Stream, TSSLDgst Digest, const std::string& Hash, bool Assinado) override;
  void DescarregarCertificado() override;
  bool CarregarCertificadoPublico(const std::string& DadosX509Base64) override;

  std::string OpenSSLVersion();
  // True for a library older than 1.1.0.
  bool OpenSSLOldVersion();

  // The loaded (or public) certificate; owned here.
  X509* Certificado() const { return FCert; }

 protected:
  void CarregarCertificadoDeDadosPFX() override;

 private:
  void LiberarChaves();

  EVP_PKEY* FPrivKey = nullptr;
  X509* FCert = nullptr;
  std::string FVersion;
  std::optional<bool> FOldVersion;
};

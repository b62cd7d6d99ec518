#pragma once
// Base of the crypto providers: the order in which the front's certificate sources
// are tried, the PKCS#12 download with its local copy, lazy loading behind the
// certificate-data getters and the refusals of what a provider does not offer.
// A provider reads the front's settings at the moment it needs them.
#include <istream>
#include <string>

#include "base/datetime.h"
#include "dfe_ssl/certificado.h"
#include "dfe_ssl/ssl_tipos.h"

class TDFeSSL;

class TDFeSSLCryptClass {
 public:
  explicit TDFeSSLCryptClass(TDFeSSL& DFeSSL);
  virtual ~TDFeSSLCryptClass();
  TDFeSSLCryptClass(const TDFeSSLCryptClass&) = delete;
  TDFeSSLCryptClass& operator=(const TDFeSSLCryptClass&) = delete;

  // The class name that refusal messages show.
  virtual std::string NomeClasse() const { return "TDFeSSLCryptClass"; }

  // The Windows certificate context; null outside the Windows providers.
  virtual void* CertContextWinApi() { return nullptr; }
  // The PKCS#12 bytes an HTTPS transport presents: the front's DadosPFX.
  virtual std::string CertPFXData();

  // Unloads, then loads from the first source the front names: URLPFX, DadosPFX,
  // ArquivoPFX, NumeroSerie. A failed load leaves the provider unloaded and cleared.
  void CarregarCertificado();
  void CarregarCertificadoSeNecessario();

  virtual void Clear();
  virtual std::string Versao() { return ""; }
  // The raw digest of the stream, or its signature with the private key.
  virtual std::string CalcHash(std::istream& Stream, TSSLDgst Digest, bool Assina);
  // Hash is the raw digest or signature to compare with.
  virtual bool ValidarHash(std::istream& Stream, TSSLDgst Digest, const std::string& Hash, bool Assinado);
  virtual void DescarregarCertificado();
  virtual std::string SelecionarCertificado();
  virtual void LerCertificadosStore();
  // A public certificate without private key, for verification only; it does not
  // make the provider count as loaded.
  virtual bool CarregarCertificadoPublico(const std::string& DadosX509Base64);

  bool CertificadoLido() const { return FpCertificadoLido; }

  // These load the certificate first when the record holds no serial number yet.
  std::string CertNumeroSerie();
  std::string CertIssuerName();
  std::string CertCertificadora();
  base::TDateTime CertDataVenc();
  std::string CertSubjectName();
  std::string CertRazaoSocial();
  std::string CertCNPJ();
  TSSLTipoCertificado CertTipo();

  // The provider's objects as they stand; reading them loads nothing.
  TDadosCertificado& DadosCertificado() { return FpDadosCertificado; }
  TListaCertificados& ListaCertificados() { return FpListaCertificados; }

 protected:
  virtual void CarregarCertificadoDeArquivoPFX();
  virtual void CarregarCertificadoDeURLPFX();
  virtual void CarregarCertificadoDeDadosPFX();
  virtual void CarregarCertificadoDeNumeroSerie();
  virtual void AposCarregarCertificado() {}

  // "\"Operacao\" não suportado em: " + class name.
  [[noreturn]] void NaoSuportado(const std::string& operacao) const;
  const TDadosCertificado& DadosCarregados();

  TDFeSSL& FpDFeSSL;
  TDadosCertificado FpDadosCertificado;
  TListaCertificados FpListaCertificados;
  bool FpCertificadoLido = false;
};

#pragma once
// A small public-key infrastructure made at test time with OpenSSL, for the tests
// that load, inspect and present certificates: a certification authority, client
// certificates shaped like the ICP-Brasil e-CNPJ and e-CPF (the CNPJ or CPF in the
// subjectAltName otherName entries, "NAME:CNPJ" in the common name), server
// certificates for 127.0.0.1, PKCS#12 files in the modern and in the legacy
// encryption, and expired or soon-expiring ones. No key from outside is trusted.
#include <openssl/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/pasta_temporaria.h"

namespace testpki {

// Seconds since 1970-01-01 UTC.
std::int64_t AgoraUnix();
constexpr std::int64_t kDia = 86400;

struct CampoNome {
  std::string campo;  // short name: C, O, OU, ST, L, CN ...
  std::string valor;  // UTF-8
};

struct OpcoesCertificado {
  std::vector<CampoNome> nome;  // the subject, in this order
  std::string serialHexa;       // empty: 16 random bytes
  std::int64_t naoAntes = AgoraUnix() - kDia;
  std::int64_t naoDepois = AgoraUnix() + 365 * kDia;
  // ICP-Brasil subjectAltName otherName entries (OID, value), in this order.
  std::vector<std::pair<std::string, std::string>> otherNames;
  bool otherNameImprimivel = false;   // PrintableString values instead of OCTET STRING
  std::vector<std::string> dns, ips;  // subjectAltName entries of a server certificate
  bool autoridade = false;
  bool servidor = false;   // serverAuth instead of clientAuth
  bool chaveNova = false;  // a key of its own instead of the one leaf key of the process
};

// e-CNPJ: CN "RAZAO:CNPJ" (or only "RAZAO"), the CNPJ in otherName 2.16.76.1.3.3
// (unless empty), the responsible person in 2.16.76.1.3.2 and 2.16.76.1.3.4.
OpcoesCertificado ECNPJ(const std::string& razao, const std::string& cnpj, bool cnpjNoCN = true);
// e-CPF: CN "NOME:CPF" (or only "NOME"), the holder's data (birth date, CPF, NIS, RG)
// in otherName 2.16.76.1.3.1.
OpcoesCertificado ECPF(const std::string& nome, const std::string& cpf, bool cpfNoCN = true);
// A server certificate for 127.0.0.1 and localhost.
OpcoesCertificado Servidor();

class Certificado {
 public:
  Certificado(X509* cert, EVP_PKEY* chave);  // takes one reference of each
  ~Certificado();
  Certificado(const Certificado& outro);
  Certificado& operator=(const Certificado&) = delete;

  X509* X509Ptr() const { return FCert; }
  EVP_PKEY* Chave() const { return FChave; }
  std::string Pem() const;
  std::string ChavePem() const;  // PKCS#8, unencrypted
  std::string ChavePublicaPem() const;
  std::string Der() const;

 private:
  X509* FCert;
  EVP_PKEY* FChave;
};

class Autoridade {
 public:
  // A self-signed root with this common name (and C=BR, O=ICP-Brasil).
  explicit Autoridade(const std::string& cn = "AC VELMORA TESTE RFB v5");
  // The process-wide authority most tests share.
  static const Autoridade& Padrao();

  // An intermediate authority issued by this one; Raiz() of the result is its own
  // certificate (not self-signed).
  Autoridade Intermediaria(const std::string& cn) const;

  const Certificado& Raiz() const { return FRaiz; }
  Certificado Emitir(const OpcoesCertificado& opcoes) const;

 private:
  explicit Autoridade(Certificado certificado) : FRaiz(std::move(certificado)) {}
  Certificado FRaiz;
};

enum class FormatoPkcs12 {
  Moderno,  // AES-256-CBC with PBKDF2, SHA-256 MAC
  Legado,   // RC2-40 for the certificates, 3DES for the key, SHA-1 MAC (needs the legacy provider)
};

// The PKCS#12 bytes of a certificate with its key and, optionally, its chain.
std::string Pkcs12(const Certificado& cert, const std::string& senha, FormatoPkcs12 formato = FormatoPkcs12::Moderno,
                   const std::vector<const Certificado*>& cadeia = {});

// True when OpenSSL's legacy provider could be loaded into this process.
bool LegacyDisponivel();

// A fresh folder of the run's own, removed with everything in it at the end of the scope.
using PastaTemporaria = nfce_teste::PastaTemporaria;

struct ResultadoComando {
  int codigo = -1;
  std::string saida;  // standard output and standard error
};
// Runs a program with these arguments (each quoted for the shell).
ResultadoComando Executar(const std::string& programa, const std::vector<std::string>& argumentos);
// The openssl command line.
ResultadoComando OpenSSL(const std::vector<std::string>& argumentos);

}  // namespace testpki

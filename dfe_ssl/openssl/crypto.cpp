/*
 * Implements the OpenSSL crypto provider: a PKCS#12 certificate and key read with the front's
 * password, or a public certificate from Base64 DER, and digests, signatures and their checks over
 * streams through Resumo. FPrivKey and FCert are the shared state: CalcHash and ValidarHash load
 * the certificate on demand when it is missing, and LiberarChaves frees both before every reload
 * and on unloading. The old-version answer is computed once and kept until Clear.
 */
#include "dfe_ssl/openssl/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/base64.h"
#include "base/exceptions.h"
#include "base/text.h"
#include "dfe_ssl/dfe_ssl.h"
#include "dfe_ssl/openssl/biblioteca.h"
#include "dfe_ssl/openssl/x509.h"
#include "dfe_ssl/segredo.h"

namespace {

// Names as EVP_MD_fetch looks them up; a value outside the enumeration gives an empty name, so
// Resumo throws its load error.
const char* NomeDigest(TSSLDgst digest) {
  switch (digest) {
    case dgstMD2:
      return "md2";
    case dgstMD4:
      return "md4";
    case dgstMD5:
      return "md5";
    case dgstRMD160:
      return "rmd160";
    case dgstSHA:
      return "sha";
    case dgstSHA1:
      return "sha1";
    case dgstSHA256:
      return "sha256";
    case dgstSHA512:
      return "sha512";
  }
  return "";
}

struct LiberarMD {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
struct LiberarContexto {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// A digest context fed with the whole stream, 32768 bytes at a time, set up for a
// plain digest, a signature with key or a check with key.
class Resumo {
 public:
  enum class Modo { Digest, Assinar, Verificar };

  // Clears the error queue first so a failure reports this operation's own error; chave is unused
  // in Digest mode, and any failure to fetch or initialise throws.
  Resumo(TSSLDgst digest, Modo modo, EVP_PKEY* chave) : FNome(NomeDigest(digest)) {
    DUDeOpenSSL::Inicializar();
    DUDeOpenSSL::LimparErros();
    FMD.reset(EVP_MD_fetch(nullptr, FNome.c_str(), nullptr));
    if (!FMD) throw EDUDeDFeException("Erro ao carregar Digest: " + FNome + "\r\n" + DUDeOpenSSL::UltimoErro());
    FCtx.reset(EVP_MD_CTX_new());
    int ok = 0;
    if (FCtx) {
      switch (modo) {
        case Modo::Digest:
          ok = EVP_DigestInit_ex(FCtx.get(), FMD.get(), nullptr);
          break;
        case Modo::Assinar:
          ok = EVP_DigestSignInit(FCtx.get(), nullptr, FMD.get(), nullptr, chave);
          break;
        case Modo::Verificar:
          ok = EVP_DigestVerifyInit(FCtx.get(), nullptr, FMD.get(), nullptr, chave);
          break;
      }
    }
    if (ok != 1) Falhar();
  }

  // Clears the stream's state and rewinds to 0, so the whole stream is hashed wherever the caller
  // left it; a last short block is still fed, because gcount is read before the loop tests the
  // stream.
  void Ler(std::istream& fluxo) {
    fluxo.clear();
    fluxo.seekg(0);
    std::vector<char> buffer(32768);
    while (fluxo) {
      fluxo.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      const std::streamsize lidos = fluxo.gcount();
      if (lidos <= 0) break;
      // EVP_DigestSignUpdate and EVP_DigestVerifyUpdate are this same call.
      if (EVP_DigestUpdate(FCtx.get(), buffer.data(), static_cast<std::size_t>(lidos)) != 1) Falhar();
    }
  }

  std::string Digest() {
    unsigned char resultado[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    if (EVP_DigestFinal_ex(FCtx.get(), resultado, &tamanho) != 1) Falhar();
    return std::string(reinterpret_cast<const char*>(resultado), tamanho);
  }

  // Two calls: the first only asks for the largest length, the second writes, and the text is then
  // cut to the length actually written.
  std::string Assinatura() {
    std::size_t tamanho = 0;
    if (EVP_DigestSignFinal(FCtx.get(), nullptr, &tamanho) != 1) Falhar();
    std::string assinatura(tamanho, '\0');
    if (EVP_DigestSignFinal(FCtx.get(), reinterpret_cast<unsigned char*>(assinatura.data()), &tamanho) != 1) Falhar();
    assinatura.resize(tamanho);
    return assinatura;
  }

  // A mismatch gives false, never an exception; the queue is emptied so the failure does not show
  // up in the next reported error.
  bool Confere(const std::string& assinatura) {
    const int r =
        EVP_DigestVerifyFinal(FCtx.get(), reinterpret_cast<const unsigned char*>(assinatura.data()), assinatura.size());
    DUDeOpenSSL::LimparErros();
    return r == 1;
  }

 private:
  [[noreturn]] void Falhar() {
    throw EDUDeDFeException("Erro ao calcular Digest: " + FNome + "\r\n" + DUDeOpenSSL::UltimoErro());
  }

  std::string FNome;
  std::unique_ptr<EVP_MD, LiberarMD> FMD;
  std::unique_ptr<EVP_MD_CTX, LiberarContexto> FCtx;
};

// The hexadecimal fields of a version number, as in "03.00.00.130".
std::vector<long> CamposVersao(unsigned long numero, const std::string& texto) {
  std::vector<long> campos;
  if (numero > 0) {
    char hexa[32];
    // Zero-padded to nine digits so the field split holds: 0x30000020 becomes "030000020", split
    // as 03, 00, 00, 020, which gives {3, 0, 0, 32}.
    std::snprintf(hexa, sizeof hexa, "%09lX", numero);
    const std::string h = hexa;
    for (const std::string& campo : {h.substr(0, 2), h.substr(2, 2), h.substr(4, 2), h.substr(6)})
      campos.push_back(std::strtol(campo.c_str(), nullptr, 16));
    return campos;
  }
  // "OpenSSL 1.0.2u  20 Dec 2019": the word between the first and the second blank.
  const std::vector<std::string> palavras = base::Split(texto, ' ');
  // Only when the library reports no number; text with no second word gives no fields.
  if (palavras.size() > 1)
    for (const std::string& campo : base::Split(palavras[1], '.')) campos.push_back(std::atol(campo.c_str()));
  return campos;
}

}  // namespace

TDFeOpenSSL::TDFeOpenSSL(TDFeSSL& DFeSSL) : TDFeSSLCryptClass(DFeSSL) { Clear(); }

TDFeOpenSSL::~TDFeOpenSSL() { DescarregarCertificado(); }

void TDFeOpenSSL::Clear() {
  TDFeSSLCryptClass::Clear();
  FVersion.clear();
  FOldVersion.reset();
}

void TDFeOpenSSL::LiberarChaves() {
  EVP_PKEY_free(FPrivKey);
  FPrivKey = nullptr;
  X509_free(FCert);
  FCert = nullptr;
}

void TDFeOpenSSL::DescarregarCertificado() {
  LiberarChaves();
  TDFeSSLCryptClass::DescarregarCertificado();
}

std::string TDFeOpenSSL::Versao() { return DUDeOpenSSL::VersaoTexto(); }

std::string TDFeOpenSSL::OpenSSLVersion() {
  // FVersion is filled once, but the library's text is read again on every call.
  if (FVersion.empty()) FVersion = DUDeOpenSSL::VersaoTexto();
  return DUDeOpenSSL::VersaoTexto();
}

bool TDFeOpenSSL::OpenSSLOldVersion() {
  if (!FOldVersion) {
    const std::vector<long> versao = CamposVersao(DUDeOpenSSL::VersaoNumero(), OpenSSLVersion());
    const std::vector<long> minima{1, 1, 0};
    // Field by field: {3, 0, 0, 32} is not below {1, 1, 0}, while {1, 0, 2, ...} is, because 0 < 1
    // in the second field; an empty field list counts as older.
    FOldVersion = std::lexicographical_compare(versao.begin(), versao.end(), minima.begin(), minima.end());
  }
  return *FOldVersion;
}

void TDFeOpenSSL::CarregarCertificadoDeDadosPFX() {
  DUDeOpenSSL::Inicializar();
  DUDeOpenSSL::LimparErros();
  // The old key and certificate go first, so a failed read leaves none loaded.
  LiberarChaves();
  bool lido = false;
  {
    // The password copy lives only for the read, and is gone before the error text is built.
    const DUDeSegredo::Copia senha(FpDFeSSL.Senha());
    lido = DUDeOpenSSLUtils::LerPKCS12(FpDFeSSL.DadosPFX(), senha.Valor(), FPrivKey, FCert);
  }
  if (!lido)
    throw EDUDeDFeException("Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada\r\n" +
                            DUDeOpenSSL::UltimoErro());
  DUDeOpenSSLUtils::PreencherDadosCertificado(FCert, FpDadosCertificado);
}

bool TDFeOpenSSL::CarregarCertificadoPublico(const std::string& DadosX509Base64) {
  // Unloads first, so every failed load leaves no certificate behind.
  DescarregarCertificado();
  std::string der;
  if (!base::TryDecodeBase64(DadosX509Base64, der) || der.empty()) return false;
  DUDeOpenSSL::Inicializar();
  DUDeOpenSSL::LimparErros();
  const auto* inicio = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* fim = inicio;
  FCert = d2i_X509(nullptr, &fim, static_cast<long>(der.size()));
  // OpenSSL keeps the signed part as it was read but writes the rest anew: a
  // certificate whose bytes are not its DER form (a parameter encoded as no DER
  // encoder would) would report a DER form, and a thumbprint, of other bytes, which
  // do not even load again. Such a certificate is no certificate.
  if (FCert) {
    unsigned char* escrito = nullptr;
    const int tamanho = i2d_X509(FCert, &escrito);
    // fim - inicio is what d2i_X509 consumed; only those bytes are compared, and bytes after the
    // first certificate are not looked at.
    const bool mesmo = tamanho > 0 && tamanho == fim - inicio && std::memcmp(escrito, inicio, tamanho) == 0;
    OPENSSL_free(escrito);
    if (!mesmo) {
      X509_free(FCert);
      FCert = nullptr;
    }
  }
  if (!FCert) {
    DUDeOpenSSL::LimparErros();
    return false;
  }
  DUDeOpenSSLUtils::PreencherDadosCertificado(FCert, FpDadosCertificado);
  return true;
}

std::string TDFeOpenSSL::CalcHash(std::istream& Stream, TSSLDgst Digest, bool Assina) {
  // Only signing needs the key; a plain digest works with no certificate loaded.
  if (Assina && !FPrivKey) CarregarCertificado();
  Resumo resumo(Digest, Assina ? Resumo::Modo::Assinar : Resumo::Modo::Digest, FPrivKey);
  resumo.Ler(Stream);
  return Assina ? resumo.Assinatura() : resumo.Digest();
}

bool TDFeOpenSSL::ValidarHash(std::istream& Stream, TSSLDgst Digest, const std::string& Hash, bool Assinado) {
  if (Assinado && !FCert) CarregarCertificado();
  if (Assinado) {
    // X509_get0_pubkey lends the certificate's key: it is not freed here.
    Resumo resumo(Digest, Resumo::Modo::Verificar, X509_get0_pubkey(FCert));
    resumo.Ler(Stream);
    return resumo.Confere(Hash);
  }
  Resumo resumo(Digest, Resumo::Modo::Digest, nullptr);
  resumo.Ler(Stream);
  const std::string digest = resumo.Digest();
  // Same length and the same bytes, compared in constant time.
  return digest.size() == Hash.size() && CRYPTO_memcmp(digest.data(), Hash.data(), digest.size()) == 0;
}

/*
 * Turns an X.509 certificate into the texts and dates of the certificate-data record, opens
 * PKCS#12 data and pulls the DER bytes out of PEM text. Small deleters let unique_ptr free BIOs,
 * name lists and ASN.1 objects on every return path, and a memory BIO turns OpenSSL's printed
 * names into text. PreencherDadosCertificado calls the field readers one after another. The CNPJ
 * or CPF comes from subjectAltName otherName entries found by their identifier. LerPKCS12 hands
 * the key, the certificate and the chain to the caller only on success.
 */
#include "dfe_ssl/openssl/x509.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>

#include "base/base64.h"
#include "base/text.h"
#include "dfe_ssl/texto.h"

namespace DUDeOpenSSLUtils {
namespace {

struct LiberarBIO {
  void operator()(BIO* bio) const { BIO_free_all(bio); }
};
using BIOPtr = std::unique_ptr<BIO, LiberarBIO>;

struct LiberarNomesGerais {
  void operator()(GENERAL_NAMES* nomes) const { GENERAL_NAMES_free(nomes); }
};

struct LiberarObjeto {
  void operator()(ASN1_OBJECT* objeto) const { ASN1_OBJECT_free(objeto); }
};

// Reads the BIO in 1 KiB pieces until BIO_read returns 0 or less, so text of any length comes back
// whole.
std::string TextoDoBIO(BIO* bio) {
  std::string texto;
  char pedaco[1024];
  int lidos = 0;
  while ((lidos = BIO_read(bio, pedaco, sizeof pedaco)) > 0) texto.append(pedaco, static_cast<std::size_t>(lidos));
  return texto;
}

// The text of the subjectAltName otherName entry with that identifier; empty when
// absent or not a string.
std::string OtherName(const X509* cert, const char* oid) {
  // X509_get_ext_d2i returns a decoded list this code owns, or null when the extension is absent
  // or cannot be decoded; OBJ_txt2obj with 1 accepts only dotted numbers, not object names.
  std::unique_ptr<GENERAL_NAMES, LiberarNomesGerais> nomes(
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
  std::unique_ptr<ASN1_OBJECT, LiberarObjeto> procurado(OBJ_txt2obj(oid, 1));
  if (!nomes || !procurado) return "";
  for (int i = 0; i < sk_GENERAL_NAME_num(nomes.get()); ++i) {
    const GENERAL_NAME* nome = sk_GENERAL_NAME_value(nomes.get(), i);
    // Only otherName entries that carry a value are compared; DNS names, e-mail addresses and
    // other kinds are skipped.
    if (nome->type != GEN_OTHERNAME || !nome->d.otherName || !nome->d.otherName->value) continue;
    if (OBJ_cmp(nome->d.otherName->type_id, procurado.get()) != 0) continue;
    const ASN1_TYPE* valor = nome->d.otherName->value;
    // The first entry with the identifier decides: a value that is not a string gives empty
    // without looking at later entries.
    switch (valor->type) {
      case V_ASN1_OCTET_STRING:
      case V_ASN1_PRINTABLESTRING:
      case V_ASN1_UTF8STRING:
      case V_ASN1_IA5STRING:
      case V_ASN1_VISIBLESTRING:
      case V_ASN1_T61STRING: {
        const ASN1_STRING* s = valor->value.asn1_string;
        // The length comes from ASN1_STRING_length, not from a terminator, so the bytes are copied
        // as stored, embedded zeros included.
        return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                           static_cast<std::size_t>(ASN1_STRING_length(s)));
      }
      default:
        return "";
    }
  }
  return "";
}

}  // namespace

std::string NumeroSerie(const X509* cert) {
  const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
  if (!serial) return "";
  return DUDeDFeSSLTexto::ParaHexa(std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(serial)),
                                                   static_cast<std::size_t>(ASN1_STRING_length(serial))));
}

std::string ThumbPrint(const X509* cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  // For SHA-1, X509_digest sets tamanho to 20; a failed digest gives an empty thumbprint.
  if (X509_digest(cert, EVP_sha1(), digest, &tamanho) != 1) return "";
  return DUDeDFeSSLTexto::ParaHexa(std::string_view(reinterpret_cast<const char*>(digest), tamanho));
}

std::string NomeX509(const X509_NAME* nome) {
  BIOPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || !nome) return "";
  X509_NAME_print_ex(bio.get(), nome, 0, XN_FLAG_SEP_CPLUS_SPC | ASN1_STRFLGS_UTF8_CONVERT);
  return TextoDoBIO(bio.get());
}

base::TDateTime DataHoraLocal(const ASN1_TIME* tempo) {
  std::tm utc{};
  // ASN1_TIME_to_tm yields UTC fields, and timegm reads them as UTC (mktime would apply the local
  // zone) before the conversion to local time.
  if (!tempo || ASN1_TIME_to_tm(tempo, &utc) != 1) return 0;
  return base::UnixToLocalDateTime(static_cast<std::int64_t>(timegm(&utc)));
}

std::string DERBase64(const X509* cert) {
  unsigned char* der = nullptr;
  // Given a pointer to null, i2d_X509 allocates the buffer itself, which is why it is released
  // with OPENSSL_free after encoding.
  const int tamanho = i2d_X509(cert, &der);
  if (tamanho <= 0) return "";
  std::string texto = base::EncodeBase64(std::string_view(reinterpret_cast<const char*>(der), tamanho));
  OPENSSL_free(der);
  return texto;
}

std::string CNPJCPFICPBrasil(const X509* cert) {
  const std::string cnpj = base::Trim(OtherName(cert, "2.16.76.1.3.3"));
  // Keeps at most the first 14 characters, the length of a CNPJ; a shorter value is returned
  // whole.
  if (!cnpj.empty()) return cnpj.substr(0, 14);
  // The holder's data: birth date (eight digits), then the CPF.
  const std::string pessoa = base::Trim(OtherName(cert, "2.16.76.1.3.1"));
  // Skips the first eight characters and takes up to eleven: a 19-character value gives characters
  // 9 to 19, and a value of 9 to 18 characters gives whatever follows the eighth.
  return pessoa.size() > 8 ? pessoa.substr(8, 11) : "";
}

void PreencherDadosCertificado(const X509* cert, TDadosCertificado& dados) {
  dados.Clear();
  dados.SetNumeroSerie(NumeroSerie(cert));
  dados.SetThumbPrint(ThumbPrint(cert));
  dados.SetSubjectName(NomeX509(X509_get_subject_name(cert)));
  // The CNPJ is taken from the certificate only when the record still holds none after Clear.
  if (dados.CNPJ().empty()) dados.SetCNPJ(CNPJCPFICPBrasil(cert));
  dados.SetDataVenc(DataHoraLocal(X509_get0_notAfter(cert)));
  dados.SetDataInicioValidade(DataHoraLocal(X509_get0_notBefore(cert)));
  dados.SetIssuerName(NomeX509(X509_get_issuer_name(cert)));
  dados.SetDERBase64(DERBase64(cert));
  dados.SetTipo(tpcA1);
}

bool LerPKCS12(const std::string& dados, const std::string& senha, EVP_PKEY*& chave, X509*& certificado,
               STACK_OF(X509)** cadeiaLida) {
  chave = nullptr;
  certificado = nullptr;
  if (cadeiaLida) *cadeiaLida = nullptr;
  // A read-only memory BIO works on the string's bytes in place, so dados must stay alive while
  // bio is used.
  BIOPtr bio(BIO_new_mem_buf(dados.data(), static_cast<int>(dados.size())));
  PKCS12* p12 = bio ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr;
  if (!p12) return false;
  STACK_OF(X509)* cadeia = nullptr;
  // A successful parse that yields no certificate still counts as a failure.
  const bool lido = PKCS12_parse(p12, senha.c_str(), &chave, &certificado, &cadeia) == 1 && certificado;
  // The chain goes to the caller only on success; otherwise it stays in cadeia and is freed just
  // below.
  if (lido && cadeiaLida) {
    *cadeiaLida = cadeia;
    cadeia = nullptr;
  }
  sk_X509_pop_free(cadeia, X509_free);
  PKCS12_free(p12);
  // PKCS12_parse may have filled the key or the certificate before failing, so both are freed and
  // nulled to keep the promise of returning nothing.
  if (!lido) {
    EVP_PKEY_free(chave);
    X509_free(certificado);
    chave = nullptr;
    certificado = nullptr;
  }
  return lido;
}

bool EhPEM(const std::string& texto) {
  const std::size_t inicio = texto.find("BEGIN");
  // END is searched from past BEGIN's five letters, so a text with END only before BEGIN is not
  // PEM.
  return inicio != std::string::npos && texto.find("END", inicio + 5) != std::string::npos;
}

std::string PEMParaDER(const std::string& texto) {
  if (!EhPEM(texto)) return "";
  std::string base64;
  bool dentro = false;
  // The text is split on line feeds, and a trailing carriage return is dropped so CRLF text works
  // too.
  for (std::string linha : base::Split(texto, '\n')) {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    const std::string maiuscula = base::UpperCase(linha);
    // Everything up to and including the first BEGIN CERTIFICATE, RSA or PRIVATE line is skipped;
    // upper-casing makes the match ignore case.
    if (!dentro) {
      dentro = maiuscula.find("BEGIN CERTIFICATE") != std::string::npos ||
               maiuscula.find("BEGIN RSA") != std::string::npos || maiuscula.find("BEGIN PRIVATE") != std::string::npos;
      continue;
    }
    // Stops at the first END marker, so only the first block is decoded.
    if (maiuscula.find("END CERTIFICATE") != std::string::npos || maiuscula.find("END RSA") != std::string::npos ||
        maiuscula.find("END PRIVATE") != std::string::npos)
      break;
    // An empty line inside the block discards what was gathered before it, so lines ahead of a
    // blank line are not decoded.
    if (linha.empty())
      base64.clear();
    else
      base64 += linha;
  }
  return base::DecodeBase64Lenient(base64);
}

}  // namespace DUDeOpenSSLUtils

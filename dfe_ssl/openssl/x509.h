#pragma once
// Reading an X.509 certificate into the certificate-data record: serial number,
// thumbprint, names, validity, DER form and the ICP-Brasil CNPJ or CPF. These also
// run on certificates taken from documents under check, so every field is read
// through OpenSSL's decoders, never by walking raw bytes.
#include <openssl/types.h>

#include <string>

#include "base/datetime.h"
#include "dfe_ssl/certificado.h"

struct stack_st_X509;  // STACK_OF(X509)

namespace DUDeOpenSSLUtils {

// The serial number's bytes, two upper-case hexadecimal digits each.
std::string NumeroSerie(const X509* cert);
// SHA-1 of the certificate, upper-case hexadecimal.
std::string ThumbPrint(const X509* cert);
// Fields in the certificate's order, short names, separated by a comma and a blank; UTF-8.
std::string NomeX509(const X509_NAME* nome);
// The instant in the machine's local time; 0 for a missing or unreadable time.
base::TDateTime DataHoraLocal(const ASN1_TIME* tempo);
std::string DERBase64(const X509* cert);
// The CNPJ of the ICP-Brasil subjectAltName entry 2.16.76.1.3.3 or, without one, the
// CPF inside the holder's data of entry 2.16.76.1.3.1; empty when neither is there.
std::string CNPJCPFICPBrasil(const X509* cert);
// The record, cleared first, filled from the certificate (type A1).
void PreencherDadosCertificado(const X509* cert, TDadosCertificado& dados);

// The certificate and private key of PKCS#12 bytes opened with the password and,
// when cadeia is given, the other certificates the file holds (its CA chain, the
// caller's to free; the chain is dropped otherwise). False, with nothing returned and
// OpenSSL's error left in its queue, for bytes that are not PKCS#12, a wrong password
// or a file without a certificate.
bool LerPKCS12(const std::string& dados, const std::string& senha, EVP_PKEY*& chave, X509*& certificado,
               stack_st_X509** cadeia = nullptr);

// PEM text: holds "BEGIN" and after it "END".
bool EhPEM(const std::string& texto);
// The DER bytes of the first certificate or key block of a PEM text; empty for a
// text that is not PEM.
std::string PEMParaDER(const std::string& texto);

}  // namespace DUDeOpenSSLUtils

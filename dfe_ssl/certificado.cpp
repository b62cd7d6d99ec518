/*
 * Reads the holder's name, the holder's CNPJ or CPF and the authority's name out of certificate
 * subject and issuer strings, each parser starting after the first "CN=". TDadosCertificado runs
 * these parsers when its subject or issuer is set, so the derived fields follow the names set
 * through those setters.
 */
#include "dfe_ssl/certificado.h"

#include "base/text.h"
#include "nfe/util/dfe_util.h"

namespace DUDeCertificado {
namespace {

// The text after the first "CN=", or npos when there is none.
std::size_t InicioCN(const std::string& nome) {
  const std::size_t p = nome.find("CN=");
  // npos passes through unchanged; otherwise the three characters of "CN=" are skipped.
  return p == std::string::npos ? p : p + 3;
}

}  // namespace

std::string RazaoSocialDoSubject(const std::string& subject) {
  const std::size_t inicio = InicioCN(subject);
  if (inicio == std::string::npos) return "";
  // ":" is looked for first, so "CN=NAME:digits,OU=x" gives "NAME". Without ":" the name ends at
  // the next ",", or at the end of the text.
  std::size_t fim = subject.find(':', inicio);
  if (fim == std::string::npos) fim = subject.find(',', inicio);
  return subject.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
}

std::string CNPJDoSubject(const std::string& subject) {
  const std::size_t inicio = InicioCN(subject);
  if (inicio == std::string::npos) return "";
  const std::size_t doisPontos = subject.find(':', inicio);
  if (doisPontos == std::string::npos) return "";
  // Up to 14 characters are taken and reduced to digits. An 11-digit CPF followed by ",OU" gives
  // those 11 digits, because the comma and letters drop out. CNPJ is tried before CPF.
  const std::string numero = base::SomenteNumeros(subject.substr(doisPontos + 1, 14));
  if (DUDeDFeUtil::ConferirCNPJ(numero) || DUDeDFeUtil::ConferirCPF(numero)) return numero;
  return "";
}

std::string CertificadoraDoIssuer(const std::string& issuer) {
  const std::size_t inicio = InicioCN(issuer);
  if (inicio == std::string::npos) return "";
  // "CN=AC EXAMPLE RFB X,O=..." is cut before "RFB" and trimmed to "AC EXAMPLE". Without "RFB" the
  // name ends at the next ",".
  std::size_t fim = issuer.find("RFB", inicio);
  if (fim == std::string::npos) fim = issuer.find(',', inicio);
  return base::Trim(issuer.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio));
}

}  // namespace DUDeCertificado

void TDadosCertificado::Clear() {
  for (std::string* texto :
       {&FNumeroSerie, &FThumbPrint, &FSubjectName, &FRazaoSocial, &FCNPJ, &FIssuerName, &FCertificadora, &FDERBase64})
    texto->clear();
  FDataVenc = 0;
  FDataInicioValidade = 0;
  FTipo = tpcDesconhecido;
}

void TDadosCertificado::SetSubjectName(const std::string& value) {
  // Setting the same subject again returns early, so a RazaoSocial or CNPJ set directly since then
  // is kept.
  if (value == FSubjectName) return;
  FSubjectName = value;
  FRazaoSocial = DUDeCertificado::RazaoSocialDoSubject(value);
  // Both derived fields are overwritten, even with an empty result.
  FCNPJ = DUDeCertificado::CNPJDoSubject(value);
}

void TDadosCertificado::SetIssuerName(const std::string& value) {
  if (value == FIssuerName) return;
  FIssuerName = value;
  FCertificadora = DUDeCertificado::CertificadoraDoIssuer(value);
}

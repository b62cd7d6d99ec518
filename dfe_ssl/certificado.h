#pragma once
// The data of one certificate as the rest of the system reads it, and the list in
// which store-based providers enumerate certificates.
#include <memory>
#include <string>

#include "base/datetime.h"
#include "base/object_list.h"
#include "dfe_ssl/ssl_tipos.h"

class TDadosCertificado {
 public:
  TDadosCertificado() = default;

  // Every text empty, both dates zero, type unknown.
  void Clear();
  void Assign(const TDadosCertificado& source) { *this = source; }

  const std::string& NumeroSerie() const { return FNumeroSerie; }  // upper-case hexadecimal
  void SetNumeroSerie(const std::string& value) { FNumeroSerie = value; }
  const std::string& ThumbPrint() const { return FThumbPrint; }  // SHA-1, upper-case hexadecimal
  void SetThumbPrint(const std::string& value) { FThumbPrint = value; }

  // Setting the subject also derives RazaoSocial and CNPJ from its common name
  // ("NAME:CNPJ" or "NAME:CPF").
  const std::string& SubjectName() const { return FSubjectName; }
  void SetSubjectName(const std::string& value);
  const std::string& RazaoSocial() const { return FRazaoSocial; }
  void SetRazaoSocial(const std::string& value) { FRazaoSocial = value; }
  // The holder's CNPJ or CPF, digits only.
  const std::string& CNPJ() const { return FCNPJ; }
  void SetCNPJ(const std::string& value) { FCNPJ = value; }

  // Setting the issuer also derives Certificadora from its common name.
  const std::string& IssuerName() const { return FIssuerName; }
  void SetIssuerName(const std::string& value);
  const std::string& Certificadora() const { return FCertificadora; }
  void SetCertificadora(const std::string& value) { FCertificadora = value; }

  // Validity, in the machine's local time.
  base::TDateTime DataVenc() const { return FDataVenc; }
  void SetDataVenc(base::TDateTime value) { FDataVenc = value; }
  base::TDateTime DataInicioValidade() const { return FDataInicioValidade; }
  void SetDataInicioValidade(base::TDateTime value) { FDataInicioValidade = value; }

  TSSLTipoCertificado Tipo() const { return FTipo; }
  void SetTipo(TSSLTipoCertificado value) { FTipo = value; }
  // The certificate in DER form, Base64 on one line.
  const std::string& DERBase64() const { return FDERBase64; }
  void SetDERBase64(const std::string& value) { FDERBase64 = value; }

 private:
  std::string FNumeroSerie, FThumbPrint, FSubjectName, FRazaoSocial, FCNPJ;
  std::string FIssuerName, FCertificadora, FDERBase64;
  base::TDateTime FDataVenc = 0, FDataInicioValidade = 0;
  TSSLTipoCertificado FTipo = tpcDesconhecido;
};

class TListaCertificados : public base::OwningList<TDadosCertificado> {
 public:
  TDadosCertificado* GetObject(int index) const { return Items(index); }
  void SetObject(int index, std::unique_ptr<TDadosCertificado> item) { SetItems(index, std::move(item)); }
};

namespace DUDeCertificado {

// The holder's name in a subject: the common name up to its ":" (or up to the next
// ","), as written; empty without "CN=".
std::string RazaoSocialDoSubject(const std::string& subject);
// The 14 characters after the common name's ":", reduced to their digits, when they
// form a valid CNPJ or else a valid CPF; empty otherwise.
std::string CNPJDoSubject(const std::string& subject);
// The authority's name in an issuer: its common name up to "RFB" (or up to the next
// ","), trimmed.
std::string CertificadoraDoIssuer(const std::string& issuer);

}  // namespace DUDeCertificado

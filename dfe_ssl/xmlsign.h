/*
 * A signer holds the TDFeSSL it was built with by reference and does not own it, so that object
 * must outlive the signer; copying is disabled, and derived signers override NomeClasse and
 * whichever of the three operations they support.
 */
#pragma once
// Base of the XML signers: the enveloped signature of a document, schema validation
// and signature verification, each refused until a signer provides it.
#include <string>

#include "dfe_ssl/ssl_tipos.h"

class TDFeSSL;

class TDFeSSLXmlSignClass {
 public:
  explicit TDFeSSLXmlSignClass(TDFeSSL& DFeSSL) : FpDFeSSL(DFeSSL) {}
  virtual ~TDFeSSLXmlSignClass() = default;
  TDFeSSLXmlSignClass(const TDFeSSLXmlSignClass&) = delete;
  TDFeSSLXmlSignClass& operator=(const TDFeSSLXmlSignClass&) = delete;

  // Each derived signer returns its own name here, which the base's refusals put in their
  // messages.
  virtual std::string NomeClasse() const { return "TDFeSSLXmlSignClass"; }

  virtual std::string Assinar(const std::string& ConteudoXML, const std::string& docElement,
                              const std::string& infElement, const std::string& SignatureNode,
                              const std::string& SelectionNamespaces, const std::string& IdSignature,
                              const std::string& IdAttr, const std::string& IdSignatureValue);
  virtual bool Validar(const std::string& ConteudoXML, const std::string& ArqSchema, std::string& MsgErro);
  virtual bool VerificarAssinatura(const std::string& ConteudoXML, std::string& MsgErro, const std::string& infElement,
                                   const std::string& SignatureNode, const std::string& SelectionNamespaces,
                                   const std::string& IdSignature, const std::string& IdAttr);

 protected:

  // Set once in the constructor; derived signers reach the shared settings through it.
  TDFeSSL& FpDFeSSL;
};

#pragma once
// The XML signer over libxml2: the enveloped XML-DSig signature of a DF-e document
// (an NF-e is signed on infNFe and the signature appended to NFe), validation against
// an XSD schema file, and the check of an existing signature. Digests and RSA
// signatures come from the front, and so from its crypto provider.
//
// Every call parses, works and frees its own document. Parsing never substitutes
// entities nor loads DTDs or other files, and serialising takes its options per call:
// libxml2's process-wide settings are never changed.
//
// The signed element and SignedInfo are canonicalised where they stand, with the
// namespaces they inherit, by the canonicalisation the signature declares; line
// breaks are removed from the document before it is digested, so what is written out
// is what was signed.
#include <libxml/tree.h>

#include <string>
#include <vector>

#include "dfe_ssl/xmlsign.h"

class TDFeSSLXmlSignLibXml2 : public TDFeSSLXmlSignClass {
 public:
  explicit TDFeSSLXmlSignLibXml2(TDFeSSL& DFeSSL);

  std::string NomeClasse() const override { return "TDFeSSLXmlSignLibXml2"; }

  // Signs infElement (found by name; with no identifier attribute the whole document)
  // and appends the signature to docElement, replacing a signature it already holds.
  // Only SHA-1, SHA-256 and SHA-512 are accepted as digest.
  std::string Assinar(const std::string& ConteudoXML, const std::string& docElement, const std::string& infElement,
                      const std::string& SignatureNode, const std::string& SelectionNamespaces,
                      const std::string& IdSignature, const std::string& IdAttr,
                      const std::string& IdSignatureValue) override;
  // The schema is read anew on every call, as nfe/xml/xml_esquemas.h tells: from the
  // set the program registered for its folder, or from the folder's regular files,
  // never through a DTD, an entity, a link or the network. Only libxml2's last error
  // is reported.
  bool Validar(const std::string& ConteudoXML, const std::string& ArqSchema, std::string& MsgErro) override;
  // The signature found next to infElement. The signed element is the one element whose
  // identifier attribute (IdAttr, "Id" when empty) the Reference URI names, and it must
  // be the document's own infElement: the first of that name beside the signature (the
  // one the readers read) and the only one in the document, SEFAZ's answer beside it
  // apart (the infEvento of the retEvento in a procEventoNFe). The digest is the one
  // DigestMethod names, the signature method the one SignatureMethod's Algorithm names;
  // the key is the signer's certificate among those the signature carries, never the
  // shop's own. The front's certificate is unloaded at the end.
  bool VerificarAssinatura(const std::string& ConteudoXML, std::string& MsgErro, const std::string& infElement,
                           const std::string& SignatureNode, const std::string& SelectionNamespaces,
                           const std::string& IdSignature, const std::string& IdAttr) override;

  // Every signature of the document in document order (an event, and the answer that
  // SEFAZ signed around it): false at the first that fails, with the reason. Quantidade
  // is the number of signatures found. Each signature covers its parent's first
  // element (infNFe of NFe, infEvento of evento ...). A DF-e document holds one element
  // of that name and stands inside no other DF-e document; beside any other parent,
  // every element of the signed element's name must be covered by a signature. Every
  // NFe, evento, inutNFe and cancNFe of the file carries a signature of its own, and
  // every infNFe, infEvento, infInut and infCanc of the file, wherever it stands, is
  // covered by one; SEFAZ's answers beside them may come unsigned.
  bool VerificarTodasAssinaturas(const std::string& ConteudoXML, std::string& MsgErro, int& Quantidade);

  // The signers' certificates (DER, Base64) of the last check that succeeded, one per
  // signature in document order; empty after a failure.
  const std::vector<std::string>& CertificadosDosSignatarios() const { return FSignatarios; }

 protected:
  // The signature element is always "Signature" in the XML-DSig namespace, whatever
  // the callers pass.
  virtual void DefinirNoAssinaturaPadrao(std::string& SignatureNode, std::string& SelectionNamespaces);

 private:
  void Inicializar();
  xmlNodePtr BuscarAssinatura(xmlDocPtr doc, const std::string& infElement);
  // assinado: the element the signature covers (none for a whole-document signature);
  // signatario: the certificate (DER, Base64) the signature checked against.
  bool VerificarNo(xmlDocPtr doc, xmlNodePtr assinatura, const std::string& infElement, const std::string& IdAttr,
                   std::string& MsgErro, xmlNodePtr& assinado, std::string& signatario);
  // Empty when a signed element stands as its DF-e document requires, else the reason.
  static std::string ConferirDocumentoAssinado(xmlNodePtr assinado);
  // The certificates of KeyInfo that may be the signer's, Base64: those that issued none
  // of the others.
  static std::vector<std::string> CertificadosDoSignatario(xmlNodePtr keyInfo);

  bool FLibXml2Inicializada = false;
  std::vector<std::string> FSignatarios;
};

/*
 * Builds the XML-DSig Signature element by concatenating text in a fixed order: SignedInfo with
 * the C14N, RSA-SHA1, enveloped and SHA-1 identifiers, then SignatureValue and KeyInfo.
 * IdSignature and IdSignatureValue go right after the element names, so each must be empty or
 * begin with a blank; all values are inserted as they stand.
 */
#include "nfe/xmlbase/signature_ids.h"
#include "nfe/xmlbase/xml_base.h"

std::string TSignature::GerarXML() const {
  using namespace xmldsig;
  std::string s;
  s += "<Signature xmlns=\"" + std::string(kNamespace) + "\"" + IdSignature + ">";
  s += "<SignedInfo>";
  s += "<CanonicalizationMethod Algorithm=\"" + std::string(kC14N) + "\" />";
  s += "<SignatureMethod Algorithm=\"" + std::string(kRsaSha1) + "\" />";
  s += "<Reference URI=\"" + URI + "\">";
  s += "<Transforms>";
  s += "<Transform Algorithm=\"" + std::string(kEnveloped) + "\" />";
  s += "<Transform Algorithm=\"" + std::string(kC14N) + "\" />";
  s += "</Transforms>";
  s += "<DigestMethod Algorithm=\"" + std::string(kSha1) + "\"/>";
  s += "<DigestValue>" + DigestValue + "</DigestValue>";
  s += "</Reference>";
  s += "</SignedInfo>";
  s += "<SignatureValue" + IdSignatureValue + ">" + SignatureValue + "</SignatureValue>";
  s += "<KeyInfo><X509Data><X509Certificate>" + X509Certificate + "</X509Certificate></X509Data></KeyInfo>";
  s += "</Signature>";
  return s;
}

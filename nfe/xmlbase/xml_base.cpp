/*
 * Reads typed element content, the CNPJ-or-CPF pair and the values of a Signature element from
 * parsed nodes, treating a null node as empty throughout.
 */
#include "nfe/xmlbase/xml_base.h"

#include "base/text.h"
#include "nfe/xml/xml_document.h"
#include "nfe/xmlbase/conteudo.h"

namespace DUDeXmlBase {

ObterConteudoTagHookFunc ObterConteudoTagHook;

Variant ObterConteudoTag(TDUDeXmlNode* node, TDUDeTipoCampo tipo) {
  const std::string conteudo = node ? base::Trim(node->Content()) : std::string();
  const bool float_is_int = node ? node->FloatIsIntString() : false;
  // The hook sees the already trimmed content and wins only when it sets tratado. Otherwise the
  // shared text conversion runs with the node's name and its FloatIsIntString flag.
  if (ObterConteudoTagHook) {
    bool tratado = false;
    Variant valor;
    ObterConteudoTagHook(node, tipo, conteudo, tratado, valor);
    if (tratado) return valor;
  }
  return ObterConteudoTexto(conteudo, tipo, float_is_int, node ? node->Name() : std::string());
}

std::string ObterConteudoAtributo(TDUDeXmlAttribute* atributo) {
  return atributo ? base::Trim(atributo->Content()) : std::string();
}

std::string LerCNPJCPF(TDUDeXmlNode* node) {
  if (!node) return {};
  const TDUDeXmlNode* cnpj = node->Childrens().Find("CNPJ");
  std::string doc = cnpj ? base::Trim(cnpj->Content()) : std::string();
  // An empty or blank CNPJ element counts as absent, so the CPF is read instead.
  if (doc.empty()) {
    const TDUDeXmlNode* cpf = node->Childrens().Find("CPF");
    doc = cpf ? base::Trim(cpf->Content()) : std::string();
  }
  return doc;
}

namespace {

TDUDeXmlNode* Filho(TDUDeXmlNode* node, std::string_view nome) {
  // Returns nullptr for a null parent, so nested calls such as Filho(Filho(node, a), b) stop at
  // the first missing part.
  return node ? node->Childrens().FindAnyNs(nome) : nullptr;
}

std::string TextoDe(const TDUDeXmlNode* node) { return node ? base::Trim(node->Content()) : std::string(); }

}  // namespace

void LerSignature(TDUDeXmlNode* node, TSignature& signature) {
  if (!node) return;
  // A signature that lost a part still gives what it has: the reader of a note
  // must not fail on a damaged signature block.
  TDUDeXmlNode* reference = Filho(Filho(node, "SignedInfo"), "Reference");
  TDUDeXmlNode* x509_data = Filho(Filho(node, "KeyInfo"), "X509Data");
  // IdSignature and IdSignatureValue are left as they were.
  signature.URI = reference ? ObterConteudoAtributo(reference->Attributes().GetItem("URI")) : std::string();
  signature.DigestValue = TextoDe(Filho(reference, "DigestValue"));
  signature.SignatureValue = TextoDe(Filho(node, "SignatureValue"));
  signature.X509Certificate = TextoDe(Filho(x509_data, "X509Certificate"));
}

}  // namespace DUDeXmlBase

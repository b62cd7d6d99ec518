// Text routines around a document's XML: the signature template, the reference
// URI, isolating an element, the technical-responsible hash.
#include <openssl/sha.h>

#include "base/base64.h"
#include "base/exceptions.h"
#include "base/text.h"
#include "nfe/util/dfe_util.h"

namespace DUDeDFeUtil {

namespace {

// XML-DSig namespace: the xmlns of the Signature element and the base that "rsa-sha1" and "sha1"
// are appended to for the SHA-1 method URIs.
constexpr const char* kDSig = "http://www.w3.org/2000/09/xmldsig#";
constexpr const char* kC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr const char* kExcC14N = "http://www.w3.org/2001/10/xml-exc-c14n#";
constexpr const char* kEnveloped = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";

// Builds a self-closing element whose Algorithm attribute holds the text as given, e.g.
// ("DigestMethod", x) gives <DigestMethod Algorithm="x" />.
std::string Algoritmo(const char* elemento, std::string_view algoritmo) {
  return std::string("<") + elemento + " Algorithm=\"" + std::string(algoritmo) + "\" />";
}

// 0-based position of the first element named nome (compared without case) whose
// name is followed by a blank or ">"; the end of its start tag in fimTag.
std::size_t AcharInicioElemento(std::string_view xml, std::string_view nome, std::size_t& fimTag) {
  const std::string lower = base::LowerCase(xml);
  const std::string alvo = "<" + base::LowerCase(nome);
  // Each hit must be followed by a blank or '>', so searching "NFe" in "<NFeProc><NFe>" skips
  // position 0 ('P' follows) and returns the second hit.
  for (std::size_t p = lower.find(alvo); p != std::string::npos; p = lower.find(alvo, p + 1)) {
    const std::size_t depois = p + alvo.size();
    // A name followed directly by '/' ("<NFe/>") is not accepted; "<NFe a=\"1\"/>" is, and
    // ConteudoElemento treats it as having no content.
    if (depois < xml.size() && (xml[depois] == ' ' || xml[depois] == '>' || xml[depois] == '\t' ||
                                xml[depois] == '\r' || xml[depois] == '\n')) {
      fimTag = xml.find('>', depois);
      if (fimTag != std::string_view::npos) return p;
    }
  }
  return std::string_view::npos;
}

// Where the end tag of an element named nome stands, from `desde` on, as XML writes
// it: blanks may come before its '>' ("</NFe >"). `fim` gets where it ends.
std::size_t AcharFimElemento(std::string_view xml, std::string_view nome, std::size_t desde, std::size_t& fim) {
  // The search is case-sensitive; ConteudoElemento passes lowercased text and name to make it
  // case-insensitive.
  const std::string alvo = "</" + std::string(nome);
  for (std::size_t p = xml.find(alvo, desde); p != std::string_view::npos; p = xml.find(alvo, p + 1)) {
    std::size_t q = p + alvo.size();
    while (q < xml.size() && (xml[q] == ' ' || xml[q] == '\t' || xml[q] == '\r' || xml[q] == '\n')) ++q;
    if (q < xml.size() && xml[q] == '>') {
      fim = q + 1;
      return p;
    }
  }
  return std::string_view::npos;
}

// The prefixed name ("ns:nome") of the first element whose local name is nome.
std::string AcharNomePrefixado(std::string_view xml, std::string_view nome) {
  const std::string alvo = ":" + std::string(nome);
  for (std::size_t p = xml.find(alvo); p != std::string_view::npos; p = xml.find(alvo, p + 1)) {
    const std::size_t depois = p + alvo.size();
    // The local name must end at a blank or '>', so ":NFeProc" is no hit for "NFe".
    if (depois >= xml.size() || (xml[depois] != ' ' && xml[depois] != '>')) continue;
    const std::size_t abre = xml.rfind('<', p);
    if (abre == std::string_view::npos) continue;
    const std::string_view prefixo = xml.substr(abre + 1, p - abre - 1);
    // Rejects hits whose text after the nearest '<' is not a bare prefix: the end tag "</ns2:NFe>"
    // yields "/ns2", which holds '/'.
    if (prefixo.empty() || prefixo.find_first_of(" />\"'") != std::string_view::npos) continue;
    return std::string(xml.substr(abre + 1, depois - abre - 1));
  }
  return {};
}

// The content between the start tag and the end tag of the first element of that
// name (see AcharInicioElemento); empty when there is none.
std::string ConteudoElemento(std::string_view xml, std::string_view nome) {
  std::size_t fimTag = 0;
  if (AcharInicioElemento(xml, nome, fimTag) == std::string_view::npos) return {};
  // fimTag points at the '>' of the start tag, so a '/' just before it marks a self-closing
  // element with nothing inside.
  if (fimTag > 0 && xml[fimTag - 1] == '/') return {};
  const std::string lower = base::LowerCase(xml);
  std::size_t fim = 0;
  const std::size_t fecha = AcharFimElemento(lower, base::LowerCase(nome), fimTag + 1, fim);
  if (fecha == std::string::npos) return {};
  // Both searches run on lowercased text, but the content is cut from the original, so its case is
  // kept.
  return std::string(xml.substr(fimTag + 1, fecha - fimTag - 1));
}

}  // namespace

bool XmlPossuiAssinatura(std::string_view xml) {
  return base::LowerCase(xml).find("<signature") != std::string::npos;
}

std::string MontarModeloAssinatura(std::string_view uri, bool comCertificado, std::string_view atributosSignature,
                                   TSSLDgst digest, std::string_view atributosSignatureValue,
                                   bool canonicalizacaoExclusiva) {
  std::string metodoAssinatura = std::string(kDSig) + "rsa-sha1";
  std::string metodoDigest = std::string(kDSig) + "sha1";
  if (digest == dgstSHA256) {
    metodoAssinatura = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
    metodoDigest = "http://www.w3.org/2001/04/xmlenc#sha256";
  } else if (digest == dgstSHA512) {
    metodoAssinatura = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512";
    metodoDigest = "http://www.w3.org/2001/04/xmlenc#sha512";
  }
  const std::string c14n = canonicalizacaoExclusiva ? kExcC14N : kC14N;
  // An empty uri gives URI="" (the whole document); otherwise "#" plus the id.
  const std::string referencia = uri.empty() ? std::string() : "#" + std::string(uri);

  // Both attribute texts are appended right after the name or the closing quote, so each must
  // start with a blank to stay well-formed.
  std::string t = "<Signature xmlns=\"" + std::string(kDSig) + "\"" + std::string(atributosSignature) + ">";
  t += "<SignedInfo>";
  t += Algoritmo("CanonicalizationMethod", c14n);
  t += Algoritmo("SignatureMethod", metodoAssinatura);
  t += "<Reference URI=\"" + referencia + "\">";
  // The same canonicalization chosen for SignedInfo is also the second transform, after the
  // enveloped-signature one.
  t += "<Transforms>" + Algoritmo("Transform", kEnveloped) + Algoritmo("Transform", c14n) + "</Transforms>";
  t += Algoritmo("DigestMethod", metodoDigest);
  // DigestValue and SignatureValue are left empty in the template; X509Data is added only when
  // comCertificado is set.
  t += "<DigestValue></DigestValue>";
  t += "</Reference></SignedInfo>";
  t += "<SignatureValue" + std::string(atributosSignatureValue) + "></SignatureValue>";
  t += "<KeyInfo>";
  if (comCertificado) t += "<X509Data><X509Certificate></X509Certificate></X509Data>";
  t += "</KeyInfo></Signature>";
  return t;
}

std::string LocalizarURIReferencia(std::string_view xml, std::string_view elemento, std::string_view atributoId) {
  const std::string atributo = atributoId.empty() ? std::string("Id") : std::string(atributoId);
  std::size_t inicio = 0;
  if (!elemento.empty()) {
    inicio = xml.find("<" + std::string(elemento));
    if (inicio == std::string_view::npos) return {};
  }
  // Takes the first "Id=" at or after the element, e.g. <infNFe Id="NFe1"> gives NFe1; a missing
  // element or attribute returns empty, while a missing double quote throws.
  const std::size_t pAtributo = xml.find(atributo + "=", inicio);
  if (pAtributo == std::string_view::npos) return {};
  const std::size_t aspas1 = xml.find('"', pAtributo + 2);
  if (aspas1 == std::string_view::npos) throw EDUDeDFeException("Não encontrei inicio do URI: aspas inicial");
  const std::size_t aspas2 = xml.find('"', aspas1 + 1);
  if (aspas2 == std::string_view::npos) throw EDUDeDFeException("Não encontrei inicio do URI: aspas final");
  return std::string(xml.substr(aspas1 + 1, aspas2 - aspas1 - 1));
}

std::string IsolarElementoComNamespace(std::string_view xml, std::string_view elemento, std::string_view ns) {
  const std::string nome(elemento);
  std::string declaracao;
  // Only the first "<?...?>" is kept; it is put back in front of the result at the end.
  if (const std::size_t a = xml.find("<?"); a != std::string_view::npos) {
    if (const std::size_t b = xml.find("?>", a); b != std::string_view::npos) declaracao = xml.substr(a, b + 2 - a);
  }

  std::string resultado;
  const std::string abertura = "<" + nome + " xmlns";
  const std::string fechamento = "</" + nome + ">";
  if (const std::size_t a = xml.find(abertura); a != std::string_view::npos) {
    const std::size_t corpo = a + abertura.size();
    std::size_t fim = 0;
    // When the element carries an xmlns right after its name, its body is copied whole and closed
    // with a plain "</name>", whatever blanks its end tag had.
    const std::size_t b = AcharFimElemento(xml, nome, corpo, fim);
    if (b != std::string_view::npos && b > corpo) resultado = abertura + std::string(xml.substr(corpo, b - corpo)) + fechamento;
  }
  if (resultado.empty()) {
    std::string conteudo = ConteudoElemento(xml, nome);
    if (conteudo.empty()) {
      std::size_t ignorado = 0;
      // The prefixed form is tried only when no unprefixed element exists, e.g.
      // "<nfeProc><ns2:NFe>X</ns2:NFe></nfeProc>" with "NFe" and ns U gives "<NFe
      // xmlns=\"U\">X</NFe>".
      if (AcharInicioElemento(xml, nome, ignorado) == std::string_view::npos) {
        const std::string prefixado = AcharNomePrefixado(xml, nome);
        if (!prefixado.empty()) conteudo = ConteudoElemento(xml, prefixado);
      }
    }
    if (!conteudo.empty()) resultado = "<" + nome + " xmlns=\"" + std::string(ns) + "\">" + conteudo + fechamento;
  }
  return resultado.empty() ? std::string() : declaracao + resultado;
}

std::string CalcularHashCSRT(std::string_view csrt, std::string_view chave) {
  // The hash covers the Windows-1252 bytes of csrt followed by chave; the 20-byte SHA-1 digest
  // becomes 28 Base64 characters.
  const std::string bytes = base::Utf8ToCp1252(std::string(csrt) + std::string(chave));
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return base::EncodeBase64(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string AjustarNumeroEndereco(bool ajustar, std::string_view numero) {
  std::string n = base::Trim(numero);
  // Only one- or two-digit numbers are padded to three: "7" gives "007", "12" gives "012"; "123"
  // and "S/N" come back only trimmed.
  if (ajustar && base::IsAllDigits(n)) {
    if (n.size() == 1) return "00" + n;
    if (n.size() == 2) return "0" + n;
  }
  return n;
}

}  // namespace DUDeDFeUtil

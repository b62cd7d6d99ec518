// fuzz-seeds: tests/fuzz/seeds/assinatura/* tests/data/samples/*.xml tests/data/dfe_ssl/*.xml
// fuzz-dict: xml.dict
// The signature verifier over a document under check (an NF-e, an event, an
// invalidation, an answer SEFAZ signed): every signature of the document, and the one
// beside the element the bytes pick. It answers or refuses with a reason, never with
// the shop's own key; and a document it passes passes a plain check written here
// apart from it: one element with the referenced Id, its canonical form (the
// enveloped signature left out) digested as DigestMethod says, and SignedInfo,
// canonicalised as its CanonicalizationMethod says, signed under SignatureMethod by
// the certificate the signature carries (an exclusive canonicalisation with the
// prefixes its InclusiveNamespaces lists); every NFe, evento, inutNFe and cancNFe
// carries one such signature of its own; and every infNFe, infEvento, infInut and
// infCanc but those of SEFAZ's answers is one a signature covers. The seeds are test
// documents signed with a test certificate.
#include <libxml/c14n.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "base/base64.h"
#include "dfe_ssl/dfe_ssl.h"
#include "dfe_ssl/libxml2/xmlsign.h"
#include "fuzz.h"
#include "nfe/xml/xml_parse.h"

namespace {

constexpr const char* kDSig = "http://www.w3.org/2000/09/xmldsig#";
constexpr std::array<const char*, 4> kElementos = {"", "infNFe", "infEvento", "infInut"};

TDFeSSLXmlSignLibXml2& Verificador() {
  static TDFeSSL* ssl = [] {
    auto* s = new TDFeSSL();  // the process's for its lifetime
    s->SetSSLCryptLib(cryOpenSSL);
    s->SetSSLXmlSignLib(xsLibXml2);
    return s;
  }();
  return dynamic_cast<TDFeSSLXmlSignLibXml2&>(ssl->SSLXmlSignClass());
}

// ---- the plain check --------------------------------------------------------------

bool Dsig(xmlNodePtr no, const char* nome) {
  return no && no->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(no->name), nome) == 0 &&
         no->ns && no->ns->href && std::strcmp(reinterpret_cast<const char*>(no->ns->href), kDSig) == 0;
}

std::vector<xmlNodePtr> Filhos(xmlNodePtr pai, const char* nome) {
  std::vector<xmlNodePtr> filhos;
  for (xmlNodePtr n = pai ? pai->children : nullptr; n; n = n->next)
    if (Dsig(n, nome)) filhos.push_back(n);
  return filhos;
}

xmlNodePtr Filho(xmlNodePtr pai, const char* nome) {
  const std::vector<xmlNodePtr> filhos = Filhos(pai, nome);
  return filhos.empty() ? nullptr : filhos.front();
}

// The first descendant of that name, in document order.
xmlNodePtr Descendente(xmlNodePtr pai, const char* nome) {
  for (xmlNodePtr n = pai ? pai->children : nullptr; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (Dsig(n, nome)) return n;
    if (xmlNodePtr achado = Descendente(n, nome)) return achado;
  }
  return nullptr;
}

std::string Atributo(xmlNodePtr no, const char* nome) {
  if (!no) return "";
  xmlChar* v = xmlGetNoNsProp(no, reinterpret_cast<const xmlChar*>(nome));
  std::string s = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return s;
}

std::string Base64(xmlNodePtr no) {
  if (!no) return "";
  xmlChar* v = xmlNodeGetContent(no);
  std::string texto = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  std::erase_if(texto, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
  std::string bytes;
  return base::TryDecodeBase64(texto, bytes) ? bytes : "";
}

void Elementos(xmlNodePtr no, std::vector<xmlNodePtr>& todos) {
  for (; no; no = no->next) {
    if (no->type != XML_ELEMENT_NODE) continue;
    todos.push_back(no);
    Elementos(no->children, todos);
  }
}

struct Recorte {
  xmlNodePtr dentro;  // nullptr: the whole document
  xmlNodePtr fora;    // nullptr: nothing left out
};

int Visivel(void* dados, xmlNodePtr no, xmlNodePtr pai) {
  const auto* r = static_cast<const Recorte*>(dados);
  bool dentro = r->dentro == nullptr, fora = false;
  for (xmlNodePtr n = (no->type == XML_NAMESPACE_DECL || no->type == XML_ATTRIBUTE_NODE) ? pai : no; n; n = n->parent) {
    if (n == r->fora) fora = true;
    if (n == r->dentro) dentro = true;
  }
  return dentro && !fora;
}

int Anexar(void* destino, const char* dados, int n) {
  static_cast<std::string*>(destino)->append(dados, static_cast<std::size_t>(n));
  return n;
}

// The PrefixList of the InclusiveNamespaces an exclusive canonicalisation carries.
std::vector<std::string> Inclusivos(xmlNodePtr algoritmo, int modo) {
  std::vector<std::string> prefixos;
  if (modo != XML_C14N_EXCLUSIVE_1_0) return prefixos;
  for (xmlNodePtr n = algoritmo ? algoritmo->children : nullptr; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE || !xmlStrEqual(n->name, BAD_CAST "InclusiveNamespaces") || !n->ns ||
        !xmlStrEqual(n->ns->href, BAD_CAST "http://www.w3.org/2001/10/xml-exc-c14n#"))
      continue;
    std::istringstream lista(Atributo(n, "PrefixList"));
    for (std::string prefixo; lista >> prefixo;) prefixos.push_back(prefixo);
    break;
  }
  return prefixos;
}

bool Canonico(xmlDocPtr doc, Recorte recorte, int modo, bool comentarios, std::string& saida,
              std::vector<std::string> inclusivos) {
  std::vector<xmlChar*> lista;
  for (std::string& prefixo : inclusivos) lista.push_back(BAD_CAST prefixo.data());
  lista.push_back(nullptr);
  xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(Anexar, nullptr, &saida, nullptr);
  const int rc = xmlC14NExecute(doc, Visivel, &recorte, modo, inclusivos.empty() ? nullptr : lista.data(), comentarios,
                                buffer);
  return xmlOutputBufferClose(buffer) >= 0 && rc >= 0 && !saida.empty();
}

bool Modo(const std::string& algoritmo, int& modo, bool& comentarios) {
  static const std::pair<const char*, int> conhecidos[] = {
      {"http://www.w3.org/TR/2001/REC-xml-c14n-20010315", XML_C14N_1_0},
      {"http://www.w3.org/2001/10/xml-exc-c14n#", XML_C14N_EXCLUSIVE_1_0},
      {"http://www.w3.org/2006/12/xml-c14n11", XML_C14N_1_1}};
  for (const auto& [nome, valor] : conhecidos) {
    const std::string base = nome;
    if (algoritmo == base || algoritmo == base + (base.back() == '#' ? "" : "#") + "WithComments") {
      modo = valor;
      comentarios = algoritmo != base;
      return true;
    }
  }
  return false;
}

const EVP_MD* Digest(const std::string& algoritmo) {
  if (algoritmo == "http://www.w3.org/2000/09/xmldsig#sha1") return EVP_sha1();
  if (algoritmo == "http://www.w3.org/2001/04/xmlenc#sha256") return EVP_sha256();
  if (algoritmo == "http://www.w3.org/2001/04/xmlenc#sha512") return EVP_sha512();
  return nullptr;
}

const EVP_MD* Assinatura(const std::string& algoritmo) {
  if (algoritmo == "http://www.w3.org/2000/09/xmldsig#rsa-sha1") return EVP_sha1();
  if (algoritmo == "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256") return EVP_sha256();
  if (algoritmo == "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512") return EVP_sha512();
  return nullptr;
}

// coberto: the element the signature's reference names (none for the whole document).
bool ConfereAssinatura(xmlDocPtr doc, xmlNodePtr assinatura, const std::vector<xmlNodePtr>& elementos,
                       xmlNodePtr& coberto) {
  xmlNodePtr info = Filho(assinatura, "SignedInfo");
  const std::vector<xmlNodePtr> referencias = Filhos(info, "Reference");
  if (referencias.size() != 1) return false;
  xmlNodePtr referencia = referencias.front();

  Recorte recorte{nullptr, nullptr};
  const std::string uri = Atributo(referencia, "URI");
  if (!uri.empty()) {
    if (uri[0] != '#') return false;
    int achados = 0;
    for (xmlNodePtr e : elementos) {
      if (xmlHasNsProp(e, reinterpret_cast<const xmlChar*>("Id"), nullptr) && Atributo(e, "Id") == uri.substr(1)) {
        recorte.dentro = e;
        ++achados;
      }
    }
    if (achados != 1) return false;
  }
  coberto = recorte.dentro;
  int modo = XML_C14N_1_0;
  bool comentarios = false;
  std::vector<std::string> inclusivos;
  for (xmlNodePtr t : Filhos(Filho(referencia, "Transforms"), "Transform")) {
    const std::string algoritmo = Atributo(t, "Algorithm");
    if (algoritmo == "http://www.w3.org/2000/09/xmldsig#enveloped-signature")
      recorte.fora = assinatura;
    else if (!Modo(algoritmo, modo, comentarios))
      return false;
    else
      inclusivos = Inclusivos(t, modo);
  }
  const EVP_MD* md = Digest(Atributo(Filho(referencia, "DigestMethod"), "Algorithm"));
  std::string dados;
  // A same-document reference leaves the comments out.
  if (!md || !Canonico(doc, recorte, modo, false, dados, inclusivos)) return false;
  unsigned char resumo[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  if (EVP_Digest(dados.data(), dados.size(), resumo, &tamanho, md, nullptr) != 1) return false;
  if (Base64(Filho(referencia, "DigestValue")) != std::string(reinterpret_cast<char*>(resumo), tamanho)) return false;

  std::string infoCanonica;
  xmlNodePtr metodo = Filho(info, "CanonicalizationMethod");
  if (!Modo(Atributo(metodo, "Algorithm"), modo, comentarios) ||
      !Canonico(doc, Recorte{info, nullptr}, modo, comentarios, infoCanonica, Inclusivos(metodo, modo)))
    return false;
  const EVP_MD* mdAssinatura = Assinatura(Atributo(Filho(info, "SignatureMethod"), "Algorithm"));
  const std::string der = Base64(Descendente(Filho(assinatura, "KeyInfo"), "X509Certificate"));
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
  const std::string valor = Base64(Filho(assinatura, "SignatureValue"));
  if (!mdAssinatura || !cert || valor.empty()) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, mdAssinatura, nullptr, X509_get0_pubkey(cert.get())) == 1 &&
         EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(valor.data()), valor.size(),
                          reinterpret_cast<const unsigned char*>(infoCanonica.data()), infoCanonica.size()) == 1;
}

// Every signature of the document, not looking inside one.
bool ConfereTodas(std::string_view texto) {
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(nullptr, xmlFreeDoc);
  if (!fuzz::Quietly([&] { doc.reset(nfe_xml::ParseMemory(texto)); })) return false;
  std::vector<xmlNodePtr> elementos;
  Elementos(xmlDocGetRootElement(doc.get()), elementos);
  int assinaturas = 0;
  std::vector<xmlNodePtr> pais, cobertos;
  for (xmlNodePtr e : elementos) {
    if (!Dsig(e, "Signature")) continue;
    bool aninhada = false;
    for (xmlNodePtr n = e->parent; n; n = n->parent) aninhada = aninhada || Dsig(n, "Signature");
    if (aninhada) continue;
    ++assinaturas;
    xmlNodePtr coberto = nullptr;
    if (!ConfereAssinatura(doc.get(), e, elementos, coberto)) return false;
    pais.push_back(e->parent);
    cobertos.push_back(coberto);
  }
  // Every signed part of a document the shop signs is covered by a signature, but the
  // part of SEFAZ's answer beside it.
  const auto nome = [](xmlNodePtr e) { return std::string(reinterpret_cast<const char*>(e->name)); };
  for (xmlNodePtr e : elementos) {
    const std::string n = nome(e);
    if (n != "infNFe" && n != "infEvento" && n != "infInut" && n != "infCanc") continue;
    const std::string pai = e->parent && e->parent->type == XML_ELEMENT_NODE ? nome(e->parent) : "";
    const bool daResposta = (pai == "retEvento" && n == "infEvento") || (pai == "retInutNFe" && n == "infInut") ||
                            (pai == "retCancNFe" && n == "infCanc");
    if (!daResposta && std::find(cobertos.begin(), cobertos.end(), e) == cobertos.end()) return false;
  }
  // Every document the shop signs carries a signature of its own.
  for (xmlNodePtr e : elementos) {
    for (const char* nome : {"NFe", "evento", "inutNFe", "cancNFe"}) {
      if (std::strcmp(reinterpret_cast<const char*>(e->name), nome) == 0 &&
          std::find(pais.begin(), pais.end(), e) == pais.end())
        return false;
    }
  }
  return assinaturas > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string texto(fuzz::Text(data, size));
  TDFeSSLXmlSignLibXml2& verificador = Verificador();
  std::string motivo;
  int quantidade = 0;
  bool valida = false;
  fuzz::Quietly([&] { valida = verificador.VerificarTodasAssinaturas(texto, motivo, quantidade); });
  if (valida) FUZZ_CHECK(ConfereTodas(texto));

  const char* elemento = kElementos[fuzz::Semente(texto) % kElementos.size()];
  fuzz::Quietly([&] { (void)verificador.VerificarAssinatura(texto, motivo, elemento, "", "", "", ""); });
  return 0;
}

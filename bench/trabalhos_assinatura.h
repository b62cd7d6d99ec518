#pragma once
// The work the signer benchmark times, shared with bench_instrucoes: the signer
// through the front, and the bare work any enveloped signature needs (libxml2 parse,
// inclusive C14N 1.0 of infNFe, SHA-1 of it, C14N of SignedInfo and one RSA-2048
// signature).
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <string>

#include "base/base64.h"
#include "dfe_ssl/dfe_ssl.h"
#include "nfe/util/dfe_util.h"

namespace bench_assinatura {

inline const std::string kSenha = "bench";

// The note without the signature its sample came with.
inline std::string SemAssinatura(std::string documento) {
  const std::size_t assinatura = documento.find("<Signature");
  if (assinatura != std::string::npos)
    documento.erase(assinatura, documento.find("</Signature>") + 12 - assinatura);
  return documento;
}

// A fresh RSA-2048 key with a self-signed certificate, and both as a PKCS#12.
struct Chaves {
  EVP_PKEY* chave = nullptr;
  std::string pfx;
  Chaves() {
    chave = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_NAME* nome = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("BENCH LTDA:11222333000181"), -1, -1, 0);
    X509_set_issuer_name(cert, nome);
    X509_set_pubkey(cert, chave);
    X509_sign(cert, chave, EVP_sha256());
    PKCS12* p12 = PKCS12_create(kSenha.c_str(), nullptr, chave, cert, nullptr, 0, 0, 0, 0, 0);
    unsigned char* der = nullptr;
    const int tamanho = i2d_PKCS12(p12, &der);
    pfx.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(tamanho));
    OPENSSL_free(der);
    PKCS12_free(p12);
    X509_free(cert);
  }
  ~Chaves() { EVP_PKEY_free(chave); }
  Chaves(const Chaves&) = delete;
  Chaves& operator=(const Chaves&) = delete;
};

// The front with the libxml2 signer and the key loaded, as the product signs.
inline void PrepararAssinador(TDFeSSL& ssl, const Chaves& chaves) {
  ssl.SetSSLCryptLib(cryOpenSSL);
  ssl.SetSSLXmlSignLib(xsLibXml2);
  ssl.SetDadosPFX(chaves.pfx);
  ssl.SetSenha(kSenha);
  ssl.CarregarCertificado();
}

inline std::string Assinar(TDFeSSL& ssl, const std::string& xml) { return ssl.Assinar(xml, "NFe", "infNFe"); }

namespace detalhe {

inline int ApenasInfNFe(void* alvo, xmlNodePtr no, xmlNodePtr pai) {
  xmlNodePtr n = (no->type == XML_NAMESPACE_DECL || no->type == XML_ATTRIBUTE_NODE) ? pai : no;
  for (; n; n = n->parent)
    if (n == alvo) return 1;
  return 0;
}

inline std::string C14N(xmlDocPtr doc, xmlNodePtr alvo) {
  xmlOutputBufferPtr saida = xmlAllocOutputBuffer(nullptr);
  xmlC14NExecute(doc, alvo ? ApenasInfNFe : nullptr, alvo, XML_C14N_1_0, nullptr, 0, saida);
  std::string texto(reinterpret_cast<const char*>(xmlOutputBufferGetContent(saida)), xmlOutputBufferGetSize(saida));
  xmlOutputBufferClose(saida);
  return texto;
}

inline xmlNodePtr Buscar(xmlNodePtr no, const char* nome) {
  for (; no; no = no->next) {
    if (no->type != XML_ELEMENT_NODE) continue;
    if (xmlStrEqual(no->name, reinterpret_cast<const xmlChar*>(nome))) return no;
    if (xmlNodePtr achado = Buscar(no->children, nome)) return achado;
  }
  return nullptr;
}

}  // namespace detalhe

// What any signer has to do, with nothing around it; the signature value.
inline std::string TrabalhoNu(const std::string& xml, EVP_PKEY* chave) {
  using namespace detalhe;
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
  const std::string infNFe = C14N(doc, Buscar(xmlDocGetRootElement(doc), "infNFe"));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  EVP_Digest(infNFe.data(), infNFe.size(), digest, &tamanho, EVP_sha1(), nullptr);
  const std::string modelo = DUDeDFeUtil::MontarModeloAssinatura("NFe1", true, "", dgstSHA1, "", false);
  std::string signedInfo =
      modelo.substr(modelo.find("<SignedInfo>"), modelo.find("<SignatureValue") - modelo.find("<SignedInfo>"));
  signedInfo.insert(signedInfo.find("<SignedInfo>") + 11, " xmlns=\"http://www.w3.org/2000/09/xmldsig#\"");
  signedInfo.insert(signedInfo.find("</DigestValue>"),
                    base::EncodeBase64(std::string(reinterpret_cast<const char*>(digest), tamanho)));
  xmlDocPtr info = xmlReadMemory(signedInfo.data(), static_cast<int>(signedInfo.size()), nullptr, nullptr, 0);
  const std::string infoCanonico = C14N(info, nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::size_t tamanhoAssinatura = 512;
  unsigned char assinatura[512];
  EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, chave);
  EVP_DigestSign(ctx, assinatura, &tamanhoAssinatura, reinterpret_cast<const unsigned char*>(infoCanonico.data()),
                 infoCanonico.size());
  EVP_MD_CTX_free(ctx);
  xmlFreeDoc(info);
  xmlFreeDoc(doc);
  return std::string(reinterpret_cast<const char*>(assinatura), tamanhoAssinatura);
}

}  // namespace bench_assinatura

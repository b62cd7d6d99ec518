#pragma once
// A signed document as other emitters write it: its XML-DSig signature under a
// namespace prefix (<ds:Signature xmlns:ds="...">) instead of the default namespace.
// The document signed by the project's signer is rewritten so and signed again by the
// xmlsec1 command, a signer of its own: the digest of the signed element stays what it
// was, the SignatureValue is made over the prefixed SignedInfo. The result is the text
// xmlsec1 writes, as such an emitter would store it.
#include <gtest/gtest.h>

#include <string>

#include "base/files.h"
#include "base/text.h"
#include "support/pki.h"

namespace testassinatura {

inline constexpr const char* kXmlDsig = "http://www.w3.org/2000/09/xmldsig#";

// The signature block of the document with every element under that prefix, and its
// values emptied for the signer to fill.
inline std::string ModeloPrefixado(const std::string& assinado, const std::string& prefixo) {
  const std::string abertura = std::string("<Signature xmlns=\"") + kXmlDsig + "\">";
  const std::size_t inicio = assinado.find(abertura);
  const std::size_t fim = assinado.find("</Signature>", inicio);
  EXPECT_NE(fim, std::string::npos) << "sem Signature do XML-DSig";
  if (fim == std::string::npos) return assinado;
  std::string bloco = assinado.substr(inicio + abertura.size(), fim - inicio - abertura.size());
  for (const char* valor : {"DigestValue", "SignatureValue", "X509Certificate"}) {
    const std::string ini = std::string("<") + valor + ">";
    const std::size_t a = bloco.find(ini);
    const std::size_t b = bloco.find(std::string("</") + valor + ">", a);
    if (a != std::string::npos && b != std::string::npos) bloco.erase(a + ini.size(), b - a - ini.size());
  }
  bloco = base::ReplaceAll(base::ReplaceAll(bloco, "</", "\x01"), "<", "<" + prefixo + ":");
  bloco = base::ReplaceAll(bloco, "\x01", "</" + prefixo + ":");
  return assinado.substr(0, inicio) + "<" + prefixo + ":Signature xmlns:" + prefixo + "=\"" + kXmlDsig + "\">" +
         bloco + "</" + prefixo + ":Signature>" + assinado.substr(fim + 12);
}

// The document (one element signed, its Id attribute "Id") with its signature under
// the prefix, signed by xmlsec1 with the certificate's key.
inline std::string ComAssinaturaPrefixada(const std::string& assinado, const testpki::Certificado& certificado,
                                          const std::string& elemento = "infNFe", const std::string& prefixo = "ds") {
  testpki::PastaTemporaria pasta("assinatura-prefixada");
  const auto modelo = pasta.Escrever("modelo.xml", ModeloPrefixado(assinado, prefixo));
  const auto chave = pasta.Escrever("chave.pem", certificado.ChavePem());
  const auto cert = pasta.Escrever("cert.pem", certificado.Pem());
  const auto saida = pasta.Caminho() / "assinado.xml";
  const testpki::ResultadoComando r =
      testpki::Executar("xmlsec1", {"--sign", "--privkey-pem", chave.string() + "," + cert.string(), "--id-attr:Id",
                                    elemento, "--output", saida.string(), modelo.string()});
  EXPECT_EQ(r.codigo, 0) << r.saida;
  return r.codigo == 0 ? base::ReadFileBytes(saida.string()) : std::string();
}

}  // namespace testassinatura

#include "dfe_ssl/xmlsign.h"

#include "base/exceptions.h"
#include "base/text.h"

std::string TDFeSSLXmlSignClass::Assinar(const std::string&, const std::string&, const std::string&, const std::string&,
                                         const std::string&, const std::string&, const std::string&,
                                         const std::string&) {
  throw EDUDeDFeException(NomeClasse() + ".Assinar, não implementado");
}

bool TDFeSSLXmlSignClass::Validar(const std::string&, const std::string&, std::string& MsgErro) {
  MsgErro.clear();
  throw EDUDeDFeException("\"Validar\" não suportado em: " + NomeClasse());
}

bool TDFeSSLXmlSignClass::VerificarAssinatura(const std::string&, std::string& MsgErro, const std::string&,
                                              const std::string&, const std::string&, const std::string&,
                                              const std::string&) {
  MsgErro.clear();
  throw EDUDeDFeException("\"ValidarAssinatura\" não suportado em: " + NomeClasse());
}

TSSLDgst TDFeSSLXmlSignClass::AlgoritmoDigestDoXML(const std::string& ConteudoXML) {
  const std::string marca = "SignatureMethod Algorithm=\"";
  std::string nome = base::TextBetween(ConteudoXML, marca + "http://www.w3.org/2000/09/xmldsig#", "\"");
  if (nome.empty()) nome = base::TextBetween(ConteudoXML, marca + "http://www.w3.org/2001/04/xmldsig-more#", "\"");
  if (nome.empty()) throw EDUDeDFeException("Não foi possivel recuperar o \"Digest Algorithm\" do XML");
  nome = base::LowerCase(nome);
  if (nome == "rsa-sha1") return dgstSHA1;
  if (nome == "rsa-sha256") return dgstSHA256;
  if (nome == "rsa-sha512") return dgstSHA512;
  throw EDUDeDFeException("Digest Algorithm, \"" + nome + "\" não suportado");
}

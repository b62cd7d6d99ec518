/*
 * Default bodies of the signer base: each throws EDUDeDFeException naming the concrete class
 * through the virtual NomeClasse, so a derived signer that overrides only some operations refuses
 * the rest.
 */
#include "dfe_ssl/xmlsign.h"

#include "base/exceptions.h"

std::string TDFeSSLXmlSignClass::Assinar(const std::string&, const std::string&, const std::string&, const std::string&,
                                         const std::string&, const std::string&, const std::string&,
                                         const std::string&) {
  throw EDUDeDFeException(NomeClasse() + ".Assinar, não implementado");
}

bool TDFeSSLXmlSignClass::Validar(const std::string&, const std::string&, std::string& MsgErro) {
  // Emptied before the throw, so a caller that catches keeps no earlier message.
  MsgErro.clear();
  throw EDUDeDFeException("\"Validar\" não suportado em: " + NomeClasse());
}

bool TDFeSSLXmlSignClass::VerificarAssinatura(const std::string&, std::string& MsgErro, const std::string&,
                                              const std::string&, const std::string&, const std::string&,
                                              const std::string&) {
  MsgErro.clear();
  throw EDUDeDFeException("\"ValidarAssinatura\" não suportado em: " + NomeClasse());
}

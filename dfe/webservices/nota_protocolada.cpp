#include "dfe/webservices/nota_protocolada.h"

#include <filesystem>
#include <system_error>

#include "base/text.h"
#include "dfe/componente_nfe.h"
#include "dfe/messages/leitura.h"
#include "dfe/nota_fiscal.h"
#include "dfe/webservices/webservice.h"
#include "nfe/dfe/dfe_util.h"
#include "nfe/proc/proc_nfe.h"
#include "nfe/xml/xml_document.h"

namespace DUDeNotaProtocolada {

NotaFiscal* NotaDaChave(TNotasFiscais& notas, const std::string& chave) {
  const std::string procurada = DUDeDFeUtil::RetirarPrefixoChave(chave);
  if (procurada.empty()) return nullptr;
  for (int i = 0; i < notas.Count(); ++i) {
    if (notas.Items(i).NumID() == procurada) return &notas.Items(i);
  }
  return nullptr;
}

void ConferirDigest(const TDUDeNFe& componente, const NotaFiscal& nota, const std::string& digVal,
                    bool SomenteSeAssinada) {
  if (!componente.Configuracoes().Geral().ValidarDigest() || digVal.empty()) return;
  const std::string& digest = nota.NFe().signature.DigestValue;
  if (SomenteSeAssinada && digest.empty()) return;
  if (digest != digVal) throw EDUDeNFeException("DigestValue do documento " + nota.NumID() + " não confere.");
}

std::string ElementoSerializado(const std::string& elemento) {
  try {
    TDUDeXmlDocument documento;
    DFeLeitura::Carregar(documento, elemento);
    return DFeLeitura::TextoElemento(documento.Root());
  } catch (const std::exception&) {
    return elemento;
  }
}

void GerarNFeProc(TDUDeNFe& componente, NotaFiscal& nota, const std::string& xmlNFe, const std::string& xmlProt,
                  const std::string& versao) {
  TProcNFe proc;
  proc.XML_NFe = DFeLeitura::SemDeclaracao(xmlNFe);
  proc.XML_prot = xmlProt;
  proc.Versao = versao;
  DUDeWebService::AplicarOpcoesGerador(proc.Gerador().Opcoes(), componente.Configuracoes());
  if (!proc.GerarXML()) {
    throw EDUDeNFeException("nfeProc do documento " + nota.NumID() +
                            " não pôde ser gerado: " + base::Join(proc.Gerador().ListaDeAlertas, "; "));
  }
  nota.SetXMLOriginal(proc.Gerador().ArquivoFormatoXML);
}

void GravarNota(TDUDeNFe& componente, NotaFiscal& nota) {
  std::string gravado;
  std::error_code erro;
  if (!nota.NomeArq().empty() && std::filesystem::exists(nota.NomeArq(), erro)) {
    componente.Gravar(nota.NomeArq(), nota.XMLOriginal(), "", true);
    gravado = nota.NomeArq();
  }
  if (gravado != nota.CalcularNomeArquivoCompleto()) nota.GravarXML();
}

}  // namespace DUDeNotaProtocolada

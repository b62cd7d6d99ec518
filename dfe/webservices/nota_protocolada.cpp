/*
 * Gives a loaded note the protocol SEFAZ returned for it. The note is found by key, and the
 * protocol is checked against the note (key, environment, authorisation fields, digest) and
 * against the raw protocol element. That element is serialised again, wrapped with the signed note
 * into nfeProc when authorised, copied into the note's procNFe, and the note is saved.
 * TChavesDaResposta walks an answer's tree, counting infProt and noting the first chNFe outside
 * the request's keys; Conferir then raises. ProtocolarNota checks first and builds the nfeProc
 * before it touches the note, so any failure leaves the note unchanged.
 */
#include "dfe/webservices/nota_protocolada.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/text.h"
#include "dfe/componente_nfe.h"
#include "dfe/messages/respostas.h"
#include "dfe/messages/leitura.h"
#include "dfe/texto_xml.h"
#include "dfe/nota_fiscal.h"
#include "dfe/webservices/webservice.h"
#include "nfe/util/dfe_util.h"
#include "nfe/proc/proc_nfe.h"
#include "nfe/xml/xml_document.h"

namespace DUDeNotaProtocolada {

NotaFiscal* NotaDaChave(TNotasFiscais& notas, const std::string& chave) {
  const std::string procurada = DUDeDFeUtil::RetirarPrefixoChave(chave);
  // A key that is empty once its prefix is gone matches nothing, not even a note whose NumID is
  // empty.
  if (procurada.empty()) return nullptr;
  for (int i = 0; i < notas.Count(); ++i) {
    if (notas.Items(i).NumID() == procurada) return &notas.Items(i);
  }
  return nullptr;
}

NotaFiscal& NotaDoProtocolo(TNotasFiscais& notas, const TProcDFe& p) {
  if (NotaFiscal* nota = NotaDaChave(notas, p.chDFe)) return *nota;
  // With a one-note batch, ConferirProtocolo is tried so the error can name the key that
  // disagreed; when it does not raise, the general error below is raised instead.
  if (notas.Count() == 1) ConferirProtocolo(notas.Items(0), p);
  throw EDUDeNFeException("Protocolo " + p.nProt + " da chave " + p.chDFe +
                          " não corresponde a nenhuma NF-e do lote (chNFe não confere).");
}

// Copies field by field into a TProcDFe with the nfeProc/NFe names, so receipt-poll protocols go
// through the same checks and ProtocolarNota as the others.
TProcDFe ProtocoloDe(const TProtDFeCollectionItem& item) {
  TProcDFe p("", "", "nfeProc", "NFe");
  p.tpAmb = item.tpAmb;
  p.tpAmbInformado = item.tpAmbInformado;
  p.verAplic = item.verAplic;
  p.chDFe = item.chDFe;
  p.dhRecbto = item.dhRecbto;
  p.nProt = item.nProt;
  p.digVal = item.digVal;
  p.cStat = item.cStat;
  p.xMotivo = item.xMotivo;
  p.cMsg = item.cMSg;
  p.xMsg = item.xMsg;
  return p;
}

namespace {

std::string CodigoAmbiente(TDUDeTipoAmbiente ambiente) {
  // Any value other than production is shown as code 2.
  return ambiente == TDUDeTipoAmbiente::taProducao ? "1 (produção)" : "2 (homologação)";
}

}  // namespace

// Checks run in a fixed order (key, tpAmb present, tpAmb equal, authorisation fields, digest), and
// the first failure is the one reported.
void ConferirProtocolo(const NotaFiscal& nota, const TProcDFe& p) {
  const std::string documento = nota.NumID();
  const std::string chave = DUDeDFeUtil::RetirarPrefixoChave(p.chDFe);
  if (chave != documento) {
    throw EDUDeNFeException("Protocolo da chave " + (chave.empty() ? std::string("(vazia)") : chave) +
                            " não pertence ao documento " + documento + " (chNFe não confere).");
  }
  if (!p.tpAmbInformado) {
    throw EDUDeNFeException("Protocolo do documento " + documento + " sem tpAmb para um documento de tpAmb " +
                            CodigoAmbiente(nota.NFe().Ide.tpAmb) + ".");
  }
  if (p.tpAmb != nota.NFe().Ide.tpAmb) {
    throw EDUDeNFeException("Protocolo do documento " + documento + " com tpAmb " + CodigoAmbiente(p.tpAmb) +
                            " para um documento de tpAmb " + CodigoAmbiente(nota.NFe().Ide.tpAmb) + ".");
  }
  // Only a processed cStat must carry nProt and digVal; a rejection may omit both.
  if (TDUDeNFe::CstatProcessado(p.cStat)) {
    if (base::Trim(p.nProt).empty())
      throw EDUDeNFeException("Protocolo de autorização do documento " + documento + " sem nProt.");
    if (base::Trim(p.digVal).empty())
      throw EDUDeNFeException("Protocolo de autorização do documento " + documento + " sem digVal.");
  }
  // An authorisation names the document it authorises by its digest: a note without
  // one (loaded unsigned) cannot be shown to be that document.
  const std::string& digest = nota.NFe().signature.DigestValue;
  // An empty digVal is never compared. Example: an unsigned note (empty digest) with cStat 100 and
  // any digVal raises; the same note under a rejection carrying a digVal passes; a signed note
  // raises whenever the two differ.
  if (!p.digVal.empty() && (digest != p.digVal && (!digest.empty() || TDUDeNFe::CstatProcessado(p.cStat)))) {
    throw EDUDeNFeException("DigestValue do documento " + documento + " não confere.");
  }
}

void ConferirProtocolo(const NotaFiscal& nota, const TProcDFe& p, const std::string& xmlProt) {
  ConferirProtocolo(nota, p);
  // The reader took the first infProt and chNFe only, so the whole element must hold exactly one
  // of each, naming this note.
  if (!pcnProcNFe::ProtocoloSoDoDocumento(xmlProt, "chNFe", nota.NumID())) {
    throw EDUDeNFeException("Protocolo do documento " + nota.NumID() +
                            " não é um só infProt com uma só chNFe, a do documento: nomeia outra NF-e.");
  }
  TDUDeXmlDocument documento;
  // The text is parsed again only to look for text outside the elements, which no check above
  // reads.
  DFeLeitura::Carregar(documento, xmlProt);
  ConferirTextoForaDosCampos(documento.Root(), "Protocolo do documento " + nota.NumID());
}

void ConferirTextoForaDosCampos(const TDUDeXmlNode* raiz, const std::string& oQue) {
  const std::string texto = DFeLeitura::TextoForaDosCampos(raiz);
  if (!texto.empty()) RecusarTextoForaDosCampos(texto, oQue);
}

void RecusarTextoForaDosCampos(const std::string& texto, const std::string& oQue) {
  throw EDUDeNFeException(oQue + " com texto fora dos seus campos, que nenhuma conferência lê: \"" + texto +
                          "\". A resposta não é aceita.");
}

// Depth-first over element children at any depth. Each infProt is counted, and only the first
// chNFe whose trimmed text is not a request key is kept. Repeated calls, one per part, add to the
// same totals.
void TChavesDaResposta::Contar(const TDUDeXmlNode* no) {
  if (!no) return;
  for (const TDUDeXmlNode* filho : no->Childrens()) {
    if (filho->NodeType() != ntElement) continue;
    if (filho->LocalNameView() == "infProt") ++FProtocolos;
    if (!FOutra && filho->LocalNameView() == "chNFe") {
      std::string chave = base::Trim(filho->Content());
      if (std::find(FChaves.begin(), FChaves.end(), chave) == FChaves.end()) {
        FOutra = true;
        FPrimeiraOutra = std::move(chave);
      }
    }
    Contar(filho);
  }
}

// A foreign key is reported before the count. More infProt than protocols read raises, and fewer
// is allowed.
void TChavesDaResposta::Conferir(int protocolos) const {
  if (FOutra) {
    const std::string pedido =
        FChaves.size() == 1 ? "a do documento " + FChaves.front() : std::string("de documento do pedido");
    throw EDUDeNFeException("Resposta com a chNFe " +
                            (FPrimeiraOutra.empty() ? std::string("(vazia)") : FPrimeiraOutra) + ", que não é " +
                            pedido + ": nomeia outra NF-e.");
  }
  if (FProtocolos > protocolos) {
    throw EDUDeNFeException("Resposta com " + std::to_string(FProtocolos) + " infProt para " +
                            std::to_string(protocolos) + " protocolo(s) lido(s): nomeia outra NF-e.");
  }
}

void ConferirChavesDaResposta(const TDUDeXmlNode* raiz, const std::vector<std::string>& chaves, int protocolos) {
  TChavesDaResposta contadas(chaves);
  contadas.Contar(raiz);
  contadas.Conferir(protocolos);
}

void ConferirChavesDaResposta(const std::string& resposta, const std::vector<std::string>& chaves, int protocolos) {
  TDUDeXmlDocument documento;
  DFeLeitura::Carregar(documento, resposta);
  ConferirChavesDaResposta(documento.Root(), chaves, protocolos);
}

std::vector<std::string> ChavesDoLote(TNotasFiscais& notas) {
  std::vector<std::string> chaves;
  for (int i = 0; i < notas.Count(); ++i) chaves.push_back(notas.Items(i).NumID());
  return chaves;
}

std::string ElementoSerializado(const std::string& elemento) {
  // A text that cannot be read was checked by nothing: it is not kept as it came.
  try {
    TDUDeXmlDocument documento;
    DFeLeitura::Carregar(documento, elemento);
    // Whatever parses is rebuilt from the tree, so the stored text is what the reader saw and not
    // the bytes as received.
    DFeLeitura::TPartesGuardadas partes(elemento.size());
    return DFeLeitura::TextoElemento(documento.Root(), partes);
  } catch (const std::exception&) {
    throw EDUDeNFeException("Elemento da resposta da SEFAZ que não pôde ser lido de novo: a resposta não é guardada.");
  }
}

void ProtocolarNota(TDUDeNFe& componente, NotaFiscal& nota, const TProcDFe& p, const std::string& xml,
                    const std::string& versao) {
  ConferirProtocolo(nota, p, xml);
  // The protocol as the reader serialises it (double quotes, its own namespace), not
  // edited as text.
  const std::string xmlProt = ElementoSerializado(xml);
  std::string nfeProc;
  // The nfeProc is generated before any field of the note changes, so a GerarXML failure throws
  // with the note untouched.
  if (TDUDeNFe::CstatProcessado(p.cStat)) {
    TProcNFe proc;
    proc.XML_NFe = DUDeTextoXML::SemDeclaracao(nota.XMLAssinado());
    proc.XML_prot = xmlProt;
    proc.Versao = versao;
    DUDeWebService::AplicarOpcoesGerador(proc.Gerador().Opcoes(), componente.Configuracoes());
    // A note is never reported authorised without its nfeProc.
    if (!proc.GerarXML()) {
      throw EDUDeNFeException("nfeProc do documento " + nota.NumID() +
                              " não pôde ser gerado: " + base::Join(proc.Gerador().ListaDeAlertas, "; "));
    }
    nfeProc = proc.Gerador().ArquivoFormatoXML;
  }
  TProcNFe& proc = nota.NFe().procNFe;
  proc.tpAmb = p.tpAmb;
  proc.verAplic = p.verAplic;
  // The key is stored without its letter prefix, the same form that ConferirProtocolo compared.
  proc.chNFe = DUDeDFeUtil::RetirarPrefixoChave(p.chDFe);
  proc.dhRecbto = p.dhRecbto;
  proc.nProt = p.nProt;
  proc.digVal = p.digVal;
  proc.cStat = p.cStat;
  proc.xMotivo = p.xMotivo;
  proc.cMsg = p.cMsg;
  proc.xMsg = p.xMsg;
  proc.XML_prot = xmlProt;
  proc.Versao = versao;
  // Only an authorised note has its original XML replaced; a rejected one keeps its signed XML and
  // gains only the procNFe fields.
  if (!nfeProc.empty()) nota.SetXMLOriginal(nfeProc);
}

void GravarNota(TDUDeNFe& componente, NotaFiscal& nota) {
  std::string gravado;
  std::error_code erro;
  // An error from exists is swallowed, so a path that cannot be checked counts as absent and is
  // not overwritten.
  if (!nota.NomeArq().empty() && std::filesystem::exists(nota.NomeArq(), erro)) {
    componente.Gravar(nota.NomeArq(), nota.XMLOriginal(), "", true);
    gravado = nota.NomeArq();
  }
  // The paths are compared as strings: when the loaded file was written under the default name, it
  // is not written a second time.
  if (gravado != nota.CalcularNomeArquivoCompleto()) nota.GravarXML();
}

}  // namespace DUDeNotaProtocolada

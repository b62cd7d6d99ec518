/*
 * Asks the national distribution service for documents of interest, by last NSU, by one NSU or by
 * one key, then names and saves each document returned. DefinirURL reads the national NF-e
 * section, and DefinirDadosMsg builds the request from the trimmed fields. TratarResposta reads
 * the page in place and checks its environment; for statuses 137 and 138 it also checks that the
 * page matches the request, then names every docZip item. FListaArqs gathers each named path until
 * Clear.
 */
#include "dfe/webservices/distribuicao_dfe.h"

#include <cstdint>
#include <filesystem>

#include "base/format.h"
#include "base/system.h"
#include "base/text.h"
#include "dfe/componente_nfe.h"
#include "nfe/conversao/conversao_pcn.h"

TDistribuicaoDFe::TDistribuicaoDFe(TDUDeDFe* Dono) : TNFeWebService(Dono) { TDistribuicaoDFe::Clear(); }

TDistribuicaoDFe::~TDistribuicaoDFe() = default;

void TDistribuicaoDFe::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusDUDeNFe::stDistDFeInt;
  FPLayout = TLayOut::LayDistDFeInt;
  FPArqEnv = "con-dist-dfe";
  FPArqResp = "dist-dfe";
  FPBodyElement = "nfeDistDFeInteresse";
  // No SOAP header: the NF-e base's save and restore keeps it empty.
  FPHeaderElement.clear();
  // A new result object for each query, bound to the owner and the "NFe" document kind.
  FretDistDFeInt = std::make_unique<TRetDistDFeInt>(FPDFeOwner, "NFe");
  FListaArqs.clear();
}

void TDistribuicaoDFe::DefinirURL() {
  // The national distribution is one service for every model: its sections are the
  // NF-e ones, and the table holds no NFC-e national section.
  LerServicoDoLayout(TpcnModeloDF::moNFe, "AN", FPAmbientePedido, ConfNFe().Geral().VersaoDF());
}

void TDistribuicaoDFe::DefinirServicoEAction() {
  FPServico = PrefixoNameSpaceWsdl() + "NFeDistribuicaoDFe";
  FPSoapAction = FPServico + "/nfeDistDFeInteresse";
}

void TDistribuicaoDFe::DefinirDadosMsg() {
  TDistDFeInt pedido(FPVersaoServico, "xmlns=\"" + NFeOwner()->GetNameSpaceURI() + "\"", "nfeDadosMsg", "consChNFe",
                     "chNFe", true);
  pedido.tpAmb = FPAmbientePedido;
  pedido.cUFAutor = FcUFAutor;
  pedido.CNPJCPF = FCNPJCPF;
  pedido.ultNSU = base::Trim(FultNSU);
  pedido.NSU = base::Trim(FNSU);
  pedido.Chave = base::Trim(FchNFe);
  FPDadosMsg = pedido.GerarXML();
}

bool TDistribuicaoDFe::TratarResposta() {
  ExtrairRetorno({"nfeDistDFeInteresseResult", "nfeResultMsg"});
  TRetDistDFeInt& retorno = *FretDistDFeInt;
  // The reader reads the page in place (tens of megabytes of documents): it goes back
  // before anything can raise.
  retorno.XmlRetorno = std::move(FPRetWS);
  const bool lido = retorno.LerXml();
  FPRetWS = std::move(retorno.XmlRetorno);
  // A moved-from string is only valid, not empty, so it is cleared to leave no copy of the page
  // behind.
  retorno.XmlRetorno.clear();
  ConferirLeitura(lido && retorno.cStat != 0, retorno);
  ConferirAmbienteDaResposta(retorno, FPAmbientePedido);
  FPMsg = retorno.xMotivo;
  // Any other status returns false after the message is set, and no item is named or saved.
  if (retorno.cStat != 137 && retorno.cStat != 138) return false;
  ConferirPedido(retorno);
  for (const auto& item : retorno.docZip) NomearESalvar(*item);
  return true;
}

void TDistribuicaoDFe::ConferirPedido(const TRetDistDFeInt& retorno) const {
  const std::string nsu = base::Trim(FNSU);
  const std::string chave = base::Trim(FchNFe);
  if (nsu.empty() && chave.empty()) {
    // The request sends a last NSU that is not a number as 0.
    const std::int64_t pedido = base::StrToInt64Def(base::Trim(FultNSU), 0);
    // Example: a request for ultNSU 100 with an answer whose ultNSU is 90 raises. A non-numeric
    // ultNSU in the answer reads as 0.
    if (base::StrToInt64Def(retorno.ultNSU, 0) < pedido) {
      throw EDUDeNFeException("Resposta da distribuição com ultNSU " + retorno.ultNSU + " anterior ao pedido (" +
                              base::Trim(FultNSU) + ").");
    }
    return;
  }
  // A query by single NSU gets no key check.
  if (!nsu.empty()) return;
  for (const auto& item : retorno.docZip) {
    // Unreadable or empty items are skipped; NomearESalvar names nothing for them.
    if (item->Ilegivel() || item->XML.empty()) continue;
    // Whatever the schema attribute says, the key is the one of the summary the
    // document filled.
    std::string respondida = item->resDFe.chDFe;
    if (respondida.empty()) respondida = item->resEvento.chDFe;
    if (respondida.empty()) respondida = item->procEvento.chDFe;
    if (respondida == chave) continue;
    throw EDUDeNFeException("Resposta da distribuição com documento da chave " +
                            (respondida.empty() ? std::string("(vazia)") : respondida) + " (NSU " + item->NSU +
                            ") para a chave consultada " + chave + ".");
  }
}

void TDistribuicaoDFe::NomearESalvar(TdocZipCollectionItem& item) {
  // Cleared first, so an item without XML or without a name is left with an empty path.
  FNomeArq.clear();
  item.NomeArq.clear();
  if (item.XML.empty()) return;
  const TRetDistDFeInt& retorno = *FretDistDFeInt;
  const std::string nome = retorno.GerarNomeArquivo(item);
  if (nome.empty()) return;

  TArquivosConfNFe& arquivos = ConfNFe().Arquivos();
  base::TDateTime data = base::Now();
  if (arquivos.EmissaoPathNFe()) {
    data = item.resDFe.dhEmi;
    if (data == 0) data = item.resEvento.dhEvento;
    // If all three dates are 0, the path is built with 0.
    if (data == 0) data = item.procEvento.dhEvento;
  }
  const std::string pasta = retorno.GerarPathDistribuicao(item, data);
  FNomeArq = nome;
  item.NomeArq = (std::filesystem::path(pasta) / nome).string();
  // The path is recorded even when the file is not written.
  FListaArqs.push_back(item.NomeArq);

  const bool evento = item.schema == TSchemaDFe::schresEvento || item.schema == TSchemaDFe::schprocEventoNFe;
  // Event summaries and processed events are written only when event saving is also on.
  if (arquivos.Salvar() && (!evento || arquivos.SalvarEvento())) NFeOwner()->Gravar(nome, item.XML, pasta, true);
}

std::string TDistribuicaoDFe::MensagemDeLog() {
  const TRetDistDFeInt& r = *FretDistDFeInt;
  return base::Format(
      "Versão Layout: %s \r\nAmbiente: %s \r\nVersão Aplicativo: %s \r\nStatus Código: %s \r\nStatus Descrição: %s "
      "\r\nResposta: %s \r\nÚltimo NSU: %s \r\nMáximo NSU: %s \r\n",
      {r.versao, pcnConversao::TpAmbToStr(r.tpAmb), r.verAplic, std::to_string(r.cStat), r.xMotivo,
       DUDeWebService::DataHoraParaLog(r.dhResp), r.ultNSU, r.maxNSU});
}

std::string TDistribuicaoDFe::MensagemDeErro(const std::exception& /*E*/) {
  // The same text is returned whatever the exception.
  return "WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente.";
}

/*
 * Sends a batch of signed notes for authorisation, polls or queries its receipt, and writes the
 * protocols that come back into the loaded notes. TNFeWebServiceLote reads the version, model and
 * state from the first note and checks its environment before choosing header, layout and address.
 * TNFeRecepcao joins each note's NFe element into enviNFe, which may be gzipped into Base64, and
 * reads the answer either as a receipt or as the protocol itself. TNFeRetRecepcao polls while the
 * batch is in processing and matches every protocol to a note before any note takes one.
 * TNFeRecibo reads once and changes no note.
 */
#include "dfe/webservices/autorizacao.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "base/base64.h"
#include "base/format.h"
#include "base/scope_exit.h"
#include "base/system.h"
#include "base/text.h"
#include "dfe/componente_nfe.h"
#include "dfe/messages/compactacao.h"
#include "dfe/messages/leitura.h"
#include "dfe/messages/requisicoes.h"
#include "dfe/nota_fiscal.h"
#include "dfe/webservices/nota_protocolada.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/proc/nota_do_documento.h"
#include "nfe/util/dfe_util.h"

namespace {

using DUDeWebService::DataHoraParaLog;

// An enviNFe over this size is refused before anything is sent (SEFAZ's 500 KB limit,
// counted in thousands).
constexpr std::size_t kTamanhoMaximoDadosMsg = 512000;

// The NFe element of a note's signed XML (any declaration or nfeProc around it left
// out), cut where the note list cuts it: an end tag with a blank before its '>' ends
// it, markup in a comment does not; empty when there is none.
std::string ElementoNFe(const std::string& xml) {
  // Only the first note of the text is taken; a list error or no note gives the empty string,
  // which DefinirDadosMsg turns into an error naming the note.
  const pcnProcNFe::TNotasDoTexto notas = pcnProcNFe::NotasDoTexto(xml);
  if (!notas.Erro.empty() || notas.Trechos.empty()) return "";
  const pcnProcNFe::TNotasDoTexto::TTrecho& nota = notas.Trechos.front();
  return xml.substr(nota.NFeInicio, nota.NFeFim - nota.NFeInicio);
}

// A note brought up to date by its protocol is saved when saving is on, unless only
// processed notes are saved and it is not one.
void GravarNotaProtocolada(TDUDeNFe& componente, NotaFiscal& nota) {
  const TArquivosConfNFe& arquivos = componente.Configuracoes().Arquivos();
  // With Salvar on and SalvarApenasNFeProcessadas off every note is saved; with both on, only one
  // whose Processada() is true.
  if (arquivos.Salvar() && (!arquivos.SalvarApenasNFeProcessadas() || nota.Processada())) {
    DUDeNotaProtocolada::GravarNota(componente, nota);
  }
}

// An answer SEFAZ sent XML-escaped inside its result element instead of as elements.
bool RespostaEscapada(std::string_view texto) { return !base::TrimmedView(texto).starts_with("<"); }

}  // namespace

// ---- TNFeWebServiceLote

TNFeWebServiceLote::TNFeWebServiceLote(TDUDeDFe* Dono, TNotasFiscais& Notas)
    : TNFeWebService(Dono), FNotasFiscais(Notas) {}

// The first note's modelo number becomes text for StrToModeloDF; a number it does not know (ok
// false) falls back to the settings' model, as an empty list does.
TpcnModeloDF TNFeWebServiceLote::ModeloDoLote() const {
  if (FNotasFiscais.Count() > 0) {
    bool ok = false;
    const TpcnModeloDF modelo =
        pcnConversaoNFe::StrToModeloDF(std::to_string(FNotasFiscais.Items(0).NFe().Ide.modelo), ok);
    if (ok) return modelo;
  }
  return ConfNFe().Geral().ModeloDF();
}

void TNFeWebServiceLote::PrepararServico() {
  FVersaoDF = ConfNFe().Geral().VersaoDF();
  if (FNotasFiscais.Count() > 0) {
    bool ok = false;
    // The settings' version stays unless DblToVersaoDF recognises the first note's infNFe version.
    const TpcnVersaoDF versao = pcnConversaoNFe::DblToVersaoDF(FNotasFiscais.Items(0).NFe().infNFe.Versao, ok);
    if (ok) FVersaoDF = versao;
  }
  TNFeWebService::PrepararServico();
  // The header follows the batch's own layout, whatever the settings say.
  if (FVersaoDF < TpcnVersaoDF::ve400) {
    FPHeaderElement = "nfeCabecMsg";
  } else {
    FPHeaderElement.clear();
  }
}

void TNFeWebServiceLote::DefinirURL() {
  const TDUDeTipoAmbiente ambiente = AmbienteConfigurado();
  int cUF = UFConfigurada();
  if (FNotasFiscais.Count() > 0) {
    const TNFe& nfe = FNotasFiscais.Items(0).NFe();
    cUF = nfe.Ide.cUF;
    // Only the first note is checked; a different tpAmb throws before any request or layout is
    // set.
    if (nfe.Ide.tpAmb != ambiente) {
      throw EDUDeNFeException(
          "Ambiente do XML (tpAmb) é diferente do configurado no Componente (Configuracoes.WebServices.Ambiente)");
    }
  }
  const TpcnModeloDF modelo = ModeloDoLote();
  // The request takes the configured state, while the layout and address below follow the first
  // note's cUF.
  DefinirPedido(ambiente, UFConfigurada());
  // EhAutorizacao chooses between the authorisation and the older reception form for this version,
  // model and state; each subclass maps that choice to its own layout.
  FPLayout = LayoutDoLote(NFeOwner()->EhAutorizacao(FVersaoDF, modelo, cUF));

  const std::string uf = NFeOwner()->UFDoServico(pcnConversao::cUFToUF(cUF));
  LerServicoDoLayout(modelo, uf, ambiente, FVersaoDF);
}

// ---- TNFeRecepcao

TNFeRecepcao::TNFeRecepcao(TDUDeDFe* Dono, TNotasFiscais& Notas) : TNFeWebServiceLote(Dono, Notas) {
  // Called qualified from the constructor, where a virtual call would not reach a subclass anyway.
  TNFeRecepcao::Clear();
}

TNFeRecepcao::~TNFeRecepcao() = default;

std::string TNFeRecepcao::Lote() const { return base::Trim(FLote); }
std::string TNFeRecepcao::Recibo() const { return base::Trim(FRecibo); }

void TNFeRecepcao::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusDUDeNFe::stNFeRecepcao;
  FPLayout = TLayOut::LayNfeRecepcao;
  FPArqEnv = "env-lot";
  // FSincrono is still false at construction, so the first Clear picks "rec"; PrefixoNomeArquivo
  // sets the synchronous names again when the answer is saved.
  FPArqResp = FSincrono ? "pro-lot" : "rec";
  FdhRecbto = 0;
  FTMed = 0;
  FProtocolo.clear();
  FRecibo.clear();
  FNFeRetornoSincrono = std::make_unique<TRetConsSitNFe>("");
  FNFeRetorno = std::make_unique<TretEnvDFe>();
}

void TNFeRecepcao::PrepararServico() {
  const int quantidade = FNotasFiscais.Count();
  // The settings' model, not the first note's, decides: NFC-e forces synchronous mode and one
  // note, any other model allows 50, so 51 NF-e reports "Quantidade atual: 51".
  if (ConfNFe().Geral().ModeloDF() == TpcnModeloDF::moNFCe) {
    FSincrono = true;
    if (quantidade > 1) {
      DispararErro("ERRO: Conjunto de NFC-e transmitidas (máximo de 1 NFC-e) excedido. Quantidade atual: " +
                   std::to_string(quantidade));
    }
  } else if (quantidade > 50) {
    DispararErro("ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: " +
                 std::to_string(quantidade));
  }
  TNFeWebServiceLote::PrepararServico();
}

void TNFeRecepcao::DefinirServicoEAction() {
  const bool ve400 = FVersaoDF == TpcnVersaoDF::ve400;
  if (FPLayout == TLayOut::LayNfeRecepcao) {
    DefinirServicoAnterior("NfeRecepcao2");
  } else {
    DefinirServicoDaVersao(FVersaoDF, "NfeAutorizacao", "NFeAutorizacao4", "nfeAutorizacaoLote");
  }
  if (FZipado) {
    // A zipped 4.00 batch appends "ZIP" to the action and earlier versions "LoteZip"; either way
    // the body element becomes nfeDadosMsgZip.
    FPSoapAction += ve400 ? "ZIP" : "LoteZip";
    FPBodyElement = "nfeDadosMsgZip";
  } else {
    FPBodyElement = "nfeDadosMsg";
  }
}

void TNFeRecepcao::DefinirDadosMsg() {
  std::string indSinc;
  // indSinc is left out only for the older reception layout of an NF-e before 3.10; the
  // authorisation layout, NFC-e and any version from 3.10 on send it.
  if (FPLayout == TLayOut::LayNfeAutorizacao || ConfNFe().Geral().ModeloDF() == TpcnModeloDF::moNFCe ||
      FVersaoDF >= TpcnVersaoDF::ve310) {
    indSinc = std::string("<indSinc>") + (FSincrono ? "1" : "0") + "</indSinc>";
  }
  std::string notas;
  for (int i = 0; i < FNotasFiscais.Count(); ++i) {
    NotaFiscal& nota = FNotasFiscais.Items(i);
    // Reducing each note to its NFe element keeps a declaration or nfeProc around it out of
    // enviNFe; one note without it stops the whole batch.
    const std::string nfe = ElementoNFe(nota.XMLAssinado());
    if (nfe.empty()) throw EDUDeNFeException("XML assinado do documento " + nota.NumID() + " sem o elemento NFe.");
    notas += nfe;
  }
  FPDadosMsg = "<enviNFe xmlns=\"" + NFeOwner()->GetNameSpaceURI() + "\" versao=\"" + FPVersaoServico +
               "\"><idLote>" + base::XmlEncode(FLote) + "</idLote>" + indSinc + notas + "</enviNFe>";
  if (FZipado) {
    // The declaration is put in front before gzip, and the limit below then measures the Base64
    // text, not the plain XML.
    FPDadosMsg = base::EncodeBase64(DFeCompactacao::CompactarGzip(std::string(DFeLeitura::kDeclaracaoXML) + FPDadosMsg));
  }
  // Example: 600000 bytes is over 512000 and reports 585 Kbytes, as 600000 / 1024 is truncated.
  if (FPDadosMsg.size() > kTamanhoMaximoDadosMsg) {
    DispararErro("Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: " +
                 std::to_string(FPDadosMsg.size() / 1024) + " Kbytes");
  }
  // Emptied here, so Recibo reads only what this send's answer gives.
  FRecibo.clear();
}

void TNFeRecepcao::PrepararIntegrador() {
  TNFeWebService::PrepararIntegrador();
  const std::shared_ptr<IDUDeIntegrador> integrador = FPDFeOwner->Integrador();
  if (!integrador) return;
  // Only the first note's parameters reach the integrator; the method flag is true when the
  // configured environment code is 2.
  if (FNotasFiscais.Count() > 0) ParametrosDaNFCe(*integrador, FNotasFiscais.Items(0));
  integrador->SetMetodo("NfeAutorizacaoLote12", FPConfiguracoes->WebServices().AmbienteCodigo() == 2);
}

bool TNFeRecepcao::LeituraAssincrona() const {
  // A synchronous send is still read as a receipt for an NF-e before 3.10; only NFC-e, or 3.10 and
  // later, reads the protocol from the answer itself.
  return !FSincrono ||
         (ConfNFe().Geral().ModeloDF() != TpcnModeloDF::moNFCe && FVersaoDF < TpcnVersaoDF::ve310);
}

bool TNFeRecepcao::TratarResposta() {
  ExtrairRetorno({"nfeAutorizacaoLoteResult", "nfeAutorizacaoResult", "nfeAutorizacaoLoteZipResult", "nfeResultMsg",
                  "nfeResultMsgZip", "nfeRecepcaoLote2Result"});
  try {
    // Any EDUDeNFeException from reading or checking clears status, reason and protocol through
    // RecusarResposta before it goes on to the caller.
    return LeituraAssincrona() ? TratarRespostaAssincrona() : TratarRespostaSincrona();
  } catch (const EDUDeNFeException& e) {
    RecusarResposta(e.Message());
    throw;
  }
}

bool TNFeRecepcao::TratarRespostaAssincrona() {
  TretEnvDFe& r = *FNFeRetorno;
  r.XmlRetorno = FPRetWS;
  const bool lido = r.LerXml();
  // A read that succeeds but leaves cStat at 0 counts as failed too.
  ConferirLeitura(lido && r.cStat != 0, r);
  ConferirAmbienteDaResposta(r, FPAmbientePedido);
  FPCabecalho = r.Cabecalho();
  FdhRecbto = r.infRec.dhRecbto;
  FTMed = r.infRec.tMed;
  FRecibo = r.infRec.nRec;
  FPMsg = xMotivo();
  // Only 103, the batch received, counts as success; the receipt is kept in FRecibo either way.
  return cStat() == 103;
}

bool TNFeRecepcao::TratarRespostaSincrona() {
  TRetConsSitNFe& r = *FNFeRetornoSincrono;
  // The consultation's reader reads the batch answer by its root's children, whatever
  // the root is called; the text is read as it came.
  r.XmlRetorno = FPRetWS;
  const bool lido = r.LerXml();
  ConferirLeitura(lido && r.cStat != 0, r);
  ConferirAmbienteDaResposta(r, FPAmbientePedido);
  const TProcDFe& prot = r.protNFe;
  FPCabecalho = r.Cabecalho();
  FdhRecbto = r.dhRecbto;
  FRecibo = r.nRec;
  // The protocol's status and reason, when present, replace the answer's, so an answer 104 with a
  // protocol 100 gives cStat 100.
  if (prot.cStat > 0) FPCabecalho.cStat = prot.cStat;
  if (!prot.xMotivo.empty()) FPCabecalho.xMotivo = prot.xMotivo;
  FPMsg = xMotivo();
  // Whatever it says, the answer is about the batch's note and no other: a refusal
  // leaves no status behind (TratarResposta).
  if (r.cStat != 104 || !TDUDeNFe::CstatProcessado(prot.cStat)) {
    // Even without a protocol to apply, the answer is checked against the batch's keys; no note is
    // changed and false comes back.
    DUDeNotaProtocolada::ConferirChavesDaResposta(FPRetWS, DUDeNotaProtocolada::ChavesDoLote(FNotasFiscais), 1);
    return false;
  }

  // Set before the note lookup and key checks; a throw from them reaches TratarResposta, whose
  // RecusarResposta clears it again.
  FProtocolo = prot.nProt;
  NotaFiscal& nota = DUDeNotaProtocolada::NotaDoProtocolo(FNotasFiscais, prot);
  DUDeNotaProtocolada::ConferirChavesDaResposta(FPRetWS, {nota.NumID()}, 1);
  // The note takes the protocol first and is saved afterwards, as the settings allow.
  DUDeNotaProtocolada::ProtocolarNota(*NFeOwner(), nota, prot, r.XMLprotNFe, FPVersaoServico);
  GravarNotaProtocolada(*NFeOwner(), nota);
  return true;
}

void TNFeRecepcao::RecusarResposta(const std::string& motivo) {
  FPCabecalho.cStat = 0;
  FPCabecalho.xMotivo = motivo;
  FPMsg = motivo;
  FProtocolo.clear();
}

std::string TNFeRecepcao::PrefixoNomeArquivo() {
  // Example: synchronous with receipt " 123 " saves as pro-rec under "123", synchronous without
  // one as pro-lot under the batch number; asynchronous keeps the name Clear chose.
  if (FSincrono) {
    // A synchronous answer that carried a receipt is saved under the receipt, as the
    // poll that follows it is.
    if (!Recibo().empty()) {
      FPArqResp = "pro-rec";
      return Recibo();
    }
    FPArqResp = "pro-lot";
  }
  return Lote();
}

std::string TNFeRecepcao::MensagemDeLog() {
  // The log follows the object that was read: the protocol fields for a synchronous read, the
  // receipt fields otherwise.
  if (!LeituraAssincrona()) {
    const TRetConsSitNFe& r = *FNFeRetornoSincrono;
    return base::Format(
        "Versão Layout: %s \r\nAmbiente: %s \r\nVersão Aplicativo: %s \r\nStatus Código: %s \r\nStatus Descrição: %s "
        "\r\nUF: %s \r\ndhRecbto: %s \r\nchNFe: %s \r\n",
        {r.versao, pcnConversao::TpAmbToStr(r.tpAmb), r.verAplic, std::to_string(r.protNFe.cStat), r.protNFe.xMotivo,
         pcnConversao::cUFToUF(r.cUF), DataHoraParaLog(r.dhRecbto), r.chNfe});
  }
  const TretEnvDFe& r = *FNFeRetorno;
  return base::Format(
      "Versão Layout: %s \r\nAmbiente: %s \r\nVersão Aplicativo: %s \r\nStatus Código: %s \r\nStatus Descrição: %s "
      "\r\nUF: %s \r\nRecibo: %s \r\nRecebimento: %s \r\nTempo Médio: %s \r\n",
      {r.versao, pcnConversao::TpAmbToStr(r.tpAmb), r.verAplic, std::to_string(r.cStat), r.xMotivo,
       pcnConversao::cUFToUF(r.cUF), r.infRec.nRec, DataHoraParaLog(r.infRec.dhRecbto),
       std::to_string(r.infRec.tMed)});
}

// ---- TNFeWebServiceRecibo

TNFeWebServiceRecibo::TNFeWebServiceRecibo(TDUDeDFe* Dono, TNotasFiscais& Notas)
    : TNFeWebServiceLote(Dono, Notas) {}

TNFeWebServiceRecibo::~TNFeWebServiceRecibo() = default;

std::string TNFeWebServiceRecibo::Recibo() const { return base::Trim(FRecibo); }

void TNFeWebServiceRecibo::LimparResposta() {
  // FRecibo is not touched, so a poll can be repeated for the same receipt after Clear.
  FPArqEnv = "ped-rec";
  FPArqResp = "pro-rec";
  FcMsg = 0;
  FxMsg.clear();
  FNFeRetorno = std::make_unique<TRetConsReciDFe>("NFe");
}

void TNFeWebServiceRecibo::DefinirServicoEAction() {
  if (FPLayout == TLayOut::LayNfeRetRecepcao) {
    DefinirServicoAnterior("NfeRetRecepcao2");
  } else {
    DefinirServicoDaVersao(FVersaoDF, "NfeRetAutorizacao", "NFeRetAutorizacao4", "nfeRetAutorizacaoLote");
  }
}

void TNFeWebServiceRecibo::DefinirDadosMsg() {
  TConsReciDFe consulta(FPVersaoServico, "NFe", "xmlns=\"" + NFeOwner()->GetNameSpaceURI() + "\"");
  consulta.tpAmb = FPAmbientePedido;
  consulta.nRec = FRecibo;
  DUDeWebService::AplicarOpcoesGerador(consulta.Gerador.Opcoes(), *FPConfiguracoes);
  consulta.GerarXML();
  FPDadosMsg = consulta.Gerador.ArquivoFormatoXML;
}

void TNFeWebServiceRecibo::PrepararIntegrador() {
  TNFeWebService::PrepararIntegrador();
  if (const std::shared_ptr<IDUDeIntegrador> integrador = FPDFeOwner->Integrador()) {
    integrador->SetParametro("versaoDados", pcnConversaoNFe::VersaoDFToStr(ConfNFe().Geral().VersaoDF()));
    integrador->SetMetodo("NfeRetAutorizacaoLote12", FPConfiguracoes->WebServices().AmbienteCodigo() == 2);
  }
}

void TNFeWebServiceRecibo::LerResposta() {
  ExtrairRetorno({"nfeRetAutorizacaoResult", "nfeRetAutorizacaoLoteResult", "nfeResultMsg", "nfeRetRecepcao2Result"});
  // Decoding an answer that came as elements would turn "&amp;lt;" in a reason into
  // markup; only an escaped one is decoded, and it is measured again, as it was text
  // in its envelope.
  if (RespostaEscapada(FPRetWS)) {
    // Trimmed after decoding, so the starts-with test and the reader see the document's first tag.
    FPRetWS = base::Trim(base::XmlDecode(FPRetWS));
    ConferirTamanho(FPRetWS);
  }
  TRetConsReciDFe& r = *FNFeRetorno;
  r.Leitor.Arquivo = FPRetWS;
  const bool lido = r.LerXML();
  // As in the send, a read that leaves cStat at 0 counts as failed.
  ConferirLeitura(lido && r.cStat != 0, r);
  ConferirAmbienteDaResposta(r, FPAmbientePedido);
  FPCabecalho = r.Cabecalho();
  FcMsg = r.cMsg;
  FxMsg = r.xMsg;
  FPMsg = xMotivo();
}

namespace {

std::string MensagemDoRecibo(const TRetConsReciDFe& r, bool comMensagemDoFisco) {
  std::string texto = base::Format(
      "Versão Layout: %s \r\nAmbiente: %s \r\nVersão Aplicativo: %s \r\nRecibo: %s \r\nStatus Código: %s \r\nStatus "
      "Descrição: %s \r\nUF: %s \r\n",
      {r.versao, pcnConversao::TpAmbToStr(r.tpAmb), r.verAplic, r.nRec, std::to_string(r.cStat), r.xMotivo,
       pcnConversao::cUFToUF(r.cUF)});
  // Only the receipt poll asks for the cMsg and xMsg lines.
  if (comMensagemDoFisco) texto += base::Format("cMsg: %s \r\nxMsg: %s \r\n", {std::to_string(r.cMsg), r.xMsg});
  return texto;
}

}  // namespace

// ---- TNFeRetRecepcao

TNFeRetRecepcao::TNFeRetRecepcao(TDUDeDFe* Dono, TNotasFiscais& Notas)
    : TNFeWebServiceRecibo(Dono, Notas) {
  TNFeRetRecepcao::Clear();
}

void TNFeRetRecepcao::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusDUDeNFe::stNFeRetRecepcao;
  FPLayout = TLayOut::LayNfeRetRecepcao;
  // Before the answer object is replaced, each note named by a protocol of the last answer has its
  // procNFe emptied, matched by key without its prefix against NumID; in the constructor
  // FNFeRetorno is still null and this is skipped.
  if (FNFeRetorno) {
    for (const auto& protocolo : FNFeRetorno->ProtDFe) {
      const std::string chave = DUDeDFeUtil::RetirarPrefixoChave(protocolo->chDFe);
      for (int i = 0; i < FNotasFiscais.Count(); ++i) {
        if (FNotasFiscais.Items(i).NumID() != chave) continue;
        TProcNFe& proc = FNotasFiscais.Items(i).NFe().procNFe;
        proc.verAplic.clear();
        proc.chNFe.clear();
        proc.dhRecbto = 0;
        proc.nProt.clear();
        proc.digVal.clear();
        proc.cStat = 0;
        proc.xMotivo.clear();
        proc.cMsg = 0;
        proc.xMsg.clear();
      }
    }
  }
  LimparResposta();
}

bool TNFeRetRecepcao::TratarResposta() {
  LerResposta();
  // 105: still in processing, ask again.
  return cStat() == 105;
}
bool TNFeRetRecepcao::Executar() {
  const TWebServicesConf& ws = FPConfiguracoes->WebServices();
  NFeOwner()->SetStatus(TStatusDUDeNFe::stNFeRetRecepcao);
  {
    // The guard sets idle when the block is left, also when a poll throws, so a failed poll never
    // leaves the component marked as polling.
    const base::ScopeExit ocioso([this] { NFeOwner()->SetStatus(TStatusDUDeNFe::stIdle); });
    base::SleepMs(static_cast<int>(ws.AguardarConsultaRet()));
    bool emProcessamento = TNFeWebService::Executar();
    // Example: Tentativas 3 and IntervaloTentativas 500 give at most four polls in all, 1000 ms
    // apart.
    for (int repeticoes = 0; emProcessamento && repeticoes < ws.Tentativas(); ++repeticoes) {
      base::SleepMs(static_cast<int>(std::max(ws.IntervaloTentativas(), 1000u)));
      emProcessamento = TNFeWebService::Executar();
    }
  }
  // A batch still at 105 after the last poll, or any other status, returns false with no note
  // changed.
  if (cStat() != 104) return false;
  try {
    return TratarNotas();
  } catch (const EDUDeNFeException&) {
    // An answer with a protocol that is not the batch's gives no note its protocol
    // and leaves no status that could pass for the batch's.
    FPCabecalho.cStat = 0;
    FProtocolo.clear();
    FChaveNFe.clear();
    throw;
  }
}

bool TNFeRetRecepcao::TratarNotas() {
  const TProtDFeCollection& protocolos = FNFeRetorno->ProtDFe;
  if (protocolos.Count() > 0) {
    // The header's reason becomes the first protocol's, so FPMsg shows the note's reason rather
    // than the batch's.
    FPCabecalho.xMotivo = protocolos.Items(0)->xMotivo;
    FPMsg = xMotivo();
  }
  // Every protocol must be a note's of the batch before any note takes one, so that
  // a refused answer leaves every note as it was; and the answer names no note
  // beyond its protocols'.
  std::vector<NotaFiscal*> notas;
  for (const auto& prot : protocolos) {
    const TProcDFe protocolo = DUDeNotaProtocolada::ProtocoloDe(*prot);
    NotaFiscal& nota = DUDeNotaProtocolada::NotaDoProtocolo(FNotasFiscais, protocolo);
    DUDeNotaProtocolada::ConferirProtocolo(nota, protocolo, prot->XMLprotDFe);
    notas.push_back(&nota);
  }
  DUDeNotaProtocolada::ConferirChavesDaResposta(FPRetWS, DUDeNotaProtocolada::ChavesDoLote(FNotasFiscais),
                                                protocolos.Count());
  // Every matched note takes its protocol, but only one with a processed status is saved.
  for (std::size_t i = 0; i < notas.size(); ++i) {
    const TProtDFeCollectionItem& prot = *protocolos.Items(static_cast<int>(i));
    DUDeNotaProtocolada::ProtocolarNota(*NFeOwner(), *notas[i], DUDeNotaProtocolada::ProtocoloDe(prot),
                                        prot.XMLprotDFe, FPVersaoServico);
    if (TDUDeNFe::CstatProcessado(prot.cStat)) GravarNotaProtocolada(*NFeOwner(), *notas[i]);
  }

  bool algumaConfirmada = false;
  std::string naoConfirmadas;
  // Every note of the batch is reviewed, not only those with a protocol; each unconfirmed one adds
  // a line of nNF, "->", its status, "-" and its message.
  for (int i = 0; i < FNotasFiscais.Count(); ++i) {
    const NotaFiscal& nota = FNotasFiscais.Items(i);
    if (nota.Confirmada()) {
      algumaConfirmada = true;
    } else {
      naoConfirmadas += std::to_string(nota.NFe().Ide.nNF) + "->" + std::to_string(nota.cStat()) + "-" + nota.Msg() +
                        "\r\n";
    }
  }
  // When any note is unconfirmed, the list replaces the reason in FPMsg.
  if (!naoConfirmadas.empty()) FPMsg = "Nota(s) não confirmadas:\r\n" + naoConfirmadas;
  if (protocolos.Count() > 0) {
    const TProtDFeCollectionItem& primeiro = *protocolos.Items(0);
    // With several protocols, key, protocol and status all come from the first one.
    FChaveNFe = primeiro.chDFe;
    FProtocolo = primeiro.nProt;
    FPCabecalho.cStat = primeiro.cStat;
  }
  return algumaConfirmada;
}

std::string TNFeRetRecepcao::MensagemDeLog() { return MensagemDoRecibo(*FNFeRetorno, true); }

// ---- TNFeRecibo

TNFeRecibo::TNFeRecibo(TDUDeDFe* Dono, TNotasFiscais& Notas) : TNFeWebServiceRecibo(Dono, Notas) {
  TNFeRecibo::Clear();
}

void TNFeRecibo::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusDUDeNFe::stNFeRecibo;
  FPLayout = TLayOut::LayNfeRetRecepcao;
  LimparResposta();
}

bool TNFeRecibo::TratarResposta() {
  LerResposta();
  // Reads the answer but gives no note a protocol; true only for a processed batch.
  return cStat() == 104;
}

std::string TNFeRecibo::MensagemDeLog() { return MensagemDoRecibo(*FNFeRetorno, false); }

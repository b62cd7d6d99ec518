/*
 * Implements TNFeEnvEvento, which sends the component's event batch and reads the answer.
 * DefinirURL picks the service section from the first event's key and type. DefinirDadosMsg writes
 * the batch with a writer of its own, cuts it into evento elements, signs each one alone and
 * checks the batch and each detail against their schemas. TratarResposta refuses an answer whose
 * environment, retEvento shape or keys disagree with the batch, then pairs every event with its
 * own retEvento and, for each registered one, joins that event's signed text (FEventosAssinados)
 * and its answer into a procEventoNFe. FEventosAssinados is filled by DefinirDadosMsg and read by
 * TratarResposta, and Clear empties it, so signing must come before the answer is handled.
 */
#include "dfe/webservices/envio_evento.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/format.h"
#include "base/text.h"
#include "dfe/componente_nfe.h"
#include "dfe/events/evento_nfe.h"
#include "dfe/messages/leitura.h"
#include "dfe/texto_xml.h"
#include "dfe/nota_fiscal.h"
#include "dfe/webservices/nota_protocolada.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/proc/proc_nfe.h"
#include "nfe/util/dfe_util.h"
#include "nfe/xml/xml_document.h"

namespace {

using enum TDUDeTipoEvento;

// Counts on the tax-reform event types sitting together in the enum from teCancGenerico to
// teAtualizacaoDataPrevisaoEntrega; a type declared outside that span is not treated as one.
bool ReformaTributaria(TDUDeTipoEvento tipo) { return tipo >= teCancGenerico && tipo <= teAtualizacaoDataPrevisaoEntrega; }

// The schema of an event type's detail; schErro for a type without one.
TSchemaNFe SchemaDoEvento(TDUDeTipoEvento tipo) {
  switch (tipo) {
    case teCCe: return TSchemaNFe::schEnvCCe;
    case teCancelamento: return TSchemaNFe::schcancNFe;
    case teManifDestConfirmacao: return TSchemaNFe::schManifDestConfirmacao;
    case teManifDestCiencia: return TSchemaNFe::schManifDestCiencia;
    case teManifDestDesconhecimento: return TSchemaNFe::schManifDestDesconhecimento;
    case teManifDestOperNaoRealizada: return TSchemaNFe::schManifDestOperNaoRealizada;
    case teEPECNFe: return TSchemaNFe::schEnvEPEC;
    case tePedProrrog1: return TSchemaNFe::schPedProrrog1;
    case tePedProrrog2: return TSchemaNFe::schPedProrrog2;
    case teCanPedProrrog1: return TSchemaNFe::schCanPedProrrog1;
    case teCanPedProrrog2: return TSchemaNFe::schCanPedProrrog2;
    case teCancSubst: return TSchemaNFe::schCancSubst;
    case teComprEntregaNFe: return TSchemaNFe::schCompEntrega;
    case teCancComprEntregaNFe: return TSchemaNFe::schCancCompEntrega;
    case teAtorInteressadoNFe: return TSchemaNFe::schAtorInteressadoNFe;
    case teInsucessoEntregaNFe: return TSchemaNFe::schInsucessoEntregaNFe;
    case teCancInsucessoEntregaNFe: return TSchemaNFe::schCancInsucessoEntregaNFe;
    case teConcFinanceira: return TSchemaNFe::schConcFinanceira;
    case teCancConcFinanceira: return TSchemaNFe::schCancConcFinanceira;
    default:
      break;
  }
  // The fifteen tax-reform events have schemas of their own names, in the same order.
  if (ReformaTributaria(tipo)) {
    // The offset of the type from teCancGenerico is added to schCancGenerico: teCancGenerico gives
    // schCancGenerico, and the type two places after it gives the schema two places after. Both
    // enums must keep the same order.
    return static_cast<TSchemaNFe>(static_cast<int>(TSchemaNFe::schCancGenerico) + static_cast<int>(tipo) -
                                   static_cast<int>(teCancGenerico));
  }
  // DefinirDadosMsg refuses the whole batch when any event maps here.
  return TSchemaNFe::schErro;
}

// These are the codes for which a procEventoNFe is built. RespostasDosEventos never pairs an
// answer with one of them by its key alone.
bool Registrado(int cStat) { return cStat == 135 || cStat == 136 || cStat == 155; }

// The detEvento element of one evento of the writer's text, as a document of its own
// in the layout version and the NF-e namespace; empty when it has none.
std::string DetalheDoEvento(const std::string& evento, const std::string& versao) {
  // Takes the first detEvento of the text. The opening tag's own attributes are dropped and
  // replaced, so the detail can be validated on its own; for example, a detEvento holding only
  // descEvento becomes a detEvento with the given versao and the NF-e xmlns around that same
  // descEvento.
  const std::size_t inicio = evento.find("<detEvento");
  const std::size_t fim = evento.find("</detEvento>");
  if (inicio == std::string::npos || fim == std::string::npos) return "";
  const std::size_t abertura = evento.find('>', inicio);
  // A '>' found only after the closing tag means the opening tag is not whole.
  if (abertura == std::string::npos || abertura > fim) return "";
  return "<detEvento versao=\"" + versao + "\" xmlns=\"" + std::string(DFeLeitura::kNamespaceNFe) + "\">" +
         evento.substr(abertura + 1, fim - abertura - 1) + "</detEvento>";
}

}  // namespace

TNFeEnvEvento::TNFeEnvEvento(TDUDeDFe* Dono, TEventoNFe& Eventos) : TNFeWebService(Dono), FEvento(Eventos) {
  // The call is qualified, so this class's Clear sets the status, layout and file prefixes before
  // any send.
  TNFeEnvEvento::Clear();
}

TNFeEnvEvento::~TNFeEnvEvento() = default;

void TNFeEnvEvento::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusDUDeNFe::stNFeEvento;
  FPLayout = TLayOut::LayNFeEvento;
  FPArqEnv = "ped-eve";
  FPArqResp = "eve";
  FCNPJ.clear();
  // A new answer object, so EventoRetorno shows nothing of a send from before the Clear.
  FEventoRetorno = std::make_unique<TRetEventoNFe>();
  FEventosAssinados.clear();
}

void TNFeEnvEvento::DefinirURL() {
  // Cleared first, so an empty batch leaves no address or action from an earlier send.
  FPVersaoServico.clear();
  FPURL.clear();
  FPServico.clear();
  FPSoapAction.clear();
  if (FEvento.Evento().Count() == 0) {
    DispararErro("ERRO: Nenhum Evento adicionado ao Lote");
    return;
  }
  // The first event alone decides the request's environment, CNPJ, IE, model and service section;
  // the other events are not looked at here.
  const TInfEvento& primeiro = FEvento.Evento().Items(0)->InfEvento;
  const TGeralConfNFe& geral = ConfNFe().Geral();
  FPLayout = TLayOut::LayNFeEvento;
  FCNPJ = primeiro.CNPJ;
  DefinirPedido(primeiro.tpAmb, UFConfigurada());
  FIE = primeiro.detEvento.IE;
  const TpcnModeloDF modelo = ModeloDaChave(primeiro.chNFe);

  // Starts from the state coded in the first key, as UFDoServico names it; the cases below may
  // replace it.
  std::string uf = NFeOwner()->UFDoServico(pcnConversao::cUFToUF(DUDeDFeUtil::ExtrairUFChave(primeiro.chNFe)));
  const TDUDeTipoEvento tipo = primeiro.tpEvento;
  switch (tipo) {
    case teEPECNFe:
      // An NFC-e EPEC with the configured state 35 keeps the state's own EPEC layout; every other
      // EPEC goes to the national environment.
      if (UFConfigurada() == 35 && modelo == TpcnModeloDF::moNFCe) {
        FPLayout = TLayOut::LayNFCeEPEC;
      } else {
        FPLayout = TLayOut::LayNFeEventoAN;
        uf = "AN";
      }
      break;
    // These types stay on the key's state.
    case teCCe:
    case teCancelamento:
    case tePedProrrog1:
    case tePedProrrog2:
    case teCanPedProrrog1:
    case teCanPedProrrog2:
    case teCancSubst:
      break;
    case teInsucessoEntregaNFe:
    case teCancInsucessoEntregaNFe:
      // Delivery-failure events and their cancellations always go to SVRS.
      uf = "SVRS";
      break;
    case teConcFinanceira:
    case teCancConcFinanceira:
      // Financial conciliation goes to SVRS for NF-e only; NFC-e keeps the key's state.
      if (modelo == TpcnModeloDF::moNFe) uf = "SVRS";
      break;
    default:
      // Tax-reform types go to SVRS. Every other type that reaches here, such as the recipient's
      // manifestations, goes to the national environment with its layout.
      if (ReformaTributaria(tipo)) {
        uf = "SVRS";
      } else {
        FPLayout = TLayOut::LayNFeEventoAN;
        uf = "AN";
      }
  }
  // The national environment is one for every model: its sections are the NF-e ones,
  // and the table holds no NFC-e national section.
  LerServicoDoLayout(uf == "AN" ? TpcnModeloDF::moNFe : modelo, uf, FPAmbientePedido, geral.VersaoDF());
}

void TNFeEnvEvento::DefinirServicoEAction() {
  DefinirServicoDaVersao(ConfNFe().Geral().VersaoDF(), "RecepcaoEvento", "NFeRecepcaoEvento4", "nfeRecepcaoEvento");
}

void TNFeEnvEvento::DefinirDadosMsg() {
  // A writer of the service's own: the caller's request keeps its options and version.
  TEventoNFe escritor;
  // Each copy takes the request's environment from DefinirPedido rather than its own tpAmb. Its
  // cOrgao is set through the setter after Assign.
  escritor.idLote = FidLote;
  TInfEventoCollection eventos;
  std::vector<TSchemaNFe> esquemas;
  for (const auto& origem : FEvento.Evento()) {
    TInfEvento& evento = eventos.New()->InfEvento;
    evento.Assign(origem->InfEvento);
    evento.tpAmb = FPAmbientePedido;
    evento.SetcOrgao(origem->InfEvento.cOrgao());
    // One schema per event, in request order; it is used later by position.
    esquemas.push_back(SchemaDoEvento(evento.tpEvento));
  }
  escritor.SetEvento(std::move(eventos));
  // The service version set by DefinirURL.
  escritor.Versao = FPVersaoServico;
  DUDeWebService::AplicarOpcoesWriter(escritor.Opcoes(), *FPConfiguracoes);
  escritor.GerarXml();

  // Every evento is cut out of the batch and signed alone, then the batch is put
  // together again around the signed ones.
  const std::string& texto = escritor.XmlEnvio;
  // Everything before the first evento is the batch header, and everything up to the last closing
  // envEvento is the events.
  const std::size_t inicio = texto.find("<evento ");
  const std::size_t fim = texto.rfind("</envEvento>");
  if (inicio == std::string::npos || fim == std::string::npos || fim < inicio) {
    throw EDUDeNFeException("Falha na validação da Mensagem do Evento: lote sem eventos");
  }
  const std::string cabecalho = texto.substr(0, inicio);
  std::string resto = texto.substr(inicio, fim - inicio);
  std::vector<std::string> naoAssinados;
  std::string assinados;
  FEventosAssinados.clear();
  // Each pass cuts off everything up to and including the first closing evento (9 characters).
  // Anything after the last one is not kept. AssinarDadosMsg leaves the signed text in FPDadosMsg,
  // which is read right after.
  for (std::size_t fecha = resto.find("</evento>"); fecha != std::string::npos; fecha = resto.find("</evento>")) {
    const std::string evento = resto.substr(0, fecha + 9);
    resto.erase(0, fecha + 9);
    naoAssinados.push_back(evento);
    AssinarDadosMsg(evento, "evento", "infEvento", "Falha ao assinar o Envio de Evento ");
    // The declaration is dropped so the signed evento can sit inside the batch and, later, inside
    // the procEventoNFe.
    FEventosAssinados.push_back(DUDeTextoXML::SemDeclaracao(FPDadosMsg));
    assinados += FEventosAssinados.back();
  }
  // FPDadosMsg now holds the rebuilt batch of separately signed events; this is what is sent.
  FPDadosMsg = cabecalho + assinados + "</envEvento>";

  // The batch against its schema, then every event's detail against its own type's.
  FPMsg.clear();
  const double versao = FPDFeOwner->TextoParaVersao(FPVersaoServico);
  bool valido = FPDFeOwner->SSL().Validar(FPDadosMsg, NFeOwner()->GerarNomeArqSchema(FPLayout, versao), FPMsg);
  // An event type without a schema fails the batch even when the batch itself validates.
  const bool semEsquema = std::ranges::find(esquemas, TSchemaNFe::schErro) != esquemas.end();
  if (!valido || semEsquema) {
    if (semEsquema && FPMsg.empty()) FPMsg = "Schema do Evento não foi definido";
    throw EDUDeNFeException("Falha na validação da Mensagem do Evento: " + FPMsg);
  }
  // Each unsigned evento is paired by position with its event's schema.
  for (std::size_t i = 0; i < naoAssinados.size() && i < esquemas.size(); ++i) {
    const std::string detalhe = DetalheDoEvento(naoAssinados[i], FPVersaoServico);
    if (!FPDFeOwner->SSL().Validar(detalhe, NFeOwner()->GerarNomeArqSchemaEvento(esquemas[i], versao), FPMsg)) {
      throw EDUDeNFeException("Falha na validação dos dados do Evento: " + FPMsg);
    }
  }
  // The Id the writer generated is copied back to the caller's events; TratarResposta names each
  // event's file after it.
  for (int i = 0; i < FEvento.Evento().Count() && i < escritor.Evento().Count(); ++i) {
    FEvento.Evento().Items(i)->InfEvento.id = escritor.Evento().Items(i)->InfEvento.id;
  }
}

void TNFeEnvEvento::PrepararIntegrador() {
  TNFeWebService::PrepararIntegrador();
  const std::shared_ptr<IDUDeIntegrador> integrador = FPDFeOwner->Integrador();
  if (!integrador) return;
  TNotasFiscais& notas = NFeOwner()->NotasFiscais();
  const bool cancelamento =
      FEvento.Evento().Count() > 0 && FEvento.Evento().Items(0)->InfEvento.tpEvento == teCancelamento;
  // Only for a cancellation are the NFC-e parameters taken, and they come from the component's
  // first note.
  if (cancelamento && notas.Count() > 0) ParametrosDaNFCe(*integrador, notas.Items(0));
  // The second argument is whether AmbienteCodigo is 2.
  integrador->SetMetodo("RecepcaoEvento", FPConfiguracoes->WebServices().AmbienteCodigo() == 2);
}

bool TNFeEnvEvento::TratarResposta() {
  // The caller's batch records the idLote that was sent.
  FEvento.idLote = FidLote;
  ExtrairRetorno({"nfeRecepcaoEventoResult", "nfeRecepcaoEventoNFResult", "nfeResultMsg"});
  TRetEventoNFe& retorno = *FEventoRetorno;
  retorno.XmlRetorno = FPRetWS;
  const bool lido = retorno.LerXml();
  // The reading counts only when it succeeded and gave a nonzero cStat.
  ConferirLeitura(lido && retorno.cStat != 0, retorno);
  ConferirAmbienteDaResposta(retorno, FPAmbientePedido);
  for (const auto& item : retorno.retEvento) {
    const TRetInfEvento& r = item->RetInfEvento;
    // A refusal of the batch may carry results without their own environment.
    if (!r.chNFe.empty()) ConferirAmbienteDaResposta(r.tpAmb, r.tpAmbInformado, FPAmbientePedido);
  }
  ConferirRegistros();
  // Every event must have its own answer before any is taken: a batch is recorded
  // whole or not at all.
  const std::vector<int> respostas = retorno.cStat == 128 ? RespostasDosEventos(retorno) : std::vector<int>();
  // And the answer is about the notes of the batch's events alone: a registration of
  // a note not asked about, beside the events' own, is no answer to this batch.
  std::vector<std::string> chaves;
  // Keys are trimmed and stripped of their prefix before the answer's keys are compared with them.
  for (const auto& evento : FEvento.Evento())
    chaves.push_back(DUDeDFeUtil::RetirarPrefixoChave(base::Trim(evento->InfEvento.chNFe)));
  DUDeNotaProtocolada::ConferirChavesDaResposta(FPRetWS, chaves, 0);
  FPCabecalho = retorno.Cabecalho();
  FPMsg = xMotivo();
  // cStat() comes from the header just copied from this answer. Leaving here keeps the empty
  // vector of answers from being indexed below.
  if (cStat() != 128) return false;

  // The version written on every procEventoNFe comes from the parameters, not from the answer.
  const std::string versao = NFeOwner()->LerVersaoDeParams(TLayOut::LayNFeEvento);
  TArquivosConfNFe& arquivos = ConfNFe().Arquivos();
  for (int i = 0; i < FEvento.Evento().Count(); ++i) {
    TInfEventoCollectionItem& evento = *FEvento.Evento().Items(i);
    const TInfEvento& inf = evento.InfEvento;
    // respostas[i] is the retEvento chosen for event i by RespostasDosEventos.
    TRetInfEvento& resposta = retorno.retEvento.Items(respostas[static_cast<std::size_t>(i)])->RetInfEvento;
    evento.RetInfEvento.tpAmb = resposta.tpAmb;
    evento.RetInfEvento.nProt = resposta.nProt;
    evento.RetInfEvento.dhRegEvento = resposta.dhRegEvento;
    evento.RetInfEvento.cStat = resposta.cStat;
    evento.RetInfEvento.xMotivo = resposta.xMotivo;
    // The document of an earlier send of this event is not this answer's.
    evento.RetInfEvento.XML.clear();
    evento.RetInfEvento.NomeArquivo.clear();
    // An event that was not registered keeps its code and reason, but gets no document or file.
    if (!Registrado(resposta.cStat) || static_cast<std::size_t>(i) >= FEventosAssinados.size()) continue;

    // Joins the event's own signed evento and its own answer, without declaration, inside a
    // retEvento.
    const std::string proc = "<procEventoNFe versao=\"" + versao + "\" xmlns=\"" +
                             std::string(DFeLeitura::kNamespaceNFe) + "\">" + FEventosAssinados[static_cast<std::size_t>(i)] +
                             "<retEvento versao=\"" + versao + "\">" + DUDeTextoXML::SemDeclaracao(resposta.XML) +
                             "</retEvento></procEventoNFe>";
    if (arquivos.SalvarEvento()) {
      // The file is named from the event's Id without its prefix and placed in a folder chosen by
      // event type, CNPJ and IE. The path is stored in both the answer and the caller's event.
      const std::string nome =
          DFeLeitura::ParteNomeArquivo(DUDeDFeUtil::RetirarPrefixoChave(inf.id)) + "-procEventoNFe.xml";
      const std::string pasta =
          arquivos.GetPathEvento(inf.tpEvento, DFeLeitura::ParteNomeArquivo(inf.CNPJ),
                                 DFeLeitura::ParteNomeArquivo(inf.detEvento.IE));
      NFeOwner()->Gravar(nome, proc, pasta, true);
      resposta.NomeArquivo = (std::filesystem::path(pasta) / nome).string();
      evento.RetInfEvento.NomeArquivo = resposta.NomeArquivo;
    }
    // The document is kept in memory, with declaration, whether it was saved or not.
    const std::string xml = DFeLeitura::ComDeclaracao(proc);
    resposta.XML = xml;
    evento.RetInfEvento.XML = xml;
  }
  return true;
}

void TNFeEnvEvento::ConferirRegistros() const {
  // A registration is taken from the first infEvento of its retEvento and the first
  // chNFe of that, and kept in the procEventoNFe as the infEvento whole: a retEvento
  // must hold one infEvento naming one note, or it would register, or prove, another.
  TDUDeXmlDocument documento;
  // The whole answer is loaded again from FPRetWS, and text outside its fields is refused before
  // the retEvento elements are looked at.
  DFeLeitura::Carregar(documento, FPRetWS);
  DUDeNotaProtocolada::ConferirTextoForaDosCampos(documento.Root(), "Resposta do lote de eventos");
  int posicao = 0;
  for (const TDUDeXmlNode* ret : DFeLeitura::Filhos(documento.Root(), "retEvento")) {
    ++posicao;
    // posicao counts from 1; a second retEvento holding two infEvento is reported as retEvento 2.
    if (!pcnProcNFe::GrupoUnico(ret, "infEvento", {"chNFe"})) {
      throw EDUDeNFeException("Resposta do lote de eventos com o retEvento " + std::to_string(posicao) +
                              " de mais de um infEvento ou de mais de uma chNFe: nomeia outra NF-e.");
    }
  }
}

// The pairing is greedy: each event takes the first unused matching answer, in answer order, and a
// used answer cannot serve another event. Two events of one key refused without type and sequence
// take the two refusals in order.
std::vector<int> TNFeEnvEvento::RespostasDosEventos(const TRetEventoNFe& retorno) const {
  std::vector<int> escolhidas;
  std::vector<bool> usadas(static_cast<std::size_t>(retorno.retEvento.Count()), false);
  for (int i = 0; i < FEvento.Evento().Count(); ++i) {
    const TInfEvento& inf = FEvento.Evento().Items(i)->InfEvento;
    // The answer for this event is the one of its key, type and sequence. A refusal
    // that leaves type and sequence out (SEFAZ's layout allows it) is taken by its
    // key, each answer once; a registration never is.
    int escolhida = -1;
    for (int j = 0; j < retorno.retEvento.Count() && escolhida < 0; ++j) {
      const TRetInfEvento& r = retorno.retEvento.Items(j)->RetInfEvento;
      if (usadas[static_cast<std::size_t>(j)] || r.chNFe != inf.chNFe) continue;
      const bool mesmoEvento = r.tpEvento == inf.tpEvento && r.nSeqEvento == inf.nSeqEvento;
      // As read, teNaoMapeado with sequence 0 marks type and sequence left out.
      const bool recusaSemEvento =
          r.tpEvento == TDUDeTipoEvento::teNaoMapeado && r.nSeqEvento == 0 && !Registrado(r.cStat);
      if (mesmoEvento || recusaSemEvento) escolhida = j;
    }
    if (escolhida < 0) throw EDUDeNFeException(SemResposta(retorno, usadas, inf));
    usadas[static_cast<std::size_t>(escolhida)] = true;
    escolhidas.push_back(escolhida);
  }
  return escolhidas;
}

// Only the first unused answer is described, listing the fields that differ from the event. An
// answer with sequence 2 for an event with sequence 1 adds "recebido retEvento com nSeqEvento 2".
// With no unused answer, the text ends after the key.
std::string TNFeEnvEvento::SemResposta(const TRetEventoNFe& retorno, const std::vector<bool>& usadas,
                                       const TInfEvento& inf) {
  std::string texto = "Resposta do lote de eventos sem retEvento do evento " +
                      pcnConversao::TpEventoToStr(inf.tpEvento) + " nSeqEvento " + std::to_string(inf.nSeqEvento) +
                      " da chave " + inf.chNFe;
  // What came in its place, field by field.
  for (int j = 0; j < retorno.retEvento.Count(); ++j) {
    if (usadas[static_cast<std::size_t>(j)]) continue;
    const TRetInfEvento& r = retorno.retEvento.Items(j)->RetInfEvento;
    std::vector<std::string> diferentes;
    if (r.chNFe != inf.chNFe) diferentes.push_back("chNFe " + (r.chNFe.empty() ? std::string("(ausente)") : r.chNFe));
    if (r.tpEvento != inf.tpEvento) {
      diferentes.push_back("tpEvento " + (r.tpEvento == TDUDeTipoEvento::teNaoMapeado
                                              ? std::string("(ausente ou desconhecido)")
                                              : pcnConversao::TpEventoToStr(r.tpEvento)));
    }
    if (r.nSeqEvento != inf.nSeqEvento) diferentes.push_back("nSeqEvento " + std::to_string(r.nSeqEvento));
    texto += "; recebido retEvento com " + base::Join(diferentes, ", ");
    break;
  }
  return texto + ".";
}

// Built from the last answer read; the reception time is taken from the first retEvento only.
std::string TNFeEnvEvento::MensagemDeLog() {
  const TRetEventoNFe& r = *FEventoRetorno;
  std::string texto = base::Format(
      "Versão Layout: %s \r\nAmbiente: %s \r\nVersão Aplicativo: %s \r\nStatus Código: %s \r\nStatus Descrição: %s "
      "\r\n",
      {r.versao, pcnConversao::TpAmbToStr(r.tpAmb), r.verAplic, std::to_string(r.cStat), r.xMotivo});
  if (r.retEvento.Count() > 0) {
    texto += base::Format("Recebimento: %s \r\n",
                          {DUDeWebService::DataHoraParaLog(r.retEvento.Items(0)->RetInfEvento.dhRegEvento)});
  }
  return texto;
}

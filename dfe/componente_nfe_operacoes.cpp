// The operations of the NF-e component that drive the SEFAZ services, the printer and
// the mail.
#include <sstream>

#include "base/files.h"
#include "base/scope_exit.h"
#include "base/system.h"
#include "base/text.h"
#include "dfe/componente_nfe.h"
#include "dfe/events/evento_nfe.h"
#include "dfe/nota_fiscal.h"
#include "dfe/webservices/administrar_csc.h"
#include "dfe/webservices/autorizacao.h"
#include "dfe/webservices/consulta.h"
#include "dfe/webservices/distribuicao_dfe.h"
#include "dfe/webservices/envio_evento.h"
#include "dfe/webservices/nota_protocolada.h"
#include "dfe/webservices/webservices.h"
#include "nfe/util/dfe_util.h"

namespace {

// These limits are checked before anything is signed; the error texts repeat the numbers, so a
// change here must also change those texts.
constexpr int kMaximoNotasPorLote = 50;
constexpr int kMaximoEventosPorLote = 20;

}  // namespace

// ---- send and consult

bool TDUDeNFe::Enviar(std::int64_t Lote, bool Imprimir, bool Sincrono, bool Zipado) {
  return Enviar(std::to_string(Lote), Imprimir, Sincrono, Zipado);
}

bool TDUDeNFe::Enviar(const std::string& Lote, bool Imprimir, bool Sincrono, bool Zipado) {
  // The earlier results of the send and return services are cleared before any check can fail.
  WebServices().Enviar().Clear();
  WebServices().Retorno().Clear();
  const int quantidade = NotasFiscais().Count();
  // When the log hook handles this error, signing and sending go ahead with the list as it is.
  if (quantidade <= 0) GerarException("ERRO: Nenhuma NF-e adicionada ao Lote");
  if (quantidade > kMaximoNotasPorLote) {
    GerarException("ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: " +
                   std::to_string(quantidade));
  }
  NotasFiscais().Assinar();
  NotasFiscais().Validar();
  // The printing below does not depend on this result; only notes that report themselves as
  // confirmed are printed.
  const bool resultado = WebServices().Envia(Lote, Sincrono, Zipado);
  // DANFE() is used rather than DANFEObrigatorio, so a missing printer skips printing quietly
  // instead of raising.
  if (Imprimir && DANFE()) {
    for (int i = 0; i < NotasFiscais().Count(); ++i) {
      if (NotasFiscais().Items(i).Confirmada()) NotasFiscais().Items(i).Imprimir();
    }
  }
  return resultado;
}

bool TDUDeNFe::Consultar(const std::string& Chave, bool ExtrairEventos) {
  // When the hook handles this error, the else branch runs over zero notes and nothing is
  // consulted.
  if (NotasFiscais().Count() == 0 && Chave.empty()) {
    GerarException("ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!");
  }
  TNFeConsulta& consulta = WebServices().Consulta();
  if (!Chave.empty()) {
    // With a key, the loaded notes are dropped and only that key is consulted.
    NotasFiscais().Clear();
    consulta.SetNFeChave(Chave);
    consulta.SetExtrairEventos(ExtrairEventos);
    consulta.Executar();
  } else {
    // The same service object is reused for every note, so its own fields end up holding the last
    // note's outcome.
    for (int i = 0; i < NotasFiscais().Count(); ++i) {
      consulta.SetNFeChave(NotasFiscais().Items(i).NumID());
      consulta.SetExtrairEventos(ExtrairEventos);
      consulta.Executar();
    }
  }
  // The outcome is read from the service and the notes it updated.
  return true;
}

// ---- distribution and invalidation

bool TDUDeNFe::DistribuicaoDFe(int cUFAutor, const std::string& CNPJCPF, const std::string& ultNSU,
                               const std::string& NSU, const std::string& chNFe) {
  // Each of the three wrappers below fills exactly one of ultNSU, NSU and chNFe and passes the
  // other two as empty text.
  TDistribuicaoDFe& distribuicao = WebServices().DistribuicaoDFe();
  distribuicao.SetcUFAutor(cUFAutor);
  distribuicao.SetCNPJCPF(CNPJCPF);
  distribuicao.SetultNSU(ultNSU);
  distribuicao.SetNSU(NSU);
  distribuicao.SetchNFe(chNFe);
  const bool resultado = distribuicao.Executar();
  // The failure is raised with the service's message; when the hook handles it, False is returned.
  if (!resultado) GerarException(distribuicao.Msg());
  return resultado;
}

bool TDUDeNFe::DistribuicaoDFePorUltNSU(int cUFAutor, const std::string& CNPJCPF, const std::string& ultNSU) {
  return DistribuicaoDFe(cUFAutor, CNPJCPF, ultNSU, "", "");
}

bool TDUDeNFe::DistribuicaoDFePorNSU(int cUFAutor, const std::string& CNPJCPF, const std::string& NSU) {
  return DistribuicaoDFe(cUFAutor, CNPJCPF, "", NSU, "");
}

bool TDUDeNFe::DistribuicaoDFePorChaveNFe(int cUFAutor, const std::string& CNPJCPF, const std::string& chNFe) {
  return DistribuicaoDFe(cUFAutor, CNPJCPF, "", "", chNFe);
}

bool TDUDeNFe::Inutilizar(const std::string& CNPJ, const std::string& Justificativa, int Ano, int Serie,
                          int NumInicial, int NumFinal) {
  // The model code comes from the settings, not from a parameter; the call's outcome is not
  // checked and True is returned.
  WebServices().Inutiliza(CNPJ, Justificativa, Ano, Configuracoes().Geral().ModeloDFCodigo(), Serie,
                          NumInicial, NumFinal);
  return true;
}

// ---- events

bool TDUDeNFe::EnviarEvento(std::int64_t idLote) {
  TInfEventoCollection& eventos = EventoNFe().Evento();
  if (eventos.Count() <= 0) GerarException("ERRO: Nenhum Evento adicionado ao Lote");
  if (eventos.Count() > kMaximoEventosPorLote) {
    GerarException("ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: " +
                   std::to_string(eventos.Count()));
  }
  TNFeEnvEvento& envio = WebServices().EnvEvento();
  envio.SetidLote(idLote);

  for (int i = 0; i < eventos.Count(); ++i) {
    TInfEvento& evento = eventos.Items(i)->InfEvento;
    // A sequence number of 0 becomes 1, and the environment of every event is taken from the
    // settings, overwriting what it held.
    if (evento.nSeqEvento == 0) evento.nSeqEvento = 1;
    evento.tpAmb = Configuracoes().WebServices().Ambiente();
    // Without loaded notes, events go out as given, with no completion of CNPJ, key or protocol.
    if (NotasFiscais().Count() == 0) continue;

    // An event with an empty key takes the first loaded note and gets that note's NumID written
    // back as its chNFe.
    const std::string chave = DUDeDFeUtil::RetirarPrefixoChave(evento.chNFe);
    NotaFiscal* nota =
        chave.empty() ? &NotasFiscais().Items(0) : DUDeNotaProtocolada::NotaDaChave(NotasFiscais(), chave);
    if (!nota) {
      // When the hook handles this error, the event is sent without completion.
      GerarException("Não existe NFe com a chave [" + chave + "] carregada");
      continue;
    }
    if (base::Trim(evento.CNPJ).empty()) evento.CNPJ = nota->NFe().Emit.CNPJCPF;
    if (chave.empty()) evento.chNFe = nota->NumID();
    // Cancellation and cancellation by substitution need the authorization protocol: the note's
    // own when it has one, otherwise the one returned by a consultation of the key.
    const bool cancela =
        evento.tpEvento == TDUDeTipoEvento::teCancelamento || evento.tpEvento == TDUDeTipoEvento::teCancSubst;
    if (cancela && base::Trim(evento.detEvento.nProt).empty()) {
      std::string protocolo = nota->NFe().procNFe.nProt;
      if (protocolo.empty()) {
        TNFeConsulta& consulta = WebServices().Consulta();
        consulta.SetNFeChave(evento.chNFe);
        // If this failure is handled, the protocol is whatever the consultation service holds at
        // that point.
        if (!consulta.Executar()) GerarException(consulta.Msg());
        protocolo = consulta.Protocolo();
      }
      evento.detEvento.nProt = protocolo;
    }
  }

  const bool resultado = envio.Executar();
  if (!resultado) GerarException(envio.Msg());
  return resultado;
}

bool TDUDeNFe::Cancelamento(const std::string& Justificativa, std::int64_t Lote) {
  if (NotasFiscais().Count() == 0) GerarException("ERRO: Nenhuma Nota Fiscal Eletrônica Informada!");
  // Each note is consulted and then cancelled in a batch of its own under the same Lote number;
  // EventoNFe's events are replaced on every pass.
  for (int i = 0; i < NotasFiscais().Count(); ++i) {
    NotaFiscal& nota = NotasFiscais().Items(i);
    TNFeConsulta& consulta = WebServices().Consulta();
    consulta.SetNFeChave(nota.NumID());
    if (!consulta.Executar()) GerarException(consulta.Msg());

    TInfEventoCollection eventos;
    TInfEvento& evento = eventos.New()->InfEvento;
    evento.CNPJ = nota.NFe().Emit.CNPJCPF;
    // The issuing body is taken from the first two digits of the key: a key beginning "35" gives
    // 35, and text that is not a number gives 0.
    evento.SetcOrgao(base::StrToIntDef(consulta.NFeChave().substr(0, 2), 0));
    evento.dhEvento = base::Now();
    evento.tpEvento = TDUDeTipoEvento::teCancelamento;
    evento.chNFe = consulta.NFeChave();
    evento.detEvento.nProt = consulta.Protocolo();
    evento.detEvento.xJust = Justificativa;
    EventoNFe().SetEvento(std::move(eventos));
    try {
      // Any exception from the send is replaced by the answer's xMotivo, raised through
      // GerarException.
      EnviarEvento(Lote);
    } catch (const std::exception&) {
      GerarException(WebServices().EnvEvento().EventoRetorno().xMotivo);
    }
  }
  return true;
}

bool TDUDeNFe::EnviarCartaCorrecao(std::int64_t idLote) {
  // The letters are copied field by field into a fresh collection with tpEvento forced to teCCe,
  // and that collection replaces whatever events EventoNFe held.
  TInfEventoCollection eventos;
  const TInfEventoCollection& cartas = CartaCorrecao().CCe().Evento();
  for (int i = 0; i < cartas.Count(); ++i) {
    const TInfEvento& origem = cartas.Items(i)->InfEvento;
    TInfEvento& evento = eventos.New()->InfEvento;
    evento.id = origem.id;
    evento.SetcOrgao(origem.cOrgao());
    evento.tpAmb = origem.tpAmb;
    evento.CNPJ = origem.CNPJ;
    evento.chNFe = origem.chNFe;
    evento.dhEvento = origem.dhEvento;
    evento.tpEvento = TDUDeTipoEvento::teCCe;
    evento.nSeqEvento = origem.nSeqEvento;
    evento.versaoEvento = origem.versaoEvento;
    evento.detEvento.versao = origem.detEvento.versao;
    evento.detEvento.descEvento = origem.detEvento.descEvento;
    evento.detEvento.SetxCondUso(origem.detEvento.xCondUso());
    evento.detEvento.xCorrecao = origem.detEvento.xCorrecao;
  }
  EventoNFe().SetEvento(std::move(eventos));
  return EnviarEvento(idLote);
}

bool TDUDeNFe::AdministrarCSC(const std::string& RaizCNPJ, TpcnIndOperacao IndOP, int IdCSC,
                              const std::string& CodigoCSC) {
  TAdministrarCSCNFCe& servico = WebServices().AdministrarCSCNFCe();
  servico.SetRaizCNPJ(RaizCNPJ);
  servico.SetindOP(IndOP);
  servico.SetidCsc(IdCSC);
  servico.SetcodigoCsc(CodigoCSC);
  // As with distribution, a failure is raised with the service's message and False is returned
  // once it is handled.
  const bool resultado = servico.Executar();
  if (!resultado) GerarException(servico.Msg());
  return resultado;
}

TSchemaNFe TDUDeNFe::IdentificaSchema(const std::string& TextoXML) const {
  // The order of the checks matters: a text that holds <infNFe counts as a note even if it also
  // holds event markers.
  if (TextoXML.find("<infNFe") != std::string::npos) return TSchemaNFe::schNfe;
  if (TextoXML.find("<infCanc") != std::string::npos) return TSchemaNFe::schcancNFe;
  if (TextoXML.find("<infInut") != std::string::npos) return TSchemaNFe::schInutNFe;
  if (TextoXML.find("<infEvento") == std::string::npos) return TSchemaNFe::schNfe;
  const std::string tipo = base::Trim(base::TextBetween(TextoXML, "<tpEvento>", "</tpEvento>"));
  if (tipo == "110111") return TSchemaNFe::schEnvEventoCancNFe;
  if (tipo == "210200" || tipo == "210210" || tipo == "210220" || tipo == "210240") {
    return TSchemaNFe::schEnvConfRecebto;
  }
  if (tipo == "110140") return TSchemaNFe::schEnvEPEC;
  // Any tpEvento code not listed above ends up as the correction-letter schema.
  return TSchemaNFe::schEnvCCe;
}

bool TDUDeNFe::GravarStream(std::ostream& Stream) {
  // The XML is generated only when none exists yet, so text built earlier is written as it is.
  if (EventoNFe().XmlEnvio.empty()) EventoNFe().GerarXml();
  Stream << EventoNFe().XmlEnvio;
  return true;
}

// ---- printing and mail

std::shared_ptr<IDUDeDANFE> TDUDeNFe::DANFEObrigatorio() {
  std::shared_ptr<IDUDeDANFE> danfe = DANFE();
  // When the hook handles this error, a null pointer is returned and the callers skip the printer
  // call.
  if (!danfe) GerarException("Componente DANFE não associado.");
  return danfe;
}

void TDUDeNFe::ImprimirEvento() {
  if (const auto danfe = DANFEObrigatorio()) danfe->ImprimirEVENTO(nullptr);
}

void TDUDeNFe::ImprimirEventoPDF() {
  if (const auto danfe = DANFEObrigatorio()) danfe->ImprimirEVENTOPDF(nullptr);
}

void TDUDeNFe::ImprimirInutilizacao() {
  if (const auto danfe = DANFEObrigatorio()) danfe->ImprimirINUTILIZACAO(nullptr);
}

void TDUDeNFe::ImprimirInutilizacaoPDF() {
  if (const auto danfe = DANFEObrigatorio()) danfe->ImprimirINUTILIZACAOPDF(nullptr);
}

void TDUDeNFe::EnviarEmail(const std::string& sPara, const std::string& sAssunto, const std::string& sMensagem,
                           const std::vector<std::string>& sCC, const std::vector<std::string>& Anexos,
                           std::istream* StreamNFe, const std::string& NomeArq,
                           const std::vector<std::string>& sReplyTo, const std::vector<std::string>& sBCC) {
  SetStatus(TStatusDUDeNFe::stNFeEmail);
  // Restores stIdle on return and when the base's mail raises.
  const base::ScopeExit ocioso([this] { SetStatus(TStatusDUDeNFe::stIdle); });
  TDUDeDFe::EnviarEmail(sPara, sAssunto, sMensagem, sCC, Anexos, StreamNFe, NomeArq, sReplyTo, sBCC);
}

void TDUDeNFe::EnviarEmailEvento(const std::string& sPara, const std::string& sAssunto,
                                 const std::string& sMensagem, const std::vector<std::string>& sCC,
                                 const std::vector<std::string>& Anexos, const std::vector<std::string>& sReplyTo) {
  std::stringstream xml;
  // The event XML goes into an in-memory stream, which the mail attaches as
  // "<id>-procEventoNFe.xml".
  GravarStream(xml);
  std::vector<std::string> anexos;
  // The event PDF is printed first and its file is attached ahead of the caller's attachments.
  if (const auto danfe = DANFEObrigatorio()) {
    danfe->ImprimirEVENTOPDF(nullptr);
    anexos.push_back(danfe->ArquivoPDF());
  }
  anexos.insert(anexos.end(), Anexos.begin(), Anexos.end());
  const TInfEventoCollection& eventos = EventoNFe().Evento();
  // The id of the first event with its prefix removed; without events it is empty and the
  // attachment is named "-procEventoNFe.xml".
  const std::string id = eventos.Count() > 0 ? DUDeDFeUtil::RetirarPrefixoChave(eventos.Items(0)->InfEvento.id) : "";
  // This call goes to the NF-e override, so the mail status is set while it runs; no blind copies
  // are passed, so sBCC keeps its default.
  EnviarEmail(sPara, sAssunto, sMensagem, sCC, anexos, &xml,
              base::SanitizeFileNamePart(id) + "-procEventoNFe.xml", sReplyTo);
}

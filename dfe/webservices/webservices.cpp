/*
 * Creates one object of each service for the component, handing the note list or the event request
 * to the services that act on notes or events, and destroys them in the order they were made.
 * Envia chains the batch send (FEnviar) to the receipt poll (FRetorno): the send's result, its
 * cStat and its receipt decide whether polling follows. Inutiliza checks the document before it
 * fills and runs the invalidation service. Both report a refusal through the DispararErro of the
 * service that failed.
 */
#include "dfe/webservices/webservices.h"

#include "base/text.h"
#include "dfe/componente_nfe.h"
#include "dfe/webservices/administrar_csc.h"
#include "dfe/webservices/autorizacao.h"
#include "dfe/webservices/consulta.h"
#include "dfe/webservices/consulta_cadastro.h"
#include "dfe/webservices/distribuicao_dfe.h"
#include "dfe/webservices/envio_evento.h"
#include "dfe/webservices/envio_webservice.h"
#include "dfe/webservices/inutilizacao.h"
#include "dfe/webservices/status_servico.h"
#include "nfe/util/dfe_util.h"

TWebServices::TWebServices(TDUDeNFe& Dono)
    : FDUDeNFe(Dono),
      FStatusServico(std::make_unique<TNFeStatusServico>(&Dono)),
      FEnviar(std::make_unique<TNFeRecepcao>(&Dono, Dono.NotasFiscais())),
      FRetorno(std::make_unique<TNFeRetRecepcao>(&Dono, Dono.NotasFiscais())),
      FRecibo(std::make_unique<TNFeRecibo>(&Dono, Dono.NotasFiscais())),
      FConsulta(std::make_unique<TNFeConsulta>(&Dono, Dono.NotasFiscais())),
      FInutilizacao(std::make_unique<TNFeInutilizacao>(&Dono)),
      FConsultaCadastro(std::make_unique<TNFeConsultaCadastro>(&Dono)),
      FEnvEvento(std::make_unique<TNFeEnvEvento>(&Dono, Dono.EventoNFe())),
      FAdministrarCSCNFCe(std::make_unique<TAdministrarCSCNFCe>(&Dono)),
      FDistribuicaoDFe(std::make_unique<TDistribuicaoDFe>(&Dono)),
      FEnvioWebService(std::make_unique<TNFeEnvioWebService>(&Dono)) {}

TWebServices::~TWebServices() {
  // In the order they were made.
  FStatusServico.reset();
  FEnviar.reset();
  FRetorno.reset();
  FRecibo.reset();
  FConsulta.reset();
  FInutilizacao.reset();
  FConsultaCadastro.reset();
  FEnvEvento.reset();
  FAdministrarCSCNFCe.reset();
  FDistribuicaoDFe.reset();
  FEnvioWebService.reset();
}

// The number becomes its decimal text (42 gives "42") and goes to the text overload.
bool TWebServices::Envia(std::int64_t Lote, bool Sincrono, bool Zipado) {
  return Envia(std::to_string(Lote), Sincrono, Zipado);
}

bool TWebServices::Envia(const std::string& Lote, bool Sincrono, bool Zipado) {
  // Both services are emptied first, so that a receipt or answer left by an earlier batch does not
  // reach this one.
  FEnviar->Clear();
  FRetorno->Clear();
  FEnviar->SetLote(Lote);
  FEnviar->SetSincrono(Sincrono);
  FEnviar->SetZipado(Zipado);

  const bool enviado = FEnviar->Executar();
  // A synchronous request may still be answered with a receipt (103): it is polled
  // like an asynchronous one instead of being refused.
  const bool recebido = FEnviar->cStat() == 103 && !FEnviar->Recibo().empty();
  // Cases: a send that succeeded goes on; a failed synchronous send answered 103 with a receipt
  // goes on to polling; every other failure is raised.
  if (!enviado && !(FEnviar->Sincrono() && recebido)) {
    FEnviar->DispararErro(FEnviar->Msg());
    return false;
  }
  // A synchronous send with no receipt ends here. Asynchronous sends, and synchronous ones
  // answered 103 with a receipt, go on to poll.
  if (FEnviar->Sincrono() && !recebido) return true;

  // The poll asks about the receipt that the send just returned.
  FRetorno->SetRecibo(FEnviar->Recibo());
  bool processado = false;
  try {
    processado = FRetorno->Executar();
  } catch (const EDUDeNFeException& e) {
    // The receipt's answer was refused as not the batch's: the send's receipt status
    // (103) is no result either.
    FEnviar->RecusarResposta(e.Message());
    throw;
  }
  if (!processado) {
    // DispararErro returns only when the log hook handled the error, and False follows.
    FRetorno->DispararErro(FRetorno->Msg());
    return false;
  }
  return true;
}

void TWebServices::Inutiliza(const std::string& CNPJ, const std::string& Justificativa, int Ano, int Modelo,
                             int Serie, int NumeroInicial, int NumeroFinal) {
  const std::string documento = base::SomenteNumeros(CNPJ);
  // The check sees only digits, so a document typed with dots, slash and hyphen is checked as its
  // bare digits, and the message shows those digits.
  if (!DUDeDFeUtil::ConferirCNPJCPF(documento)) throw EDUDeNFeException("CNPJ: " + documento + ", inválido.");
  TNFeInutilizacao& servico = *FInutilizacao;
  servico.SetCNPJ(documento);
  servico.SetModelo(Modelo);
  servico.SetSerie(Serie);
  servico.SetAno(Ano);
  servico.SetNumeroInicial(NumeroInicial);
  servico.SetNumeroFinal(NumeroFinal);
  servico.SetJustificativa(Justificativa);
  // A refusal goes to the service's DispararErro with its Msg.
  if (!servico.Executar()) servico.DispararErro(servico.Msg());
}

/*
 * Runs one HTTP send on a thread of its own, started by the constructor, through the transport of
 * a private TDFeSSL copy. The thread waits for the owner's send mutex, then sends unless already
 * aborted. FEstado guards the abort, busy and finished flags and the result, which Done and Ler
 * read. Abortar marks the send aborted and interrupts the transport only while a send is in
 * progress. The destructor aborts and then joins, so the copy outlives the thread.
 */
#include "dfe_ssl/envio.h"

#include "base/exceptions.h"
#include "dfe_ssl/dfe_ssl.h"

TDFeSendThread::TDFeSendThread(std::mutex& travaEnvio, std::unique_ptr<TDFeSSL> ssl, Requisicao requisicao)
    : FTravaEnvio(travaEnvio), FSSL(std::move(ssl)), FRequisicao(std::move(requisicao)) {
  if (!FSSL || FRequisicao.ConteudoXML.empty() || FRequisicao.URL.empty())
    throw EDUDeDFeException("TDFeSendThread, parâmetros inválidos");
  // The thread starts only after the arguments are checked and every member is built, since
  // Executar uses them at once.
  FThread = std::thread(&TDFeSendThread::Executar, this);
}

TDFeSendThread::~TDFeSendThread() {
  Abortar();
  if (FThread.joinable()) FThread.join();
}

void TDFeSendThread::Executar() {
  std::string resposta, erro;
  TDFeSSLHttpClass& transporte = FSSL->SSLHttpClass();
  {
    // The abort flag is read after the send mutex is taken, so a send still queued behind another
    // can be abandoned without ever calling the transport.
    std::lock_guard<std::mutex> envio(FTravaEnvio);
    bool enviar = false;
    {
      std::lock_guard<std::mutex> estado(FEstado);
      enviar = !FAbortado;
      FOcupado = enviar;
    }
    if (enviar) {
      try {
        resposta =
            transporte.Enviar(FRequisicao.ConteudoXML, FRequisicao.URL, FRequisicao.SoapAction, FRequisicao.MimeType,
                              FRequisicao.AuthorizationHeader, FRequisicao.ValidateReturnCode);
      } catch (const std::exception& e) {
        erro = e.what();
      } catch (...) {
        erro = "Exceção desconhecida";
      }
    }
  }
  std::lock_guard<std::mutex> estado(FEstado);
  FOcupado = false;
  FTerminado = true;
  FResultado.Response = std::move(resposta);
  FResultado.ExceptMessage = std::move(erro);
  // The codes are read from the transport even when nothing was sent.
  FResultado.HTTPResultCode = transporte.HTTPResultCode();
  FResultado.InternalErrorCode = transporte.InternalErrorCode();
}

bool TDFeSendThread::DoneSemTrava() const {
  return FTerminado || !FResultado.Response.empty() || !FResultado.ExceptMessage.empty();
}

bool TDFeSendThread::Done() const {
  std::lock_guard<std::mutex> estado(FEstado);
  return DoneSemTrava();
}

TDFeSendThread::Resultado TDFeSendThread::Ler() const {
  std::lock_guard<std::mutex> estado(FEstado);
  Resultado r = FResultado;
  r.Done = DoneSemTrava();
  return r;
}

void TDFeSendThread::Abortar() {
  bool ocupado = false;
  {
    std::lock_guard<std::mutex> estado(FEstado);
    FAbortado = true;
    ocupado = FOcupado;
  }
  // The transport lives until this object is destroyed, which joins the thread first.
  if (ocupado) FSSL->SSLHttpClass().Abortar();
}

#pragma once
// One send run in a thread of its own, so that the caller can give up after a
// time limit. The thread works on a front of its own (a copy of the caller's
// settings with its own transport) and shares only the send lock, so the caller may
// change or free its front while an abandoned send is still running; the caller
// reads the results through the accessors below, which are safe while the thread
// writes them.
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TDFeSSL;

class TDFeSendThread {
 public:
  struct Requisicao {
    std::string ConteudoXML, URL, SoapAction, MimeType, AuthorizationHeader;
    bool ValidateReturnCode = true;
  };
  struct Resultado {
    bool Done = false;
    std::string Response, ExceptMessage;
    int HTTPResultCode = 0, InternalErrorCode = 0;
  };

  // Starts the send at once. Raises "TDFeSendThread, parâmetros inválidos" without
  // starting when the front is missing or the content or the address is empty.
  TDFeSendThread(std::mutex& travaEnvio, std::unique_ptr<TDFeSSL> ssl, Requisicao requisicao);
  // Tells the send to abort and waits for the thread to end.
  ~TDFeSendThread();
  TDFeSendThread(const TDFeSendThread&) = delete;
  TDFeSendThread& operator=(const TDFeSendThread&) = delete;

  // True once the thread ended or left a response or an error message.
  bool Done() const;
  Resultado Ler() const;
  // A send still running is marked done and its transport told to give up (it closes
  // its connection); one still waiting for the send lock will not send at all.
  void Abortar();

 private:
  void Executar();
  bool DoneSemTrava() const;

  std::mutex& FTravaEnvio;
  std::unique_ptr<TDFeSSL> FSSL;
  const Requisicao FRequisicao;

  mutable std::mutex FEstado;
  Resultado FResultado;
  bool FOcupado = false;  // the transport is sending
  bool FAbortado = false;
  bool FTerminado = false;  // the thread's body ended

  std::thread FThread;  // started last, when everything it reads is in place
};

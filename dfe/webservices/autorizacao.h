#pragma once
// The authorisation of a batch of signed notes (enviNFe), the polling of its receipt
// (consReciNFe) and the one-off receipt query, with the note list they update.
//
// TNFeRecepcao sends the batch; its answer is a receipt (asynchronous) or the protocol
// itself (synchronous), and in synchronous mode an authorised note becomes its nfeProc
// at once. TNFeRetRecepcao polls a receipt until the batch is processed and then brings
// every note of the batch up to date. TNFeRecibo asks once and keeps the answer.
//
// A synchronous success whose protocol names no loaded note is no success: the note
// sent would stay without its nfeProc while the caller was told it was authorised.
#include <memory>
#include <string>

#include "base/datetime.h"
#include "dfe/messages/respostas.h"
#include "dfe/webservices/nfe_webservice.h"

class TNotasFiscais;

// What the three share: the note list, the batch's layout version (the first note's, or
// the settings' for an empty list), which decides the SOAP header, and the address
// chosen by the first note's model and state. The first note's environment must be the
// configured one.
class TNFeWebServiceLote : public TNFeWebService {
 public:
  TNFeWebServiceLote(TDUDeDFe* Dono, TNotasFiscais& Notas);

  // The environment of the request, then of the answer (the same, or the answer is
  // refused).
  TDUDeTipoAmbiente TpAmb() const { return FPCabecalho.tpAmb; }
  const std::string& versao() const { return FPCabecalho.versao; }
  const std::string& verAplic() const { return FPCabecalho.verAplic; }
  // A synchronous authorisation gives the protocol's status when there is one, else the
  // answer's; a processed receipt poll the first protocol's.
  int cStat() const { return FPCabecalho.cStat; }
  int cUF() const { return FPCabecalho.cUF; }
  const std::string& xMotivo() const { return FPCabecalho.xMotivo; }

 protected:
  void PrepararServico() override;
  void DefinirURL() override;

  // The layout of the service: the authorisation form, or the older reception form.
  virtual TLayOut LayoutDoLote(bool autorizacao) const = 0;
  // The model of the batch: the first note's, or the settings' for an empty list.
  TpcnModeloDF ModeloDoLote() const;

  TNotasFiscais& FNotasFiscais;
  TpcnVersaoDF FVersaoDF = TpcnVersaoDF::ve400;
};

class TNFeRecepcao : public TNFeWebServiceLote {
 public:
  TNFeRecepcao(TDUDeDFe* Dono, TNotasFiscais& Notas);
  ~TNFeRecepcao() override;

  void Clear() override;
  std::string ClassName() const override { return "TNFeRecepcao"; }

  // The batch number sent in idLote; read back trimmed.
  std::string Lote() const;
  void SetLote(const std::string& valor) { FLote = valor; }
  // An NFC-e batch always goes synchronously.
  bool Sincrono() const { return FSincrono; }
  void SetSincrono(bool valor) { FSincrono = valor; }
  bool Zipado() const { return FZipado; }
  void SetZipado(bool valor) { FZipado = valor; }
  // The receipt of the answer (asynchronous, or a synchronous answer 103); read back
  // trimmed.
  std::string Recibo() const;

  base::TDateTime dhRecbto() const { return FdhRecbto; }
  int TMed() const { return FTMed; }
  // The protocol number of a synchronous success.
  const std::string& Protocolo() const { return FProtocolo; }
  // The answer, or the receipt poll it led to, was refused as not the batch's (its
  // environment, or a protocol that is not the note's): the send keeps no status or
  // protocol that could pass for a result, and xMotivo says what disagreed.
  void RecusarResposta(const std::string& motivo);

 protected:
  void PrepararServico() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void PrepararIntegrador() override;
  bool TratarResposta() override;
  std::string MensagemDeLog() override;
  std::string PrefixoNomeArquivo() override;
  TLayOut LayoutDoLote(bool autorizacao) const override {
    return autorizacao ? TLayOut::LayNfeAutorizacao : TLayOut::LayNfeRecepcao;
  }

 private:
  bool LeituraAssincrona() const;
  bool TratarRespostaAssincrona();
  bool TratarRespostaSincrona();

  std::string FLote;
  bool FSincrono = false;
  bool FZipado = false;
  std::string FRecibo;
  base::TDateTime FdhRecbto = 0;
  int FTMed = 0;
  std::string FProtocolo;
  std::unique_ptr<TRetConsSitNFe> FNFeRetornoSincrono;
  std::unique_ptr<TretEnvDFe> FNFeRetorno;
};

// What the receipt poll and the one-off receipt query share: the receipt asked for,
// the consReciNFe request and the answer (retConsReciNFe) with its protocols.
class TNFeWebServiceRecibo : public TNFeWebServiceLote {
 public:
  TNFeWebServiceRecibo(TDUDeDFe* Dono, TNotasFiscais& Notas);
  ~TNFeWebServiceRecibo() override;

  // Read back trimmed.
  std::string Recibo() const;
  void SetRecibo(const std::string& valor) { FRecibo = valor; }

  int cMsg() const { return FcMsg; }
  const std::string& xMsg() const { return FxMsg; }
  const TRetConsReciDFe& NFeRetorno() const { return *FNFeRetorno; }

 protected:
  // The answer fields emptied, a fresh answer object; the receipt stays.
  void LimparResposta();
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void PrepararIntegrador() override;
  // Reads the answer, which is entity-decoded only when it arrives escaped, into the
  // answer fields.
  void LerResposta();
  TLayOut LayoutDoLote(bool autorizacao) const override {
    return autorizacao ? TLayOut::LayNfeRetAutorizacao : TLayOut::LayNfeRetRecepcao;
  }

  std::string FRecibo;
  int FcMsg = 0;
  std::string FxMsg;
  std::unique_ptr<TRetConsReciDFe> FNFeRetorno;
};

class TNFeRetRecepcao : public TNFeWebServiceRecibo {
 public:
  TNFeRetRecepcao(TDUDeDFe* Dono, TNotasFiscais& Notas);

  // Also takes back from the notes what the previous result gave them.
  void Clear() override;
  std::string ClassName() const override { return "TNFeRetRecepcao"; }
  // Waits WebServices.AguardarConsultaRet, then polls while the batch is in processing
  // (105), at most Tentativas times more, IntervaloTentativas apart (at least 1 s).
  // True when the batch was processed (104) and at least one note was confirmed. A
  // protocol that is no note's of the batch, or not for the document sent, refuses
  // the whole answer (EDUDeNFeException naming the field) and no note takes one.
  bool Executar() override;

  const std::string& Protocolo() const { return FProtocolo; }
  void SetProtocolo(const std::string& valor) { FProtocolo = valor; }
  const std::string& ChaveNFe() const { return FChaveNFe; }
  void SetChaveNFe(const std::string& valor) { FChaveNFe = valor; }

 protected:
  bool TratarResposta() override;
  // The component's status stays with Executar, which spans every poll.
  void EncerrarServico() override { RestaurarTransporte(); }
  std::string MensagemDeLog() override;
  std::string PrefixoNomeArquivo() override { return Recibo(); }

 private:
  bool TratarNotas();

  std::string FProtocolo, FChaveNFe;
};

class TNFeRecibo : public TNFeWebServiceRecibo {
 public:
  TNFeRecibo(TDUDeDFe* Dono, TNotasFiscais& Notas);

  void Clear() override;
  std::string ClassName() const override { return "TNFeRecibo"; }

 protected:
  bool TratarResposta() override;
  std::string MensagemDeLog() override;
};

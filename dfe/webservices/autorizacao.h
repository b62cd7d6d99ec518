#pragma once
// The authorisation of a batch of signed notes (enviNFe), the polling of its receipt
// (consReciNFe) and the one-off receipt query, with the note list they update.
//
// next: the exchange steps (address, action, message, answer, files, the polling loop
// and the note update) are still to be written; until then Executar stops at
// "DefinirServicoEAction não implementado para: " + the class name.
#include <memory>
#include <string>

#include "base/datetime.h"
#include "dfe/messages/respostas.h"
#include "dfe/webservices/nfe_webservice.h"

class TNotasFiscais;

class TNFeRecepcao : public TNFeWebService {
 public:
  TNFeRecepcao(TDUDeDFe* AOwner, TNotasFiscais& ANotasFiscais);
  ~TNFeRecepcao() override;

  void Clear() override;
  std::string ClassName() const override { return "TNFeRecepcao"; }

  // The batch number sent in idLote; read back trimmed.
  std::string Lote() const;
  void SetLote(const std::string& valor) { FLote = valor; }
  bool Sincrono() const { return FSincrono; }
  void SetSincrono(bool valor) { FSincrono = valor; }
  bool Zipado() const { return FZipado; }
  void SetZipado(bool valor) { FZipado = valor; }
  // The receipt of an asynchronous answer; read back trimmed.
  std::string Recibo() const;

  const std::string& versao() const { return Fversao; }
  TDUDeTipoAmbiente TpAmb() const { return FTpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  int cUF() const { return FcUF; }
  const std::string& xMotivo() const { return FxMotivo; }
  base::TDateTime dhRecbto() const { return FdhRecbto; }
  int TMed() const { return FTMed; }
  const std::string& Protocolo() const { return FProtocolo; }

 protected:
  TNotasFiscais& FNotasFiscais;
  std::string FLote;
  bool FSincrono = false;
  bool FZipado = false;
  std::string FRecibo;
  std::string Fversao;
  TDUDeTipoAmbiente FTpAmb = TDUDeTipoAmbiente::taProducao;
  std::string FverAplic;
  int FcStat = 0;
  int FcUF = 0;
  std::string FxMotivo;
  base::TDateTime FdhRecbto = 0;
  int FTMed = 0;
  std::string FProtocolo;
  TpcnVersaoDF FVersaoDF = TpcnVersaoDF::ve400;
  std::unique_ptr<TRetConsSitNFe> FNFeRetornoSincrono;
  std::unique_ptr<TretEnvDFe> FNFeRetorno;
};

class TNFeRetRecepcao : public TNFeWebService {
 public:
  TNFeRetRecepcao(TDUDeDFe* AOwner, TNotasFiscais& ANotasFiscais);
  ~TNFeRetRecepcao() override;

  void Clear() override;
  std::string ClassName() const override { return "TNFeRetRecepcao"; }

  std::string Recibo() const;
  void SetRecibo(const std::string& valor) { FRecibo = valor; }
  const std::string& Protocolo() const { return FProtocolo; }
  void SetProtocolo(const std::string& valor) { FProtocolo = valor; }
  const std::string& ChaveNFe() const { return FChaveNFe; }
  void SetChaveNFe(const std::string& valor) { FChaveNFe = valor; }

  const std::string& versao() const { return Fversao; }
  TDUDeTipoAmbiente TpAmb() const { return FTpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  int cUF() const { return FcUF; }
  const std::string& xMotivo() const { return FxMotivo; }
  int cMsg() const { return FcMsg; }
  const std::string& xMsg() const { return FxMsg; }
  const TRetConsReciDFe& NFeRetorno() const { return *FNFeRetorno; }

 protected:
  TNotasFiscais& FNotasFiscais;
  std::string FRecibo, FProtocolo, FChaveNFe;
  std::string Fversao;
  TDUDeTipoAmbiente FTpAmb = TDUDeTipoAmbiente::taProducao;
  std::string FverAplic;
  int FcStat = 0;
  int FcUF = 0;
  std::string FxMotivo;
  int FcMsg = 0;
  std::string FxMsg;
  TpcnVersaoDF FVersaoDF = TpcnVersaoDF::ve400;
  std::unique_ptr<TRetConsReciDFe> FNFeRetorno;
};

class TNFeRecibo : public TNFeWebService {
 public:
  TNFeRecibo(TDUDeDFe* AOwner, TNotasFiscais& ANotasFiscais);
  ~TNFeRecibo() override;

  void Clear() override;
  std::string ClassName() const override { return "TNFeRecibo"; }

  std::string Recibo() const;
  void SetRecibo(const std::string& valor) { FRecibo = valor; }

  const std::string& versao() const { return Fversao; }
  TDUDeTipoAmbiente TpAmb() const { return FTpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  const std::string& xMotivo() const { return FxMotivo; }
  int cUF() const { return FcUF; }
  const std::string& xMsg() const { return FxMsg; }
  int cMsg() const { return FcMsg; }
  const TRetConsReciDFe& NFeRetorno() const { return *FNFeRetorno; }

 protected:
  TNotasFiscais& FNotasFiscais;
  std::string FRecibo;
  std::string Fversao;
  TDUDeTipoAmbiente FTpAmb = TDUDeTipoAmbiente::taProducao;
  std::string FverAplic;
  int FcStat = 0;
  std::string FxMotivo;
  int FcUF = 0;
  std::string FxMsg;
  int FcMsg = 0;
  std::unique_ptr<TRetConsReciDFe> FNFeRetorno;
};

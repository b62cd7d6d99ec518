#pragma once
// TNFeInutilizacao: the invalidation of a range of note numbers (inutNFe, signed with the
// company's certificate). An accepted answer (102), and one saying the range was
// invalidated already (563), is joined with the signed request into a ProcInutNFe
// document, held in XML_ProcInutNFe and, when saving is on, written to the invalidation
// folder; only 102 is a success. Either must be about the request's state and range,
// and a 102 must carry its protocol: any other is refused (EDUDeNFeException).
#include <string>

#include "base/datetime.h"
#include "dfe/webservices/nfe_webservice.h"

class TRetInutNFe;

class TNFeInutilizacao : public TNFeWebService {
 public:
  explicit TNFeInutilizacao(TDUDeDFe* Dono);

  // The request inputs and NomeArquivo survive it.
  void Clear() override;
  std::string ClassName() const override { return "TNFeInutilizacao"; }

  const std::string& CNPJ() const { return FCNPJ; }
  void SetCNPJ(const std::string& valor) { FCNPJ = valor; }
  int Modelo() const { return FModelo; }
  void SetModelo(int valor) { FModelo = valor; }
  int Serie() const { return FSerie; }
  void SetSerie(int valor) { FSerie = valor; }
  int Ano() const { return FAno; }
  void SetAno(int valor) { FAno = valor; }
  int NumeroInicial() const { return FNumeroInicial; }
  void SetNumeroInicial(int valor) { FNumeroInicial = valor; }
  int NumeroFinal() const { return FNumeroFinal; }
  void SetNumeroFinal(int valor) { FNumeroFinal = valor; }
  const std::string& Justificativa() const { return FJustificativa; }
  // Trimmed; an empty reason or one under 15 characters goes to DispararErro, and the
  // trimmed value is stored even when the log hook handled that.
  void SetJustificativa(const std::string& valor);
  const std::string& ID() const { return FID; }
  void SetID(const std::string& valor) { FID = valor; }
  const std::string& Protocolo() const { return FProtocolo; }
  void SetProtocolo(const std::string& valor) { FProtocolo = valor; }

  const std::string& versao() const { return FPCabecalho.versao; }
  TDUDeTipoAmbiente TpAmb() const { return FPCabecalho.tpAmb; }
  const std::string& verAplic() const { return FPCabecalho.verAplic; }
  int cStat() const { return FPCabecalho.cStat; }
  const std::string& xMotivo() const { return FPCabecalho.xMotivo; }
  int cUF() const { return FPCabecalho.cUF; }
  base::TDateTime dhRecbto() const { return FdhRecbto; }
  const std::string& XML_ProcInutNFe() const { return FXML_ProcInutNFe; }
  const std::string& NomeArquivo() const { return FNomeArquivo; }
  void SetNomeArquivo(const std::string& valor) { FNomeArquivo = valor; }

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void PrepararIntegrador() override;
  bool TratarResposta() override;
  std::string MensagemDeLog() override;
  // The digits of ID.
  std::string PrefixoNomeArquivo() override;
  // Raises EDUDeNFeException naming every field of the answer's range (state, CNPJ,
  // year, model, series, numbers) that is not the request's.
  void ConferirFaixa(const TRetInutNFe& resposta) const;

  std::string FCNPJ;
  int FModelo = 0, FSerie = 0, FAno = 0, FNumeroInicial = 0, FNumeroFinal = 0;
  std::string FJustificativa;
  std::string FID;
  std::string FProtocolo;
  base::TDateTime FdhRecbto = 0;
  std::string FXML_ProcInutNFe;
  std::string FNomeArquivo;
};

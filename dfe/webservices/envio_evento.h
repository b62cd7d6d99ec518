#pragma once
// TNFeEnvEvento: sends the component's event request (envEvento), each event signed on
// its own and the batch checked against the published schemas, and builds the
// procEventoNFe of every registered event (135, 136, 155) from that event's own signed
// request and its own answer, which a batch of several events needs. True when the
// batch was processed (128); each event's outcome is in its RetInfEvento. An answer
// that names a note none of the events is about (a chNFe anywhere in it), or holds a
// protocol (infProt), is refused whole: EDUDeNFeException, nothing recorded.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dfe/messages/eventos.h"
#include "dfe/webservices/nfe_webservice.h"

class TEventoNFe;

class TNFeEnvEvento : public TNFeWebService {
 public:
  TNFeEnvEvento(TDUDeDFe* Dono, TEventoNFe& Eventos);
  ~TNFeEnvEvento() override;

  void Clear() override;
  std::string ClassName() const override { return "TNFeEnvEvento"; }

  std::int64_t idLote() const { return FidLote; }
  void SetidLote(std::int64_t valor) { FidLote = valor; }
  int cStat() const { return FPCabecalho.cStat; }
  const std::string& xMotivo() const { return FPCabecalho.xMotivo; }
  // The first event's environment, then the answer's.
  TDUDeTipoAmbiente TpAmb() const { return FPCabecalho.tpAmb; }
  const TRetEventoNFe& EventoRetorno() const { return *FEventoRetorno; }

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void PrepararIntegrador() override;
  bool TratarResposta() override;
  std::string MensagemDeLog() override;
  std::string PrefixoNomeArquivo() override { return std::to_string(FidLote); }

  TEventoNFe& FEvento;
  std::int64_t FidLote = 0;
  std::string FCNPJ, FIE;
  std::unique_ptr<TRetEventoNFe> FEventoRetorno;

 private:
  // Raises EDUDeNFeException for an answer with a retEvento of more than one
  // infEvento or chNFe.
  void ConferirRegistros() const;
  // The index of each event's answer in the retEvento list, in the order of the
  // request; raises EDUDeNFeException naming the first event without one.
  std::vector<int> RespostasDosEventos(const TRetEventoNFe& retorno) const;
  static std::string SemResposta(const TRetEventoNFe& retorno, const std::vector<bool>& usadas, const TInfEvento& inf);

  // Each event's signed evento element, in the order of the request.
  std::vector<std::string> FEventosAssinados;
};

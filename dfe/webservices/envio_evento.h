#pragma once
// TNFeEnvEvento: sends the component's event request (envEvento), each event signed on
// its own, and builds the procEventoNFe of every registered event.
//
// next: the exchange steps (address by event type, action, signed and validated
// message, answer, procEventoNFe and files) are still to be written; until then
// Executar stops at "DefinirServicoEAction não implementado para: TNFeEnvEvento".
#include <cstdint>
#include <memory>
#include <string>

#include "dfe/messages/eventos.h"
#include "dfe/webservices/nfe_webservice.h"

class TEventoNFe;

class TNFeEnvEvento : public TNFeWebService {
 public:
  TNFeEnvEvento(TDUDeDFe* AOwner, TEventoNFe& AEvento);
  ~TNFeEnvEvento() override;

  void Clear() override;
  std::string ClassName() const override { return "TNFeEnvEvento"; }

  std::int64_t idLote() const { return FidLote; }
  void SetidLote(std::int64_t valor) { FidLote = valor; }
  int cStat() const { return FcStat; }
  const std::string& xMotivo() const { return FxMotivo; }
  TDUDeTipoAmbiente TpAmb() const { return FTpAmb; }
  const TRetEventoNFe& EventoRetorno() const { return *FEventoRetorno; }

 protected:
  TEventoNFe& FEvento;
  std::int64_t FidLote = 0;
  int FcStat = 0;
  std::string FxMotivo;
  TDUDeTipoAmbiente FTpAmb = TDUDeTipoAmbiente::taProducao;
  std::string FCNPJ, FIE;
  std::unique_ptr<TRetEventoNFe> FEventoRetorno;
};

#pragma once
// TDUDeNFe: the NF-e (model 55) and NFC-e (model 65) form of the DF-e component. It
// supplies the model word, the NF-e namespace, the NF-e settings and the request schema
// of each service, answers the services with addresses, versions and schema files by
// layout, classifies cStat values, and computes the NFC-e QR code, its consultation
// address and the contingency key.
#include <string>

#include "base/currency.h"
#include "base/datetime.h"
#include "base/exceptions.h"
#include "dfe/componente.h"
#include "dfe/configuracoes.h"
#include "nfe/conversao/conversao_nfe.h"

struct TNFe;

// The NF-e specific failures of the note list and the services.
class EDUDeNFeException : public EDUDeDFeException {
 public:
  using EDUDeDFeException::EDUDeDFeException;
};

class TDUDeNFe : public TDUDeDFe {
 public:
  TDUDeNFe();

  TConfiguracoesNFe& Configuracoes() { return static_cast<TConfiguracoesNFe&>(TDUDeDFe::Configuracoes()); }
  const TConfiguracoesNFe& Configuracoes() const {
    return static_cast<const TConfiguracoesNFe&>(TDUDeDFe::Configuracoes());
  }

  // "NFCe" for moNFCe, otherwise "NFe".
  std::string GetNomeModeloDFe() const override;
  std::string GetNameSpaceURI() const override;
  // The request schema of a service name ("Nfe" for NfeAutorizacao); empty for a name
  // that is no service, such as "URL-QRCode".
  std::string NomeSchemaDoServico(const std::string& NomeServico) const override;

  // ---- what the services ask
  using TDUDeDFe::LerServicoDeParams;
  using TDUDeDFe::LerVersaoDeParams;
  // The configured model, state (or the contingency section of the emission form),
  // environment and layout version.
  void LerServicoDeParams(TLayOut LayOutServico, double& Versao, std::string& URL, std::string& Servico,
                          std::string& SoapAction);
  // The service version as "4.00", always for the configured state.
  std::string LerVersaoDeParams(TLayOut LayOutServico);
  std::string GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico);
  std::string GerarNomeArqSchemaEvento(TSchemaNFe ASchemaEventoNFe, double VersaoServico) const;
  // True for layouts 3.10 and 4.00, except NFC-e 3.10 of state 13.
  bool EhAutorizacao(TpcnVersaoDF AVersao, TpcnModeloDF AModelo, int AUFCodigo) const;
  static bool CstatConfirmada(int AValue) { return AValue == 100 || AValue == 150; }
  static bool CstatProcessado(int AValue) { return AValue == 100 || AValue == 150; }
  static bool CstatCancelada(int AValue) { return AValue == 101 || AValue == 135 || AValue == 151 || AValue == 155; }
  TStatusDUDeNFe Status() const { return FStatus; }
  // Notifies OnStatusChange when the status changes.
  void SetStatus(TStatusDUDeNFe stNewStatus);

  // ---- NFC-e QR code, consultation address and contingency key
  // veqr000 for layouts up to 3.10; for 4.00 the version asked for, at least veqr100.
  TpcnVersaoQrCode AjustarVersaoQRCode(TpcnVersaoQrCode AVersaoQRCode, TpcnVersaoDF AVersaoXML) const;
  // The QR-code text of a signed note. Versions 1 and 2 are protected with the CSC and
  // fail without one; version 3 uses none (offline notes carry a signature made with
  // the certificate's key instead).
  std::string GetURLQRCode(const TNFe& FNFe);
  std::string GetURLQRCode(int CUF, TDUDeTipoAmbiente TipoAmbiente, const std::string& AChaveNFe,
                           const std::string& Destinatario, base::TDateTime DataHoraEmissao,
                           base::Currency ValorTotalNF, base::Currency ValorTotalICMS, const std::string& DigestValue,
                           double Versao);
  // The consultation address printed on the NFC-e.
  std::string GetURLConsultaNFCe(int CUF, TDUDeTipoAmbiente TipoAmbiente, double Versao);
  // The 36-digit contingency key of a note.
  std::string GerarChaveContingencia(const TNFe& FNFe) const;

 private:
  // The CSC, or the failure that says it is missing for this QR-code version.
  const std::string& CSCObrigatorio(int versaoQRCode) const;

  TStatusDUDeNFe FStatus = TStatusDUDeNFe::stIdle;
};

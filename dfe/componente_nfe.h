#pragma once
// TDUDeNFe: the NF-e (model 55) and NFC-e (model 65) form of the DF-e component. It
// supplies the model word, the NF-e namespace, the NF-e settings and the request schema
// of each service, answers the services with addresses, versions and schema files by
// layout, classifies cStat values, and computes the NFC-e QR code, its consultation
// address and the contingency key. It owns the note list, the SEFAZ services, an event
// request, an invalidation request and a correction-letter container, and offers the
// operations the program drives: send, consult, distribution, invalidation, events and
// CSC administration.
//
// Errors of these operations go through GerarException: the log hook gets "ERRO: " +
// the message and may handle it, and then the operation goes on.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/currency.h"
#include "base/datetime.h"
#include "base/exceptions.h"
#include "dfe/componente.h"
#include "dfe/configuracoes.h"
#include "nfe/conversao/conversao_nfe.h"

struct TNFe;
class TNotasFiscais;
class TWebServices;
class TEventoNFe;
class TinutNFe;

// The NF-e specific failures of the note list and the services.
class EDUDeNFeException : public EDUDeDFeException {
 public:
  using EDUDeDFeException::EDUDeDFeException;
};

// A container of one correction-letter event request.
class TCartaCorrecao {
 public:
  TCartaCorrecao();
  ~TCartaCorrecao();
  TCartaCorrecao(const TCartaCorrecao&) = delete;
  TCartaCorrecao& operator=(const TCartaCorrecao&) = delete;
  TEventoNFe& CCe() { return *FCCe; }

 private:
  std::unique_ptr<TEventoNFe> FCCe;
};

class TDUDeNFe : public TDUDeDFe {
 public:
  TDUDeNFe();
  ~TDUDeNFe() override;

  TNotasFiscais& NotasFiscais() { return *FNotasFiscais; }
  TCartaCorrecao& CartaCorrecao() { return *FCartaCorrecao; }
  TEventoNFe& EventoNFe() { return *FEventoNFe; }
  TinutNFe& InutNFe() { return *FInutNFe; }
  TWebServices& WebServices() { return *FWebServices; }

  // The document printer, held weakly; setting it tells it which component it serves,
  // and a printer that is replaced or cleared is detached.
  std::shared_ptr<IDUDeDANFE> DANFE() const { return FDANFE.lock(); }
  void SetDANFE(const std::shared_ptr<IDUDeDANFE>& danfe);

  // ---- what the program drives
  // Signs, validates and sends the loaded notes (at most 50) as one batch; with
  // Imprimir and a printer, prints the confirmed ones. The send's result.
  bool Enviar(std::int64_t Lote, bool Imprimir = true, bool Sincrono = false, bool Zipado = false);
  bool Enviar(const std::string& Lote, bool Imprimir = true, bool Sincrono = false, bool Zipado = false);
  // Consults the key (after emptying the note list) or, without key, every loaded note;
  // the outcome is in the consultation service and the notes. True.
  bool Consultar(const std::string& Chave = "", bool ExtrairEventos = false);
  bool DistribuicaoDFe(int cUFAutor, const std::string& CNPJCPF, const std::string& ultNSU,
                       const std::string& NSU, const std::string& chNFe = "");
  bool DistribuicaoDFePorUltNSU(int cUFAutor, const std::string& CNPJCPF, const std::string& ultNSU);
  bool DistribuicaoDFePorNSU(int cUFAutor, const std::string& CNPJCPF, const std::string& NSU);
  bool DistribuicaoDFePorChaveNFe(int cUFAutor, const std::string& CNPJCPF, const std::string& chNFe);
  bool Inutilizar(const std::string& CNPJ, const std::string& Justificativa, int Ano, int Serie,
                  int NumInicial, int NumFinal);
  // Consults every loaded note and sends its cancellation event. True.
  bool Cancelamento(const std::string& Justificativa, std::int64_t Lote = 0);
  bool EnviarCartaCorrecao(std::int64_t idLote);
  // Sends the events of EventoNFe (at most 20), completed from the loaded notes.
  bool EnviarEvento(std::int64_t idLote);
  bool AdministrarCSC(const std::string& RaizCNPJ, TpcnIndOperacao IndOP, int IdCSC,
                      const std::string& CodigoCSC);
  // The schema of a document text by its markers (schNfe when it has none).
  TSchemaNFe IdentificaSchema(const std::string& TextoXML) const;
  // The event request's XML (written first when empty) into the stream. True.
  bool GravarStream(std::ostream& Stream);

  // ---- printing and mail; "Componente DANFE não associado." without a printer
  void ImprimirEvento();
  void ImprimirEventoPDF();
  void ImprimirInutilizacao();
  void ImprimirInutilizacaoPDF();
  // The base's mail with the status stNFeEmail while it runs.
  void EnviarEmail(const std::string& sPara, const std::string& sAssunto, const std::string& sMensagem,
                   const std::vector<std::string>& sCC = {}, const std::vector<std::string>& Anexos = {},
                   std::istream* StreamNFe = nullptr, const std::string& NomeArq = "",
                   const std::vector<std::string>& sReplyTo = {},
                   const std::vector<std::string>& sBCC = {}) override;
  // Mails the event request with its PDF.
  void EnviarEmailEvento(const std::string& sPara, const std::string& sAssunto, const std::string& sMensagem,
                         const std::vector<std::string>& sCC = {}, const std::vector<std::string>& Anexos = {},
                         const std::vector<std::string>& sReplyTo = {});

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
  // The section of the services table that answers for the state: the contingency's
  // under an SVC emission form, else the state's own.
  std::string UFDoServico(const std::string& uf) const;
  // The service version as "4.00", always for the configured state.
  std::string LerVersaoDeParams(TLayOut LayOutServico);
  std::string GerarNomeArqSchema(TLayOut LayOut, double VersaoServico);
  std::string GerarNomeArqSchemaEvento(TSchemaNFe SchemaEventoNFe, double VersaoServico) const;
  // True for layouts 3.10 and 4.00, except NFC-e 3.10 of state 13.
  bool EhAutorizacao(TpcnVersaoDF Versao, TpcnModeloDF Modelo, int UFCodigo) const;
  static bool CstatConfirmada(int CStat) { return CStat == 100 || CStat == 150; }
  static bool CstatProcessado(int CStat) { return CStat == 100 || CStat == 150; }
  static bool CstatCancelada(int CStat) { return CStat == 101 || CStat == 135 || CStat == 151 || CStat == 155; }
  TStatusDUDeNFe Status() const { return FStatus; }
  // Notifies OnStatusChange when the status changes.
  void SetStatus(TStatusDUDeNFe stNewStatus);

  // ---- NFC-e QR code, consultation address and contingency key
  // veqr000 for layouts up to 3.10; for 4.00 the version asked for, at least veqr100.
  TpcnVersaoQrCode AjustarVersaoQRCode(TpcnVersaoQrCode VersaoQRCode, TpcnVersaoDF VersaoXML) const;
  // The QR-code text of a signed note. Versions 1 and 2 are protected with the CSC and
  // fail without one; version 3 uses none (offline notes carry a signature made with
  // the certificate's key instead).
  std::string GetURLQRCode(const TNFe& FNFe);
  std::string GetURLQRCode(int CUF, TDUDeTipoAmbiente TipoAmbiente, const std::string& ChaveNFe,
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

  // The printer, or "Componente DANFE não associado." through GerarException.
  std::shared_ptr<IDUDeDANFE> DANFEObrigatorio();

  TStatusDUDeNFe FStatus = TStatusDUDeNFe::stIdle;
  std::weak_ptr<IDUDeDANFE> FDANFE;
  std::unique_ptr<TNotasFiscais> FNotasFiscais;
  std::unique_ptr<TCartaCorrecao> FCartaCorrecao;
  std::unique_ptr<TEventoNFe> FEventoNFe;
  std::unique_ptr<TinutNFe> FInutNFe;
  std::unique_ptr<TWebServices> FWebServices;
};

#pragma once
// TNFeWebService: the SOAP base adapted to the NF-e services of TDUDeNFe. Every NF-e
// service has a layout (its key in the services table) and a status that the component
// shows while the call runs; NF-e 4.00 requests carry no SOAP header; every call
// presents the client certificate. The TLS choice and the header element in force when
// a call begins are back in place when it ends, so a service that changes them for one
// call leaves no trace.
#include <string>
#include <string_view>

#include "dfe/messages/cabecalho.h"
#include "dfe/webservices/webservice.h"
#include "dfe_ssl/ssl_tipos.h"
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/conversao/conversao_nfe.h"

class TDUDeNFe;
class TConfiguracoesNFe;
class IDUDeIntegrador;
class NotaFiscal;

class TNFeWebService : public TDFeWebService {
 public:
  // The owner is the NF-e component, or absent.
  explicit TNFeWebService(TDUDeDFe* Dono);

  void Clear() override;
  std::string ClassName() const override { return "TNFeWebService"; }
  // The largest answer of the layout's service, with room to spare (see the .cpp).
  TRespostaMaxima RespostaMaxima() const override;

  TStatusDUDeNFe Status() const { return FPStatus; }
  TLayOut Layout() const { return FPLayout; }

  // The model named by the key's digits 21-22, or Geral.ModeloDF when the key is empty
  // or names no model.
  TpcnModeloDF ModeloDaChave(const std::string& chave) const;

 protected:
  void PrepararServico() override;
  void EncerrarServico() override;
  // The component's lookup by layout: configured model, state (or the contingency
  // section of the emission form), environment and version.
  void DefinirURL() override;
  void PrepararIntegrador() override;
  // A model-55 request never goes to the integrator.
  void TransmitirEnvelope() override;
  std::string GerarVersaoDadosSoap() override;

  // The NF-e component; absent without owner.
  TDUDeNFe* NFeOwner() const { return FPNFeOwner; }
  // The owner's settings with their NF-e groups; only with an owner.
  TConfiguracoesNFe& ConfNFe() const;
  // Version as "4.00".
  static std::string VersaoTexto(double versao);
  // FPURL, FPServico, FPSoapAction and FPVersaoServico of FPLayout from the services
  // table, in the section of the model, uf and environment; the version is the layout
  // version's unless the table or the schemas give another.
  void LerServicoDoLayout(TpcnModeloDF modelo, const std::string& uf, TDUDeTipoAmbiente ambiente,
                          TpcnVersaoDF versaoDF);
  // The settings' environment and state code; production and 0 without owner.
  TDUDeTipoAmbiente AmbienteConfigurado() const;
  int UFConfigurada() const;

  // FPServico and FPSoapAction by the layout version. From 4.00 on the services table's
  // names stand, and one it left empty is servico4 (after the WSDL prefix) and
  // servico + "/" + acao4. An older layout has its own name, after the WSDL prefix,
  // for both.
  void DefinirServicoDaVersao(TpcnVersaoDF versao, std::string_view servicoAnterior, std::string_view servico4,
                              std::string_view acao4);
  // The service and the action of an older layout: one name for both.
  void DefinirServicoAnterior(std::string_view servico);
  // Bahia's NF-e services of layout 3.10 in normal emission, which had names of their
  // own; modeloNFe tells whether the request is for model 55.
  bool ServicoDaBahia310(bool modeloNFe) const;

  // What the integrator needs of the NFC-e a request is about: its layout version,
  // key, emission time and total.
  static void ParametrosDaNFCe(IDUDeIntegrador& integrador, const NotaFiscal& nota);

  // An answer from the other environment, or one that names none, answers no request
  // of this one: raises EDUDeNFeException naming both, before anything of the answer
  // is taken.
  static void ConferirAmbienteDaResposta(TDUDeTipoAmbiente respondido, bool informado, TDUDeTipoAmbiente pedido);
  static void ConferirAmbienteDaResposta(const TCabecalhoResposta& resposta, TDUDeTipoAmbiente pedido) {
    ConferirAmbienteDaResposta(resposta.tpAmb, resposta.tpAmbInformado, pedido);
  }
  // The request's environment and state. The answer's header is left as it is: what
  // a request was sent for is never shown as what an answer said.
  void DefinirPedido(TDUDeTipoAmbiente ambiente, int uf);
  // The tpAmb code the last answer named, for the log; empty when no answer was read
  // or it named none.
  std::string AmbienteRespondido() const;

  // Puts back the transport's TLS choice and the header element of the call's start;
  // EncerrarServico does this and returns the component to stIdle.
  void RestaurarTransporte();

  TStatusDUDeNFe FPStatus = TStatusDUDeNFe::stIdle;
  TLayOut FPLayout = TLayOut::LayNfeStatusServico;
  // What the request is sent for: the environment it names and the state it goes to.
  // Clear takes the settings'; a service whose request goes to another environment or
  // state sets them (DefinirPedido) before the send. An answer never changes them:
  // every answer is checked against these.
  TDUDeTipoAmbiente FPAmbientePedido = TDUDeTipoAmbiente::taProducao;
  int FPUFPedido = 0;
  // The header of the last answer read, for the services that show it; Clear empties
  // it, and only an answer fills it (no environment named and state 0 until then).
  TCabecalhoResposta FPCabecalho;

 private:
  TDUDeNFe* FPNFeOwner;
  TSSLType FOldSSLType = LT_TLSv1_2;
  std::string FOldHeaderElement;
};

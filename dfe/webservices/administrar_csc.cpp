/*
 * Builds the admCscNFCe request from the fields set on the object, reads the answer into a
 * TRetAdmCSCNFCe and masks codigoCsc contents in any text given to OcultarSegredos. Clear sets the
 * status, layout and exchange file names and a fresh answer object. PrepararServico puts the SOAP
 * header element back after the base preparation. DefinirServicoEAction and DefinirDadosMsg build
 * the action and body, and TratarResposta reads the answer. The token lives only in FcodigoCsc,
 * which is replaced and wiped through DUDeSegredo, and the request object's copy is wiped as soon
 * as its XML is generated.
 */
#include "dfe/webservices/administrar_csc.h"

#include <regex>

#include "base/format.h"
#include "dfe/componente_nfe.h"
#include "dfe/messages/requisicoes.h"
#include "dfe_ssl/segredo.h"
#include "nfe/conversao/conversao_pcn.h"

namespace DUDeWebService {

// Group 1 is the whole start tag, prefixed or not, with any attributes, and group 2 the "</" of
// the end tag; only text without '<' between them is replaced, so '<x:codigoCsc
// a="1">ABC</x:codigoCsc>' becomes '<x:codigoCsc a="1">********</x:codigoCsc>', and icase also
// catches 'CODIGOCSC'.
std::string MascararCodigoCsc(const std::string& texto) {
  // The element with or without a namespace prefix; its content is text without markup.
  static const std::regex kCodigoCsc(R"((<(?:[A-Za-z_][\w.-]*:)?codigoCsc(?:\s[^>]*)?>)[^<]*(</))",
                                     std::regex::icase);
  return std::regex_replace(texto, kCodigoCsc, "$1********$2");
}

}  // namespace DUDeWebService

TAdministrarCSCNFCe::TAdministrarCSCNFCe(TDUDeDFe* Dono) : TNFeWebService(Dono) {
  TAdministrarCSCNFCe::Clear();
}

TAdministrarCSCNFCe::~TAdministrarCSCNFCe() { DUDeSegredo::Limpar(FcodigoCsc); }

void TAdministrarCSCNFCe::SetcodigoCsc(const std::string& valor) {
  if (valor != FcodigoCsc) DUDeSegredo::Trocar(FcodigoCsc, valor);
}

void TAdministrarCSCNFCe::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusDUDeNFe::stAdmCSCNFCe;
  FPLayout = TLayOut::LayAdministrarCSCNFCe;
  FPArqEnv = "ped-csc";
  FPArqResp = "csc";
  // Each Clear makes a new answer object, so retAdmCSCNFCe never shows an earlier answer.
  FretAdmCSCNFCe = std::make_unique<TRetAdmCSCNFCe>();
}

void TAdministrarCSCNFCe::PrepararServico() {
  TNFeWebService::PrepararServico();
  // This service keeps its SOAP header in 4.00 too; the end step restores the element.
  FPHeaderElement = "nfeCabecMsg";
}

void TAdministrarCSCNFCe::DefinirServicoEAction() {
  FPServico = PrefixoNameSpaceWsdl() + "CscNFCe";
  FPSoapAction = FPServico + "/admCscNFCe";
}

void TAdministrarCSCNFCe::DefinirDadosMsg() {
  TAdmCSCNFCe pedido;
  pedido.tpAmb = FPAmbientePedido;
  pedido.raizCNPJ = FRaizCNPJ;
  pedido.indOP = FindOP;
  pedido.idCsc = FidCsc;
  DUDeSegredo::Copia codigo(FcodigoCsc);
  pedido.codigoCsc = codigo.Valor();
  pedido.Versao = FPVersaoServico;
  FPDadosMsg = pedido.GerarXML();
  // Wiped right after GerarXML, so the request object holds no copy of the token once this call
  // returns.
  DUDeSegredo::Limpar(pedido.codigoCsc);
}

bool TAdministrarCSCNFCe::TratarResposta() {
  ExtrairRetorno({"admCscNFCeResult"});
  FretAdmCSCNFCe->XmlRetorno = FPRetWS;
  ConferirLeitura(FretAdmCSCNFCe->LerXml(), *FretAdmCSCNFCe);
  ConferirAmbienteDaResposta(*FretAdmCSCNFCe, FPAmbientePedido);
  FPMsg = FretAdmCSCNFCe->xMotivo;
  // Any status outside 150 to 153 gives false, with xMotivo still copied to FPMsg.
  return FretAdmCSCNFCe->cStat >= 150 && FretAdmCSCNFCe->cStat <= 153;
}

std::string TAdministrarCSCNFCe::MensagemDeLog() {
  return base::Format("Versão Layout: %s \r\nAmbiente: %s \r\nStatus Código: %s \r\nStatus Descrição: %s \r\n",
                      {FretAdmCSCNFCe->versao, pcnConversao::TpAmbToStr(FretAdmCSCNFCe->tpAmb),
                       std::to_string(FretAdmCSCNFCe->cStat), FretAdmCSCNFCe->xMotivo});
}

// The exception is not read: every failure gives this same text.
std::string TAdministrarCSCNFCe::MensagemDeErro(const std::exception& /*E*/) {
  return "WebService Administrar CSC da NFC-e:\r\n- Inativo ou Inoperante tente novamente.";
}

std::string TAdministrarCSCNFCe::OcultarSegredos(const std::string& texto) const {
  return DUDeWebService::MascararCodigoCsc(texto);
}

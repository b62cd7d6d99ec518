#include "dfe/webservices/nfe_webservice.h"

#include <memory>

#include "base/datetime.h"
#include "base/numfmt.h"
#include "base/scope_exit.h"
#include "base/text.h"
#include "dfe/componente_nfe.h"
#include "dfe/nota_fiscal.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/util/dfe_util.h"

TNFeWebService::TNFeWebService(TDUDeDFe* Dono)
    : TDFeWebService(Dono), FPNFeOwner(dynamic_cast<TDUDeNFe*>(Dono)) {
  FPLayout = TLayOut::LayNfeStatusServico;
  TNFeWebService::Clear();
}

TConfiguracoesNFe& TNFeWebService::ConfNFe() const { return FPNFeOwner->Configuracoes(); }

std::string TNFeWebService::VersaoTexto(double versao) { return base::FormatDecimal(versao, 2, '.'); }

void TNFeWebService::LerServicoDoLayout(TpcnModeloDF modelo, const std::string& uf, TDUDeTipoAmbiente ambiente,
                                        TpcnVersaoDF versaoDF) {
  FPVersaoServico.clear();
  FPURL.clear();
  FPServico.clear();
  FPSoapAction.clear();
  double versao = pcnConversaoNFe::VersaoDFToDbl(versaoDF);
  FPNFeOwner->LerServicoDeParams(pcnConversaoNFe::ModeloDFToPrefixo(modelo), uf, ambiente,
                                 pcnConversaoNFe::LayOutToServico(FPLayout), versao, FPURL, FPServico, FPSoapAction);
  FPVersaoServico = VersaoTexto(versao);
}

TDUDeTipoAmbiente TNFeWebService::AmbienteConfigurado() const {
  return FPConfiguracoes ? FPConfiguracoes->WebServices().Ambiente() : TDUDeTipoAmbiente::taProducao;
}

int TNFeWebService::UFConfigurada() const { return FPConfiguracoes ? FPConfiguracoes->WebServices().UFCodigo() : 0; }

void TNFeWebService::DefinirServicoDaVersao(TpcnVersaoDF versao, std::string_view servicoAnterior,
                                            std::string_view servico4, std::string_view acao4) {
  if (versao < TpcnVersaoDF::ve400) {
    DefinirServicoAnterior(servicoAnterior);
    return;
  }
  if (FPServico.empty()) FPServico = PrefixoNameSpaceWsdl() + std::string(servico4);
  if (FPSoapAction.empty()) FPSoapAction = FPServico + "/" + std::string(acao4);
}

void TNFeWebService::DefinirServicoAnterior(std::string_view servico) {
  FPServico = PrefixoNameSpaceWsdl() + std::string(servico);
  FPSoapAction = FPServico;
}

bool TNFeWebService::ServicoDaBahia310(bool modeloNFe) const {
  const TGeralConfNFe& geral = ConfNFe().Geral();
  return UFConfigurada() == 29 && modeloNFe && geral.VersaoDF() == TpcnVersaoDF::ve310 &&
         geral.FormaEmissao() == TDUDeTipoEmissao::teNormal;
}

void TNFeWebService::ParametrosDaNFCe(IDUDeIntegrador& integrador, const NotaFiscal& nota) {
  const TNFe& nfe = nota.NFe();
  integrador.SetParametro("versaoDados", VersaoTexto(nfe.infNFe.Versao));
  integrador.SetParametro("NumeroNFCe", nota.NumID());
  integrador.SetParametro("DataHoraNFCeGerado", base::FormatDateTime("yyyymmddhhnnss", nfe.Ide.dEmi.value));
  integrador.SetParametro("ValorNFCe", base::FormatDecimal(nfe.Total.ICMSTot.vNF.ToDouble(), 2, '.'));
}

void TNFeWebService::ConferirAmbienteDaResposta(TDUDeTipoAmbiente respondido, bool informado,
                                                TDUDeTipoAmbiente pedido) {
  if (informado && respondido == pedido) return;
  const auto nome = [](TDUDeTipoAmbiente a) {
    return a == TDUDeTipoAmbiente::taProducao ? std::string("produção (tpAmb 1)") : std::string("homologação (tpAmb 2)");
  };
  if (!informado) throw EDUDeNFeException("Resposta sem tpAmb a um pedido do ambiente de " + nome(pedido) + ".");
  throw EDUDeNFeException("Resposta do ambiente de " + nome(respondido) + " a um pedido do ambiente de " +
                          nome(pedido) + ".");
}

void TNFeWebService::DefinirPedido(TDUDeTipoAmbiente ambiente, int uf) {
  FPAmbientePedido = ambiente;
  FPUFPedido = uf;
}

std::string TNFeWebService::AmbienteRespondido() const {
  return FPCabecalho.tpAmbInformado ? pcnConversao::TpAmbToStr(FPCabecalho.tpAmb) : std::string();
}

void TNFeWebService::Clear() {
  TDFeWebService::Clear();
  FPStatus = TStatusDUDeNFe::stIdle;
  FPCabecalho = TCabecalhoResposta();
  DefinirPedido(AmbienteConfigurado(), UFConfigurada());
  if (FPDFeOwner) FPDFeOwner->SSL().SetUseCertificateHTTP(true);
}

TpcnModeloDF TNFeWebService::ModeloDaChave(const std::string& chave) const {
  const std::string texto = base::Trim(chave);
  if (!texto.empty()) {
    bool ok = false;
    const TpcnModeloDF modelo = pcnConversaoNFe::StrToModeloDF(DUDeDFeUtil::ExtrairModeloChave(texto), ok);
    if (ok) return modelo;
  }
  return FPNFeOwner ? ConfNFe().Geral().ModeloDF() : TpcnModeloDF::moNFe;
}

void TNFeWebService::PrepararServico() {
  TDFeWebService::PrepararServico();
  if (FPDFeOwner) FOldSSLType = FPDFeOwner->SSL().SSLType();
  FOldHeaderElement = FPHeaderElement;
  if (FPNFeOwner) {
    if (ConfNFe().Geral().VersaoDF() == TpcnVersaoDF::ve400) FPHeaderElement.clear();
    FPNFeOwner->SetStatus(FPStatus);
  }
}

void TNFeWebService::RestaurarTransporte() {
  if (FPDFeOwner) FPDFeOwner->SSL().SetSSLType(FOldSSLType);
  FPHeaderElement = FOldHeaderElement;
}

void TNFeWebService::EncerrarServico() {
  RestaurarTransporte();
  if (FPNFeOwner) FPNFeOwner->SetStatus(TStatusDUDeNFe::stIdle);
}

void TNFeWebService::DefinirURL() {
  FPVersaoServico.clear();
  FPURL.clear();
  FPServico.clear();
  FPSoapAction.clear();
  if (!FPNFeOwner) {
    TDFeWebService::DefinirURL();
    return;
  }
  double versao = 0;
  FPNFeOwner->LerServicoDeParams(FPLayout, versao, FPURL, FPServico, FPSoapAction);
  FPVersaoServico = VersaoTexto(versao);
}

std::string TNFeWebService::GerarVersaoDadosSoap() {
  if (FPVersaoServico.empty() && FPNFeOwner) FPVersaoServico = FPNFeOwner->LerVersaoDeParams(FPLayout);
  return "<versaoDados>" + FPVersaoServico + "</versaoDados>";
}

void TNFeWebService::PrepararIntegrador() {
  TDFeWebService::PrepararIntegrador();
  if (const std::shared_ptr<IDUDeIntegrador> integrador = FPDFeOwner ? FPDFeOwner->Integrador() : nullptr) {
    integrador->SetNomeComponente(base::UpperCase(FPDFeOwner->GetNomeModeloDFe()));
  }
}

void TNFeWebService::TransmitirEnvelope() {
  std::shared_ptr<IDUDeIntegrador> desligado;
  if (FPNFeOwner && ConfNFe().Geral().ModeloDF() == TpcnModeloDF::moNFe) {
    desligado = FPNFeOwner->Integrador();
    if (desligado) FPNFeOwner->SetIntegrador(nullptr);
  }
  const base::ScopeExit religar([&] {
    if (desligado) FPNFeOwner->SetIntegrador(desligado);
  });
  TDFeWebService::TransmitirEnvelope();
}

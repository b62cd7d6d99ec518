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

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// What a parser holds of a genuine answer is some ten times its text (an element of a
// dozen bytes becomes a node of over a hundred); an answer of tiny elements, or of
// elements full of attributes, holds twenty to thirty times its text, and one of
// elements of hundreds of attributes past ten megabytes is one libxml2 stops at. So
// each service's answer is bounded twice, from the largest SEFAZ gives, envelope
// included: in bytes and in nodes.
//
// A distribution page: 50 documents, none past the 500 KB SEFAZ takes in a batch, each
// compressed (no larger than it is, at worst) and in Base64; a few nodes each.
constexpr TRespostaMaxima kDistribuicao{50 * 512000 * 4 / 3 + kMiB, 4096};
// A consultation: the note's protocol and the processed document of each event of the
// note, both signed, some 5 KB and 80 nodes each, and up to 300 KB and 18,000 nodes for
// an event of 990 items (32,000 once a gateway indents it): room for a thousand events,
// or fifty of the largest. Its reader holds one of them parsed at a time and bounds the
// nodes of each (TRetConsSitNFe), so no bound of the nodes of the whole is needed.
constexpr TRespostaMaxima kConsulta{16 * kMiB, 0};
// A register query: the registrations of a CNPJ, CPF or IE, some hundred nodes each.
constexpr TRespostaMaxima kCadastro{4 * kMiB, 64 * 1024};
// The others: the protocols of a batch of 50 notes, 20 event registrations, an
// invalidation, the status, the CSC: a few kilobytes and some dozen nodes each.
constexpr TRespostaMaxima kDeCampos{kMiB, 16 * 1024};

}  // namespace

TRespostaMaxima TNFeWebService::RespostaMaxima() const {
  switch (FPLayout) {
    case TLayOut::LayDistDFeInt:
      return kDistribuicao;
    case TLayOut::LayNfeConsulta:
      return kConsulta;
    case TLayOut::LayNfeCadastro:
      return kCadastro;
    default:
      return kDeCampos;
  }
}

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

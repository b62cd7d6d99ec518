#include "dfe/webservices/status_servico.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "base/format.h"
#include "base/system.h"
#include "dfe/componente_nfe.h"
#include "dfe/messages/requisicoes.h"
#include "dfe/messages/respostas.h"
#include "nfe/conversao/conversao_pcn.h"

namespace {

// The host of the SVRS servers, whose status answers came an hour ahead in the years
// Brazil kept daylight-saving time.
constexpr const char* kHostSVRS = "svrs.rs.gov.br";

// States that kept daylight-saving time (South, Southeast and Centre-West).
constexpr int kUFsHorarioDeVerao[] = {43, 42, 41, 35, 33, 32, 31, 52, 50, 51, 53};

// The n-th Sunday of a month.
base::TDateTime Domingo(int ano, int mes, int n) {
  base::TDateTime dia = base::EncodeDate(ano, mes, 1);
  while (base::DayOfWeek(dia) != 1) dia += 1;
  return dia + 7 * (n - 1);
}

// The end of the season that began the October before: the third Sunday of February,
// a week later when that Sunday fell in carnival.
base::TDateTime FimDoHorarioDeVerao(int ano) {
  if (ano == 2012) return base::EncodeDate(2012, 2, 26);
  if (ano == 2015) return base::EncodeDate(2015, 2, 22);
  return Domingo(ano, 2, 3);
}

// The start of the season of that year: the third Sunday of October, the first of
// November in 2018, none after that.
base::TDateTime InicioDoHorarioDeVerao(int ano) {
  if (ano <= 2017) return Domingo(ano, 10, 3);
  if (ano == 2018) return Domingo(2018, 11, 1);
  return 0;
}

}  // namespace

namespace DUDeWebService {

bool HorarioDeVeraoNaUF(int cUF, base::TDateTime data) {
  if (std::ranges::find(kUFsHorarioDeVerao, cUF) == std::end(kUFsHorarioDeVerao)) return false;
  const int ano = base::DecodeDateTime(data).year;
  if (ano > 2019) return false;
  const base::TDateTime dia = base::DateOf(data);
  if (dia < FimDoHorarioDeVerao(ano)) return true;
  const base::TDateTime inicio = InicioDoHorarioDeVerao(ano);
  return inicio != 0 && dia >= inicio;
}

}  // namespace DUDeWebService

TNFeStatusServico::TNFeStatusServico(TDUDeDFe* Dono) : TNFeWebService(Dono) { TNFeStatusServico::Clear(); }

void TNFeStatusServico::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusDUDeNFe::stNFeStatusServico;
  FPLayout = TLayOut::LayNfeStatusServico;
  FPArqEnv = "ped-sta";
  FPArqResp = "sta";
  FdhRecbto = 0;
  FTMed = 0;
  FdhRetorno = 0;
  FxObs.clear();
}

void TNFeStatusServico::DefinirServicoEAction() {
  const TGeralConfNFe& geral = ConfNFe().Geral();
  if (ServicoDaBahia310(geral.ModeloDF() == TpcnModeloDF::moNFe)) {
    FPServico = PrefixoNameSpaceWsdl() + "NfeStatusServico";
    FPSoapAction = FPServico + "/NfeStatusServicoNF";
    return;
  }
  DefinirServicoDaVersao(geral.VersaoDF(), "NfeStatusServico2", "NFeStatusServico4", "nfeStatusServicoNF");
}

void TNFeStatusServico::DefinirDadosMsg() {
  TConsStatServ consulta(FPVersaoServico, "xmlns=\"" + NFeOwner()->GetNameSpaceURI() + "\"", "", true);
  consulta.tpAmb = FPAmbientePedido;
  consulta.cUF = FPUFPedido;
  FPDadosMsg = consulta.GerarXML();
}

bool TNFeStatusServico::TratarResposta() {
  ExtrairRetorno({"nfeStatusServicoNF2Result", "NfeStatusServicoNFResult", "nfeResultMsg"});
  TRetConsStatServ resposta("");
  resposta.XmlRetorno = FPRetWS;
  ConferirLeitura(resposta.LerXml(), resposta);
  ConferirAmbienteDaResposta(resposta, FPAmbientePedido);

  FPCabecalho = resposta.Cabecalho();

  FdhRecbto = resposta.dhRecbto;
  // In the daylight-saving years the SVRS servers answered in daylight-saving time also
  // for the states that did not keep it.
  const double minutos = std::fabs(base::Now() - resposta.dhRecbto) * 1440.0;
  if (FPURL.find(kHostSVRS) != std::string::npos && minutos > 50 &&
      !DUDeWebService::HorarioDeVeraoNaUF(FPCabecalho.cUF, resposta.dhRecbto)) {
    FdhRecbto = resposta.dhRecbto - 60.0 / 1440.0;
  }

  FTMed = resposta.tMed;
  FdhRetorno = resposta.dhRetorno;
  FxObs = resposta.xObs;
  FPMsg = FPCabecalho.xMotivo + "\r\n" + FxObs;
  if (FPConfiguracoes->WebServices().AjustaAguardaConsultaRet()) {
    FPConfiguracoes->WebServices().SetAguardarConsultaRet(static_cast<unsigned>(FTMed < 0 ? 0 : FTMed) * 1000);
  }
  return FPCabecalho.cStat == 107;
}

std::string TNFeStatusServico::MensagemDeLog() {
  return base::Format(
      "Versão Layout: %s \r\nAmbiente: %s\r\nVersão Aplicativo: %s \r\nStatus Código: %s\r\nStatus Descrição: "
      "%s\r\nUF: %s\r\nRecebimento: %s\r\nTempo Médio: %s\r\nRetorno: %s\r\nObservação: %s\r\n",
      {versao(), AmbienteRespondido(), verAplic(), std::to_string(cStat()), xMotivo(),
       pcnConversao::cUFToUF(cUF()), DUDeWebService::DataHoraParaLog(FdhRecbto), std::to_string(FTMed),
       DUDeWebService::DataHoraParaLog(FdhRetorno), FxObs});
}

std::string TNFeStatusServico::MensagemDeErro(const std::exception& /*E*/) {
  return "WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.";
}

void TNFeStatusServico::PrepararIntegrador() {
  TNFeWebService::PrepararIntegrador();
  if (const std::shared_ptr<IDUDeIntegrador> integrador = FPDFeOwner->Integrador()) {
    integrador->SetParametro("versaoDados", pcnConversaoNFe::VersaoDFToStr(ConfNFe().Geral().VersaoDF()));
    integrador->SetMetodo("NfeStatusServico2Soap12", FPConfiguracoes->WebServices().AmbienteCodigo() == 2);
  }
}

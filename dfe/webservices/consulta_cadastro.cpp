/*
 * Queries a state's taxpayer register for one IE, CNPJ or CPF. DefinirURL fills FUF from the
 * configured state when it is empty, then looks up the URL and service version. DefinirDadosMsg
 * builds the ConsCad request; for Mato Grosso under 4.00 it wraps the request in nfeDadosMsg, and
 * PrepararServico swaps in the matching body element that EncerrarServico puts back.
 * TratarResposta reads the answer into FRetConsCad.
 */
#include "dfe/webservices/consulta_cadastro.h"

#include "base/format.h"
#include "base/text.h"
#include "dfe/componente_nfe.h"
#include "dfe/messages/requisicoes.h"
#include "nfe/conversao/conversao_pcn.h"

TNFeConsultaCadastro::TNFeConsultaCadastro(TDUDeDFe* Dono) : TNFeWebService(Dono) {
  // Qualified so the call names this class's Clear.
  TNFeConsultaCadastro::Clear();
}

void TNFeConsultaCadastro::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusDUDeNFe::stNFeCadastro;
  FPLayout = TLayOut::LayNfeCadastro;
  FPArqEnv = "ped-cad";
  FPArqResp = "cad";
  FdhCons = 0;
  // The query inputs are left as they are; only the results are reset.
  FRetConsCad = std::make_unique<TRetConsCad>();
}

void TNFeConsultaCadastro::SetIE(const std::string& valor) {
  FIE = valor;
  // An empty value leaves the other two identifiers untouched.
  if (!valor.empty()) {
    FCNPJ.clear();
    FCPF.clear();
  }
}

void TNFeConsultaCadastro::SetCNPJ(const std::string& valor) {
  FCNPJ = valor;
  if (!valor.empty()) {
    FIE.clear();
    FCPF.clear();
  }
}

void TNFeConsultaCadastro::SetCPF(const std::string& valor) {
  FCPF = valor;
  if (!valor.empty()) {
    FIE.clear();
    FCNPJ.clear();
  }
}

bool TNFeConsultaCadastro::CorpoMT() const {
  // The state is uppercased, so "mt" also matches.
  return ConfNFe().Geral().VersaoDF() == TpcnVersaoDF::ve400 && base::UpperCase(FUF) == "MT";
}

void TNFeConsultaCadastro::PrepararServico() {
  TNFeWebService::PrepararServico();
  // Saved even when the element is not replaced, so EncerrarServico restores whatever the base
  // set.
  FOldBodyElement = FPBodyElement;
  if (CorpoMT()) FPBodyElement = "consultaCadastro";
}

void TNFeConsultaCadastro::EncerrarServico() {
  TNFeWebService::EncerrarServico();
  FPBodyElement = FOldBodyElement;
}

void TNFeConsultaCadastro::DefinirURL() {
  FPVersaoServico.clear();
  FPURL.clear();
  // The filled state stays in FUF, so later queries use it unless SetUF changes it.
  if (FUF.empty()) FUF = FPConfiguracoes->WebServices().UF();
  double versao = pcnConversaoNFe::VersaoDFToDbl(ConfNFe().Geral().VersaoDF());
  NFeOwner()->LerServicoDeParams(NFeOwner()->GetNomeModeloDFe(), FUF, FPConfiguracoes->WebServices().Ambiente(),
                                 pcnConversaoNFe::LayOutToServico(TLayOut::LayNfeCadastro), versao, FPURL,
                                 FPServico, FPSoapAction);
  FPVersaoServico = VersaoTexto(versao);
}

void TNFeConsultaCadastro::DefinirServicoEAction() {
  DefinirServicoDaVersao(ConfNFe().Geral().VersaoDF(), "CadConsultaCadastro2", "CadConsultaCadastro4",
                         "consultaCadastro");
}

void TNFeConsultaCadastro::DefinirDadosMsg() {
  TConsCad consulta;
  consulta.UF = FUF;
  consulta.IE = FIE;
  consulta.CNPJ = FCNPJ;
  consulta.CPF = FCPF;
  consulta.Versao = FPVersaoServico;
  FPDadosMsg = consulta.GerarXML();
  if (CorpoMT()) FPDadosMsg = "<nfeDadosMsg>" + FPDadosMsg + "</nfeDadosMsg>";
}

std::string TNFeConsultaCadastro::ElementoUFSoap() {
  return "<cUF>" + std::to_string(pcnConversao::UFtoCUF(base::UpperCase(FUF))) + "</cUF>";
}

bool TNFeConsultaCadastro::TratarResposta() {
  ExtrairRetorno({"consultaCadastroResult", "consultaCadastro2Result", "nfeResultMsg", "consultaCadastro4Result"});
  // Copied, so FPRetWS keeps the raw answer for the base class.
  FRetConsCad->XmlRetorno = FPRetWS;
  ConferirLeitura(FRetConsCad->LerXML(), *FRetConsCad);
  FPCabecalho = FRetConsCad->Cabecalho();
  FdhCons = FRetConsCad->dhCons;
  FPMsg = xMotivo();
  return cStat() == 111 || cStat() == 112;
}

std::string TNFeConsultaCadastro::MensagemDeLog() {
  return base::Format(
      "Versão Layout: %s \r\nVersão Aplicativo: %s \r\nStatus Código: %s \r\nStatus Descrição: %s \r\nUF: %s "
      "\r\nConsulta: %s \r\n",
      {versao(), verAplic(), std::to_string(cStat()), xMotivo(), pcnConversao::cUFToUF(cUF()),
       DUDeWebService::DataHoraParaLog(FdhCons)});
}

void TNFeConsultaCadastro::PrepararIntegrador() {
  TNFeWebService::PrepararIntegrador();
  if (const std::shared_ptr<IDUDeIntegrador> integrador = FPDFeOwner->Integrador()) {
    integrador->SetParametro("versaoDados", pcnConversaoNFe::VersaoDFToStr(ConfNFe().Geral().VersaoDF()));
    integrador->SetMetodo("CadConsultaCadastro2Soap12", FPConfiguracoes->WebServices().AmbienteCodigo() == 2);
  }
}

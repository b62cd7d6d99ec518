/*
 * Implements TNFeInutilizacao. The justification is checked when it is set, the state's section is
 * chosen by model, and the inutNFe request is signed. For answers 102 and 563 the answer must
 * match the requested range before a procInutNFe is built from the signed request and the answer
 * element; its path is recorded, and it is saved when saving is on. FID, set while signing, names
 * the file through PrefixoNomeArquivo, so signing must come before the answer is handled.
 */
#include "dfe/webservices/inutilizacao.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "base/files.h"
#include "base/format.h"
#include "base/text.h"
#include "dfe/componente_nfe.h"
#include "dfe/messages/leitura.h"
#include "dfe/messages/requisicoes.h"
#include "dfe/messages/respostas.h"
#include "dfe/webservices/nota_protocolada.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/proc/proc_nfe.h"
#include "nfe/util/dfe_util.h"
#include "nfe/xml/xml_document.h"

TNFeInutilizacao::TNFeInutilizacao(TDUDeDFe* Dono) : TNFeWebService(Dono) { TNFeInutilizacao::Clear(); }

void TNFeInutilizacao::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusDUDeNFe::stNFeInutilizacao;
  FPLayout = TLayOut::LayNfeInutilizacao;
  FPArqEnv = "ped-inu";
  FPArqResp = "inu";
  FdhRecbto = 0;
  FProtocolo.clear();
  FXML_ProcInutNFe.clear();
}

// The text is trimmed first. An empty result, or one under 15 UTF-8 characters rather than bytes,
// raises through DispararErro; "  abc  " becomes "abc", three characters.
void TNFeInutilizacao::SetJustificativa(const std::string& valor) {
  const std::string texto = base::Trim(valor);
  if (texto.empty()) {
    DispararErro("Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica");
  } else if (base::Utf8Length(texto) < 15) {
    DispararErro(
        "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no minimo 15 caracteres");
  }
  FJustificativa = texto;
}

// Empty until DefinirDadosMsg sets FID.
std::string TNFeInutilizacao::PrefixoNomeArquivo() { return base::Trim(DUDeDFeUtil::RetirarPrefixoChave(FID)); }

void TNFeInutilizacao::DefinirURL() {
  bool ok = false;
  // The model number is converted as text, so 55 is looked up as "55"; an unknown model raises.
  const TpcnModeloDF modelo = pcnConversaoNFe::StrToModeloDF(std::to_string(FModelo), ok);
  if (!ok) throw EDUDeNFeException("Modelo Inválido: " + std::to_string(FModelo));
  // Always the state's own section: an invalidation has no contingency service.
  LerServicoDoLayout(modelo, FPConfiguracoes->WebServices().UF(), FPAmbientePedido, ConfNFe().Geral().VersaoDF());
}

void TNFeInutilizacao::DefinirServicoEAction() {
  // The argument is whether the model is 55. A service name already set is kept, and the action is
  // that name plus "/NfeInutilizacao".
  if (ServicoDaBahia310(FModelo == 55)) {
    if (FPServico.empty()) FPServico = PrefixoNameSpaceWsdl() + "NfeInutilizacao";
    FPSoapAction = FPServico + "/NfeInutilizacao";
    return;
  }
  DefinirServicoDaVersao(ConfNFe().Geral().VersaoDF(), "NfeInutilizacao2", "NFeInutilizacao4", "nfeInutilizacaoNF");
}

void TNFeInutilizacao::PrepararIntegrador() {
  TNFeWebService::PrepararIntegrador();
  if (const std::shared_ptr<IDUDeIntegrador> integrador = FPDFeOwner->Integrador()) {
    integrador->SetParametro("versaoDados", pcnConversaoNFe::VersaoDFToStr(ConfNFe().Geral().VersaoDF()));
    integrador->SetMetodo("NfeInutilizacao2Soap12", FPConfiguracoes->WebServices().AmbienteCodigo() == 2);
  }
}

void TNFeInutilizacao::DefinirDadosMsg() {
  TinutNFe pedido;
  pedido.tpAmb = FPAmbientePedido;
  pedido.cUF = FPUFPedido;
  pedido.ano = FAno;
  pedido.CNPJ = FCNPJ;
  pedido.modelo = FModelo;
  pedido.serie = FSerie;
  pedido.nNFIni = FNumeroInicial;
  pedido.nNFFin = FNumeroFinal;
  pedido.xJust = FJustificativa;
  pedido.Versao = FPVersaoServico;
  // The writer's text is UTF-8 already; it is signed as it stands.
  AssinarDadosMsg(pedido.GerarXML(), "inutNFe", "infInut", "Falha ao assinar Inutilização Nota Fiscal Eletrônica ");
  // The Id is read from the writer after the XML is generated.
  FID = pedido.ID();
}

bool TNFeInutilizacao::TratarResposta() {
  ExtrairRetorno({"nfeInutilizacaoNF2Result", "nfeInutilizacaoNFResult", "nfeResultMsg"});
  TRetInutNFe resposta;
  resposta.XmlRetorno = FPRetWS;
  const bool lido = resposta.LerXml();
  ConferirLeitura(lido && resposta.cStat != 0, resposta);
  ConferirAmbienteDaResposta(resposta, FPAmbientePedido);
  // Only the codes whose document is kept have their range checked; other answers are not compared
  // with the request.
  if (resposta.cStat == 102 || resposta.cStat == 563) ConferirFaixa(resposta);
  // A homologation is proved by its protocol: without one there is nothing to keep.
  if (resposta.cStat == 102 && base::Trim(resposta.nProt).empty())
    throw EDUDeNFeException("Resposta da inutilização homologada (102) sem nProt.");
  // Header, time and protocol are set only after every check has passed.
  FPCabecalho = resposta.Cabecalho();
  FdhRecbto = resposta.dhRecbto;
  FProtocolo = resposta.nProt;
  FPMsg = xMotivo();

  // 563: the range was invalidated before; its document is kept all the same.
  if (cStat() == 102 || cStat() == 563) {
    const std::string modelo = FModelo == 65 ? "NFCe" : "NFe";
    TArquivosConfNFe& arquivos = ConfNFe().Arquivos();
    // Built from the signed request in FPDadosMsg and the answer's own serialized element.
    FXML_ProcInutNFe = DFeRespostas::GerarProcInutNFe(FPVersaoServico, FPDadosMsg,
                                                      DUDeNotaProtocolada::ElementoSerializado(FPRetWS));
    // The CNPJ sorts folders only when SepararPorCNPJ is on. FNomeArquivo is set even when the
    // file is not saved.
    const std::string pasta = arquivos.GetPathInu(arquivos.SepararPorCNPJ() ? FCNPJ : "", "", modelo);
    const std::string nome = base::SanitizeFileNamePart(PrefixoNomeArquivo()) + "-procInutNFe.xml";
    FNomeArquivo = (std::filesystem::path(pasta) / nome).string();
    if (arquivos.Salvar()) NFeOwner()->Gravar(nome, FXML_ProcInutNFe, pasta, true);
  }
  // 563 gives false although its document is kept.
  return cStat() == 102;
}

void TNFeInutilizacao::ConferirFaixa(const TRetInutNFe& resposta) const {
  // An invalidation is the request's range or none: an answer about another state,
  // series, range, year, model or issuer would mark this range invalidated. The
  // reader takes the first infInut and the first of each field, and the ProcInutNFe
  // keeps the answer whole: it must hold one infInut, each field once.
  {
    TDUDeXmlDocument documento;
    DFeLeitura::Carregar(documento, FPRetWS);
    // The document must hold one infInut, with each listed field at most once.
    if (!pcnProcNFe::GrupoUnico(documento.Root(), "infInut",
                                {"cUF", "ano", "CNPJ", "CPF", "mod", "serie", "nNFIni", "nNFFin", "nProt"})) {
      throw EDUDeNFeException(
          "Resposta da inutilização com mais de um infInut, ou com um campo da faixa repetido ou fora dele.");
    }
    // The ProcInutNFe keeps the answer whole: nothing in it may go unread.
    DUDeNotaProtocolada::ConferirTextoForaDosCampos(documento.Root(), "Resposta da inutilização");
  }
  std::vector<std::string> diferentes;
  // Each disagreement is noted as the field, then the received value, then the requested one: a
  // requested series 1 answered as 2 reads "serie 2 (pedido 1)".
  const auto conferir = [&diferentes](const char* campo, const std::string& pedido, const std::string& respondido) {
    if (pedido != respondido)
      diferentes.push_back(std::string(campo) + " " + (respondido.empty() ? "(ausente)" : respondido) +
                           " (pedido " + pedido + ")");
  };
  // The numbers are compared as text, so a cUF absent from the answer shows as 0, not as
  // "(ausente)".
  conferir("cUF", std::to_string(FPUFPedido), std::to_string(resposta.cUF));
  // Only the digits are compared, so punctuation in either CNPJ does not count.
  conferir("CNPJ", base::SomenteNumeros(FCNPJ), base::SomenteNumeros(resposta.CNPJ));
  // Only the last two digits are compared, so the four-digit and two-digit forms of the same year
  // agree.
  conferir("ano", std::to_string(FAno % 100), std::to_string(resposta.ano % 100));
  conferir("mod", std::to_string(FModelo), std::to_string(resposta.Modelo));
  conferir("serie", std::to_string(FSerie), std::to_string(resposta.Serie));
  conferir("nNFIni", std::to_string(FNumeroInicial), std::to_string(resposta.nNFIni));
  conferir("nNFFin", std::to_string(FNumeroFinal), std::to_string(resposta.nNFFin));
  if (diferentes.empty()) return;
  throw EDUDeNFeException("Resposta da inutilização não confere com o pedido: " + base::Join(diferentes, ", ") + ".");
}

std::string TNFeInutilizacao::MensagemDeLog() {
  return base::Format(
      "Versão Layout: %s \r\nAmbiente: %s \r\nVersão Aplicativo: %s \r\nStatus Código: %s \r\nStatus Descrição: %s "
      "\r\nUF: %s \r\nRecebimento: %s \r\n",
      {versao(), AmbienteRespondido(), verAplic(), std::to_string(cStat()), xMotivo(),
       pcnConversao::cUFToUF(cUF()), DUDeWebService::DataHoraParaLog(FdhRecbto)});
}

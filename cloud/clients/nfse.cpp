/*
 * Implements the NFS-e clients: receipts and their NFS-e, the company's parameters and the
 * numbering of series, plus the facade's destructor. Receipt calls open a request with
 * DomainRequestAt in the NFS-e domain under the RPS path. The parameter and numbering calls open
 * theirs with NFSeRequest and EmpresaPath. Path values go in through AddPathParam placeholders or
 * through UrlEncode, then headers or a body are set and Execute runs.
 */
#include "cloud/clients/nfse.h"

// ---- receipts and their NFS-e -----------------------------------------------------

TGBRequest& TVelmoraClientNFSeNotaEletronica::PrepareAt(const char* method, const std::string& path) {
  // Every receipt request is opened in the NFS-e domain.
  return DomainRequestAt(TVelmoraDominio::NFSe, method, path);
}

TGBRequest& TVelmoraClientNFSeNotaEletronica::PrepareNumero(const char* method, const std::string& numero_nfse) {
  // The number fills the {numeroNFSe} placeholder through AddPathParam, not UrlEncode.
  auto& request = PrepareAt(method, RpsPath() + "/{numeroNFSe}");
  request.AddPathParam("numeroNFSe", numero_nfse);
  return request;
}

void TVelmoraClientNFSeNotaEletronica::AlterarSituacao(const TVelmoraModeloNFSeNotaEletronicaPatchSituacao& patch) {
  // The number in the path is the patch's own numeroNFSe, URL-encoded.
  const TJsonValue body = ObjectToJsonObject(patch);
  PrepareAt("PATCH", RpsPath() + "/" + UrlEncode(patch.numeroNFSe) + "/situacao");
  SetBodyObject(body);
  Execute();
}

void TVelmoraClientNFSeNotaEletronica::Bloquear(const std::string& serie_rp, const std::string& rp) {
  // Both placeholders are filled before Execute.
  auto& request = PrepareAt("DELETE", RpsPath() + "/serie/{serieRP}/rp/{rp}");
  request.AddPathParam("serieRP", serie_rp);
  request.AddPathParam("rp", rp);
  Execute();
}

void TVelmoraClientNFSeNotaEletronica::Bloquear(const std::string& numero_nfse) {
  // Same DELETE path as Cancelar; the "action" header tells the two apart.
  PrepareNumero("DELETE", numero_nfse).AddHeader("action", "bloquear");
  Execute();
}

std::unique_ptr<TVelmoraModeloNFSeNotaEletronica> TVelmoraClientNFSeNotaEletronica::Cancelar(
    const std::string& numero_nfse, TDFMotivoCancelamento motivo) {
  auto& request = PrepareNumero("DELETE", numero_nfse);
  // Asks for an asynchronous cancel; the reason goes as the enum's text from TEnumHelper.
  request.AddHeader("assincrono", "true");
  request.AddHeader("justificativa", TEnumHelper<TDFMotivoCancelamento>::ToString(motivo));
  request.AddHeader("action", "cancelar");
  Execute();
  return ResponseModel<TVelmoraModeloNFSeNotaEletronica>();
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientNFSeNotaEletronica::DownloadPDF(const std::string& numero_nfse) {
  // The PDF comes back through StreamToArquivo, while the XML is read with ResponseModel.
  PrepareNumero("GET", numero_nfse).Accept = "application/pdf";
  Execute();
  return StreamToArquivo();
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientNFSeNotaEletronica::DownloadXML(const std::string& numero_nfse) {
  PrepareNumero("GET", numero_nfse).Accept = "application/xml";
  Execute();
  return ResponseModel<TPluginModeloArquivo>();
}

void TVelmoraClientNFSeNotaEletronica::EnviarEmail(const TVelmoraModeloEmail& email) {
  const TJsonValue body = ObjectToJsonObject(email);
  // The time-out is set on this request only.
  PrepareAt("POST", RpsPath() + "/email").TimeoutMs = 120000;
  SetBodyObject(body);
  Execute();
}

void TVelmoraClientNFSeNotaEletronica::EnviarEmail(const std::string& numero_nfse) {
  TVelmoraModeloEmail email;
  // The number is the only key of the mail.
  email.chaves = {numero_nfse};
  EnviarEmail(email);
}

// ---- parameters -------------------------------------------------------------------

TGBRequest& TVelmoraClientNFSeParametros::Prepare(const char* method) {
  auto& request = NFSeRequest();
  request.Method = method;
  // EmpresaPath fills the company into the path template.
  request.Resource = EmpresaPath("velmora_brasil/v1/empresa/%s/nfseParametros");
  return request;
}

std::unique_ptr<TVelmoraModeloNFSeParametros> TVelmoraClientNFSeParametros::Buscar() {
  Prepare("GET");
  Execute();
  return ResponseModel<TVelmoraModeloNFSeParametros>();
}

void TVelmoraClientNFSeParametros::Salvar(const TVelmoraModeloNFSeParametros& parametros) {
  TJsonValue body = ObjectToJsonObject(parametros);
  // An empty logo adds nothing; a non-empty one is set under "logotipo", replacing what the model
  // gave.
  if (!parametros.GetLogotipo().empty()) body["logotipo"] = parametros.GetLogotipo();
  Prepare("POST");
  // Sent as text through JsonText rather than SetBodyObject.
  SetBodyText(JsonText(body));
  Execute();
}

// ---- series numbering -------------------------------------------------------------

TGBRequest& TVelmoraClientNFSeSerieNumeracao::Prepare(const char* method, const std::string& serie) {
  auto& request = NFSeRequest();
  request.Method = method;
  request.Resource = EmpresaPath("nfse/v1/empresa/%s/serie/{serieRPS}/numeracao");
  // The series fills the {serieRPS} placeholder.
  request.AddPathParam("serieRPS", serie);
  return request;
}

TGBRequest& TVelmoraClientNFSeSerieNumeracao::Prepare(const char* method, const std::string& serie,
                                                      double numero_rps) {
  auto& request = Prepare(method, serie);
  request.Resource += "/{numeroRPSVelmora}";
  // The receipt number is a double, written with FloatToStr for the path.
  request.AddPathParam("numeroRPSVelmora", FloatToStr(numero_rps));
  return request;
}

void TVelmoraClientNFSeSerieNumeracao::Inserir(const TVelmoraModeloSerieNumeracao& numeracao) {
  const TJsonValue body = ObjectToJsonObject(numeracao);
  // The series comes from the model's serieRPS.
  Prepare("POST", numeracao.serieRPS);
  SetBodyObject(body);
  Execute();
}

void TVelmoraClientNFSeSerieNumeracao::Alterar(const TVelmoraModeloSerieNumeracao& numeracao) {
  const TJsonValue body = ObjectToJsonObject(numeracao);
  // Both the series and the number come from the model itself.
  Prepare("PUT", numeracao.serieRPS, numeracao.numeroRPSVelmora);
  SetBodyObject(body);
  Execute();
}

void TVelmoraClientNFSeSerieNumeracao::Excluir(const std::string& serie, double numero_rps) {
  Prepare("DELETE", serie, numero_rps);
  Execute();
}

std::unique_ptr<TVelmoraModeloSerieNumeracao> TVelmoraClientNFSeSerieNumeracao::Buscar(const std::string& serie,
                                                                                      double numero_rps) {
  Prepare("GET", serie, numero_rps);
  Execute();
  return ResponseModel<TVelmoraModeloSerieNumeracao>();
}

base::OwningList<TVelmoraModeloSerieNumeracao> TVelmoraClientNFSeSerieNumeracao::Listar(const std::string& serie) {
  Prepare("GET", serie);
  return ExecuteList<TVelmoraModeloSerieNumeracao>({"numerações", "as", false});
}

// ---- sub-facade -------------------------------------------------------------------

TVelmoraClientNFSe::~TVelmoraClientNFSe() {
  // Releases the sub-clients in declaration order.
  nota_eletronica_.reset();
  parametros_.reset();
  serie_.reset();
  serie_numeracao_.reset();
}

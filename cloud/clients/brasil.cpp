/*
 * Implements the Brasil resource clients (companies, system users, product parameters, fiscal
 * rules, account log) and the sub-facade that creates them on demand. Every operation builds its
 * request through NFSeRequest, so each carries the NFSe environment header and the token. It then
 * sets the verb and the address, sets any body, calls Execute, and only after that maps the answer
 * with ResponseModel or ExecuteList. Company operations put a full address in BaseUrl and clear
 * Resource. The other clients give a path relative to the base URL in Resource.
 */
#include "cloud/clients/brasil.h"

#include "base/text.h"
#include "cloud/models/arquivo.h"

// ---- companies ------------------------------------------------------------------

std::string TVelmoraClientBrasilEmpresa::Address(const std::string& path) const {
  // GetBaseUrl raises when the setting is empty, before any request is built.
  const std::string base_url = GetBaseUrl();
  // Adds a "/" only when the base URL lacks one: base "x" or "x/" with "dorvek/v1/empresa" both
  // give "x/dorvek/v1/empresa". A path that starts with "/" would double it.
  return base_url + (base::EndsStr("/", base_url) ? "" : "/") + path;
}

std::string TVelmoraClientBrasilEmpresa::CertificadoAddress(const std::string& id_empresa) const {
  // The company id is encoded so that it stays one path segment under the company address.
  return EmpresaAddress() + "/" + UrlEncode(id_empresa) + "/certificadoDigital";
}

// NFSeRequest builds the whole request first: base settings, the NFSe "ambiente" header, then the
// token. The caller's address replaces BaseUrl, and Resource is emptied so that BaseUrl alone
// carries the address.
TGBRequest& TVelmoraClientBrasilEmpresa::PrepareAt(const char* method, const std::string& address) {
  auto& request = NFSeRequest();
  request.Method = method;
  request.BaseUrl = address;
  request.Resource.clear();
  return request;
}

std::unique_ptr<TVelmoraModeloEmpresa> TVelmoraClientBrasilEmpresa::Consultar(const std::string& id) {
  // Prepares with an empty address and sets BaseUrl afterwards, so EmpresaAddress is computed
  // after the request (and any login) rather than before it.
  auto& request = PrepareAt("GET", "");
  request.BaseUrl = EmpresaAddress() + "/" + UrlEncode(id);
  Execute();
  return ResponseModel<TVelmoraModeloEmpresa>();
}

void TVelmoraClientBrasilEmpresa::Alterar(const TVelmoraModeloEmpresa& empresa) {
  auto& request = PrepareAt("PUT", "");
  // The id in the path comes from the model itself; the whole model, every member included, goes
  // as the body.
  request.BaseUrl = EmpresaAddress() + "/" + UrlEncode(empresa._id);
  SetBodyText(ObjectToJsonString(empresa));
  Execute();
}

void TVelmoraClientBrasilEmpresa::Incluir(TVelmoraModeloEmpresa& empresa) {
  // The body is set after PrepareAt because the request it is written into is made there.
  auto& request = PrepareAt("POST", "");
  request.BaseUrl = EmpresaAddress();
  SetBodyText(ObjectToJsonString(empresa));
  Execute();
  // An answer object without an id, or a 204, leaves the model's id as it was; an
  // answer that is no JSON object (a portal's page) raises, as for every other read.
  TVelmoraModeloEmpresa answer;
  JsonToObject(ResponseJson(TJsonValue::value_t::object), answer);
  if (!answer._id.empty()) empresa._id = answer._id;
}

void TVelmoraClientBrasilEmpresa::EnviarCertificado(const std::string& id_empresa,
                                                    const std::filesystem::path& arquivo_certificado,
                                                    const std::string& senha) {
  // The address and the Base64 body are computed before PrepareAt, so a failure in either raises
  // before a request is built or a token fetched.
  const std::string address = CertificadoAddress(id_empresa);
  TVelmoraModeloCertificadoDigital certificado;
  certificado.fileName = arquivo_certificado.string();
  certificado.password = senha;
  certificado.ToBase64();
  PrepareAt("POST", address);
  SetBodyText(ObjectToJsonString(certificado));
  Execute();
}

void TVelmoraClientBrasilEmpresa::EnviarLogoTipo(const std::string& id_empresa,
                                                 const std::filesystem::path& arquivo_logo) {
  // As for the certificate: the address and the file's Base64 content are ready before the request
  // is built.
  const std::string address = EmpresaAddress() + "/" + UrlEncode(id_empresa) + "/logotipo";
  TPluginModeloArquivo logo;
  logo.fileName = arquivo_logo.string();
  logo.content = TPluginModeloArquivo::ToBase64(arquivo_logo);
  PrepareAt("POST", address);
  SetBodyText(ObjectToJsonString(logo));
  Execute();
}

std::unique_ptr<TVelmoraModeloInfoCertificado> TVelmoraClientBrasilEmpresa::InfoCertificado(
    const std::string& id_empresa) {
  PrepareAt("GET", CertificadoAddress(id_empresa));
  Execute();
  return ResponseModel<TVelmoraModeloInfoCertificado>();
}

TVelmoraListaEmpresas TVelmoraClientBrasilEmpresa::ListAll() {
  // ExecuteList refuses a list over the root client's cap. kListaDeEmpresas gives the wording of
  // that refusal.
  PrepareAt("GET", Address("dorvek/v1/empresa"));
  return ExecuteList<TVelmoraModeloEmpresa>(kListaDeEmpresas);
}

TVelmoraListaEmpresas TVelmoraClientBrasilEmpresa::ListNFSe() {
  PrepareAt("GET", Address("dorvek/v1/empresa/brasil/nfse"));
  return ExecuteList<TVelmoraModeloEmpresa>(kListaDeEmpresas);
}

// ---- system users ---------------------------------------------------------------

void TVelmoraClientBrasilUsuarioSistema::Gravar(const TVelmoraModeloUsuarioSistema& usuario) {
  // Serialized once, so both attempts below send the same text.
  const std::string body = ObjectToJsonString(usuario);
  auto post = [&](const char* projeto) {
    // The project name is prefixed to the company path, e.g. "dorvek" +
    // "/v1/empresa/<id>/usuarioSistema".
    const std::string path = projeto + EmpresaPath("/v1/empresa/%s/usuarioSistema");
    // Each attempt builds a new request, so the fallback does not reuse the first attempt's state.
    auto& request = NFSeRequest();
    request.Method = "POST";
    request.Resource = path;
    SetBodyText(body);
    Execute();
  };
  // Tries the velmora_brasil project first and falls back to dorvek only on a 404. Any other
  // status, or any failure of the second attempt, propagates to the caller.
  try {
    post("velmora_brasil");
  } catch (const EGBRestException& e) {
    if (e.StatusCode() != 404) throw;
    post("dorvek");
  }
}

TVelmoraListaEmpresas TVelmoraClientBrasilUsuarioSistema::ListarEmpresas() {
  // A fixed path with no company id in it, so this list needs no company setting.
  NFSeRequest().Resource = "velmora_brasil/v1/usuarioSistema/empresaCliente";
  return ExecuteList<TVelmoraModeloEmpresa>(kListaDeEmpresas);
}

// ---- product parameters ---------------------------------------------------------

std::unique_ptr<TVelmoraModeloProdutoParametros> TVelmoraClientBrasilProdutoParametros::Buscar() {
  // The path is computed before NFSeRequest, so EmpresaPath's company-id check runs before the
  // request is built.
  const std::string path = EmpresaPath("velmora_brasil/v1/empresa/%s/produtoParametros");
  NFSeRequest().Resource = path;
  Execute();
  return ResponseModel<TVelmoraModeloProdutoParametros>();
}

// ---- fiscal rules ---------------------------------------------------------------

std::string TVelmoraClientBrasilRegraFiscal::RuleKeyPath(const std::string& ncm, const std::string& cest,
                                                         const std::string& nbs) const {
  // Only the NCM is required, and it is judged after trimming. CEST and NBS are appended only when
  // they hold more than blanks; the untrimmed values are what get encoded.
  if (base::Trim(ncm).empty()) throw base::Exception("NCM vazio ou não informado.");
  // The service reads "/" between the three keys, not "&".
  std::string path = BasePath() + "?ncm=" + UrlEncode(ncm);
  if (!base::Trim(cest).empty()) path += "/cest=" + UrlEncode(cest);
  if (!base::Trim(nbs).empty()) path += "/nbs=" + UrlEncode(nbs);
  return path;
}

std::string TVelmoraClientBrasilRegraFiscal::RuleIdPath(const std::string& value) const {
  // Only an empty id raises here; an id of blanks is still encoded into the path.
  if (value.empty()) throw base::Exception("O Id da regra deve ser informado.");
  return BasePath() + "/" + UrlEncode(value);
}

TGBRequest& TVelmoraClientBrasilRegraFiscal::Prepare(const char* method, const std::string& resource) {
  auto& request = NFSeRequest();
  request.Method = method;
  request.Resource = resource;
  return request;
}

void TVelmoraClientBrasilRegraFiscal::Incluir(const TVelmoraModeloRegraFiscal& value) {
  auto& request = Prepare("POST", "");
  // The resource is set after Prepare, so BasePath is computed once the request exists.
  request.Resource = BasePath();
  SetBodyText(ObjectToJsonString(value));
  Execute();
}

void TVelmoraClientBrasilRegraFiscal::Alterar(const TVelmoraModeloRegraFiscal& value) {
  // RuleKeyPath is evaluated as the argument, so a blank NCM raises before Prepare builds any
  // request.
  Prepare("PUT", RuleKeyPath(value.ncm, value.cest, value.nbs));
  SetBodyText(ObjectToJsonString(value));
  Execute();
}

void TVelmoraClientBrasilRegraFiscal::Excluir(const std::string& ncm, const std::string& cest,
                                              const std::string& nbs) {
  Prepare("DELETE", RuleKeyPath(ncm, cest, nbs));
  Execute();
}

void TVelmoraClientBrasilRegraFiscal::ExcluirPorId(const std::string& value) {
  Prepare("DELETE", RuleIdPath(value));
  Execute();
}

std::unique_ptr<TVelmoraModeloRegraFiscal> TVelmoraClientBrasilRegraFiscal::Buscar(const std::string& ncm,
                                                                                   const std::string& cest,
                                                                                   const std::string& nbs) {
  Prepare("GET", RuleKeyPath(ncm, cest, nbs));
  Execute();
  return ResponseModel<TVelmoraModeloRegraFiscal>();
}

std::unique_ptr<TVelmoraModeloRegraFiscal> TVelmoraClientBrasilRegraFiscal::BuscarPorId(const std::string& value) {
  Prepare("GET", RuleIdPath(value));
  Execute();
  return ResponseModel<TVelmoraModeloRegraFiscal>();
}

base::OwningList<TVelmoraModeloRegraFiscal> TVelmoraClientBrasilRegraFiscal::Listar() {
  auto& request = Prepare("GET", BasePath());
  // Only the first page of up to 1000 rules is asked for; rules beyond it are not fetched.
  request.AddQuery("page", "1");
  request.AddQuery("pageSize", "1000");
  // The list is not by period, so passing the cap refuses it at once.
  return ExecuteList<TVelmoraModeloRegraFiscal>({"regras fiscais", "as", false});
}

base::OwningList<TVelmoraModeloRegraFiscal> TVelmoraClientBrasilRegraFiscal::ListarRegraPorNCM(
    const std::string& ncm, const std::string& cest, const std::string& nbs) {
  auto& request = Prepare("GET", RuleKeyPath(ncm, cest, nbs));
  request.AddQuery("page", "1");
  request.AddQuery("pageSize", "1000");
  return ExecuteList<TVelmoraModeloRegraFiscal>({"regras fiscais", "as", false});
}

// ---- account log ----------------------------------------------------------------

base::OwningList<TVelmoraModeloContaLog> TVelmoraClientBrasilContaLog::List(
    const TVelmoraModeloContaLogFiltro* filtro) {
  // Both checks come before the request, so a missing filter or start date never reaches the
  // service.
  if (!filtro) throw base::Exception("Filtro não informado.");
  if (filtro->dataEncerramentoInicial == 0) throw base::Exception("Informe a Data Encerramento Inicial.");
  std::string path = EmpresaPath("velmora_brasil/v1/empresa/%s/contaLog") +
                     "?dataEncerramentoInicial=" + DateText(filtro->dataEncerramentoInicial);
  // The end date is sent only when it is after 0, which leaves the range open-ended.
  if (filtro->dataEncerramentoFinal > 0) {
    path += "&dataEncerramentoFinal=" + DateText(filtro->dataEncerramentoFinal);
  }
  NFSeRequest().Resource = path;
  // The list is by period with the "...Inicial"/"...Final" pair in its query. A refusal at the cap
  // can therefore say how many days to ask for at a time.
  return ExecuteList<TVelmoraModeloContaLog>({"registros de contas", "os", true});
}

TVelmoraDataPacket TVelmoraClientBrasilContaLog::ListOle(const TVelmoraModeloContaLogFiltro* filtro) {
  using T = TVelmoraFieldType;
  // Seven columns, each with its type and, for strings, its width. The Append below must list the
  // values in this same column order.
  TVelmoraDataPacket packet({{"idContaLog", T::Float, 0},
                             {"_idConta", T::String, 100},
                             {"serie", T::String, 30},
                             {"RP", T::String, 100},
                             {"dataEncerramento", T::DateTime, 0},
                             {"valorTotal", T::Currency, 0},
                             {"erro", T::String, 2000}});
  // List raises before any row is added, so a failed read gives no partial packet.
  for (const auto& log : List(filtro)) {
    packet.Append({log->idContaLog, log->_idConta, log->serie, log->RP, log->dataEncerramento, log->valorTotal,
                   log->erro});
  }
  return packet;
}

void TVelmoraClientBrasilContaLog::Excluir(double id_conta) {
  auto& request = NFSeRequest();
  request.Method = "DELETE";
  // The numeric id goes into the path as FloatToStr writes it, then encoded.
  request.Resource = EmpresaPath("velmora_brasil/v1/empresa/%s/contaLog") + "/" + UrlEncode(FloatToStr(id_conta));
  Execute();
}

// ---- sub-facade -----------------------------------------------------------------

TVelmoraClientBrasil::~TVelmoraClientBrasil() {
  conta_.reset();
  conta_log_.reset();
  empresa_.reset();
  imposto_.reset();
  item_.reset();
  produto_parametros_.reset();
  regra_fiscal_.reset();
  tipo_deb_cred_.reset();
  usuario_sistema_.reset();
}

// Each accessor creates its client on first call with the root client as parent, then returns that
// same instance on later calls.
TVelmoraClientBrasilConta& TVelmoraClientBrasil::Conta() { return VelmoraLazyClient(conta_, parent_); }
TVelmoraClientBrasilContaLog& TVelmoraClientBrasil::ContaLog() { return VelmoraLazyClient(conta_log_, parent_); }
TVelmoraClientBrasilEmpresa& TVelmoraClientBrasil::Empresa() { return VelmoraLazyClient(empresa_, parent_); }
TVelmoraClientBrasilImposto& TVelmoraClientBrasil::Imposto() { return VelmoraLazyClient(imposto_, parent_); }
TVelmoraClientBrasilItem& TVelmoraClientBrasil::Item() { return VelmoraLazyClient(item_, parent_); }
TVelmoraClientBrasilProdutoParametros& TVelmoraClientBrasil::ProdutoParametros() {
  return VelmoraLazyClient(produto_parametros_, parent_);
}
TVelmoraClientBrasilRegraFiscal& TVelmoraClientBrasil::RegraFiscal() {
  return VelmoraLazyClient(regra_fiscal_, parent_);
}
TVelmoraClientBrasilTipoDebCred& TVelmoraClientBrasil::TipoDebCred() {
  return VelmoraLazyClient(tipo_deb_cred_, parent_);
}
TVelmoraClientBrasilUsuarioSistema& TVelmoraClientBrasil::UsuarioSistema() {
  return VelmoraLazyClient(usuario_sistema_, parent_);
}

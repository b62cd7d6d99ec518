/*
 * Implements the client facade that holds connection settings, logging callbacks and the domain
 * sub-facades. Settings are changed through chained setters that each return the client itself.
 * Each sub-facade accessor hands its owning pointer and this client to VelmoraLazyClient. The
 * system name starts as the running executable's file name, and the computer name is read on first
 * request and then kept.
 */
#include "cloud/client.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/system.h"
#include "base/text.h"
#include "cloud/client_auth.h"
#include "cloud/clients/brasil.h"
#include "cloud/clients/mde.h"
#include "cloud/clients/nfce.h"
#include "cloud/clients/nfe.h"
#include "cloud/clients/nfse.h"
#include "cloud/clients/paf.h"
#include "cloud/clients/produto.h"
#include "cloud/clients/reinf.h"
#include "cloud/clients/report.h"
#include "cloud/rest.h"

namespace {
// Reads the /proc/self/exe link and returns an empty string when the link cannot be read, for
// example where /proc is absent. BaseRequest leaves out the app_name header when the name is
// empty.
std::string ExecutableFileName() {
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.filename().string();
}
}  // namespace

// A later call to the NomeSistema setter replaces this default.
TVelmoraClient::TVelmoraClient() : nome_sistema_(ExecutableFileName()) {}

// Auth is destroyed first, then the others in this order. All are gone before the settings and
// callbacks they read through their parent are destroyed. A sub-facade that was never used is
// null, and resetting it does nothing.
TVelmoraClient::~TVelmoraClient() {
  auth_.reset();
  brasil_.reset();
  mde_.reset();
  nfce_.reset();
  nfe_.reset();
  nfse_.reset();
  paf_.reset();
  produto_.reset();
  reinf_.reset();
  report_.reset();
}

// Each generated setter copies the value and returns *this, so calls chain, as in
// client.BaseUrl(url).IdEmpresa(id).
#define VELMORA_SETTER(Name, Type, field)              \
  TVelmoraClient& TVelmoraClient::Name(Type value) {   \
    field = value;                                     \
    return *this;                                      \
  }
VELMORA_SETTER(IdEmpresa, const std::string&, id_empresa_)
VELMORA_SETTER(Timeout, int, timeout_)
VELMORA_SETTER(LimiteRespostaLista, std::size_t, limite_resposta_lista_)
VELMORA_SETTER(ProxyHost, const std::string&, proxy_host_)
VELMORA_SETTER(ProxyPort, int, proxy_port_)
VELMORA_SETTER(ProxyUsername, const std::string&, proxy_username_)
VELMORA_SETTER(ProxyPassword, const std::string&, proxy_password_)
VELMORA_SETTER(AmbienteMDe, TDFAmbiente, ambiente_mde_)
VELMORA_SETTER(AmbienteNFe, TDFAmbiente, ambiente_nfe_)
VELMORA_SETTER(AmbienteNFCe, TDFAmbiente, ambiente_nfce_)
VELMORA_SETTER(AmbienteNFSe, TDFAmbiente, ambiente_nfse_)
VELMORA_SETTER(AmbienteReinf, TDFAmbiente, ambiente_reinf_)
VELMORA_SETTER(AuthType, TDFAuthType, auth_type_)
VELMORA_SETTER(AuthUrl, const std::string&, auth_url_)
VELMORA_SETTER(BaseUrl, const std::string&, base_url_)
VELMORA_SETTER(NomeSistema, const std::string&, nome_sistema_)
VELMORA_SETTER(VersaoSistema, const std::string&, versao_sistema_)
#undef VELMORA_SETTER

TVelmoraClient& TVelmoraClient::AmbienteVelmora(TDFAmbiente value) {
  // A per-domain setter called afterwards overrides only its own environment.
  ambiente_mde_ = ambiente_nfe_ = ambiente_nfce_ = ambiente_nfse_ = ambiente_reinf_ = value;
  return *this;
}

// Only the blank test trims. For example, "  " yields base_url_, while " x " is returned exactly
// as set.
std::string TVelmoraClient::AuthUrl() const { return base::Trim(auth_url_).empty() ? base_url_ : auth_url_; }

const std::string& TVelmoraClient::NomeDoComputador() const {
  // An empty cache means the name has not been read yet. When both COMPUTERNAME and the host name
  // are empty, the lookup repeats on every call.
  if (nome_do_computador_.empty()) {
    const char* env = std::getenv("COMPUTERNAME");
    nome_do_computador_ = env && *env ? std::string(env) : base::HostName();
  }
  return nome_do_computador_;
}

// Passing an empty function clears the callback, because each Execute method tests it before
// calling.
TVelmoraClient& TVelmoraClient::OnRequest(TOnDFClientLog value) {
  on_request_ = std::move(value);
  return *this;
}
TVelmoraClient& TVelmoraClient::OnResponse(TOnDFClientLog value) {
  on_response_ = std::move(value);
  return *this;
}
TVelmoraClient& TVelmoraClient::OnError(TOnDFClientError value) {
  on_error_ = std::move(value);
  return *this;
}

// This creates the auth sub-facade on first use. The token itself lives in the process-wide cache.
std::string TVelmoraClient::GetToken() { return Auth().Token(); }

void TVelmoraClient::ExecuteOnRequest(const std::string& value) const {
  if (on_request_) on_request_(value);
}
void TVelmoraClient::ExecuteOnResponse(const std::string& value) const {
  if (on_response_) on_response_(value);
}
void TVelmoraClient::ExecuteOnError(const EGBRestException& value) const {
  if (on_error_) on_error_(value);
}

TVelmoraClientAuth& TVelmoraClient::Auth() { return VelmoraLazyClient(auth_, *this); }
TVelmoraClientBrasil& TVelmoraClient::Brasil() { return VelmoraLazyClient(brasil_, *this); }
TVelmoraClientMDe& TVelmoraClient::MDe() { return VelmoraLazyClient(mde_, *this); }
TVelmoraClientNFCe& TVelmoraClient::NFCe() { return VelmoraLazyClient(nfce_, *this); }
TVelmoraClientNFe& TVelmoraClient::NFe() { return VelmoraLazyClient(nfe_, *this); }
TVelmoraClientNFSe& TVelmoraClient::NFSe() { return VelmoraLazyClient(nfse_, *this); }
TVelmoraClientPAF& TVelmoraClient::PAF() { return VelmoraLazyClient(paf_, *this); }
TVelmoraClientProduto& TVelmoraClient::Produto() { return VelmoraLazyClient(produto_, *this); }
TVelmoraClientReinf& TVelmoraClient::Reinf() { return VelmoraLazyClient(reinf_, *this); }
TVelmoraClientReport& TVelmoraClient::Report() { return VelmoraLazyClient(report_, *this); }

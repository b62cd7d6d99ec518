#pragma once
// The one object a program holds to talk to the cloud fiscal-document service: the
// connection settings every request reads when it is built, the logging callbacks,
// and the domain sub-facades, created on first use and owned here.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "cloud/models/types.h"

class EGBRestException;
class TVelmoraClientAuth;
class TVelmoraClientBrasil;
class TVelmoraClientMDe;
class TVelmoraClientNFCe;
class TVelmoraClientNFe;
class TVelmoraClientNFSe;
class TVelmoraClientPAF;
class TVelmoraClientProduto;
class TVelmoraClientReinf;
class TVelmoraClientReport;

using TOnDFClientLog = std::function<void(const std::string&)>;
using TOnDFClientError = std::function<void(const EGBRestException&)>;

class TVelmoraClient {
 public:
  TVelmoraClient();
  ~TVelmoraClient();
  TVelmoraClient(const TVelmoraClient&) = delete;
  TVelmoraClient& operator=(const TVelmoraClient&) = delete;

  const std::string& IdEmpresa() const { return id_empresa_; }
  TVelmoraClient& IdEmpresa(const std::string& value);
  int Timeout() const { return timeout_; }  // milliseconds
  TVelmoraClient& Timeout(int value);
  // The most a list answer may count, in bytes, as it is read into its models as it
  // arrives (TJsonArrayReader::Memoria): about the memory they take. A month of a busy
  // shop, 62,000 notes and some 80 MiB of JSON, counts about 170 MiB.
  std::size_t LimiteRespostaLista() const { return limite_resposta_lista_; }
  TVelmoraClient& LimiteRespostaLista(std::size_t value);
  const std::string& ProxyHost() const { return proxy_host_; }
  TVelmoraClient& ProxyHost(const std::string& value);
  int ProxyPort() const { return proxy_port_; }
  TVelmoraClient& ProxyPort(int value);
  const std::string& ProxyUsername() const { return proxy_username_; }
  TVelmoraClient& ProxyUsername(const std::string& value);
  const std::string& ProxyPassword() const { return proxy_password_; }
  TVelmoraClient& ProxyPassword(const std::string& value);

  TDFAmbiente AmbienteMDe() const { return ambiente_mde_; }
  TVelmoraClient& AmbienteMDe(TDFAmbiente value);
  TDFAmbiente AmbienteNFe() const { return ambiente_nfe_; }
  TVelmoraClient& AmbienteNFe(TDFAmbiente value);
  TDFAmbiente AmbienteNFCe() const { return ambiente_nfce_; }
  TVelmoraClient& AmbienteNFCe(TDFAmbiente value);
  TDFAmbiente AmbienteNFSe() const { return ambiente_nfse_; }
  TVelmoraClient& AmbienteNFSe(TDFAmbiente value);
  TDFAmbiente AmbienteReinf() const { return ambiente_reinf_; }
  TVelmoraClient& AmbienteReinf(TDFAmbiente value);
  // Sets all five environments.
  TVelmoraClient& AmbienteVelmora(TDFAmbiente value);

  TDFAuthType AuthType() const { return auth_type_; }
  TVelmoraClient& AuthType(TDFAuthType value);
  // BaseUrl when the login address holds nothing but blanks.
  std::string AuthUrl() const;
  TVelmoraClient& AuthUrl(const std::string& value);
  const std::string& BaseUrl() const { return base_url_; }
  TVelmoraClient& BaseUrl(const std::string& value);
  const std::string& NomeSistema() const { return nome_sistema_; }
  TVelmoraClient& NomeSistema(const std::string& value);
  const std::string& VersaoSistema() const { return versao_sistema_; }
  TVelmoraClient& VersaoSistema(const std::string& value);
  // COMPUTERNAME, else the host name; read once and kept.
  const std::string& NomeDoComputador() const;

  const TOnDFClientLog& OnRequest() const { return on_request_; }
  TVelmoraClient& OnRequest(TOnDFClientLog value);
  const TOnDFClientLog& OnResponse() const { return on_response_; }
  TVelmoraClient& OnResponse(TOnDFClientLog value);
  const TOnDFClientError& GetOnError() const { return on_error_; }
  TVelmoraClient& OnError(TOnDFClientError value);

  // The process-wide cached token, logging in first when there is none or it expired.
  std::string GetToken();
  void ExecuteOnRequest(const std::string& value) const;
  void ExecuteOnResponse(const std::string& value) const;
  void ExecuteOnError(const EGBRestException& value) const;

  TVelmoraClientAuth& Auth();
  TVelmoraClientBrasil& Brasil();
  TVelmoraClientMDe& MDe();
  TVelmoraClientNFCe& NFCe();
  TVelmoraClientNFe& NFe();
  TVelmoraClientNFSe& NFSe();
  TVelmoraClientPAF& PAF();
  TVelmoraClientProduto& Produto();
  TVelmoraClientReinf& Reinf();
  TVelmoraClientReport& Report();

 private:
  std::string id_empresa_;
  int timeout_ = 120000;
  std::size_t limite_resposta_lista_ = 256u << 20;
  std::string proxy_host_;
  int proxy_port_ = 0;
  std::string proxy_username_, proxy_password_;
  TDFAmbiente ambiente_mde_ = TDFAmbiente::taHomologacao;
  TDFAmbiente ambiente_nfe_ = TDFAmbiente::taHomologacao;
  TDFAmbiente ambiente_nfce_ = TDFAmbiente::taHomologacao;
  TDFAmbiente ambiente_nfse_ = TDFAmbiente::taHomologacao;
  TDFAmbiente ambiente_reinf_ = TDFAmbiente::taHomologacao;
  TDFAuthType auth_type_ = TDFAuthType::atToken;
  std::string auth_url_, base_url_, nome_sistema_, versao_sistema_;
  mutable std::string nome_do_computador_;
  TOnDFClientLog on_request_, on_response_;
  TOnDFClientError on_error_;
  std::unique_ptr<TVelmoraClientAuth> auth_;
  std::unique_ptr<TVelmoraClientBrasil> brasil_;
  std::unique_ptr<TVelmoraClientMDe> mde_;
  std::unique_ptr<TVelmoraClientNFCe> nfce_;
  std::unique_ptr<TVelmoraClientNFe> nfe_;
  std::unique_ptr<TVelmoraClientNFSe> nfse_;
  std::unique_ptr<TVelmoraClientPAF> paf_;
  std::unique_ptr<TVelmoraClientProduto> produto_;
  std::unique_ptr<TVelmoraClientReinf> reinf_;
  std::unique_ptr<TVelmoraClientReport> report_;
};

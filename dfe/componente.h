#pragma once
// TDUDeDFe: the base of the electronic fiscal-document components (TDUDeNFe is its only
// descendant here). It owns what every document kind shares: the settings, the
// secure-transport and signing front SSL, the in-memory services table and the cached
// list of the schema files on disk. It writes XML files (Gravar), routes log lines and
// errors through the application's hook (FazerLog, GerarException), finds the schema
// file of a service and version, looks up service addresses in the services table and
// mails documents through an attached mail component.
//
// Used from one thread at a time; the schema list and the services table are filled on
// first use.
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dfe/acessorios.h"
#include "dfe/configuracoes.h"
#include "dfe/ini.h"
#include "dfe/messages/distribuicao.h"
#include "dfe_ssl/dfe_ssl.h"

// The log hook: a text and Tratado (False on entry), which it sets to mark an error as
// handled so that the operation goes on.
using TDUDeGravarLog = std::function<void(const std::string& Linha, bool& Tratado)>;
// Replaces the transport of the SOAP services.
using TDUDeDFeOnTransmit =
    std::function<void(const std::string& Dados, const std::string& URL, const std::string& SoapAction,
                       const std::string& MimeType, std::string& Resposta, int& HTTPResultCode,
                       int& InternalErrorCode)>;
// Called on every send failure; may ask for another attempt or mark the failure handled.
using TDUDeDFeOnTransmitError =
    std::function<void(int HttpError, int InternalError, const std::string& URL, const std::string& DadosEnviados,
                       const std::string& SoapAction, bool& Retentar, bool& Tratado)>;
// Called once an answer was handled, with the envelope sent and the HTTP result code.
using TDUDeDFeOnTransmitted = std::function<void(const std::string& XML, int HTTPResultCode)>;
class TDUDeDFe;
// A notification with the component as sender.
using TDUDeNotifyEvent = std::function<void(TDUDeDFe& Sender)>;
// Shows an exchange's outcome to the user (WebServices.Visualizar): the message box of
// a desktop program, which this library leaves to the program that has a window.
using TDUDeVisualizar = std::function<void(const std::string& Texto)>;

class TDUDeDFe : public IDistribuicaoDFeOwner {
 public:
  // A component with the general settings (TConfiguracoes).
  TDUDeDFe();
  ~TDUDeDFe() override;
  TDUDeDFe(const TDUDeDFe&) = delete;
  TDUDeDFe& operator=(const TDUDeDFe&) = delete;

  TConfiguracoes& Configuracoes() { return *FConfiguracoes; }
  const TConfiguracoes& Configuracoes() const { return *FConfiguracoes; }
  TDFeSSL& SSL() { return *FSSL; }
  // The front, or nothing while the component is still being built (the settings are
  // made before it and must not reach it yet).
  TDFeSSL* SSLSeCriado() { return FSSL.get(); }

  // ---- attached components and hooks
  std::shared_ptr<IDUDeMail> MAIL() const { return FMAIL.lock(); }
  void SetMAIL(const std::shared_ptr<IDUDeMail>& mail) { FMAIL = mail; }
  std::shared_ptr<IDUDeIntegrador> Integrador() const { return FIntegrador.lock(); }
  void SetIntegrador(const std::shared_ptr<IDUDeIntegrador>& integrador) { FIntegrador = integrador; }
  const TDUDeGravarLog& OnGerarLog() const { return FOnGerarLog; }
  void SetOnGerarLog(TDUDeGravarLog hook) { FOnGerarLog = std::move(hook); }
  const TDUDeDFeOnTransmit& OnTransmit() const { return FOnTransmit; }
  void SetOnTransmit(TDUDeDFeOnTransmit hook) { FOnTransmit = std::move(hook); }
  const TDUDeDFeOnTransmitError& OnTransmitError() const { return FOnTransmitError; }
  void SetOnTransmitError(TDUDeDFeOnTransmitError hook) { FOnTransmitError = std::move(hook); }
  const TDUDeDFeOnTransmitted& OnTransmitted() const { return FOnTransmitted; }
  void SetOnTransmitted(TDUDeDFeOnTransmitted hook) { FOnTransmitted = std::move(hook); }
  const TDUDeNotifyEvent& OnStatusChange() const { return FOnStatusChange; }
  void SetOnStatusChange(TDUDeNotifyEvent hook) { FOnStatusChange = std::move(hook); }
  const TDUDeVisualizar& OnVisualizar() const { return FOnVisualizar; }
  void SetOnVisualizar(TDUDeVisualizar hook) { FOnVisualizar = std::move(hook); }
  // The AntesDeAssinar handler of SSL; the component keeps no copy.
  const TDFeSSLAntesDeAssinar& OnAntesDeAssinar() const { return FSSL->AntesDeAssinar(); }
  void SetOnAntesDeAssinar(TDFeSSLAntesDeAssinar hook) { FSSL->SetAntesDeAssinar(std::move(hook)); }

  // ---- log and errors
  // Tratado := False; a non-empty text goes to the log hook, which may set it.
  void FazerLog(const std::string& Msg, bool& Tratado);
  void FazerLog(const std::string& Msg);
  // Logs "ERRO: " + the text (Msg, E's message, or both on two lines) and raises
  // EDUDeDFeException with the text unless the log hook handled it.
  void GerarException(const std::string& Msg, const std::exception* E = nullptr);

  // ---- files
  // Writes the XML as UTF-8 with a UTF-8 declaration, through a temporary file and a
  // rename, so an earlier file of that name is replaced whole or not at all. The folder
  // is the name's own, else Pasta, else Arquivos.PathSalvar. True when written; False
  // when the log hook handled the failure.
  bool Gravar(std::string_view NomeArquivo, std::string_view ConteudoXML, std::string_view Pasta = "",
              bool ConteudoEhUTF8 = true) override;
  // As Gravar, for files that must never replace another one (the request and answer
  // files of an exchange, named by the second they were made in): when the name is
  // taken, "-2", "-3" ... go before the extension. The full name written; empty when
  // the log hook handled the failure.
  std::string GravarSemSobrescrever(std::string_view NomeArquivo, std::string_view ConteudoXML,
                                    std::string_view Pasta = "", bool ConteudoEhUTF8 = true);

  // ---- schema files
  // The full name of the schema file for a name and version, and in Versao the version
  // found: the exact file, or the highest version not above the one asked for.
  virtual std::string LocalizarArquivoSchema(const std::string& NomeSchema, double& Versao);
  virtual std::string VersaoTextoDoArquivoSchema(const std::string& NomeArquivo) const;
  // "4.00" for 4; empty for 0 or less.
  virtual std::string VersaoParaTexto(double Versao) const;
  // "." or "," as the decimal separator; 0 for text that is no number.
  virtual double TextoParaVersao(const std::string& texto) const;

  // ---- services table
  // Loads the table into the INI store; with the flag, only when not loaded yet.
  virtual void CarregarTabelaServicos(bool SomenteSeNaoCarregada = true);
  // Address, version, namespace and SOAP action of a service, following the sections'
  // delegations; raises EDUDeDFeException when there is none.
  void LerServicoDeParams(const std::string& ModeloDFe, const std::string& UF, TDUDeTipoAmbiente TipoAmbiente,
                          const std::string& NomeServico, double& Versao, std::string& URL, std::string& Servico,
                          std::string& SoapAction);
  void LerServicoDeParams(const std::string& ModeloDFe, const std::string& UF, TDUDeTipoAmbiente TipoAmbiente,
                          const std::string& NomeServico, double& Versao, std::string& URL);
  // One section, no delegation: the address of the service at the version asked for or
  // the highest one below it (Versao gets the version found, 0 for the unversioned key).
  void LerServicoChaveDeParams(const std::string& NomeSessao, const std::string& NomeServico, double& Versao,
                               std::string& URL);
  void LerDeParams(const std::string& NomeSessao, const std::string& NomeServico, double& Versao,
                   std::string& Texto);
  virtual double LerVersaoDeParams(const std::string& ModeloDFe, const std::string& UF,
                                   TDUDeTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                                   double VersaoBase);
  virtual std::string LerURLDeParams(const std::string& ModeloDFe, const std::string& UF,
                                     TDUDeTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                                     double VersaoBase);

  // ---- document kind
  // The section prefix of the services table ("NFe", "NFCe"); empty here.
  virtual std::string GetNomeModeloDFe() const { return ""; }
  virtual std::string GetNameSpaceURI() const { return ""; }

  // ---- mail
  // Raises "Componente DUDeMail não associado" without MAIL. sMensagem, when not
  // empty, is the body (and, without its markup, the alternative body); StreamNFe, when
  // given, is attached as NomeArq.
  virtual void EnviarEmail(const std::string& sPara, const std::string& sAssunto, const std::string& sMensagem,
                           const std::vector<std::string>& sCC = {}, const std::vector<std::string>& Anexos = {},
                           std::istream* StreamNFe = nullptr, const std::string& NomeArq = "",
                           const std::vector<std::string>& sReplyTo = {},
                           const std::vector<std::string>& sBCC = {});

  // ---- what the DF-e distribution answer needs of its owner
  bool SalvarArquivos() const override;
  std::string GetPathDownload(std::string_view xNome, std::string_view CNPJ, std::string_view IE,
                              base::TDateTime Data) override;
  std::string GetPathDownloadEvento(TDUDeTipoEvento tipoEvento, std::string_view xNome, std::string_view CNPJ,
                                    std::string_view IE, base::TDateTime Data) override;

 protected:
  using CriarObjetoConfiguracoes = std::unique_ptr<TConfiguracoes> (*)(TDUDeDFe& owner);
  // A descendant passes the factory of its own settings, since the settings are made
  // before the descendant exists.
  explicit TDUDeDFe(CriarObjetoConfiguracoes criar);

  // The schema base name of a service name; empty here, so no schema lookup follows.
  virtual std::string NomeSchemaDoServico(const std::string& NomeServico) const;

  // The services table as loaded.
  const TDUDeIni& TabelaServicos() const { return FPIniParams; }

 private:
  bool GravarComo(std::string_view NomeArquivo, std::string_view ConteudoXML, std::string_view Pasta,
                  bool ConteudoEhUTF8, bool Sobrescrever, std::string& Gravado);
  void BuscarNaSecao(const std::string& Secao, const std::string& NomeServico, double& Versao, std::string& URL,
                     std::string& Servico, std::string& SoapAction);

  std::unique_ptr<TConfiguracoes> FConfiguracoes;
  std::unique_ptr<TDFeSSL> FSSL;
  std::vector<std::string> FListaDeSchemas;
  std::string FPathSchemas;
  TDUDeIni FPIniParams;
  bool FPIniParamsCarregado = false;
  std::string FPSeparadorVersaoSchema;

  std::weak_ptr<IDUDeMail> FMAIL;
  std::weak_ptr<IDUDeIntegrador> FIntegrador;
  TDUDeGravarLog FOnGerarLog;
  TDUDeDFeOnTransmit FOnTransmit;
  TDUDeDFeOnTransmitError FOnTransmitError;
  TDUDeDFeOnTransmitted FOnTransmitted;
  TDUDeNotifyEvent FOnStatusChange;
  TDUDeVisualizar FOnVisualizar;
};

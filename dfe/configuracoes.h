#pragma once
// The settings of a DF-e component: one object with five groups (general behaviour,
// web services, certificate, files and folders, technical responsible). They are the
// single source of truth for the component, its services and its note list. Setters
// that concern the secure transport copy their value into the owner component's
// TDFeSSL at once; several setters normalise their value. The folder rules (GetPath)
// decide where every saved XML file goes.
//
// A settings object made without an owner component only stores values: nothing is
// copied into a TDFeSSL, computed folder defaults are not stored, and the folder rules
// that ask the owner (certificate CNPJ, model word) fall back to what they are given.
//
// The INI form (GravarIni / LerIni) never writes a secret: the certificate and proxy
// passwords, the CSC and the CSRT stay out of the file. LerIni still reads them from a
// file that holds them, so settings written by older versions keep working.
#include <memory>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "dfe_ssl/segredo.h"
#include "dfe_ssl/ssl_tipos.h"
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/conversao/conversao_nfe.h"
#include "nfe/conversao/tipo_evento.h"
#include "nfe/util/timezone.h"

class TDFeSSL;
class TDUDeDFe;
class TDUDeIni;
class TConfiguracoes;

// Order of the folder levels that GetPath appends.
enum TTagOrdenacaoPath { opNenhum, opCNPJ, opModelo, opData, opLiteral, opIE };

struct TOrdenacaoPathItem {
  TTagOrdenacaoPath Item = opNenhum;
  void Assign(const TOrdenacaoPathItem& origem) { Item = origem.Item; }
  // "(nenhum)", "CNPJ", "Modelo", "Data", "Literal"; empty for opIE.
  std::string DisplayName() const;
};

class TOrdenacaoPath {
 public:
  TOrdenacaoPathItem& Add();
  TOrdenacaoPathItem& Items(int indice);
  const TOrdenacaoPathItem& Items(int indice) const;
  int Count() const { return static_cast<int>(FItens.size()); }
  void Clear() { FItens.clear(); }
  void Assign(const TOrdenacaoPath& origem) { FItens = origem.FItens; }

 private:
  std::vector<TOrdenacaoPathItem> FItens;
};

struct TDownloadConf {
  std::string PathDownload;
  bool SepararPorNome = false;
  void Assign(const TDownloadConf& origem) { *this = origem; }
};

// What every group shares: the settings object it belongs to, and through it the owner
// component and its TDFeSSL (absent without owner, and while the owner is being built).
class TGrupoConf {
 public:
  explicit TGrupoConf(TConfiguracoes& configuracoes) : FConfiguracoes(configuracoes) {}
  virtual ~TGrupoConf() = default;
  TGrupoConf(const TGrupoConf&) = delete;
  TGrupoConf& operator=(const TGrupoConf&) = delete;

 protected:
  TDFeSSL* SSL() const;
  TDUDeDFe* Dono() const;
  const std::string& SessaoIni() const;

  TConfiguracoes& FConfiguracoes;
};

// ---- general ------------------------------------------------------------------------

class TGeralConf : public TGrupoConf {
 public:
  static constexpr const char* kFormatoAlertaPadrao = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";

  explicit TGeralConf(TConfiguracoes& configuracoes) : TGrupoConf(configuracoes) {}

  // Sets the three provider choices of its row; libCustom leaves them as they are.
  TSSLLib SSLLib() const { return FSSLLib; }
  void SetSSLLib(TSSLLib valor);
  // Each copied into the owner's TDFeSSL first (a choice the build lacks is refused
  // there and changes nothing here), then stored; SSLLib follows the combination.
  TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
  void SetSSLCryptLib(TSSLCryptLib valor);
  TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
  void SetSSLHttpLib(TSSLHttpLib valor);
  TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
  void SetSSLXmlSignLib(TSSLXmlSignLib valor);

  TDUDeTipoEmissao FormaEmissao() const { return FFormaEmissao; }
  void SetFormaEmissao(TDUDeTipoEmissao valor) { FFormaEmissao = valor; }
  // 1 (teNormal) to 9 (teOffLine).
  int FormaEmissaoCodigo() const { return static_cast<int>(FFormaEmissao) + 1; }
  // Save request and answer XML files.
  bool Salvar() const { return FSalvar; }
  void SetSalvar(bool valor) { FSalvar = valor; }
  bool ExibirErroSchema() const { return FExibirErroSchema; }
  void SetExibirErroSchema(bool valor) { FExibirErroSchema = valor; }
  // The default format when the stored text is empty or holds no placeholder.
  std::string FormatoAlerta() const;
  void SetFormatoAlerta(const std::string& valor) { FFormatoAlerta = valor; }
  bool RetirarAcentos() const { return FRetirarAcentos; }
  void SetRetirarAcentos(bool valor) { FRetirarAcentos = valor; }
  bool RetirarEspacos() const { return FRetirarEspacos; }
  void SetRetirarEspacos(bool valor) { FRetirarEspacos = valor; }
  bool IdentarXML() const { return FIdentarXML; }
  void SetIdentarXML(bool valor) { FIdentarXML = valor; }
  bool ValidarDigest() const { return FValidarDigest; }
  void SetValidarDigest(bool valor) { FValidarDigest = valor; }

  virtual void Assign(const TGeralConf& origem);
  virtual void GravarIni(TDUDeIni& ini) const;
  virtual void LerIni(const TDUDeIni& ini);

 private:
  void RecalcularSSLLib();
  // Every field once, with its INI section and key: Assign, GravarIni and LerIni all
  // walk it, so a field cannot be copied but not saved, or saved but not read.
  template <class V>
  static void Campos(V& v);

  TSSLLib FSSLLib = libNone;
  TSSLCryptLib FSSLCryptLib = cryNone;
  TSSLHttpLib FSSLHttpLib = httpNone;
  TSSLXmlSignLib FSSLXmlSignLib = xsNone;
  bool FRecalcularSSLLib = true;
  TDUDeTipoEmissao FFormaEmissao = TDUDeTipoEmissao::teNormal;
  bool FSalvar = true;
  bool FExibirErroSchema = true;
  std::string FFormatoAlerta = kFormatoAlertaPadrao;
  bool FRetirarAcentos = true;
  bool FRetirarEspacos = true;
  bool FIdentarXML = false;
  bool FValidarDigest = true;
};

class TGeralConfNFe : public TGeralConf {
 public:
  explicit TGeralConfNFe(TConfiguracoes& configuracoes) : TGeralConf(configuracoes) {}
  ~TGeralConfNFe() override;

  TpcnModeloDF ModeloDF() const { return FModeloDF; }
  void SetModeloDF(TpcnModeloDF valor) { FModeloDF = valor; }
  // 55 or 65.
  int ModeloDFCodigo() const { return FModeloDF == TpcnModeloDF::moNFCe ? 65 : 55; }
  TpcnVersaoDF VersaoDF() const { return FVersaoDF; }
  void SetVersaoDF(TpcnVersaoDF valor) { FVersaoDF = valor; }
  bool AtualizarXMLCancelado() const { return FAtualizarXMLCancelado; }
  void SetAtualizarXMLCancelado(bool valor) { FAtualizarXMLCancelado = valor; }
  // Six digits with leading zeros; text that is not a number stores "000000".
  const std::string& IdCSC() const { return FIdCSC; }
  void SetIdCSC(const std::string& valor);
  // The company's secret token, supplied at run time; stored trimmed, wiped from memory
  // when replaced. It never goes to a log or an INI file.
  const std::string& CSC() const { return FCSC; }
  void SetCSC(const std::string& valor);
  TpcnVersaoQrCode VersaoQRCode() const { return FVersaoQRCode; }
  void SetVersaoQRCode(TpcnVersaoQrCode valor) { FVersaoQRCode = valor; }
  bool CamposFatObrigatorios() const { return FCamposFatObrigatorios; }
  void SetCamposFatObrigatorios(bool valor) { FCamposFatObrigatorios = valor; }
  TForcarGeracaoTag ForcarGerarTagRejeicao938() const { return FForcarGerarTagRejeicao938; }
  void SetForcarGerarTagRejeicao938(TForcarGeracaoTag valor) { FForcarGerarTagRejeicao938 = valor; }
  TForcarGeracaoTag ForcarGerarTagRejeicao906() const { return FForcarGerarTagRejeicao906; }
  void SetForcarGerarTagRejeicao906(TForcarGeracaoTag valor) { FForcarGerarTagRejeicao906 = valor; }

  void Assign(const TGeralConf& origem) override;
  void GravarIni(TDUDeIni& ini) const override;
  void LerIni(const TDUDeIni& ini) override;

 private:
  // Every field once, with its INI section and key: Assign, GravarIni and LerIni all
  // walk it, so a field cannot be copied but not saved, or saved but not read.
  template <class V>
  static void Campos(V& v);

  TpcnModeloDF FModeloDF = TpcnModeloDF::moNFe;
  TpcnVersaoDF FVersaoDF = TpcnVersaoDF::ve400;
  bool FAtualizarXMLCancelado = false;
  std::string FIdCSC;
  std::string FCSC;
  TpcnVersaoQrCode FVersaoQRCode = TpcnVersaoQrCode::veqr200;
  bool FCamposFatObrigatorios = true;
  TForcarGeracaoTag FForcarGerarTagRejeicao938 = TForcarGeracaoTag::fgtNunca;
  TForcarGeracaoTag FForcarGerarTagRejeicao906 = TForcarGeracaoTag::fgtNunca;
};

// ---- web services -----------------------------------------------------------------------

class TWebServicesConf : public TGrupoConf {
 public:
  explicit TWebServicesConf(TConfiguracoes& configuracoes) : TGrupoConf(configuracoes) {}
  ~TWebServicesConf() override;

  // One of the 27 state abbreviations, exact and upper-case; anything else is ignored.
  const std::string& UF() const { return FUF; }
  void SetUF(const std::string& valor);
  int UFCodigo() const { return FUFCodigo; }
  TDUDeTipoAmbiente Ambiente() const { return FAmbiente; }
  void SetAmbiente(TDUDeTipoAmbiente valor) { FAmbiente = valor; }
  int AmbienteCodigo() const { return FAmbiente == TDUDeTipoAmbiente::taProducao ? 1 : 2; }
  bool Visualizar() const { return FVisualizar; }
  void SetVisualizar(bool valor) { FVisualizar = valor; }
  // The proxy values are copied into the owner's TDFeSSL when they change.
  const std::string& ProxyHost() const { return FProxyHost; }
  void SetProxyHost(const std::string& valor);
  const std::string& ProxyPort() const { return FProxyPort; }
  void SetProxyPort(const std::string& valor);
  const std::string& ProxyUser() const { return FProxyUser; }
  void SetProxyUser(const std::string& valor);
  const std::string& ProxyPass() const { return FProxyPass; }
  void SetProxyPass(const std::string& valor);
  unsigned AguardarConsultaRet() const { return FAguardarConsultaRet; }
  void SetAguardarConsultaRet(unsigned valor) { FAguardarConsultaRet = valor; }
  // 0 or less becomes 5.
  int Tentativas() const { return FTentativas; }
  void SetTentativas(int valor) { FTentativas = valor <= 0 ? 5 : valor; }
  // 1000 or less becomes 1000.
  unsigned IntervaloTentativas() const { return FIntervaloTentativas; }
  void SetIntervaloTentativas(unsigned valor) { FIntervaloTentativas = valor <= 1000 ? 1000 : valor; }
  bool AjustaAguardaConsultaRet() const { return FAjustaAguardaConsultaRet; }
  void SetAjustaAguardaConsultaRet(bool valor) { FAjustaAguardaConsultaRet = valor; }
  // Save the SOAP envelopes.
  bool Salvar() const { return FSalvar; }
  void SetSalvar(bool valor) { FSalvar = valor; }
  // The services-table text, one line an entry. Text set here before the first lookup
  // is used instead of the file and the embedded table.
  const std::vector<std::string>& Params() const { return FParams; }
  void SetParams(const std::vector<std::string>& linhas) { FParams = linhas; }
  // Milliseconds; copied into the owner's TDFeSSL when it changes.
  int TimeOut() const { return FTimeOut; }
  void SetTimeOut(int valor);
  bool TimeOutPorThread() const { return FTimeOutPorThread; }
  void SetTimeOutPorThread(bool valor);
  const std::string& QuebradeLinha() const { return FQuebradeLinha; }
  void SetQuebradeLinha(const std::string& valor) { FQuebradeLinha = valor; }
  TTimeZoneConf& TimeZoneConf() { return FTimeZoneConf; }
  const TTimeZoneConf& TimeZoneConf() const { return FTimeZoneConf; }
  TSSLType SSLType() const { return FSSLType; }
  void SetSSLType(TSSLType valor);
  // The SEFAZ server's certificate is checked against the system's authorities and
  // those of this PEM file (the ICP-Brasil roots); copied into the owner's TDFeSSL.
  const std::string& ArquivoCA() const { return FArquivoCA; }
  void SetArquivoCA(const std::string& valor);
  // Only this turns the server check off; copied into the owner's TDFeSSL.
  bool VerificarCertificadoServidor() const { return FVerificarCertificadoServidor; }
  void SetVerificarCertificadoServidor(bool valor);
  // The embedded services table: "DUDeServicos", "DUDeNFeServicos" for the NF-e.
  const std::string& ResourceName() const { return FResourceName; }
  void SetResourceName(const std::string& valor) { FResourceName = valor; }

  // Fills Params from the file named by Arquivos.IniServicos when it exists and is not
  // empty, otherwise from the embedded table named by ResourceName.
  virtual void LerParams();
  virtual void Assign(const TWebServicesConf& origem);
  virtual void GravarIni(TDUDeIni& ini) const;
  virtual void LerIni(const TDUDeIni& ini, bool ValidarAmbiente = false);

 protected:
  // The whole text of a services-table file; empty when it is missing or unreadable.
  virtual std::string LerParamsDeArquivo(const std::string& arquivo) const;
  // The whole text of an embedded table (names compared without regard to case).
  virtual std::string LerParamsDeRecurso(const std::string& nome) const;

 private:
  // Every field once, with its INI section and key: Assign, GravarIni and LerIni all
  // walk it, so a field cannot be copied but not saved, or saved but not read.
  template <class V>
  static void Campos(V& v);

  std::string FUF = "SP";
  int FUFCodigo = 35;
  TDUDeTipoAmbiente FAmbiente = TDUDeTipoAmbiente::taHomologacao;
  bool FVisualizar = false;
  std::string FProxyHost, FProxyPort, FProxyUser, FProxyPass;
  unsigned FAguardarConsultaRet = 0;
  int FTentativas = 5;
  unsigned FIntervaloTentativas = 1000;
  bool FAjustaAguardaConsultaRet = false;
  bool FSalvar = false;
  std::vector<std::string> FParams;
  int FTimeOut = 5000;
  bool FTimeOutPorThread = false;
  std::string FQuebradeLinha = "|";
  TTimeZoneConf FTimeZoneConf;
  TSSLType FSSLType = LT_TLSv1_2;
  std::string FArquivoCA;
  bool FVerificarCertificadoServidor = true;
  std::string FResourceName = "DUDeServicos";
};

// ---- certificate ------------------------------------------------------------------------

class TCertificadosConf : public TGrupoConf {
 public:
  explicit TCertificadosConf(TConfiguracoes& configuracoes) : TGrupoConf(configuracoes) {}

  // Each copied into the owner's TDFeSSL when it changes.
  const std::string& URLPFX() const { return FURLPFX; }
  void SetURLPFX(const std::string& valor);
  const std::string& ArquivoPFX() const { return FArquivoPFX; }
  void SetArquivoPFX(const std::string& valor);
  const std::string& DadosPFX() const { return FDadosPFX; }
  void SetDadosPFX(const std::string& valor);
  // Without blanks, upper-cased.
  const std::string& NumeroSerie() const { return FNumeroSerie; }
  void SetNumeroSerie(const std::string& valor);
  // Held scrambled with a key taken from the clock; the getter unscrambles it.
  std::string Senha() const;
  void SetSenha(const std::string& valor);
  bool VerificarValidade() const { return FVerificarValidade; }
  void SetVerificarValidade(bool valor) { FVerificarValidade = valor; }

  virtual void Assign(const TCertificadosConf& origem);
  virtual void GravarIni(TDUDeIni& ini) const;
  virtual void LerIni(const TDUDeIni& ini);

 private:
  // Every field once, with its INI section and key: Assign, GravarIni and LerIni all
  // walk it, so a field cannot be copied but not saved, or saved but not read.
  template <class V>
  static void Campos(V& v);

  std::string FURLPFX, FArquivoPFX, FDadosPFX, FNumeroSerie;
  DUDeSegredo::SenhaEmbaralhada FSenha;
  bool FVerificarValidade = true;
};

// ---- files and folders ------------------------------------------------------------------

class TArquivosConf : public TGrupoConf {
 public:
  explicit TArquivosConf(TConfiguracoes& configuracoes) : TGrupoConf(configuracoes) {}

  // Trimmed, with a trailing separator. Empty reads as the program folder + "Docs"
  // ("Schemas"), which is then stored when there is an owner component.
  std::string PathSalvar() const;
  void SetPathSalvar(const std::string& valor) { FPathSalvar = valor; }
  std::string PathSchemas() const;
  void SetPathSchemas(const std::string& valor) { FPathSchemas = valor; }
  // Empty reads as the program folder + WebServices.ResourceName + ".ini".
  std::string IniServicos() const;
  void SetIniServicos(const std::string& valor) { FIniServicos = valor; }
  bool Salvar() const { return FSalvar; }
  void SetSalvar(bool valor) { FSalvar = valor; }
  bool AdicionarLiteral() const { return FAdicionarLiteral; }
  void SetAdicionarLiteral(bool valor) { FAdicionarLiteral = valor; }
  bool SepararPorCNPJ() const { return FSepararPorCNPJ; }
  void SetSepararPorCNPJ(bool valor) { FSepararPorCNPJ = valor; }
  bool SepararPorIE() const { return FSepararPorIE; }
  void SetSepararPorIE(bool valor) { FSepararPorIE = valor; }
  bool SepararPorModelo() const { return FSepararPorModelo; }
  void SetSepararPorModelo(bool valor) { FSepararPorModelo = valor; }
  bool SepararPorAno() const { return FSepararPorAno; }
  void SetSepararPorAno(bool valor) { FSepararPorAno = valor; }
  // A day level needs a month level: True here also sets SepararPorMes ...
  bool SepararPorDia() const { return FSepararPorDia; }
  void SetSepararPorDia(bool valor);
  // ... and False here also clears SepararPorDia.
  bool SepararPorMes() const { return FSepararPorMes; }
  void SetSepararPorMes(bool valor);
  // Filled from the flags by the first GetPath when empty, then kept.
  TOrdenacaoPath& OrdenacaoPath() { return FOrdenacaoPath; }
  const TOrdenacaoPath& OrdenacaoPath() const { return FOrdenacaoPath; }
  TDownloadConf& DownloadDFe() { return FDownloadDFe; }
  const TDownloadConf& DownloadDFe() const { return FDownloadDFe; }

  // The folder for a document: Path (or PathSalvar) with the levels of OrdenacaoPath,
  // created with its missing parents. Data 0 means now.
  virtual std::string GetPath(const std::string& Path, const std::string& Literal, const std::string& CNPJ = "",
                              const std::string& IE = "", base::TDateTime Data = 0,
                              const std::string& ModeloDescr = "");
  std::string GetPathDownload(const std::string& xNome = "", const std::string& CNPJ = "",
                              const std::string& IE = "", base::TDateTime Data = 0);
  std::string GetPathDownloadEvento(TDUDeTipoEvento tipoEvento, const std::string& xNome = "",
                                    const std::string& CNPJ = "", const std::string& IE = "",
                                    base::TDateTime Data = 0);

  virtual void Assign(const TArquivosConf& origem);
  virtual void GravarIni(TDUDeIni& ini) const;
  virtual void LerIni(const TDUDeIni& ini);

 protected:
  // The folder with a further level, created when missing.
  static std::string AcrescentarNivel(const std::string& pasta, const std::string& nivel);

 private:
  // The download folder (PathSalvar when empty, then kept), with the name level.
  std::string BaseDownload(const std::string& xNome);
  std::string PathPadrao(std::string& campo, const std::string& padrao) const;
  // Every field once, with its INI section and key: Assign, GravarIni and LerIni all
  // walk it, so a field cannot be copied but not saved, or saved but not read.
  template <class V>
  static void Campos(V& v);

  mutable std::string FPathSalvar, FPathSchemas, FIniServicos;
  bool FSalvar = true;
  bool FAdicionarLiteral = false;
  bool FSepararPorCNPJ = false;
  bool FSepararPorIE = false;
  bool FSepararPorModelo = false;
  bool FSepararPorAno = false;
  bool FSepararPorMes = false;
  bool FSepararPorDia = false;
  TOrdenacaoPath FOrdenacaoPath;
  TDownloadConf FDownloadDFe;
};

class TArquivosConfNFe : public TArquivosConf {
 public:
  explicit TArquivosConfNFe(TConfiguracoes& configuracoes) : TArquivosConf(configuracoes) {}

  bool EmissaoPathNFe() const { return FEmissaoPathNFe; }
  void SetEmissaoPathNFe(bool valor) { FEmissaoPathNFe = valor; }
  bool SalvarEvento() const { return FSalvarEvento; }
  void SetSalvarEvento(bool valor) { FSalvarEvento = valor; }
  bool SalvarApenasNFeProcessadas() const { return FSalvarApenasNFeProcessadas; }
  void SetSalvarApenasNFeProcessadas(bool valor) { FSalvarApenasNFeProcessadas = valor; }
  bool NormatizarMunicipios() const { return FNormatizarMunicipios; }
  void SetNormatizarMunicipios(bool valor) { FNormatizarMunicipios = valor; }
  const std::string& PathNFe() const { return FPathNFe; }
  void SetPathNFe(const std::string& valor) { FPathNFe = valor; }
  const std::string& PathInu() const { return FPathInu; }
  void SetPathInu(const std::string& valor) { FPathInu = valor; }
  const std::string& PathEvento() const { return FPathEvento; }
  void SetPathEvento(const std::string& valor) { FPathEvento = valor; }
  const std::string& PathArquivoMunicipios() const { return FPathArquivoMunicipios; }
  void SetPathArquivoMunicipios(const std::string& valor) { FPathArquivoMunicipios = valor; }

  // The model word is "NFe" for 55, "NFCe" for 65, the owner's word for 0.
  std::string GetPathNFe(base::TDateTime Data = 0, const std::string& CNPJ = "", const std::string& IE = "",
                         int Modelo = 0);
  std::string GetPathInu(const std::string& CNPJ = "", const std::string& IE = "", const std::string& Modelo = "");
  std::string GetPathEvento(TDUDeTipoEvento tipoEvento, const std::string& CNPJ = "", const std::string& IE = "",
                            base::TDateTime Data = 0);

  void Assign(const TArquivosConf& origem) override;
  void GravarIni(TDUDeIni& ini) const override;
  void LerIni(const TDUDeIni& ini) override;

 private:
  // Every field once, with its INI section and key: Assign, GravarIni and LerIni all
  // walk it, so a field cannot be copied but not saved, or saved but not read.
  template <class V>
  static void Campos(V& v);

  bool FEmissaoPathNFe = false;
  bool FSalvarEvento = false;
  bool FSalvarApenasNFeProcessadas = false;
  bool FNormatizarMunicipios = false;
  std::string FPathNFe, FPathInu, FPathEvento, FPathArquivoMunicipios;
};

// ---- technical responsible --------------------------------------------------------------

class TRespTecConf : public TGrupoConf {
 public:
  explicit TRespTecConf(TConfiguracoes& configuracoes) : TGrupoConf(configuracoes) {}
  ~TRespTecConf() override;

  int IdCSRT() const { return FIdCSRT; }
  void SetIdCSRT(int valor) { FIdCSRT = valor; }
  // The technical responsible's token: wiped from memory when replaced, never written
  // to an INI file.
  const std::string& CSRT() const { return FCSRT; }
  void SetCSRT(const std::string& valor);

  virtual void Assign(const TRespTecConf& origem);
  virtual void GravarIni(TDUDeIni& ini) const;
  virtual void LerIni(const TDUDeIni& ini);

 private:
  // Every field once, with its INI section and key: Assign, GravarIni and LerIni all
  // walk it, so a field cannot be copied but not saved, or saved but not read.
  template <class V>
  static void Campos(V& v);

  int FIdCSRT = 0;
  std::string FCSRT;
};

// ---- the settings object ------------------------------------------------------------------

class TConfiguracoes {
 public:
  // The owner may be absent; then the settings only store values.
  explicit TConfiguracoes(TDUDeDFe* Componente = nullptr);
  TConfiguracoes(TDUDeDFe* Componente, const std::string& Sessao);
  virtual ~TConfiguracoes();
  TConfiguracoes(const TConfiguracoes&) = delete;
  TConfiguracoes& operator=(const TConfiguracoes&) = delete;

  TGeralConf& Geral() { return *FGeral; }
  const TGeralConf& Geral() const { return *FGeral; }
  TWebServicesConf& WebServices() { return *FWebServices; }
  const TWebServicesConf& WebServices() const { return *FWebServices; }
  TCertificadosConf& Certificados() { return *FCertificados; }
  const TCertificadosConf& Certificados() const { return *FCertificados; }
  TArquivosConf& Arquivos() { return *FArquivos; }
  const TArquivosConf& Arquivos() const { return *FArquivos; }
  TRespTecConf& RespTec() { return *FRespTec; }
  const TRespTecConf& RespTec() const { return *FRespTec; }

  TDUDeDFe* Owner() const { return FOwner; }
  // The owner's TDFeSSL; absent without owner and while the owner is being built.
  TDFeSSL* SSL() const;
  // INI section of the document-specific keys; empty here, "NFe" for the NF-e.
  const std::string& SessaoIni() const { return FSessaoIni; }
  // Key that protects the passwords an older settings file holds.
  const std::string& ChaveCryptINI() const { return FChaveCryptINI; }
  void SetChaveCryptINI(const std::string& valor) { FChaveCryptINI = valor; }

  virtual void Assign(const TConfiguracoes& origem);
  virtual void GravarIni(TDUDeIni& ini) const;
  virtual void LerIni(const TDUDeIni& ini, bool ValidarAmbiente = false);
  // Loads that file as the services-table text.
  void LerParams(const std::string& NomeArqParams);

 protected:
  // The groups a descendant makes in place of the general ones.
  using FabricaGeral = std::unique_ptr<TGeralConf> (*)(TConfiguracoes&);
  using FabricaArquivos = std::unique_ptr<TArquivosConf> (*)(TConfiguracoes&);
  TConfiguracoes(TDUDeDFe* Componente, FabricaGeral geral, FabricaArquivos arquivos);
  void SetSessaoIni(const std::string& valor) { FSessaoIni = valor; }

 private:
  TDUDeDFe* FOwner;
  std::unique_ptr<TGeralConf> FGeral;
  std::unique_ptr<TWebServicesConf> FWebServices;
  std::unique_ptr<TCertificadosConf> FCertificados;
  std::unique_ptr<TArquivosConf> FArquivos;
  std::unique_ptr<TRespTecConf> FRespTec;
  std::string FSessaoIni;
  std::string FChaveCryptINI;
};

class TConfiguracoesNFe : public TConfiguracoes {
 public:
  explicit TConfiguracoesNFe(TDUDeDFe* Componente = nullptr);

  TGeralConfNFe& Geral() { return static_cast<TGeralConfNFe&>(TConfiguracoes::Geral()); }
  const TGeralConfNFe& Geral() const { return static_cast<const TGeralConfNFe&>(TConfiguracoes::Geral()); }
  TArquivosConfNFe& Arquivos() { return static_cast<TArquivosConfNFe&>(TConfiguracoes::Arquivos()); }
  const TArquivosConfNFe& Arquivos() const {
    return static_cast<const TArquivosConfNFe&>(TConfiguracoes::Arquivos());
  }
};

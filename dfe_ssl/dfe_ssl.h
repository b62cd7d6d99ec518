#pragma once
// The one object through which the DF-e component reaches everything that needs the
// shop's certificate: loading it, its data, digests and signatures, the enveloped
// XML signature, schema validation and the HTTPS POST of a SOAP envelope. It keeps
// the settings and three providers, each chosen by an enumeration and made by the
// provider factory; it checks arguments, serialises sends, runs the optional send
// thread, converts digest output and keeps the caller's XML declaration.
//
// Document text is the UTF-8 form of the XML; the providers pass it on unchanged.
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "dfe_ssl/certificado.h"
#include "dfe_ssl/crypto.h"
#include "dfe_ssl/fabrica.h"
#include "dfe_ssl/http.h"
#include "dfe_ssl/segredo.h"
#include "dfe_ssl/ssl_tipos.h"
#include "dfe_ssl/xmlsign.h"

class TDFeSendThread;

// May sign in place of the signer: a ConteudoXML that comes back changed is the result.
using TDFeSSLAntesDeAssinar = std::function<void(
    std::string& ConteudoXML, const std::string& docElement, const std::string& infElement,
    const std::string& SignatureNode, const std::string& SelectionNamespaces, const std::string& IdSignature)>;

class TDFeSSL {
 public:
  // A send thread's caller looks at it this often until it is done or its limit passed.
  static constexpr int kIntervaloEnvioPorThreadMs = 50;

  // Without a factory the providers of this build are used.
  explicit TDFeSSL(std::shared_ptr<const TDFeSSLFabrica> fabrica = nullptr);
  // Waits for sends left running after their deadline (they were told to abort), then
  // unloads the certificate and frees the providers.
  virtual ~TDFeSSL();
  TDFeSSL(const TDFeSSL&) = delete;
  TDFeSSL& operator=(const TDFeSSL&) = delete;

  // Every setting back to its default and the three base providers.
  void Clear();

  // ---- providers. A choice this build does not carry is refused and changes nothing.
  TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
  void SetSSLCryptLib(TSSLCryptLib value);
  TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
  void SetSSLHttpLib(TSSLHttpLib value);
  TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
  void SetSSLXmlSignLib(TSSLXmlSignLib value);
  TDFeSSLCryptClass& SSLCryptClass() { return *FSSLCryptClass; }
  TDFeSSLHttpClass& SSLHttpClass() { return *FSSLHttpClass; }
  TDFeSSLXmlSignClass& SSLXmlSignClass() { return *FSSLXmlSignClass; }

  // ---- settings
  TSSLType SSLType() const { return FSSLType; }
  void SetSSLType(TSSLType value) { FSSLType = value; }
  TSSLDgst SSLDgst() const { return FSSLDgst; }
  void SetSSLDgst(TSSLDgst value) { FSSLDgst = value; }
  TSSLC14NMode SSLC14NMode() const { return FSSLC14NMode; }
  void SetSSLC14NMode(TSSLC14NMode value) { FSSLC14NMode = value; }
  TSSLStoreLocation StoreLocation() const { return FStoreLocation; }
  void SetStoreLocation(TSSLStoreLocation value) { FStoreLocation = value; }
  const std::string& StoreName() const { return FStoreName; }
  void SetStoreName(const std::string& value) { FStoreName = value; }

  // Certificate sources. Setting one unloads the certificate and clears the sources
  // it excludes; URLPFX and ArquivoPFX coexist (the file is the download's local copy).
  const std::string& ArquivoPFX() const { return FArquivoPFX; }
  void SetArquivoPFX(const std::string& value);
  const std::string& DadosPFX() const { return FDadosPFX; }
  void SetDadosPFX(const std::string& value);
  const std::string& URLPFX() const { return FURLPFX; }
  void SetURLPFX(const std::string& value);
  // Stored without blanks, upper-cased.
  const std::string& NumeroSerie() const { return FNumeroSerie; }
  void SetNumeroSerie(const std::string& value);
  // Held scrambled in memory; the getter returns the clear password (UTF-8).
  std::string Senha() const;
  void SetSenha(const std::string& value);

  const std::string& ProxyHost() const { return FProxyHost; }
  void SetProxyHost(const std::string& value) { FProxyHost = value; }
  const std::string& ProxyPort() const { return FProxyPort; }
  void SetProxyPort(const std::string& value) { FProxyPort = value; }
  const std::string& ProxyUser() const { return FProxyUser; }
  void SetProxyUser(const std::string& value) { FProxyUser = value; }
  const std::string& ProxyPass() const { return FProxyPass; }
  void SetProxyPass(const std::string& value);
  // Network time-out in milliseconds; with TimeOutPorThread its whole seconds are also
  // the send's limit on the process clock (base::CurrentClock).
  int TimeOut() const { return FTimeOut; }
  void SetTimeOut(int value) { FTimeOut = value; }
  bool TimeOutPorThread() const { return FTimeOutPorThread; }
  void SetTimeOutPorThread(bool value) { FTimeOutPorThread = value; }
  // Kept for the owner; not used here.
  const std::string& NameSpaceURI() const { return FNameSpaceURI; }
  void SetNameSpaceURI(const std::string& value) { FNameSpaceURI = value; }
  // Present the client certificate on HTTPS, and load it before a send.
  bool UseCertificateHTTP() const { return FUseCertificateHTTP; }
  void SetUseCertificateHTTP(bool value) { FUseCertificateHTTP = value; }
  // The HTTPS server's certificate is checked (chain and host name) against the
  // system's authorities plus those of ArquivoCA (a PEM file; SEFAZ hosts that chain
  // to the ICP-Brasil roots need it). Only this setting turns the check off.
  const std::string& ArquivoCA() const { return FArquivoCA; }
  void SetArquivoCA(const std::string& value) { FArquivoCA = value; }
  bool VerificarCertificadoServidor() const { return FVerificarCertificadoServidor; }
  void SetVerificarCertificadoServidor(bool value) { FVerificarCertificadoServidor = value; }
  // The largest answer the next sends take as the service's own (see TRespostaMaxima);
  // the caller that sets it for a service's send sets it back after.
  const TRespostaMaxima& RespostaMaxima() const { return FRespostaMaxima; }
  void SetRespostaMaxima(const TRespostaMaxima& value) { FRespostaMaxima = value; }
  const TDFeSSLAntesDeAssinar& AntesDeAssinar() const { return FAntesDeAssinar; }
  void SetAntesDeAssinar(TDFeSSLAntesDeAssinar value) { FAntesDeAssinar = std::move(value); }

  // ---- certificate
  bool CertificadoLido() const { return FSSLCryptClass && FSSLCryptClass->CertificadoLido(); }
  void* CertContextWinApi() { return FSSLCryptClass->CertContextWinApi(); }
  // These load the certificate on first use.
  std::string CertNumeroSerie() { return FSSLCryptClass->CertNumeroSerie(); }
  base::TDateTime CertDataVenc() { return FSSLCryptClass->CertDataVenc(); }
  std::string CertCertificadora() { return FSSLCryptClass->CertCertificadora(); }
  std::string CertIssuerName() { return FSSLCryptClass->CertIssuerName(); }
  std::string CertSubjectName() { return FSSLCryptClass->CertSubjectName(); }
  std::string CertRazaoSocial() { return FSSLCryptClass->CertRazaoSocial(); }
  std::string CertCNPJ() { return FSSLCryptClass->CertCNPJ(); }
  TSSLTipoCertificado CertTipo() { return FSSLCryptClass->CertTipo(); }
  // The provider's objects, returned without loading.
  TDadosCertificado& DadosCertificado() { return FSSLCryptClass->DadosCertificado(); }
  TListaCertificados& ListaCertificados() { return FSSLCryptClass->ListaCertificados(); }

  void CarregarCertificado();
  void CarregarCertificadoSeNecessario();
  void DescarregarCertificado();
  void LerCertificadosStore();
  // The serial number the provider chose; a chosen certificate is loaded at once.
  std::string SelecionarCertificado();
  // Unloads, then loads a public certificate (no private key) for verification.
  virtual bool CarregarCertificadoPublico(const std::string& DadosX509Base64);
  // Fails when the document's 14-digit CNPJ is invalid or does not share the
  // certificate's eight-digit company root; passes when either has no 14 digits.
  void ValidarCNPJCertificado(const std::string& CNPJDocumento);

  // ---- digests. With Assina the provider signs the digest with the private key.
  std::string CalcHash(std::istream* Stream, TSSLDgst Digest, TSSLHashOutput ModoSaida = outHexa, bool Assina = false);
  std::string CalcHash(const std::string& BinaryString, TSSLDgst Digest, TSSLHashOutput ModoSaida = outHexa,
                       bool Assina = false);
  // The list's text: every line followed by the line break.
  std::string CalcHash(const std::vector<std::string>& Linhas, TSSLDgst Digest, TSSLHashOutput ModoSaida = outHexa,
                       bool Assina = false, const std::string& QuebraLinha = "\r\n");
  std::string CalcHashArquivo(const std::filesystem::path& NomeArquivo, TSSLDgst Digest,
                              TSSLHashOutput ModoSaida = outHexa, bool Assina = false);
  // Hash is the raw digest (or signature, with Assinado) to check.
  bool ValidarHash(std::istream* Stream, TSSLDgst Digest, const std::string& Hash, bool Assinado = false);
  bool ValidarHash(const std::string& SourceString, TSSLDgst Digest, const std::string& Hash, bool Assinado = false);
  bool ValidarHash(const std::vector<std::string>& Linhas, TSSLDgst Digest, const std::string& Hash,
                   bool Assinado = false, const std::string& QuebraLinha = "\r\n");
  // HMAC (RFC 2104) with the digest's own block size; the raw bytes.
  std::string CalcHMAC(const std::string& BinaryString, const std::string& Key, TSSLDgst Digest);

  // ---- XML
  // Signs through AntesDeAssinar or the signer; a UTF-8 declaration of the caller's
  // text comes back as the caller wrote it.
  std::string Assinar(const std::string& ConteudoXML, const std::string& docElement, const std::string& infElement,
                      const std::string& SignatureNode = "", const std::string& SelectionNamespaces = "",
                      const std::string& IdSignature = "", const std::string& IdAttr = "",
                      const std::string& IdSignatureValue = "");
  bool Validar(const std::string& ConteudoXML, const std::string& ArqSchema, std::string& MsgErro);
  bool VerificarAssinatura(const std::string& ConteudoXML, std::string& MsgErro, const std::string& infElement = "",
                           const std::string& SignatureNode = "", const std::string& SelectionNamespaces = "",
                           const std::string& IdSignature = "", const std::string& IdAttr = "");

  // ---- HTTP
  // POSTs the body and returns the answer, under the send lock, or in a send thread
  // limited to TimeOut when TimeOutPorThread is set.
  std::string Enviar(std::string& ConteudoXML, const std::string& Endereco, const std::string& OperacaoSoap,
                     const std::string& TipoConteudo = "", const std::string& Autorizacao = "",
                     bool ValidarRetorno = true);
  void HTTPMethod(const std::string& Metodo, const std::string& Endereco);
  std::string HTTPGet(const std::string& Endereco);
  std::string HTTPPost(const std::string& Dados, const std::string& Endereco);
  int HTTPResultCode() const { return FSSLHttpClass->HTTPResultCode(); }
  int InternalErrorCode() const { return FSSLHttpClass->InternalErrorCode(); }

 private:
  void Descarregar();
  // Sets one source of the certificate; a new, non-empty one clears the sources it
  // takes the place of and unloads the certificate read from the old one.
  void DefinirOrigem(std::string& origem, const std::string& value, std::initializer_list<std::string*> substituidas);
  void ValidarStream(std::istream* Stream);
  std::string EnviarPorThread(const std::string& ConteudoXML, const std::string& Endereco,
                              const std::string& OperacaoSoap, const std::string& TipoConteudo,
                              const std::string& Autorizacao, bool ValidarRetorno);
  // A front of its own for a send thread: the settings as they are now and a new
  // transport of the current kind, so later changes here never reach a running send.
  std::unique_ptr<TDFeSSL> CopiaParaEnvio() const;
  void LiberarEnviosTerminados();

  std::shared_ptr<const TDFeSSLFabrica> FFabrica;
  std::unique_ptr<TDFeSSLCryptClass> FSSLCryptClass;
  std::unique_ptr<TDFeSSLHttpClass> FSSLHttpClass;
  std::unique_ptr<TDFeSSLXmlSignClass> FSSLXmlSignClass;

  TSSLCryptLib FSSLCryptLib = cryNone;
  TSSLHttpLib FSSLHttpLib = httpNone;
  TSSLXmlSignLib FSSLXmlSignLib = xsNone;
  TSSLType FSSLType = LT_TLSv1_2;
  TSSLDgst FSSLDgst = dgstSHA1;
  TSSLC14NMode FSSLC14NMode = cmC14N_1_0;
  TSSLStoreLocation FStoreLocation = slCurrentUser;
  std::string FStoreName = "My";
  std::string FArquivoPFX, FDadosPFX, FURLPFX, FNumeroSerie;
  DUDeSegredo::SenhaEmbaralhada FSenha;
  std::string FProxyHost, FProxyPort, FProxyUser, FProxyPass;
  int FTimeOut = 5000;
  bool FTimeOutPorThread = false;
  std::string FNameSpaceURI;
  bool FUseCertificateHTTP = true;
  std::string FArquivoCA;
  bool FVerificarCertificadoServidor = true;
  TRespostaMaxima FRespostaMaxima;
  TDFeSSLAntesDeAssinar FAntesDeAssinar;

  // Serialises the sends of this front, in its own thread or in send threads.
  std::mutex FHttpSendCriticalSection;
  // Sends left running after their deadline; each was told to abort.
  std::vector<std::unique_ptr<TDFeSendThread>> FEnviosAbandonados;
};

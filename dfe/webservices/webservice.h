#pragma once
// TDFeWebService: the base of every call to a SEFAZ SOAP web service. One object makes
// one exchange at a time: it asks its concrete service for the address, the WSDL
// namespace, the SOAP action and the request body, wraps the body in a SOAP 1.2
// envelope, saves the request, sends it through the owning component's TDFeSSL (or its
// OnTransmit hook, or an attached integrator), keeps the raw answer, lets the concrete
// service extract and judge it, saves the answer and logs the outcome.
//
// Executar is the template; the concrete services override the steps their layout
// changes. A concrete class calls its own Clear at the end of its constructor (a base
// constructor cannot reach it).
//
// Files: prefix + "-" + ArqEnv/ArqResp + ".xml" and "-soap.xml", the prefix reduced to
// letters and digits; a name already taken gets "-2", "-3" ... instead of replacing the
// file (two exchanges in one second keep both).
//
// A send that fails and that OnTransmitError asks to repeat is repeated at most
// kTentativasDeEnvio times in all, with a pause of WebServices.IntervaloTentativas
// between attempts (through base::SleepMs, so tests do not wait); then the last error
// goes up.
//
// An answer larger than any of its service's own (RespostaMaxima: in bytes, and in
// what a parser makes nodes of) is refused before anything reads it, saying so: the
// transport stops receiving it there, and one that came another way is measured
// before it is cut out of its envelope.
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

#include "dfe/messages/cabecalho.h"
#include "dfe_ssl/http.h"

class TDUDeDFe;
class TConfiguracoes;
class TGeradorOpcoes;
class TDUDeXmlWriterOptions;

class TDFeWebService {
 public:
  // Attempts of one send, the first included, when OnTransmitError keeps asking again.
  static constexpr int kTentativasDeEnvio = 3;

  // Dono may be absent: then errors are raised directly, nothing is logged or saved
  // and the send goes through no component.
  explicit TDFeWebService(TDUDeDFe* Dono);
  virtual ~TDFeWebService();
  TDFeWebService(const TDFeWebService&) = delete;
  TDFeWebService& operator=(const TDFeWebService&) = delete;

  // Empties the request and the answer (DadosMsg, RetornoWS, RetWS, Msg) and clears an
  // attached integrator.
  virtual void Clear();
  // One exchange; True when the concrete service judged the answer a success.
  virtual bool Executar();
  // The owner's GerarException: logs "ERRO: " + the text and raises EDUDeDFeException
  // (with E's message on a second line) unless the log hook handled it.
  virtual void DispararErro(const std::string& Msg, const std::exception* E = nullptr);
  // The class name the messages carry ("TNFeStatusServico").
  virtual std::string ClassName() const { return "TDFeWebService"; }
  // The largest answer the service gives, envelope included; zero for no bound but the
  // transport's.
  virtual TRespostaMaxima RespostaMaxima() const { return {}; }

  const std::string& SoapVersion() const { return FPSoapVersion; }
  const std::string& SoapEnvelopeAtributtes() const { return FPSoapEnvelopeAtributtes; }
  const std::string& HeaderElement() const { return FPHeaderElement; }
  const std::string& BodyElement() const { return FPBodyElement; }
  const std::string& DadosMsg() const { return FPDadosMsg; }
  const std::string& EnvelopeSoap() const { return FPEnvelopeSoap; }
  const std::string& RetornoWS() const { return FPRetornoWS; }
  const std::string& RetWS() const { return FPRetWS; }
  const std::string& Msg() const { return FPMsg; }
  const std::string& URL() const { return FPURL; }
  const std::string& VersaoServico() const { return FPVersaoServico; }
  const std::string& Servico() const { return FPServico; }
  const std::string& SoapAction() const { return FPSoapAction; }
  const std::string& MimeType() const { return FPMimeType; }
  const std::string& AuthorizationHeader() const { return FPAuthorizationHeader; }
  bool ValidateReturnCode() const { return FPValidateReturnCode; }
  const std::string& ArqEnv() const { return FPArqEnv; }
  const std::string& ArqResp() const { return FPArqResp; }
  // The HTTP status and the transport's internal code of the last attempt.
  int HTTPResultCode() const { return FPHTTPResultCode; }
  int InternalErrorCode() const { return FPInternalErrorCode; }

 protected:
  // The text goes to the owner's log; when the hook left it unhandled, Mostrar is set
  // and WebServices.Visualizar is on, also to the owner's OnVisualizar.
  virtual void RegistrarLog(const std::string& Texto, bool Mostrar);
  // Clear, then address, namespace and action, each checked.
  virtual void PrepararServico();
  virtual void DefinirServicoEAction();
  virtual void DefinirURL();
  virtual void DefinirDadosMsg();
  virtual void PrepararIntegrador();
  virtual void MontarEnvelopeSoap();
  virtual void SalvarRequisicao();
  virtual void TransmitirEnvelope();
  virtual bool TratarResposta();
  virtual void SalvarRetorno();
  // Runs at the end of every Executar that got past PrepararServico.
  virtual void EncerrarServico() {}
  // Raises "Erro ao obter resposta do webservice." (and the raw answer on the next
  // line) when RetWS is empty.
  virtual void ConferirRetornoVazio();
  // The owner's namespace + "/wsdl/".
  virtual std::string PrefixoNameSpaceWsdl() const;
  // Signs xml through the owner's TDFeSSL into DadosMsg; a failure goes to DispararErro
  // with the prefix (and a line break) in front of its message.
  void AssinarDadosMsg(const std::string& xml, const std::string& docElement, const std::string& infElement,
                       const std::string& prefixoErro, const std::string& SignatureNode = "",
                       const std::string& SelectionNamespaces = "", const std::string& IdSignature = "");
  virtual std::string MensagemDeLog() { return ""; }
  virtual std::string MensagemDeErro(const std::exception& /*E*/) { return ""; }
  virtual std::string ConteudoCabecalhoSoap();
  virtual std::string GerarVersaoDadosSoap();
  virtual std::string ElementoUFSoap();
  // The local date and time as yyyymmddhhnnss.
  virtual std::string PrefixoNomeArquivo();
  // The text a saved file or an error message may show; a service whose messages carry
  // secrets masks them here.
  virtual std::string OcultarSegredos(const std::string& texto) const { return texto; }

  // RetWS := the content of the first of these elements found in RetornoWS, then
  // ConferirRetornoVazio. An answer past RespostaMaxima, or past the rule's bounds, is
  // refused first.
  void ExtrairRetorno(std::initializer_list<std::string_view> nomes);
  // Refuses a text past RespostaMaxima or past the rule's bounds (before a parser is
  // given it), saying which; otherwise whether the text reads as XML.
  bool ConferirTamanho(std::string_view texto);
  // An answer the reader could not read fails as an empty one, so that a zero status
  // read from it is never taken for SEFAZ's word; one its reader refused unread
  // (its Recusa) fails saying why, and one that did not parse (its Ilegivel) tells the
  // parser's reason beside the answer.
  void ConferirLeitura(bool lido, const TCabecalhoResposta& resposta);
  // Raises "Erro ao obter resposta do webservice.", the reason on the next line when
  // there is one, and the raw answer's start after it.
  [[noreturn]] void SemResposta(const std::string& motivo);
  // Raises for an answer that declares a document type.
  [[noreturn]] void RecusarTipoDeDocumento();
  // Raises for an answer refused unread for what it would cost, with why: past a bound
  // no SEFAZ answer passes, or, `doServico`, past RespostaMaxima.
  [[noreturn]] void RecusarPorExcesso(const std::string& motivo, bool doServico = false);
  bool TemIntegrador() const;

  TDUDeDFe* FPDFeOwner;
  // The owner's settings; absent without owner.
  TConfiguracoes* FPConfiguracoes;

  std::string FPSoapVersion;
  std::string FPSoapEnvelopeAtributtes;
  std::string FPHeaderElement;
  std::string FPBodyElement;
  std::string FPDadosMsg;
  std::string FPEnvelopeSoap;
  std::string FPRetornoWS;
  std::string FPRetWS;
  std::string FPMsg;
  std::string FPURL;
  std::string FPVersaoServico;
  std::string FPServico;
  std::string FPSoapAction;
  std::string FPMimeType;
  std::string FPAuthorizationHeader;
  bool FPValidateReturnCode = true;
  std::string FPArqEnv;
  std::string FPArqResp;
  int FPHTTPResultCode = 0;
  int FPInternalErrorCode = 0;

 private:
  void ConferirValidadeCertificado();
  void EnvelopeParaUTF8();
  // One attempt through OnTransmit, the integrator or the owner's TDFeSSL.
  void EnviarUmaVez();
  void Gravar(const std::string& nome, const std::string& conteudo, bool ConteudoEhUTF8);
  void RegistrarRespostaESalvar();
};

namespace DUDeWebService {

// The trimmed content of the first of the named elements found in the text, in the
// order of the names: a name matches a whole tag name without regard to case, with or
// without a namespace prefix (a prefix in the name itself is ignored); empty when none
// is there.
std::string SepararDados(std::string_view texto, std::initializer_list<std::string_view> nomes);

// The general settings into the options of the string generator and of the typed
// writer (alert format, accents, blanks, indentation, line-break marker); both also set
// the process-wide time zone from WebServices.TimeZoneConf.
void AplicarOpcoesGerador(TGeradorOpcoes& opcoes, const TConfiguracoes& conf);
void AplicarOpcoesWriter(TDUDeXmlWriterOptions& opcoes, const TConfiguracoes& conf);

// "dd/mm/yyyy hh:nn:ss"; empty for the date 0.
std::string DataHoraParaLog(double dataHora);

}  // namespace DUDeWebService

#include "dfe/webservices/webservice.h"

#include <memory>
#include <optional>

#include "base/base64.h"
#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/format.h"
#include "base/scope_exit.h"
#include "base/system.h"
#include "base/text.h"
#include "dfe/componente.h"
#include "dfe/configuracoes.h"
#include "dfe/messages/leitura.h"
#include "dfe/texto_xml.h"
#include "dfe_ssl/texto.h"
#include "nfe/util/dfe_util.h"
#include "nfe/util/timezone.h"
#include "nfe/proc/nota_do_documento.h"
#include "nfe/gerador/gerador.h"
#include "nfe/xml/xml_document.h"
#include "nfe/xml/xml_parse.h"
#include "nfe/xmlbase/xml_writer.h"

namespace {

// The transport's code of a socket time-out.
constexpr int kCodigoTimeOut = 10060;

bool EhEspaco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char Minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Minusculas(std::string_view texto) {
  std::string resultado(texto);
  for (char& c : resultado) c = Minuscula(c);
  return resultado;
}

// The local name of a qualified name (the part after its last ":").
std::string_view NomeLocal(std::string_view nome) {
  const std::size_t doisPontos = nome.rfind(':');
  return doisPontos == std::string_view::npos ? nome : nome.substr(doisPontos + 1);
}

// Where the tag name that starts at inicio ends (at a blank, ">", "/" or the end).
std::size_t FimDoNome(std::string_view texto, std::size_t inicio) {
  std::size_t fim = inicio;
  while (fim < texto.size() && !EhEspaco(texto[fim]) && texto[fim] != '>' && texto[fim] != '/') ++fim;
  return fim;
}

constexpr std::string_view kAberturaTipoDeDocumento = "<!doctype";

// Where the document type declaration that opens at pos ends, just past its ">":
// quoted literals and the internal subset (with its comments and processing
// instructions) are passed over whole, so no ">" or "<" written inside them counts.
// npos when it never ends.
std::size_t FimDoTipoDeDocumento(std::string_view texto, std::size_t pos) {
  bool subconjunto = false;
  for (std::size_t i = pos + kAberturaTipoDeDocumento.size(); i < texto.size(); ++i) {
    const char c = texto[i];
    std::string_view fecha;
    if (c == '"' || c == '\'') {
      fecha = texto.substr(i, 1);
    } else if (subconjunto && texto.compare(i, 4, "<!--") == 0) {
      fecha = "-->";
    } else if (subconjunto && texto.compare(i, 2, "<?") == 0) {
      fecha = "?>";
    } else {
      if (c == '[' || c == ']') subconjunto = c == '[';
      if (c == '>' && !subconjunto) return i + 1;
      continue;
    }
    const std::size_t fim = texto.find(fecha, i + 1);
    if (fim == std::string_view::npos) return std::string_view::npos;
    i = fim + fecha.size() - 1;
  }
  return std::string_view::npos;
}

// The position of the next "<" from pos on that opens a tag: comments, CDATA sections
// and processing instructions are passed over whole, so an element written inside one
// is text, as a parser reads it. npos when there is none.
std::size_t ProximaTag(std::string_view minusculo, std::size_t pos) {
  static constexpr std::pair<std::string_view, std::string_view> kPassados[] = {
      {"<!--", "-->"}, {"<![cdata[", "]]>"}, {"<?", "?>"}};
  while ((pos = minusculo.find('<', pos)) != std::string_view::npos) {
    bool passado = false;
    for (const auto& [abre, fecha] : kPassados) {
      if (minusculo.compare(pos, abre.size(), abre) != 0) continue;
      const std::size_t fim = minusculo.find(fecha, pos + abre.size());
      if (fim == std::string_view::npos) return std::string_view::npos;
      pos = fim + fecha.size();
      passado = true;
      break;
    }
    if (!passado) return pos;
  }
  return std::string_view::npos;
}

// The content of the element whose start tag begins at inicio ("<" of it) with the
// qualified name qname, in the lower-cased text: from after its start tag to the end
// tag that closes it (elements of the same name inside are counted). Absent when the
// element never closes; empty for a self-closed one.
std::optional<std::pair<std::size_t, std::size_t>> Conteudo(std::string_view minusculo, std::size_t inicio,
                                                            std::string_view qname) {
  const std::size_t maior = minusculo.find('>', inicio);
  if (maior == std::string_view::npos) return std::nullopt;
  if (minusculo[maior - 1] == '/') return std::make_pair(maior + 1, maior + 1);
  int profundidade = 1;
  std::size_t pos = maior + 1;
  while ((pos = ProximaTag(minusculo, pos)) != std::string_view::npos) {
    const bool fecha = pos + 1 < minusculo.size() && minusculo[pos + 1] == '/';
    const std::size_t nome = pos + (fecha ? 2 : 1);
    const std::size_t fimNome = FimDoNome(minusculo, nome);
    if (minusculo.substr(nome, fimNome - nome) == qname) {
      const std::size_t fimTag = minusculo.find('>', fimNome);
      if (fimTag == std::string_view::npos) return std::nullopt;
      if (fecha) {
        if (--profundidade == 0) return std::make_pair(maior + 1, pos);
      } else if (minusculo[fimTag - 1] != '/') {
        ++profundidade;
      }
      pos = fimTag + 1;
    } else {
      pos = nome;
    }
  }
  return std::nullopt;
}

std::optional<std::string> SepararUm(std::string_view texto, std::string_view minusculo, std::string_view nome) {
  const std::string procurado = Minusculas(NomeLocal(nome));
  std::size_t pos = 0;
  while ((pos = ProximaTag(minusculo, pos)) != std::string_view::npos) {
    const std::size_t inicioNome = pos + 1;
    const std::size_t fimNome = FimDoNome(minusculo, inicioNome);
    const std::string_view qname = minusculo.substr(inicioNome, fimNome - inicioNome);
    if (!qname.empty() && qname[0] != '/' && NomeLocal(qname) == procurado && fimNome < minusculo.size() &&
        (EhEspaco(minusculo[fimNome]) || minusculo[fimNome] == '>')) {
      if (const auto faixa = Conteudo(minusculo, pos, qname)) {
        return std::string(base::TrimmedView(texto.substr(faixa->first, faixa->second - faixa->first)));
      }
    }
    pos = inicioNome;
  }
  return std::nullopt;
}

// The generator's and the typed writer's options share these fields but no base.
template <class Opcoes>
void AplicarOpcoes(Opcoes& opcoes, const TConfiguracoes& conf) {
  opcoes.FormatoAlerta = conf.Geral().FormatoAlerta();
  opcoes.RetirarAcentos = conf.Geral().RetirarAcentos();
  opcoes.RetirarEspacos = conf.Geral().RetirarEspacos();
  opcoes.IdentarXML = conf.Geral().IdentarXML();
  opcoes.QuebraLinha = conf.WebServices().QuebradeLinha();
  TimeZoneConfGlobal().Assign(conf.WebServices().TimeZoneConf());
}

// What the system's XML parse makes of a text, read as every answer is read.
// `recusa` gets why one is refused unread.
enum class Leitura { documento, tipoDeDocumento, recusada, outraFalha };

Leitura LerXml(std::string_view texto, std::string* recusa = nullptr) {
  using TVeredito = pcnProcNFe::TLeituraParaParser::TVeredito;
  const pcnProcNFe::TLeituraParaParser leitura = pcnProcNFe::LeituraParaParser(texto);
  switch (leitura.Veredito) {
    case TVeredito::Legivel:
      break;
    case TVeredito::Excede:
    case TVeredito::Recusado:
      if (recusa) *recusa = leitura.Motivo;
      return Leitura::recusada;
    case TVeredito::Ilegivel:
      return leitura.Motivo == nfe_xml::kDocTypeRefused ? Leitura::tipoDeDocumento : Leitura::outraFalha;
  }
  // The parser's word, without a tree: the text may be a whole answer, of as many
  // nodes as its service's bytes hold.
  const auto elemento = [](std::string_view, std::string_view) { return true; };
  return nfe_xml::StreamElements(texto, elemento) == nfe_xml::StreamResult::Complete ? Leitura::documento
                                                                                      : Leitura::outraFalha;
}

// Whether the text may declare a document type: the parser knows the declaration
// only by its upper-case keyword.
bool PodeDeclararTipoDeDocumento(std::string_view texto) { return texto.find("<!DOCTYPE") != std::string_view::npos; }

// Whether the text, parsed, is refused for declaring a document type.
bool DeclaraTipoDeDocumento(std::string_view texto) {
  return PodeDeclararTipoDeDocumento(texto) && LerXml(texto) == Leitura::tipoDeDocumento;
}

// Whether a text whose parse stopped at a document type declaration is XML but for
// it: the text without the declaration parses. Before the declaration the parser read
// only the XML declaration, comments, processing instructions and blanks. An HTML
// page that opens with <!DOCTYPE html> is no XML.
bool XmlSemOTipoDeDocumento(std::string_view texto) {
  const std::string minusculo = Minusculas(texto);
  std::size_t inicio = 0;
  while ((inicio = minusculo.find('<', inicio)) != std::string::npos) {
    std::string_view fecha;
    if (minusculo.compare(inicio, 4, "<!--") == 0) {
      fecha = "-->";
    } else if (minusculo.compare(inicio, 2, "<?") == 0) {
      fecha = "?>";
    } else {
      break;
    }
    inicio = minusculo.find(fecha, inicio + 2);
    if (inicio == std::string::npos) return false;
    inicio += fecha.size();
  }
  if (inicio == std::string::npos ||
      minusculo.compare(inicio, kAberturaTipoDeDocumento.size(), kAberturaTipoDeDocumento) != 0)
    return false;
  const std::size_t fim = FimDoTipoDeDocumento(minusculo, inicio);
  if (fim == std::string::npos) return false;
  return LerXml(std::string(texto.substr(0, inicio)) + std::string(texto.substr(fim))) == Leitura::documento;
}

}  // namespace

namespace DUDeWebService {

std::string SepararDados(std::string_view texto, std::initializer_list<std::string_view> nomes) {
  const std::string minusculo = Minusculas(texto);
  for (const std::string_view nome : nomes) {
    if (auto conteudo = SepararUm(texto, minusculo, nome)) return std::move(*conteudo);
  }
  return "";
}

void AplicarOpcoesGerador(TGeradorOpcoes& opcoes, const TConfiguracoes& conf) { AplicarOpcoes(opcoes, conf); }

void AplicarOpcoesWriter(TDUDeXmlWriterOptions& opcoes, const TConfiguracoes& conf) { AplicarOpcoes(opcoes, conf); }

std::string DataHoraParaLog(double dataHora) {
  return dataHora == 0 ? "" : base::FormatDateTime("dd/mm/yyyy hh:nn:ss", dataHora);
}

}  // namespace DUDeWebService

TDFeWebService::TDFeWebService(TDUDeDFe* Dono)
    : FPDFeOwner(Dono), FPConfiguracoes(Dono ? &Dono->Configuracoes() : nullptr) {
  FPSoapVersion = "soap12";
  FPHeaderElement = "nfeCabecMsg";
  FPBodyElement = "nfeDadosMsg";
  FPSoapEnvelopeAtributtes =
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"";
  TDFeWebService::Clear();
}

TDFeWebService::~TDFeWebService() = default;

void TDFeWebService::Clear() {
  FPDadosMsg.clear();
  FPRetornoWS.clear();
  FPRetWS.clear();
  FPMsg.clear();
  if (TemIntegrador()) FPDFeOwner->Integrador()->Limpar();
}

bool TDFeWebService::TemIntegrador() const { return FPDFeOwner && FPDFeOwner->Integrador() != nullptr; }

void TDFeWebService::DispararErro(const std::string& Msg, const std::exception* E) {
  if (FPDFeOwner) {
    FPDFeOwner->GerarException(Msg, E);
    return;
  }
  throw EDUDeDFeException(E ? (Msg.empty() ? std::string(E->what()) : Msg + "\r\n" + E->what()) : Msg);
}

void TDFeWebService::RegistrarLog(const std::string& Texto, bool Mostrar) {
  if (Texto.empty() || !FPDFeOwner) return;
  bool tratado = false;
  FPDFeOwner->FazerLog(Texto, tratado);
  if (!tratado && Mostrar && FPConfiguracoes->WebServices().Visualizar() && FPDFeOwner->OnVisualizar()) {
    FPDFeOwner->OnVisualizar()(Texto);
  }
}

// ---- the template

bool TDFeWebService::Executar() {
  bool resultado = false;
  RegistrarLog("Inicio " + ClassName(), false);
  PrepararServico();
  const base::ScopeExit encerrar([this] { EncerrarServico(); });
  DefinirDadosMsg();
  if (TemIntegrador()) PrepararIntegrador();
  MontarEnvelopeSoap();
  SalvarRequisicao();
  try {
    TransmitirEnvelope();
    // The answer is logged and kept also when it could not be handled.
    const base::ScopeExit registrar([this] { RegistrarRespostaESalvar(); });
    resultado = TratarResposta();
    if (FPDFeOwner && FPDFeOwner->OnTransmitted()) FPDFeOwner->OnTransmitted()(FPEnvelopeSoap, FPHTTPResultCode);
  } catch (const EDUDeDFeException& e) {
    // The time-out first and any other DF-e failure alike: logged, and raised again
    // unless the log hook handled it.
    bool tratado = false;
    if (FPDFeOwner) FPDFeOwner->FazerLog("ERRO: " + e.Message(), tratado);
    if (!tratado) throw;
  } catch (const std::exception& e) {
    resultado = false;
    DispararErro(MensagemDeErro(e), &e);
  }
  return resultado;
}

void TDFeWebService::RegistrarRespostaESalvar() {
  RegistrarLog(MensagemDeLog(), true);
  SalvarRetorno();
}

void TDFeWebService::PrepararServico() {
  Clear();
  DefinirURL();
  if (FPURL.empty()) DispararErro("URL não definida para: " + ClassName());
  DefinirServicoEAction();
  if (FPServico.empty()) DispararErro("Servico não definido para: " + ClassName());
  if (FPSoapAction.empty()) DispararErro("SoapAction não definido para: " + ClassName());
  // "*" sends the request without an action.
  if (FPSoapAction == "*") FPSoapAction.clear();
}

void TDFeWebService::DefinirServicoEAction() {
  FPServico.clear();
  FPSoapAction.clear();
  DispararErro("DefinirServicoEAction não implementado para: " + ClassName());
}

void TDFeWebService::DefinirURL() { DispararErro("DefinirURL não implementado para: " + ClassName()); }

void TDFeWebService::DefinirDadosMsg() {
  FPDadosMsg.clear();
  DispararErro("DefinirDadosMsg não implementado para: " + ClassName());
}

bool TDFeWebService::TratarResposta() {
  DispararErro("TratarResposta não implementado para: " + ClassName());
  return false;
}

void TDFeWebService::PrepararIntegrador() {
  const std::shared_ptr<IDUDeIntegrador> integrador = FPDFeOwner ? FPDFeOwner->Integrador() : nullptr;
  if (!integrador) return;
  integrador->Limpar();
  integrador->SetParametro("versaoDados", FPVersaoServico);
  integrador->SetParametro("cUF", std::to_string(FPConfiguracoes->WebServices().UFCodigo()));
}

std::string TDFeWebService::GerarVersaoDadosSoap() {
  DispararErro("GerarVersaoDadosSoap não implementado para: " + ClassName());
  return "";
}

std::string TDFeWebService::ElementoUFSoap() {
  return "<cUF>" + std::to_string(FPConfiguracoes ? FPConfiguracoes->WebServices().UFCodigo() : 0) + "</cUF>";
}

std::string TDFeWebService::ConteudoCabecalhoSoap() { return ElementoUFSoap() + GerarVersaoDadosSoap(); }

std::string TDFeWebService::PrefixoNameSpaceWsdl() const {
  return (FPDFeOwner ? FPDFeOwner->GetNameSpaceURI() : std::string()) + "/wsdl/";
}

std::string TDFeWebService::PrefixoNomeArquivo() { return base::FormatDateTime("yyyymmddhhnnss", base::Now()); }

void TDFeWebService::MontarEnvelopeSoap() {
  const std::string& p = FPSoapVersion;
  const std::string ns = base::XmlEncode(FPServico);
  std::string envelope = "<" + p + ":Envelope " + FPSoapEnvelopeAtributtes + ">";
  if (!FPHeaderElement.empty()) {
    envelope += "<" + p + ":Header><" + FPHeaderElement + " xmlns=\"" + ns + "\">" + ConteudoCabecalhoSoap() + "</" +
                FPHeaderElement + "></" + p + ":Header>";
  }
  envelope += "<" + p + ":Body><" + FPBodyElement + " xmlns=\"" + ns + "\">" + FPDadosMsg + "</" + FPBodyElement +
              "></" + p + ":Body></" + p + ":Envelope>";
  FPEnvelopeSoap = std::move(envelope);
}

void TDFeWebService::AssinarDadosMsg(const std::string& xml, const std::string& docElement,
                                     const std::string& infElement, const std::string& prefixoErro,
                                     const std::string& SignatureNode, const std::string& SelectionNamespaces,
                                     const std::string& IdSignature) {
  try {
    FPDadosMsg = FPDFeOwner->SSL().Assinar(xml, docElement, infElement, SignatureNode, SelectionNamespaces,
                                           IdSignature, "", "");
  } catch (const std::exception& e) {
    DispararErro(prefixoErro + (prefixoErro.empty() ? "" : "\r\n") + e.what());
  }
}

// ---- files

void TDFeWebService::Gravar(const std::string& nome, const std::string& conteudo, bool ConteudoEhUTF8) {
  FPDFeOwner->GravarSemSobrescrever(nome, OcultarSegredos(conteudo), "", ConteudoEhUTF8);
}

void TDFeWebService::SalvarRequisicao() {
  if (FPArqEnv.empty() || !FPDFeOwner) return;
  const std::string prefixo = base::SanitizeFileNamePart(PrefixoNomeArquivo()) + "-" + FPArqEnv;
  if (FPConfiguracoes->Geral().Salvar()) {
    Gravar(prefixo + ".xml", FPDadosMsg, DUDeDFeUtil::XmlPossuiAssinatura(FPDadosMsg));
  }
  if (FPConfiguracoes->WebServices().Salvar()) {
    Gravar(prefixo + "-soap.xml", FPEnvelopeSoap, DUDeDFeUtil::XmlPossuiAssinatura(FPEnvelopeSoap));
  }
}

void TDFeWebService::SalvarRetorno() {
  if (FPArqResp.empty() || !FPDFeOwner) return;
  const std::string prefixo = base::SanitizeFileNamePart(PrefixoNomeArquivo()) + "-" + FPArqResp;
  if (FPConfiguracoes->Geral().Salvar()) Gravar(prefixo + ".xml", FPRetWS, true);
  if (FPConfiguracoes->WebServices().Salvar()) Gravar(prefixo + "-soap.xml", FPRetornoWS, true);
}

// ---- the answer

void TDFeWebService::ExtrairRetorno(std::initializer_list<std::string_view> nomes) {
  const bool envelopeXml = ConferirTamanho(FPRetornoWS);
  // The answer is cut out of the envelope, not parsed.
  FPRetWS = DUDeWebService::SepararDados(FPRetornoWS, nomes);
  // What the readers parse is measured too: an envelope that does not read as XML may
  // still hold an answer element that does.
  if (!envelopeXml) ConferirTamanho(FPRetWS);
  // Where the text may declare a document type, the parser says whether it does. An
  // answer that declares one (the envelope, or the message cut out of it) is refused
  // for it; a page that holds no answer element of the service (a proxy's or a captive
  // portal's HTML page, well formed or not) is shown as it came, as any answer that is
  // not SEFAZ's. Neither is read: an entity of the declaration could hold an answer
  // element that would be cut out in place of the real one. "<!DOCTYPE" in a comment
  // or a CDATA section is text.
  if (PodeDeclararTipoDeDocumento(FPRetornoWS)) {
    std::string recusa;
    switch (LerXml(FPRetornoWS, &recusa)) {
      case Leitura::documento:
        break;
      case Leitura::tipoDeDocumento:
        if (!FPRetWS.empty() && XmlSemOTipoDeDocumento(FPRetornoWS)) RecusarTipoDeDocumento();
        FPRetWS.clear();
        break;
      case Leitura::recusada:
        RecusarPorExcesso(recusa);
      case Leitura::outraFalha:
        if (DeclaraTipoDeDocumento(FPRetWS)) RecusarTipoDeDocumento();
        FPRetWS.clear();
        break;
    }
  }
  ConferirRetornoVazio();
}

void TDFeWebService::ConferirRetornoVazio() {
  if (!FPRetWS.empty()) return;
  SemResposta("");
}

void TDFeWebService::SemResposta(const std::string& motivo) {
  std::string mensagem = "Erro ao obter resposta do webservice.";
  if (!motivo.empty()) mensagem += "\r\n" + motivo;
  if (!FPRetornoWS.empty()) mensagem += "\r\n" + DUDeDFeSSLTexto::TrechoDaResposta(OcultarSegredos(FPRetornoWS));
  throw EDUDeDFeException(mensagem);
}

bool TDFeWebService::ConferirTamanho(std::string_view texto) {
  const TRespostaMaxima maxima = RespostaMaxima();
  if (maxima.Bytes && texto.size() > maxima.Bytes)
    RecusarPorExcesso(base::Format("XML com mais de %d bytes", {static_cast<std::int64_t>(maxima.Bytes)}), true);
  const pcnProcNFe::TLeituraParaParser leitura = pcnProcNFe::LeituraParaParser(texto);
  if (leitura.Veredito == pcnProcNFe::TLeituraParaParser::TVeredito::Excede ||
      leitura.Veredito == pcnProcNFe::TLeituraParaParser::TVeredito::Recusado)
    RecusarPorExcesso(leitura.Motivo);
  if (maxima.Nos && leitura.Nos > maxima.Nos)
    RecusarPorExcesso(base::Format("XML com mais de %d elementos, atributos e textos",
                                   {static_cast<std::int64_t>(maxima.Nos)}),
                      true);
  return leitura.Veredito == pcnProcNFe::TLeituraParaParser::TVeredito::Legivel;
}

void TDFeWebService::ConferirLeitura(bool lido, const TCabecalhoResposta& resposta) {
  if (lido) return;
  if (!resposta.Recusa.empty()) RecusarPorExcesso(resposta.Recusa);
  if (DeclaraTipoDeDocumento(FPRetWS)) RecusarTipoDeDocumento();
  FPRetWS.clear();
  if (resposta.Ilegivel.empty()) ConferirRetornoVazio();
  SemResposta("Resposta ilegível: " + base::Trim(resposta.Ilegivel));
}

void TDFeWebService::RecusarPorExcesso(const std::string& motivo, bool doServico) {
  // Nothing of it is kept, and what it holds past the bound is not shown: the reason
  // is what a person can act on.
  FPRetWS.clear();
  throw EDUDeDFeException("Erro ao obter resposta do webservice.\r\nResposta recusada: " + motivo +
                          (doServico ? ", o que nenhuma resposta da SEFAZ a este serviço tem."
                                     : ", o que nenhuma resposta da SEFAZ tem."));
}

void TDFeWebService::RecusarTipoDeDocumento() {
  // No SEFAZ answer declares a document type, and none is read: the answer is refused
  // for it, and what it declares is not shown.
  FPRetWS.clear();
  throw EDUDeDFeException(
      "Erro ao obter resposta do webservice.\r\nResposta recusada: traz uma declaração de tipo de documento "
      "(DOCTYPE), que nenhuma resposta da SEFAZ tem.");
}

// ---- the send

void TDFeWebService::ConferirValidadeCertificado() {
  if (!FPDFeOwner) return;
  const TCertificadosConf& cert = FPConfiguracoes->Certificados();
  if (cert.NumeroSerie().empty() && cert.DadosPFX().empty() && cert.ArquivoPFX().empty()) return;
  if (!cert.VerificarValidade()) return;
  const base::TDateTime vencimento = FPDFeOwner->SSL().CertDataVenc();
  if (vencimento < base::Now()) {
    throw EDUDeDFeException("Data de Validade do Certificado já expirou: " +
                            base::FormatDateTime("dd/mm/yyyy", vencimento));
  }
}

void TDFeWebService::EnvelopeParaUTF8() {
  if (!FPMimeType.empty() && !base::ContainsText(FPMimeType, "xml")) return;
  if (FPEnvelopeSoap.empty() || DUDeDFeUtil::XmlPossuiAssinatura(FPEnvelopeSoap)) return;
  FPEnvelopeSoap = DUDeTextoXML::ParaUTF8(FPEnvelopeSoap);
}

void TDFeWebService::EnviarUmaVez() {
  if (FPDFeOwner && FPDFeOwner->OnTransmit()) {
    FPDFeOwner->OnTransmit()(FPEnvelopeSoap, FPURL, FPSoapAction, FPMimeType, FPRetornoWS, FPHTTPResultCode,
                             FPInternalErrorCode);
    if (FPInternalErrorCode != 0) throw EDUDeDFeException("Erro ao Transmitir");
    return;
  }
  if (const std::shared_ptr<IDUDeIntegrador> integrador = FPDFeOwner ? FPDFeOwner->Integrador() : nullptr) {
    integrador->SetParametro("dados", base::EncodeBase64(FPEnvelopeSoap));
    const std::vector<std::string> resposta = integrador->Enviar(true);
    // The answer sits at index 6; a shorter list carries the integrator's own message
    // at index 2, and one without it is no answer at all.
    if (resposta.size() < 3 || resposta.size() == 6) throw EDUDeDFeException("Resposta do Integrador inválida");
    if (resposta.size() < 6) throw EDUDeDFeException(resposta[2]);
    std::string decodificado;
    const std::string& entrada = resposta[6];
    FPRetornoWS = !base::TrimmedView(entrada).starts_with("<") && base::TryDecodeBase64(entrada, decodificado)
                      ? decodificado
                      : entrada;
    return;
  }
  if (!FPDFeOwner) throw EDUDeDFeException("Componente DF-e não informado para: " + ClassName());
  TDFeSSL& ssl = FPDFeOwner->SSL();
  const TRespostaMaxima antes = ssl.RespostaMaxima();
  ssl.SetRespostaMaxima(RespostaMaxima());
  const base::ScopeExit codigos([&] {
    FPHTTPResultCode = ssl.HTTPResultCode();
    FPInternalErrorCode = ssl.InternalErrorCode();
    ssl.SetRespostaMaxima(antes);
  });
  try {
    FPRetornoWS =
        ssl.Enviar(FPEnvelopeSoap, FPURL, FPSoapAction, FPMimeType, FPAuthorizationHeader, FPValidateReturnCode);
  } catch (const EDUDeDFeExceptionRespostaGrande& e) {
    RecusarPorExcesso(base::Format("XML com mais de %d bytes", {static_cast<std::int64_t>(e.Limite())}), true);
  }
}

void TDFeWebService::TransmitirEnvelope() {
  FPRetWS.clear();
  FPRetornoWS.clear();
  ConferirValidadeCertificado();
  EnvelopeParaUTF8();

  bool retentar = true;
  for (int tentativa = 1; retentar; ++tentativa) {
    retentar = false;
    bool tratado = false;
    FPRetWS.clear();
    FPRetornoWS.clear();
    FPHTTPResultCode = 0;
    FPInternalErrorCode = 0;
    try {
      EnviarUmaVez();
    } catch (const std::exception&) {
      if (FPDFeOwner && FPDFeOwner->OnTransmitError()) {
        FPDFeOwner->OnTransmitError()(FPHTTPResultCode, FPInternalErrorCode, FPURL, FPEnvelopeSoap, FPSoapAction,
                                      retentar, tratado);
      }
      if (FPInternalErrorCode == kCodigoTimeOut) throw EDUDeDFeExceptionTimeOut("Connection Time Out", FPURL);
      // A handler that keeps asking again gets a few attempts, not an endless loop.
      if (retentar && tentativa >= kTentativasDeEnvio) retentar = false;
      if (retentar) {
        base::SleepMs(static_cast<int>(FPConfiguracoes ? FPConfiguracoes->WebServices().IntervaloTentativas() : 1000));
        continue;
      }
      if (!tratado) throw;
      // Handled: the loop ends with an empty answer, which TratarResposta reports.
      FPRetornoWS.clear();
    }
  }
}

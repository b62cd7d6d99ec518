/*
 * Implements the NFC-e clients: the note client that sends, imports, lists and prints notes, the
 * account client, the IBPT download, the integration triggers, series numbering and the facade
 * that hands each of them out. Every call opens a request with Prepare or NFCeRequest, then adds
 * headers and a body, then runs Execute and reads the answer, so the body and headers land on the
 * request just opened. The note filters live in filtro_ and serve one List only. Each sub-client
 * is reached through VelmoraLazyClient with the shared parent client.
 */
#include "cloud/clients/nfce.h"

#include "base/scope_exit.h"
#include "base/text.h"

// ---- notes ----------------------------------------------------------------------

TVelmoraClientNFCeNotaFiscal& TVelmoraClientNFCeNotaFiscal::App(const std::string& value) {
  // Kept in app_ and sent as the "app" header by Enviar and both Importar overloads; returning
  // *this lets the setters chain.
  app_ = value;
  return *this;
}
TVelmoraClientNFCeNotaFiscal& TVelmoraClientNFCeNotaFiscal::AddChaveEletronica(const std::string& value) {
  // Keys gather in chave_eletronica_ through AddOnce, so a repeated key is not added twice.
  AddOnce(chave_eletronica_, value);
  return *this;
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNFCeNotaFiscal::Enviar(
    const TVelmoraModeloNotaFiscal& nota, bool contingencia) {
  auto& request = Prepare("POST", NotaPath());
  request.AddHeader("app", app_);
  // The header is always sent, with the true or false text from TrueFalse, unlike ignoraConta,
  // which is sent only when set.
  request.AddHeader("offline", TrueFalse(contingencia));
  // The note model goes as JSON text; NotaResult turns the answer into the issued note.
  SetBodyText(ObjectToJsonString(nota));
  Execute();
  return NotaResult();
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNFCeNotaFiscal::ResolverContingencia(
    const std::string& chave, bool ignora_conta) {
  // The key is URL-encoded, so its characters cannot split the path, which ends in
  // "/<key>/contingencia" under NotaPath().
  auto& request = Prepare("POST", NotaPath() + "/" + UrlEncode(chave) + "/contingencia");
  // When ignora_conta is false no header is sent at all.
  if (ignora_conta) request.AddHeader("ignoraConta", "true");
  Execute();
  // The answer is read with ResponseModel here, not with NotaResult as the sending calls do.
  return ResponseModel<TVelmoraModeloNotaEletronica>();
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNFCeNotaFiscal::Importar(const std::string& rp,
                                                                                     const std::string& chave,
                                                                                     const std::string& xml) {
  TJsonValue body = TJsonValue::object();
  body["RP"] = rp;
  body["chaveEletronica"] = chave;
  // The XML is turned into Base64 through ContentToBase64, and only its content field goes into
  // the body.
  body["xmlAutorizado"] = TPluginModeloArquivo::ContentToBase64(xml)->content;
  // The body is built first but attached only after Prepare has opened the request.
  Prepare("POST", NotaPath() + "/importacao").AddHeader("app", app_);
  SetBodyObject(body);
  Execute();
  return NotaResult();
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNFCeNotaFiscal::Importar(const TVelmoraModelo& nota,
                                                                                     const std::string& xml) {
  // Starts from the model's own JSON object, so xmlAutorizado is added to, or replaces, whatever
  // the model puts under that key.
  TJsonValue body = ObjectToJsonObject(nota);
  body["xmlAutorizado"] = TPluginModeloArquivo::ContentToBase64(xml)->content;
  Prepare("POST", NotaPath() + "/importacao").AddHeader("app", app_);
  SetBodyObject(body);
  Execute();
  return NotaResult();
}

TVelmoraListaNotas TVelmoraClientNFCeNotaFiscal::List() {
  // The reset runs when List returns or throws, so filters never leak into a later List.
  base::ScopeExit reset([this] { filtro_ = {}; });
  // AddQuery writes the current filters into the query of the GET request just prepared.
  filtro_.AddQuery(Prepare("GET", NotaPath()));
  return ExecuteLista();
}

// Goes through List, so it also consumes and clears the filters.
TVelmoraDataPacket TVelmoraClientNFCeNotaFiscal::ListOle() { return NotasDataPacket(List()); }

std::string TVelmoraClientNFCeNotaFiscal::Cupom(const std::string& chave) {
  // Asks for plain text instead of JSON.
  Prepare("GET", NotaPath() + "/" + UrlEncode(chave)).Accept = "text/plain";
  const auto& response = Execute();
  // The body is decoded with the charset of the answer's content type.
  return JsonBodyText(response.Content, response.ContentType);
}

// ---- accounts -------------------------------------------------------------------

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNFCeConta::Enviar(TVelmoraModeloConta& conta,
                                                                              bool offline) {
  // The note is issued by EnviarConta first; the account is changed only after that succeeds.
  auto nota = EnviarConta(conta, offline);
  auto& estado = conta.contaNFCe;
  // The note number is turned into text by FloatToStr, as rpVelmora holds a string.
  estado.rpVelmora = FloatToStr(nota->numeroNota);
  estado.dataAutorizacao = nota->dataEmissao;
  estado.protocolo = nota->protocolo;
  estado.serie = nota->serie;
  estado.numeroEletronico = nota->chaveEletronica;
  estado.situacao = nota->situacao;
  return nota;
}

// ---- IBPT and integration -------------------------------------------------------

std::string TVelmoraClientNFCeIBPT::Download(const std::string& versao) {
  auto& request = NFCeRequest();
  // The version goes as a URL-encoded query value.
  request.Resource = "nfce/v1/ibpt?versao=" + UrlEncode(versao);
  request.Accept = "application/zip";
  // The raw content of the answer is returned unchanged.
  return Execute().Content;
}

void TVelmoraClientNFCeIntegracao::Post(const std::string& resource) {
  auto& request = NFCeRequest();
  // The method is set to POST here; IntegrarIBPT leaves it as NFCeRequest sets it.
  request.Method = "POST";
  request.Resource = resource;
  Execute();
}

void TVelmoraClientNFCeIntegracao::IntegrarEmpresa(const std::string& id_empresa) {
  Post("nfce/v1/empresa/" + UrlEncode(id_empresa) + "/integracao");
}
void TVelmoraClientNFCeIntegracao::IntegrarSerie(const std::string& id_empresa) {
  Post("nfce/v1/empresa/" + UrlEncode(id_empresa) + "/serie/integracao");
}
void TVelmoraClientNFCeIntegracao::IntegrarRegraFiscal(const std::string& id_empresa) {
  Post("nfce/v1/empresa/" + UrlEncode(id_empresa) + "/regraFiscal/integracao");
}
void TVelmoraClientNFCeIntegracao::IntegrarIBPT(const std::string& uf) {
  auto& request = NFCeRequest();
  request.Resource = "nfce/v1/ibpt_create?limpar=true";
  // An empty uf adds nothing; uf "SP" gives "nfce/v1/ibpt_create?limpar=true&uf=SP".
  if (!uf.empty()) request.Resource += "&uf=" + UrlEncode(uf);
  Execute();
}

// ---- series ---------------------------------------------------------------------

void TVelmoraClientNFCeSerie::InserirNumeracao(const std::string& serie, int numero_inicial, int numero_final) {
  // Series "1" with 10 and 20 gives "/1/numeracao/10/20" under the series path.
  Prepare("POST", "/" + UrlEncode(serie) + "/numeracao/" + std::to_string(numero_inicial) + "/" +
                      std::to_string(numero_final));
  Execute();
}

void TVelmoraClientNFCeSerie::InserirNumeracao(const std::string& serie, int numero) {
  // A single number is a range of one: 5 gives "/1/numeracao/5/5".
  InserirNumeracao(serie, numero, numero);
}

std::unique_ptr<TVelmoraModeloProdutoSerieNumeracao> TVelmoraClientNFCeSerie::BuscarNumeracao(
    const std::string& serie, int numero) {
  Prepare("GET", "/" + UrlEncode(serie) + "/numeracao/" + std::to_string(numero));
  Execute();
  return ResponseModel<TVelmoraModeloProdutoSerieNumeracao>();
}

void TVelmoraClientNFCeSerie::AtualizarStatus(const std::string& serie,
                                              const TVelmoraModeloProdutoSerieNumeracaoStatus& status) {
  // The number and date go both at the top of the numbering and inside its status.
  TVelmoraModeloProdutoSerieNumeracao numeracao;
  numeracao.numeroNota = status.numeroNota;
  numeracao.dataEmissao = status.data;
  numeracao.status.numeroNota = status.numeroNota;
  numeracao.status.RP = status.RP;
  numeracao.status.data = status.data;
  numeracao.status.situacao = status.situacao;
  // The number in the path is status.numeroNota.
  Prepare("PUT", "/" + UrlEncode(serie) + "/numeracao/" + std::to_string(status.numeroNota));
  SetBodyObject(ObjectToJsonObject(numeracao));
  Execute();
}

// ---- sub-facade -----------------------------------------------------------------

TVelmoraClientNFCe::~TVelmoraClientNFCe() {
  // Releases the sub-clients in declaration order, where the members alone would go in reverse
  // order.
  conta_.reset();
  ibpt_.reset();
  integracao_.reset();
  nota_fiscal_.reset();
  serie_.reset();
}

// Each accessor passes its own slot and parent_ to VelmoraLazyClient.
TVelmoraClientNFCeConta& TVelmoraClientNFCe::Conta() { return VelmoraLazyClient(conta_, parent_); }
TVelmoraClientNFCeIBPT& TVelmoraClientNFCe::IBPT() { return VelmoraLazyClient(ibpt_, parent_); }
TVelmoraClientNFCeIntegracao& TVelmoraClientNFCe::Integracao() { return VelmoraLazyClient(integracao_, parent_); }
TVelmoraClientNFCeNotaFiscal& TVelmoraClientNFCe::NotaFiscal() { return VelmoraLazyClient(nota_fiscal_, parent_); }
TVelmoraClientNFCeSerie& TVelmoraClientNFCe::Serie() { return VelmoraLazyClient(serie_, parent_); }

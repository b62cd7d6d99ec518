#include "cloud/clients/nfce.h"

#include <algorithm>

#include "base/system.h"
#include "base/text.h"

namespace {

const char* TrueFalse(bool value) { return value ? "true" : "false"; }

TVelmoraDataPacket NotasPacket(const TVelmoraListaNotas& notas) {
  using T = TVelmoraFieldType;
  TVelmoraDataPacket packet({{"RP", T::String, 10},
                             {"numeroNota", T::Float, 0},
                             {"serie", T::String, 5},
                             {"dataEmissao", T::DateTime, 0},
                             {"valorTotal", T::Currency, 0},
                             {"nomeDestinatario", T::String, 255},
                             {"numeroDocumentoDestinatario", T::String, 20},
                             {"emailDestinatario", T::String, 255},
                             {"protocolo", T::String, 100},
                             {"chaveEletronica", T::String, 50},
                             {"dataCancelamento", T::DateTime, 0},
                             {"protocoloCancelamento", T::String, 100},
                             {"justificativaCancelamento", T::String, 100},
                             {"erro", T::String, 2000},
                             {"dataErro", T::DateTime, 0},
                             {"integrado", T::Boolean, 0}});
  for (const auto& n : notas) {
    packet.Append({n->RP, n->numeroNota, n->serie, n->dataEmissao, n->valorTotal, n->nomeDestinatario,
                   n->numeroDocumentoDestinatario, n->emailDestinatario, n->protocolo, n->chaveEletronica,
                   n->dataCancelamento, n->protocoloCancelamento, n->justificativaCancelamento, n->erro, n->dataErro,
                   n->integrado});
  }
  return packet;
}

}  // namespace

// ---- notes ----------------------------------------------------------------------

TVelmoraClientNFCeNotaFiscal& TVelmoraClientNFCeNotaFiscal::App(const std::string& value) {
  app_ = value;
  return *this;
}
TVelmoraClientNFCeNotaFiscal& TVelmoraClientNFCeNotaFiscal::Id(const std::string& value) {
  id_ = value;
  return *this;
}
TVelmoraClientNFCeNotaFiscal& TVelmoraClientNFCeNotaFiscal::DataEmissaoInicio(base::TDateTime value) {
  data_emissao_inicio_ = value;
  return *this;
}
TVelmoraClientNFCeNotaFiscal& TVelmoraClientNFCeNotaFiscal::DataEmissaoFim(base::TDateTime value) {
  data_emissao_fim_ = value;
  return *this;
}
TVelmoraClientNFCeNotaFiscal& TVelmoraClientNFCeNotaFiscal::DataCancelamentoInicio(base::TDateTime value) {
  data_cancelamento_inicio_ = value;
  return *this;
}
TVelmoraClientNFCeNotaFiscal& TVelmoraClientNFCeNotaFiscal::DataCancelamentoFim(base::TDateTime value) {
  data_cancelamento_fim_ = value;
  return *this;
}
TVelmoraClientNFCeNotaFiscal& TVelmoraClientNFCeNotaFiscal::Integrado(bool value) {
  integrado_ = value;
  use_integrado_ = true;
  return *this;
}
TVelmoraClientNFCeNotaFiscal& TVelmoraClientNFCeNotaFiscal::AddSituacao(TDFSituacaoNota value) {
  if (std::find(situacao_.begin(), situacao_.end(), value) == situacao_.end()) situacao_.push_back(value);
  return *this;
}
TVelmoraClientNFCeNotaFiscal& TVelmoraClientNFCeNotaFiscal::AddChaveEletronica(const std::string& value) {
  if (std::find(chave_eletronica_.begin(), chave_eletronica_.end(), value) == chave_eletronica_.end()) {
    chave_eletronica_.push_back(value);
  }
  return *this;
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNFCeNotaFiscal::NotaNFCe() const {
  auto nota = ResponseModel<TVelmoraModeloNotaEletronica>();
  nota->modelo = TDFModeloEmissao::meNFCe;
  return nota;
}

TVelmoraListaNotas TVelmoraClientNFCeNotaFiscal::ListaNFCe() const {
  auto notas = ResponseList<TVelmoraModeloNotaEletronica>();
  for (const auto& nota : notas) nota->modelo = TDFModeloEmissao::meNFCe;
  return notas;
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNFCeNotaFiscal::Enviar(
    const TVelmoraModeloNotaFiscal& nota, bool contingencia) {
  auto& request = NFCeRequest();
  request.Method = "POST";
  request.Resource = NotaPath();
  request.AddHeader("app", app_);
  request.AddHeader("offline", TrueFalse(contingencia));
  SetBodyText(ObjectToJsonString(nota));
  Execute();
  return NotaNFCe();
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNFCeNotaFiscal::Cancelar(
    const std::string& chave, const std::string& justificativa) {
  auto& request = NFCeRequest();
  request.Method = "DELETE";
  request.Resource = NotaPath() + "/" + UrlEncode(chave);
  request.AddQuery("justificativa", justificativa);
  Execute();
  return NotaNFCe();
}

void TVelmoraClientNFCeNotaFiscal::Integrar(bool integrado) {
  std::vector<std::string> chaves;
  chaves.swap(chave_eletronica_);  // emptied whatever happens below
  if (chaves.empty()) return;
  TJsonValue array = TJsonValue::array();
  for (const auto& chave : chaves) array.push_back(chave);
  auto& request = NFCeRequest();
  request.Method = "POST";
  request.Resource = NotaPath() + "/integracao";
  request.AddQuery("integrado", TrueFalse(integrado));
  request.AddHeader("app", app_);
  SetBodyText(JsonText(array));
  Execute();
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNFCeNotaFiscal::ConsultarChaveNFCe(
    const std::string& chave) {
  NFCeRequest().Resource = NotaPath() + "/" + UrlEncode(chave);
  Execute();
  return NotaNFCe();
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNFCeNotaFiscal::ConsultarPorRP(const std::string& rp,
                                                                                           const std::string& serie) {
  NFCeRequest().Resource = NotaPath() + "/rp/" + UrlEncode(rp) + "/serie/" + UrlEncode(serie);
  Execute();
  return NotaNFCe();
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientNFCeNotaFiscal::Arquivo(const std::string& resource,
                                                                            const std::string& accept) {
  auto& request = NFCeRequest();
  request.Resource = resource;
  request.Accept = accept;
  Execute();
  return StreamToArquivo();
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientNFCeNotaFiscal::ArquivoEnvLot(const std::string& rp,
                                                                                  const std::string& serie) {
  return Arquivo(NotaPath() + "/rp/" + UrlEncode(rp) + "/serie/" + UrlEncode(serie), "application/xml");
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNFCeNotaFiscal::ResolverContingencia(
    const std::string& chave, bool ignora_conta) {
  auto& request = NFCeRequest();
  request.Method = "POST";
  request.Resource = NotaPath() + "/" + UrlEncode(chave) + "/contingencia";
  if (ignora_conta) request.AddHeader("ignoraConta", "true");
  Execute();
  return ResponseModel<TVelmoraModeloNotaEletronica>();
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNFCeNotaFiscal::Importar(const std::string& rp,
                                                                                     const std::string& chave,
                                                                                     const std::string& xml) {
  TJsonValue body = TJsonValue::object();
  body["RP"] = rp;
  body["chaveEletronica"] = chave;
  body["xmlAutorizado"] = TPluginModeloArquivo::ContentToBase64(xml)->content;
  auto& request = NFCeRequest();
  request.Method = "POST";
  request.Resource = NotaPath() + "/importacao";
  request.AddHeader("app", app_);
  SetBodyObject(body);
  Execute();
  return NotaNFCe();
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNFCeNotaFiscal::Importar(const TVelmoraModelo& nota,
                                                                                     const std::string& xml) {
  TJsonValue body = ObjectToJsonObject(nota);
  body["xmlAutorizado"] = TPluginModeloArquivo::ContentToBase64(xml)->content;
  auto& request = NFCeRequest();
  request.Method = "POST";
  request.Resource = NotaPath() + "/importacao";
  request.AddHeader("app", app_);
  SetBodyObject(body);
  Execute();
  return NotaNFCe();
}

void TVelmoraClientNFCeNotaFiscal::ClearFilters() {
  data_emissao_inicio_ = data_emissao_fim_ = 0;
  data_cancelamento_inicio_ = data_cancelamento_fim_ = 0;
  situacao_.clear();
  integrado_ = use_integrado_ = false;
  id_.clear();
}

TVelmoraListaNotas TVelmoraClientNFCeNotaFiscal::List() {
  struct ClearAfter {
    TVelmoraClientNFCeNotaFiscal* client;
    ~ClearAfter() { client->ClearFilters(); }
  } clear_after{this};

  auto& request = NFCeRequest();
  request.Resource = NotaPath();
  AddQueryDate(request, "dataEmissaoInicio", data_emissao_inicio_);
  AddQueryDate(request, "dataEmissaoFim", data_emissao_fim_);
  AddQueryDate(request, "dataCancelamentoInicio", data_cancelamento_inicio_);
  AddQueryDate(request, "dataCancelamentoFim", data_cancelamento_fim_);
  AddQueryText(request, "_id", id_);
  if (use_integrado_) request.AddQuery("integrado", TrueFalse(integrado_));
  if (!situacao_.empty()) {
    std::vector<std::string> names;
    for (auto s : situacao_) names.push_back(TDFSituacaoNotaHelper::ToString(s));
    request.AddQuery("situacao", base::Join(names, ","));
  }
  Execute();
  return ListaNFCe();
}

TVelmoraDataPacket TVelmoraClientNFCeNotaFiscal::ListOle() { return NotasPacket(List()); }

TVelmoraListaNotas TVelmoraClientNFCeNotaFiscal::NotasComErro() {
  const base::TDateTime today = base::DateOf(base::Now());
  auto& request = NFCeRequest();
  request.Resource = NotaPath();
  request.AddQuery("situacao", "snErro");
  request.AddQuery("dataEmissaoInicio", base::FormatDateTime("yyyy-mm-dd", base::IncMonth(today, -1)));
  request.AddQuery("dataEmissaoFim", base::FormatDateTime("yyyy-mm-dd", today));
  Execute();
  return ListaNFCe();
}

TVelmoraDataPacket TVelmoraClientNFCeNotaFiscal::NotasComErroOle() { return NotasPacket(NotasComErro()); }

std::string TVelmoraClientNFCeNotaFiscal::Cupom(const std::string& chave) {
  auto& request = NFCeRequest();
  request.Resource = NotaPath() + "/" + UrlEncode(chave);
  request.Accept = "text/plain";
  return Execute().Content;
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientNFCeNotaFiscal::Danfe(const std::string& chave) {
  return Arquivo(ImpressaoPath() + "/" + UrlEncode(chave), "application/pdf");
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientNFCeNotaFiscal::XmlDestinatario(const std::string& chave) {
  return Arquivo(ImpressaoPath() + "/" + UrlEncode(chave), "application/xml");
}

void TVelmoraClientNFCeNotaFiscal::XmlDestinatario(const std::string& chave, const std::filesystem::path& save_as) {
  XmlDestinatario(chave)->saveToFile(save_as);
}

void TVelmoraClientNFCeNotaFiscal::EnviarEmail(const TVelmoraModeloEmail& email) {
  auto& request = NFCeRequest();
  request.Method = "POST";
  request.Resource = NotaPath() + "/email";
  request.AddHeader("app", app_);
  SetBodyText(ObjectToJsonString(email));
  Execute();
}

void TVelmoraClientNFCeNotaFiscal::EnviarEmail(const std::string& chave) {
  TVelmoraModeloEmail email;
  email.chaves = {chave};
  EnviarEmail(email);
}

// ---- accounts -------------------------------------------------------------------

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNFCeConta::Enviar(TVelmoraModeloConta& conta,
                                                                              bool offline) {
  auto& request = NFCeRequest();
  request.Method = "POST";
  request.Resource = EmpresaPath("nfce/v1/empresa/%s/conta");
  request.AddHeader("app", "plugin");
  request.AddHeader("offline", TrueFalse(offline));
  SetBodyText(ObjectToJsonString(conta));
  Execute();
  auto nota = ResponseModel<TVelmoraModeloNotaEletronica>();
  nota->modelo = TDFModeloEmissao::meNFCe;
  auto& estado = conta.contaNFCe;
  estado.rpVelmora = FloatToStr(nota->numeroNota);
  estado.dataAutorizacao = nota->dataEmissao;
  estado.protocolo = nota->protocolo;
  estado.serie = nota->serie;
  estado.numeroEletronico = nota->chaveEletronica;
  estado.situacao = nota->situacao;
  return nota;
}

void TVelmoraClientNFCeConta::AtualizarNotaEletronica(double id_conta, const std::string& chave_eletronica) {
  auto& request = NFCeRequest();
  request.Method = "POST";
  request.Resource = EmpresaPath("nfce/v1/empresa/%s/conta") + "/" + UrlEncode(FloatToStr(id_conta)) + "/nfce";
  request.AddHeader("app", "plugin");
  SetBodyText("{\"numeroEletronico\": " + JsonQuoted(chave_eletronica) + "}");
  Execute();
}

// ---- IBPT and integration -------------------------------------------------------

std::string TVelmoraClientNFCeIBPT::Download(const std::string& versao) {
  auto& request = NFCeRequest();
  request.Resource = "nfce/v1/ibpt?versao=" + UrlEncode(versao);
  request.Accept = "application/zip";
  return Execute().Content;
}

void TVelmoraClientNFCeIntegracao::Post(const std::string& resource) {
  auto& request = NFCeRequest();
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
  if (!uf.empty()) request.Resource += "&uf=" + UrlEncode(uf);
  Execute();
}

// ---- series ---------------------------------------------------------------------

TGBRequest& TVelmoraClientNFCeSerie::Prepare(const char* method, const std::string& resource) {
  auto& request = NFCeRequest();
  request.Method = method;
  request.Resource = resource;
  return request;
}

void TVelmoraClientNFCeSerie::Inserir(const TVelmoraModeloSerie& serie) {
  Prepare("POST", SeriePath());
  SetBodyObject(ObjectToJsonObject(serie));
  Execute();
}

void TVelmoraClientNFCeSerie::Alterar(const TVelmoraModeloSerie& serie) {
  Prepare("PUT", SeriePath() + "/{serie}").AddPathParam("serie", serie.serie);
  SetBodyObject(ObjectToJsonObject(serie));
  Execute();
}

void TVelmoraClientNFCeSerie::Excluir(const std::string& serie) {
  Prepare("DELETE", SeriePath() + "/{serie}").AddPathParam("serie", serie);
  Execute();
}

std::unique_ptr<TVelmoraModeloSerie> TVelmoraClientNFCeSerie::Buscar(const std::string& serie) {
  Prepare("GET", SeriePath() + "/{serie}").AddPathParam("serie", serie);
  Execute();
  return ResponseModel<TVelmoraModeloSerie>();
}

base::OwningList<TVelmoraModeloSerie> TVelmoraClientNFCeSerie::Listar() {
  Prepare("GET", SeriePath());
  Execute();
  return ResponseList<TVelmoraModeloSerie>();
}

std::unique_ptr<TVelmoraModeloInfoInutilizacao> TVelmoraClientNFCeSerie::InutilizarFaixa(
    const TVelmoraModeloFaixaInutilizacao& faixa) {
  Prepare("POST", SeriePath() + "/" + UrlEncode(faixa.serie) + "/inutilizarFaixa");
  SetBodyText(ObjectToJsonString(faixa));
  Execute();
  return ResponseModel<TVelmoraModeloInfoInutilizacao>();
}

void TVelmoraClientNFCeSerie::InserirNumeracao(const std::string& serie, int numero_inicial, int numero_final) {
  Prepare("POST", SeriePath() + "/" + UrlEncode(serie) + "/numeracao/" + std::to_string(numero_inicial) + "/" +
                      std::to_string(numero_final));
  Execute();
}

void TVelmoraClientNFCeSerie::InserirNumeracao(const std::string& serie, int numero) {
  InserirNumeracao(serie, numero, numero);
}

std::unique_ptr<TVelmoraModeloProdutoSerieNumeracao> TVelmoraClientNFCeSerie::BuscarNumeracao(
    const std::string& serie, int numero) {
  Prepare("GET", SeriePath() + "/" + UrlEncode(serie) + "/numeracao/" + std::to_string(numero));
  Execute();
  return ResponseModel<TVelmoraModeloProdutoSerieNumeracao>();
}

void TVelmoraClientNFCeSerie::AtualizarStatus(const std::string& serie,
                                              const TVelmoraModeloProdutoSerieNumeracaoStatus& status) {
  TVelmoraModeloProdutoSerieNumeracao numeracao;
  numeracao.numeroNota = status.numeroNota;
  numeracao.dataEmissao = status.data;
  numeracao.status.numeroNota = status.numeroNota;
  numeracao.status.RP = status.RP;
  numeracao.status.data = status.data;
  numeracao.status.situacao = status.situacao;
  Prepare("PUT", SeriePath() + "/" + UrlEncode(serie) + "/numeracao/" + std::to_string(status.numeroNota));
  SetBodyObject(ObjectToJsonObject(numeracao));
  Execute();
}

// ---- sub-facade -----------------------------------------------------------------

TVelmoraClientNFCe::~TVelmoraClientNFCe() {
  conta_.reset();
  ibpt_.reset();
  integracao_.reset();
  nota_fiscal_.reset();
  serie_.reset();
}

TVelmoraClientNFCeConta& TVelmoraClientNFCe::Conta() { return VelmoraLazyClient(conta_, parent_); }
TVelmoraClientNFCeIBPT& TVelmoraClientNFCe::IBPT() { return VelmoraLazyClient(ibpt_, parent_); }
TVelmoraClientNFCeIntegracao& TVelmoraClientNFCe::Integracao() { return VelmoraLazyClient(integracao_, parent_); }
TVelmoraClientNFCeNotaFiscal& TVelmoraClientNFCe::NotaFiscal() { return VelmoraLazyClient(nota_fiscal_, parent_); }
TVelmoraClientNFCeSerie& TVelmoraClientNFCe::Serie() { return VelmoraLazyClient(serie_, parent_); }

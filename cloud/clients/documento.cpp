#include "cloud/clients/documento.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/system.h"
#include "base/text.h"

TVelmoraDataPacket NotasDataPacket(const TVelmoraListaNotas& notas) {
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

// ---- notes ----------------------------------------------------------------------

void TVelmoraFiltroNotas::AddQuery(TGBRequest& request) const {
  AddQueryPeriodo(request, "dataEmissao", emissao);
  AddQueryPeriodo(request, "dataCancelamento", cancelamento);
  AddQueryText(request, "_id", id);
  AddQueryFlag(request, "integrado", integrado);
  AddQueryFlag(request, "devolucao", devolucao);
  AddQueryIdentifiers(request, "situacao", situacao);
}

TVelmoraClientNotaFiscalBase::TVelmoraClientNotaFiscalBase(TVelmoraClient& parent, TVelmoraDominio dominio,
                                                           const char* nota_format, const char* impressao_format,
                                                           TDFModeloEmissao modelo)
    : TVelmoraClientPadrao(parent),
      dominio_(dominio),
      nota_format_(nota_format),
      impressao_format_(impressao_format),
      modelo_(modelo) {}

TGBRequest& TVelmoraClientNotaFiscalBase::Prepare(const char* method, const std::string& resource) {
  return DomainRequestAt(dominio_, method, resource);
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNotaFiscalBase::NotaResult() const {
  auto nota = ResponseModel<TVelmoraModeloNotaEletronica>();
  nota->modelo = modelo_;
  return nota;
}

namespace {

// The emission dates of the notes of a period read so far, to tell what share of the
// period they cover.
class TDatasLidas {
 public:
  TDatasLidas(base::TDateTime inicio, base::TDateTime fim) : inicio_(inicio), fim_(fim) {}

  void Ler(base::TDateTime data) {
    if (data < inicio_ || data >= fim_ + 1) return;
    if (primeira_ == 0) {
      primeira_ = ultima_ = data;
      return;
    }
    // In order of emission, either way, each note lies at an end of what came before
    // (within a day: a note sent late from contingency); one well inside it means the
    // list is in no such order and its head tells nothing of the period.
    if (data > primeira_ + 1 && data < ultima_ - 1) em_ordem_ = false;
    primeira_ = std::min(primeira_, data);
    ultima_ = std::max(ultima_, data);
  }
  // The whole days the notes read span, when they came in order; else 0.
  std::uint64_t Dias() const {
    return em_ordem_ && ultima_ > primeira_ ? static_cast<std::uint64_t>(ultima_ - primeira_) : 0;
  }

 private:
  base::TDateTime inicio_, fim_, primeira_ = 0, ultima_ = 0;
  bool em_ordem_ = true;
};

}  // namespace

TVelmoraListaNotas TVelmoraClientNotaFiscalBase::ExecuteLista() {
  const auto inicio = std::trunc(filtro_.emissao.inicio), fim = std::trunc(filtro_.emissao.fim);
  TDatasLidas lidas(inicio, fim);
  try {
    return ExecuteList<TVelmoraModeloNotaEletronica>([this, &lidas](TVelmoraModeloNotaEletronica& nota) {
      nota.modelo = modelo_;
      lidas.Ler(nota.dataEmissao);
    });
  } catch (const EGBRestRespostaGrande& e) {
    // A period's list too large for one request: say how many days of it fit in one,
    // from the days that the notes read before the refusal span (it came at the limit),
    // else from the list's size when the service announced it.
    if (inicio <= 0 || fim < inicio) throw;  // no period to split
    const auto dias = static_cast<std::uint64_t>(fim - inicio) + 1;
    const std::string tamanho =
        (e.Exato() ? "tem " + std::to_string(e.Tamanho() >> 20) + " MiB e " : std::string()) + "excede o limite de " +
        std::to_string(e.Limite() >> 20) + " MiB por consulta";
    if (dias == 1) {
      // The smallest period the service lists: asking for less is no way out.
      throw EGBRestRespostaGrande("A lista de notas de 1 dia (" + base::FormatDateTime("dd/mm/yyyy", inicio) + ") " +
                                      tamanho +
                                      ", e um dia é o menor período que se pode consultar: as notas de um dia "
                                      "de uma loja não chegam a tanto, o que indica uma falha do serviço ZELT; "
                                      "informe o suporte do ZELT.",
                                  e.Limite(), e.Tamanho(), e.Exato());
    }
    std::uint64_t cabem = lidas.Dias();
    if ((cabem < 1 || cabem >= dias) && e.Exato() && e.Tamanho() > 0) cabem = dias * e.Limite() / e.Tamanho();
    const bool sabe = cabem >= 1 && cabem < dias;
    throw EGBRestRespostaGrande(
        "A lista de notas de " + std::to_string(dias) + " dias (" + base::FormatDateTime("dd/mm/yyyy", inicio) +
            " a " + base::FormatDateTime("dd/mm/yyyy", fim) + ") " + tamanho + "; consulte " +
            (sabe ? "períodos de até " + std::to_string(cabem) + (cabem == 1 ? " dia." : " dias.")
                  : std::string("um período menor.")),
        e.Limite(), e.Tamanho(), e.Exato());
  }
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientNotaFiscalBase::Arquivo(const std::string& resource,
                                                                            const std::string& accept) {
  Prepare("GET", resource).Accept = accept;
  Execute();
  return StreamToArquivo();
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNotaFiscalBase::ConsultarChave(const std::string& chave) {
  Prepare("GET", NotaPath() + "/" + UrlEncode(chave));
  Execute();
  return NotaResult();
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNotaFiscalBase::Cancelar(
    const std::string& chave, const std::string& justificativa) {
  Prepare("DELETE", NotaPath() + "/" + UrlEncode(chave)).AddQuery("justificativa", justificativa);
  Execute();
  return NotaResult();
}

void TVelmoraClientNotaFiscalBase::Integrar(bool integrado) {
  std::vector<std::string> chaves;
  chaves.swap(chave_eletronica_);  // emptied whatever happens below
  if (chaves.empty()) return;
  TJsonValue array = TJsonValue::array();
  for (const auto& chave : chaves) array.push_back(chave);
  auto& request = Prepare("POST", NotaPath() + "/integracao");
  request.AddQuery("integrado", TrueFalse(integrado));
  request.AddHeader("app", app_);
  SetBodyText(JsonText(array));
  Execute();
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNotaFiscalBase::ConsultarPorRP(const std::string& rp,
                                                                                           const std::string& serie) {
  Prepare("GET", NotaPath() + "/rp/" + UrlEncode(rp) + "/serie/" + UrlEncode(serie));
  Execute();
  return NotaResult();
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientNotaFiscalBase::ArquivoEnvLot(const std::string& rp,
                                                                                  const std::string& serie) {
  return Arquivo(NotaPath() + "/rp/" + UrlEncode(rp) + "/serie/" + UrlEncode(serie), "application/xml");
}

TVelmoraListaNotas TVelmoraClientNotaFiscalBase::NotasComErro() {
  const base::TDateTime today = base::DateOf(base::Now());
  auto& request = Prepare("GET", NotaPath());
  request.AddQuery("situacao", "snErro");
  request.AddQuery("dataEmissaoInicio", DateText(base::IncMonth(today, -1)));
  request.AddQuery("dataEmissaoFim", DateText(today));
  return ExecuteLista();
}

TVelmoraDataPacket TVelmoraClientNotaFiscalBase::NotasComErroOle() { return NotasDataPacket(NotasComErro()); }

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientNotaFiscalBase::Danfe(const std::string& chave) {
  return Arquivo(EmpresaPath(impressao_format_) + "/" + UrlEncode(chave), "application/pdf");
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientNotaFiscalBase::XmlDestinatario(const std::string& chave) {
  return Arquivo(EmpresaPath(impressao_format_) + "/" + UrlEncode(chave), "application/xml");
}

void TVelmoraClientNotaFiscalBase::XmlDestinatario(const std::string& chave, const std::filesystem::path& save_as) {
  XmlDestinatario(chave)->saveToFile(save_as);
}

void TVelmoraClientNotaFiscalBase::EnviarEmail(const TVelmoraModeloEmail& email) {
  Prepare("POST", NotaPath() + "/email").AddHeader("app", app_);
  SetBodyText(ObjectToJsonString(email));
  Execute();
}

void TVelmoraClientNotaFiscalBase::EnviarEmail(const std::string& chave) {
  TVelmoraModeloEmail email;
  email.chaves = {chave};
  EnviarEmail(email);
}


// ---- accounts -------------------------------------------------------------------

TVelmoraClientContaBase::TVelmoraClientContaBase(TVelmoraClient& parent, TVelmoraDominio dominio,
                                                 const char* conta_format, const char* nota_suffix,
                                                 TDFModeloEmissao modelo)
    : TVelmoraClientPadrao(parent),
      dominio_(dominio),
      conta_format_(conta_format),
      nota_suffix_(nota_suffix),
      modelo_(modelo) {}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientContaBase::EnviarConta(const TVelmoraModeloConta& conta,
                                                                                   bool offline) {
  auto& request = DomainRequestAt(dominio_, "POST", EmpresaPath(conta_format_));
  request.AddHeader("app", "plugin");
  request.AddHeader("offline", TrueFalse(offline));
  SetBodyText(ObjectToJsonString(conta));
  Execute();
  auto nota = ResponseModel<TVelmoraModeloNotaEletronica>();
  nota->modelo = modelo_;
  return nota;
}

void TVelmoraClientContaBase::AtualizarNotaEletronica(double id_conta, const std::string& chave_eletronica) {
  DomainRequestAt(dominio_, "POST", EmpresaPath(conta_format_) + "/" + UrlEncode(FloatToStr(id_conta)) + nota_suffix_)
      .AddHeader("app", "plugin");
  SetBodyText("{\"numeroEletronico\": " + JsonQuoted(chave_eletronica) + "}");
  Execute();
}

// ---- series ---------------------------------------------------------------------

TGBRequest& TVelmoraClientSerieBase::Prepare(const char* method, const std::string& path_suffix) {
  auto& request = DomainRequest(dominio_);
  request.Method = method;
  request.Resource = SeriePath() + path_suffix;
  return request;
}

void TVelmoraClientSerieBase::Inserir(const TVelmoraModeloSerie& serie) {
  Prepare("POST");
  SetBodyObject(ObjectToJsonObject(serie));
  Execute();
}

void TVelmoraClientSerieBase::Alterar(const TVelmoraModeloSerie& serie) {
  Prepare("PUT", "/{serie}").AddPathParam("serie", serie.serie);
  SetBodyObject(ObjectToJsonObject(serie));
  Execute();
}

void TVelmoraClientSerieBase::Excluir(const std::string& serie) {
  Prepare("DELETE", "/{serie}").AddPathParam("serie", serie);
  Execute();
}

std::unique_ptr<TVelmoraModeloSerie> TVelmoraClientSerieBase::Buscar(const std::string& serie) {
  Prepare("GET", "/{serie}").AddPathParam("serie", serie);
  Execute();
  return ResponseModel<TVelmoraModeloSerie>();
}

base::OwningList<TVelmoraModeloSerie> TVelmoraClientSerieBase::Listar() {
  Prepare("GET");
  return ExecuteList<TVelmoraModeloSerie>();
}

std::unique_ptr<TVelmoraModeloInfoInutilizacao> TVelmoraClientSerieBase::InutilizarFaixa(
    const TVelmoraModeloFaixaInutilizacao& faixa) {
  Prepare("POST", "/" + UrlEncode(faixa.serie) + "/inutilizarFaixa");
  SetBodyText(ObjectToJsonString(faixa));
  Execute();
  return ResponseModel<TVelmoraModeloInfoInutilizacao>();
}

/*
 * Implements the clients for the PAF registers of the cloud service and turns their answers into
 * models or flat data packets. Each client builds its request from a base path and an optional
 * suffix, adds any filters held in member state, sends it and reads back one model or a list.
 * Filter setters only store values; Listar or Buscar reads them into the query and then clears
 * them through ThenReset, so a filter applies to one call. The Ole variants pass the models
 * through PacketOf, which pairs each model type with its PAFLayout of field definitions and
 * matching rows. TVelmoraClientPAF creates each client on first use and destroys them in a fixed
 * order.
 */
#include "cloud/clients/paf.h"

#include <type_traits>

#include "base/scope_exit.h"
#include "base/text.h"

namespace {

using T = TVelmoraFieldType;

// What the registers whose clients share a template are called in a list's refusal.
template <typename Model>
TVelmoraNomeLista NomeDaLista() {
  // The chain covers the four models used by the two templated clients, D3, D4, J1 and J2; any
  // other Model reaches the final return, which among those four is only the contingency J2.
  // "os"/"as" is the Portuguese article that agrees with each noun's gender.
  if constexpr (std::is_same_v<Model, TVelmoraModeloPAFDAVD3>) return {"itens de DAV", "os", true};
  if constexpr (std::is_same_v<Model, TVelmoraModeloPAFDAVD4>) return {"alterações de itens de DAV", "as", true};
  if constexpr (std::is_same_v<Model, TVelmoraModeloPAFNFCeEmitidaJ1>) return {"NFC-e emitidas", "as", true};
  return {"NFC-e em contingência", "as", true};
}

// The fixed dataset layout of each register: its fields and the row of one model.
template <typename Model>
struct PAFLayout;

// Each layout is a pair of static functions: Fields gives the packet's columns and Row gives one
// model's values. PacketOf appends rows by position, so the two must agree in count, order and
// type.
template <>
struct PAFLayout<TVelmoraModeloEmpresa> {
  // String fields carry a size as their third value and every other type carries 0, a pattern
  // every layout in this file keeps.
  static std::vector<TVelmoraFieldDef> Fields() {
    return {{"cnpj", T::String, 20},
            {"inscricaoEstadual", T::String, 20},
            {"inscricaoMunicipal", T::String, 20},
            {"razaoSocial", T::String, 60},
            {"nome", T::String, 60}};
  }
  static std::vector<TVelmoraFieldValue> Row(const TVelmoraModeloEmpresa& m) {
    // Values follow Fields by position: cnpj takes numDocumento, inscricaoEstadual comes from a
    // method call, and both razaoSocial and nome are filled from m.nome.
    return {m.numDocumento, m.inscricaoEstadual(), m.inscricaoMunicipal, m.nome, m.nome};
  }
};

template <>
struct PAFLayout<TVelmoraModeloPAFEmpresaDesenvolvedora> {
  static std::vector<TVelmoraFieldDef> Fields() {
    // Nine columns, each a String; Row below must list the developer's nine members in this same
    // order.
    return {{"cnpj", T::String, 20},       {"razaoSocial", T::String, 60},        {"inscricaoEstadual", T::String, 20},
            {"inscricaoMunicipal", T::String, 20}, {"telefone", T::String, 20},   {"contato", T::String, 20},
            {"versaoPAF", T::String, 20},  {"nomeComercialPAF", T::String, 100}, {"endereco", T::String, 100}};
  }
  static std::vector<TVelmoraFieldValue> Row(const TVelmoraModeloPAFEmpresaDesenvolvedora& m) {
    return {m.cnpj, m.razaoSocial, m.inscricaoEstadual, m.inscricaoMunicipal, m.telefone,
            m.contato, m.versaoPAF, m.nomeComercialPAF, m.endereco};
  }
};

template <>
struct PAFLayout<TVelmoraModeloPAFDAVD2> {
  static std::vector<TVelmoraFieldDef> Fields() {
    return {{"numeroDAV", T::String, 20},        {"dataDAV", T::DateTime, 0},
            {"titulo", T::String, 100},          {"valorTotal", T::Float, 0},
            {"nomeDoAdquirente", T::String, 60}, {"numDocumentoAdquirente", T::String, 14}};
  }
  static std::vector<TVelmoraFieldValue> Row(const TVelmoraModeloPAFDAVD2& m) {
    return {m.numeroDAV, m.dataDAV, m.titulo, m.valorTotal.ToDouble(), m.nomeDoAdquirente, m.numDocumentoAdquirente};
  }
};

// Turns a flag into "S" for true and "N" for false; the flg* columns use it so the same flag
// appears both as a Boolean and as a two-character text.
std::string SimNao(bool value) { return value ? "S" : "N"; }

template <>
struct PAFLayout<TVelmoraModeloPAFDAVD3> {
  static std::vector<TVelmoraFieldDef> Fields() {
    // Twenty columns; the last two Integer columns hold the decimal-place counts for quantity and
    // unit price.
    return {{"_id", T::String, 100},
            {"numeroDAV", T::String, 20},
            {"dataInclusaoItem", T::DateTime, 0},
            {"numeroDoItem", T::String, 10},
            {"codigoProdutoServico", T::String, 20},
            {"descricao", T::String, 200},
            {"codigoNCM", T::String, 10},
            {"cest", T::String, 10},
            {"unidade", T::String, 5},
            {"quantidade", T::Float, 0},
            {"valorUnitario", T::Float, 0},
            {"descontoSobreItem", T::Float, 0},
            {"acrescimoSobreItem", T::Float, 0},
            {"valorTotalLiquido", T::Float, 0},
            {"aliquota", T::Float, 0},
            {"codigoSituacaoTributaria", T::String, 5},
            {"indicadorCancelamento", T::Boolean, 0},
            {"flgIndicadorCancelamento", T::String, 2},
            {"casasDecimaisQuantidade", T::Integer, 0},
            {"casasDecimaisValorUnitario", T::Integer, 0}};
  }
  static std::vector<TVelmoraFieldValue> Row(const TVelmoraModeloPAFDAVD3& m) {
    return {m._id,
            m.numeroDAV,
            m.dataInclusaoItem,
            m.numeroDoItem,
            m.codigoProdutoServico,
            m.descricao,
            m.codigoNCM,
            m.cest,
            m.unidade,
            m.quantidade,
            m.valorUnitario.ToDouble(),
            m.descontoSobreItem.ToDouble(),
            m.acrescimoSobreItem.ToDouble(),
            m.valorTotalLiquido.ToDouble(),
            m.aliquota,
            m.codigoSituacaoTributaria,
            m.indicadorCancelamento,
            SimNao(m.indicadorCancelamento),
            m.casasDecimaisQuantidade,
            m.casasDecimaisValorUnitario};
  }
};

template <>
struct PAFLayout<TVelmoraModeloPAFDAVD4> {
  static std::vector<TVelmoraFieldDef> Fields() {
    // Also twenty columns, matching D3 except that numeroDoItem and unidade are absent and the
    // change date and change type are present.
    return {{"_id", T::String, 100},
            {"numeroDAV", T::String, 20},
            {"dataAlteracao", T::DateTime, 0},
            {"codigoProdutoServico", T::String, 20},
            {"descricao", T::String, 200},
            {"codigoNCM", T::String, 10},
            {"cest", T::String, 10},
            {"quantidade", T::Float, 0},
            {"valorUnitario", T::Float, 0},
            {"descontoSobreItem", T::Float, 0},
            {"acrescimoSobreItem", T::Float, 0},
            {"valorTotalLiquido", T::Float, 0},
            {"aliquota", T::Float, 0},
            {"codigoSituacaoTributaria", T::String, 5},
            {"tipoAlteracao", T::String, 50},
            {"flgTipoAlteracao", T::String, 2},
            {"indicadorCancelamento", T::Boolean, 0},
            {"flgIndicadorCancelamento", T::String, 2},
            {"casasDecimaisQuantidade", T::Integer, 0},
            {"casasDecimaisValorUnitario", T::Integer, 0}};
  }
  static std::vector<TVelmoraFieldValue> Row(const TVelmoraModeloPAFDAVD4& m) {
    // tipoAlteracao fills two columns: its descriptive name through ToString and its short code
    // through ToValue, which goes into the two-character flgTipoAlteracao.
    return {m._id,
            m.numeroDAV,
            m.dataAlteracao,
            m.codigoProdutoServico,
            m.descricao,
            m.codigoNCM,
            m.cest,
            m.quantidade,
            m.valorUnitario.ToDouble(),
            m.descontoSobreItem.ToDouble(),
            m.acrescimoSobreItem.ToDouble(),
            m.valorTotalLiquido.ToDouble(),
            m.aliquota,
            m.codigoSituacaoTributaria,
            TDFTipoAlteracaoHelper::ToString(m.tipoAlteracao),
            TDFTipoAlteracaoHelper::ToValue(m.tipoAlteracao),
            m.indicadorCancelamento,
            SimNao(m.indicadorCancelamento),
            m.casasDecimaisQuantidade,
            m.casasDecimaisValorUnitario};
  }
};

template <>
struct PAFLayout<TVelmoraModeloPAFArquivo> {
  static std::vector<TVelmoraFieldDef> Fields() {
    // The two Description columns are taken straight from the model, apart from the enum names
    // placed in tipo and status.
    return {{"dataInicio", T::DateTime, 0},       {"dataFim", T::DateTime, 0},
            {"tipo", T::String, 20},              {"status", T::String, 20},
            {"tipoDescription", T::String, 100},  {"statusDescription", T::String, 100},
            {"erro", T::String, 255}};
  }
  static std::vector<TVelmoraFieldValue> Row(const TVelmoraModeloPAFArquivo& m) {
    // tipo and status are sent as their enum names through TEnumHelper, so the String columns hold
    // text rather than ordinal numbers.
    return {m.dataInicio,
            m.dataFim,
            TEnumHelper<TDFTipoArquivoPAF>::ToString(m.tipo),
            TEnumHelper<TDFStatusArquivo>::ToString(m.status),
            m.tipoDescription,
            m.statusDescription,
            m.erro};
  }
};

template <>
struct PAFLayout<TVelmoraModeloPAFEstoqueE2> {
  static std::vector<TVelmoraFieldDef> Fields() {
    // cest and ncm are sized 7 and 8 here, while the D3 and D4 layouts give cest and codigoNCM
    // size 10.
    return {{"_id", T::String, 100},      {"cest", T::String, 7},        {"ncm", T::String, 8},
            {"descricao", T::String, 100}, {"unidade", T::String, 10},   {"mensuracao", T::Float, 0},
            {"quantidade", T::Float, 0},   {"dataEstoque", T::DateTime, 0}, {"possuiVenda", T::Boolean, 0}};
  }
  static std::vector<TVelmoraFieldValue> Row(const TVelmoraModeloPAFEstoqueE2& m) {
    return {m._id, m.cest, m.ncm, m.descricao, m.unidade, m.mensuracao, m.quantidade, m.dataEstoque, m.possuiVenda};
  }
};

template <>
struct PAFLayout<TVelmoraModeloPAFPagamentoA2> {
  static std::vector<TVelmoraFieldDef> Fields() {
    return {{"data", T::DateTime, 0},
            {"meioPagamento", T::String, 50},
            {"meioPagamentoDescription", T::String, 50},
            {"codigoTipoDocumento", T::String, 20},
            {"valor", T::Float, 0},
            {"numeroDocumentoCliente", T::String, 20},
            {"numeroDocumento", T::String, 20}};
  }
  static std::vector<TVelmoraFieldValue> Row(const TVelmoraModeloPAFPagamentoA2& m) {
    return {m.data,
            TEnumHelper<TDFFormaPagamento>::ToString(m.meioPagamento),
            m.meioPagamentoDescription,
            m.codigoTipoDocumento,
            m.valor.ToDouble(),
            m.numeroDocumentoCliente,
            m.numeroDocumento};
  }
};

template <>
struct PAFLayout<TVelmoraModeloPAFMercadoriaP2> {
  static std::vector<TVelmoraFieldDef> Fields() {
    // Twelve columns; iat and ippt each take two of them, a name sized 50 and a value sized 5.
    return {{"_id", T::String, 100},      {"cest", T::String, 7},       {"codigoNCM", T::String, 8},
            {"descricao", T::String, 100}, {"unidade", T::String, 10},  {"iat", T::String, 50},
            {"iatValue", T::String, 5},    {"ippt", T::String, 50},     {"ipptValue", T::String, 5},
            {"codigoSituacaoTributaria", T::String, 5}, {"valorUnitario", T::Float, 0}, {"aliquota", T::Float, 0}};
  }
  static std::vector<TVelmoraFieldValue> Row(const TVelmoraModeloPAFMercadoriaP2& m) {
    // iat and ippt each go in twice, once through their helper's ToString and once through
    // ToValue, in the column order that Fields gives.
    return {m._id,
            m.cest,
            m.codigoNCM,
            m.descricao,
            m.unidade,
            TDFIndicadorArredondamentoHelper::ToString(m.iat),
            TDFIndicadorArredondamentoHelper::ToValue(m.iat),
            TDFIndicadorProducaoHelper::ToString(m.ippt),
            TDFIndicadorProducaoHelper::ToValue(m.ippt),
            m.codigoSituacaoTributaria,
            m.valorUnitario.ToDouble(),
            m.aliquota};
  }
};

template <>
struct PAFLayout<TVelmoraModeloPAFNFCeEmitidaJ1> {
  static std::vector<TVelmoraFieldDef> Fields() {
    // The amount columns are Currency, not Float, and the matching members are passed without
    // conversion; numeroNota is the only Float column.
    return {{"cnpjEstabelecimento", T::String, 20},
            {"dataEmissao", T::DateTime, 0},
            {"subTotalDocumento", T::Currency, 0},
            {"desconto", T::Currency, 0},
            {"acrescimo", T::Currency, 0},
            {"valorLiquido", T::Currency, 0},
            {"formaEmissao", T::String, 50},
            {"formaEmissaoDescription", T::String, 50},
            {"chaveEletronica", T::String, 50},
            {"numeroNota", T::Float, 0},
            {"serie", T::String, 5},
            {"numeroDocumentoAdquirente", T::String, 20}};
  }
  static std::vector<TVelmoraFieldValue> Row(const TVelmoraModeloPAFNFCeEmitidaJ1& m) {
    return {m.cnpjEstabelecimento,
            m.dataEmissao,
            m.subTotalDocumento,
            m.desconto,
            m.acrescimo,
            m.valorLiquido,
            TEnumHelper<TDFFormaEmissao>::ToString(m.formaEmissao),
            m.formaEmissaoDescription,
            m.chaveEletronica,
            m.numeroNota,
            m.serie,
            m.numeroDocumentoAdquirente};
  }
};

template <>
struct PAFLayout<TVelmoraModeloPAFNFCeContingenciaJ2> {
  static std::vector<TVelmoraFieldDef> Fields() {
    // Sixteen columns, of which seven amounts and rates are Currency and numeroItem is Integer.
    return {{"cnpjEstabelecimento", T::String, 20},
            {"dataEmissao", T::DateTime, 0},
            {"numeroItem", T::Integer, 0},
            {"codigoProdutoServico", T::String, 20},
            {"descricao", T::String, 60},
            {"unidadeMedida", T::String, 10},
            {"quantidade", T::Currency, 0},
            {"valorUnitario", T::Currency, 0},
            {"valorLiquido", T::Currency, 0},
            {"desconto", T::Currency, 0},
            {"acrescimo", T::Currency, 0},
            {"aliquotaIcms", T::Currency, 0},
            {"aliquotaIssqn", T::Currency, 0},
            {"chaveEletronica", T::String, 50},
            {"numeroNota", T::Float, 0},
            {"serie", T::String, 5}};
  }
  static std::vector<TVelmoraFieldValue> Row(const TVelmoraModeloPAFNFCeContingenciaJ2& m) {
    // Values are laid out in five per line here, yet they still follow the sixteen Fields entries
    // one by one.
    return {m.cnpjEstabelecimento, m.dataEmissao,  m.numeroItem,   m.codigoProdutoServico, m.descricao,
            m.unidadeMedida,       m.quantidade,   m.valorUnitario, m.valorLiquido,        m.desconto,
            m.acrescimo,           m.aliquotaIcms, m.aliquotaIssqn, m.chaveEletronica,     m.numeroNota,
            m.serie};
  }
};

template <>
struct PAFLayout<TVelmoraModeloPAFTotalizacaoVendasZ4> {
  static std::vector<TVelmoraFieldDef> Fields() {
    // One row per period total, with the report's generation date kept apart from the period's
    // bounds.
    return {{"numeroCpfCnpj", T::String, 20},
            {"dataInicial", T::DateTime, 0},
            {"dataFinal", T::DateTime, 0},
            {"dataGeracaoRelatorio", T::DateTime, 0},
            {"totalizacaoMensal", T::Currency, 0}};
  }
  static std::vector<TVelmoraFieldValue> Row(const TVelmoraModeloPAFTotalizacaoVendasZ4& m) {
    return {m.numeroCpfCnpj, m.dataInicial, m.dataFinal, m.dataGeracaoRelatorio, m.totalizacaoMensal};
  }
};

template <>
struct PAFLayout<TVelmoraModeloPAFTotalizacaoArquivoZ9> {
  static std::vector<TVelmoraFieldDef> Fields() {
    // The company's identifiers plus the count of Z4 records.
    return {{"cnpj", T::String, 20}, {"inscricaoEstadual", T::String, 20}, {"totalRegistrosZ4", T::Integer, 0}};
  }
  static std::vector<TVelmoraFieldValue> Row(const TVelmoraModeloPAFTotalizacaoArquivoZ9& m) {
    return {m.cnpj, m.inscricaoEstadual, m.totalRegistrosZ4};
  }
};

// Builds a packet for a whole list: columns first, then one row per element.
template <typename Model>
TVelmoraDataPacket PacketOf(const base::OwningList<Model>& models) {
  // The columns are set even when the list is empty, so an empty answer gives a packet with its
  // layout and no rows.
  TVelmoraDataPacket packet(PAFLayout<Model>::Fields());
  // Each element is dereferenced, so the list holds owning pointers and every row is appended in
  // the list's order.
  for (const auto& model : models) packet.Append(PAFLayout<Model>::Row(*model));
  return packet;
}

// Builds a packet with exactly one row from a single model.
template <typename Model>
TVelmoraDataPacket PacketOf(const std::unique_ptr<Model>& model) {
  TVelmoraDataPacket packet(PAFLayout<Model>::Fields());
  // Dereferences the model, so the pointer must not be null; every caller in this file passes the
  // result of a Buscar that ends in ModelOrDefault.
  packet.Append(PAFLayout<Model>::Row(*model));
  return packet;
}

// Runs the body, then the reset, whether the body returned or raised.
template <typename Body, typename ResetFn>
auto ThenReset(Body body, ResetFn reset) {
  // The guard is built before the body runs, so its destructor runs reset on normal return and
  // during unwinding. With return body(), the result is built before the guard is destroyed, so
  // clearing filters cannot touch the value returned.
  base::ScopeExit guard(std::move(reset));
  return body();
}

}  // namespace

// ---- common -----------------------------------------------------------------------

std::string TVelmoraClientPAFBase::BasePath() const {
  // A format without "%s" is used as is, e.g. "paf/v1/empresaDesenvolvedora"; one with it, such as
  // "paf/v1/empresa/%s/davD2", is handed to EmpresaPath.
  const std::string format = path_format_;
  return format.find("%s") == std::string::npos ? format : EmpresaPath(format);
}

TGBRequest& TVelmoraClientPAFBase::Prepare(const char* method, const std::string& path_suffix) {
  // The suffix is appended after the resolved base, e.g. "/" plus an encoded id, or a template
  // such as "/{tipo}/{dataInicio}/{dataFim}" that is filled later with path parameters.
  return DomainRequestAt(dominio_, method, BasePath() + path_suffix);
}

void TVelmoraClientPAFBase::SalvarModelo(const TVelmoraModelo& model) {
  // Prepare comes first so that the body set next and the Execute after it belong to this request.
  Prepare("POST");
  SetBodyText(ObjectToJsonString(model));
  Execute();
}

// ---- company and developer --------------------------------------------------------
// The search forms give one row whatever the answer holds, so the searches give a
// record at its defaults for an answer with nothing in it.

std::unique_ptr<TVelmoraModeloEmpresa> TVelmoraClientPAFEmpresa::Buscar() {
  // No suffix and no query: the company is the one resolved in the base path.
  Prepare("GET");
  Execute();
  return ModelOrDefault<TVelmoraModeloEmpresa>();
}
// Always exactly one row, because Buscar returns a record at its defaults when the answer holds
// nothing.
TVelmoraDataPacket TVelmoraClientPAFEmpresa::BuscarOle() { return PacketOf(Buscar()); }

std::unique_ptr<TVelmoraModeloPAFEmpresaDesenvolvedora> TVelmoraClientPAFEmpresaDesenvolvedora::Buscar() {
  Prepare("GET");
  Execute();
  return ModelOrDefault<TVelmoraModeloPAFEmpresaDesenvolvedora>();
}
TVelmoraDataPacket TVelmoraClientPAFEmpresaDesenvolvedora::BuscarOle() { return PacketOf(Buscar()); }

// ---- pre-sale documents -----------------------------------------------------------

std::unique_ptr<TVelmoraModeloPAFDAVD2> TVelmoraClientPAFDAVD2::Buscar(const std::string& numero_dav) {
  // The number is URL-encoded so that it becomes a single path segment.
  Prepare("GET", "/" + UrlEncode(numero_dav));
  Execute();
  // Uses ResponseModel, not ModelOrDefault, so the plain search does not go through the
  // default-record path that the company searches use.
  return ResponseModel<TVelmoraModeloPAFDAVD2>();
}

base::OwningList<TVelmoraModeloPAFDAVD2> TVelmoraClientPAFDAVD2::Listar(base::TDateTime data_inicio,
                                                                        base::TDateTime data_fim) {
  // An unset end date makes the range a single day: Listar(d, 0) sends d as both dataDAVInicio and
  // dataDAVFim.
  if (data_fim == 0) data_fim = data_inicio;
  auto& request = Prepare("GET");
  request.AddQuery("dataDAVInicio", DateText(data_inicio));
  request.AddQuery("dataDAVFim", DateText(data_fim));
  // The name and article given here make up the list's refusal text for this register.
  return ExecuteList<TVelmoraModeloPAFDAVD2>({"DAV", "os", true});
}

TVelmoraDataPacket TVelmoraClientPAFDAVD2::ListarOle(base::TDateTime data_inicio, base::TDateTime data_fim) {
  return PacketOf(Listar(data_inicio, data_fim));
}

template <typename Self, typename Model>
std::unique_ptr<Model> TVelmoraClientPAFDAVItens<Self, Model>::Buscar(const std::string& numero_dav,
                                                                      const std::string& id) {
  // Number and id each form their own encoded segment, in that order.
  Prepare("GET", "/" + UrlEncode(numero_dav) + "/" + UrlEncode(id));
  this->Execute();
  return this->template ResponseModel<Model>();
}

template <typename Self, typename Model>
base::OwningList<Model> TVelmoraClientPAFDAVItens<Self, Model>::Listar() {
  // The numero_dav_, id_ and periodo_ filters are cleared after the request, even if building or
  // running it throws, so they apply to this call only.
  return ThenReset(
      [&] {
        auto& request = Prepare("GET");
        // Empty strings mean "no filter" and are not sent at all.
        if (!numero_dav_.empty()) request.AddQuery("numeroDAV", numero_dav_);
        if (!id_.empty()) request.AddQuery("_id", id_);
        // The period goes under data_name_, so D3 filters on dataInclusaoItem and D4 on
        // dataAlteracao through this same code.
        AddQueryPeriodo(request, data_name_, periodo_);
        return this->template ExecuteList<Model>(NomeDaLista<Model>());
      },
      [&] {
        numero_dav_.clear();
        id_.clear();
        periodo_ = {};
      });
}

template <typename Self, typename Model>
TVelmoraDataPacket TVelmoraClientPAFDAVItens<Self, Model>::ListarOle() {
  return PacketOf(Listar());
}

// The member templates are defined in this file only, so these explicit instantiations are the
// only combinations available to other files.
template class TVelmoraClientPAFDAVItens<TVelmoraClientPAFDAVD3, TVelmoraModeloPAFDAVD3>;
template class TVelmoraClientPAFDAVItens<TVelmoraClientPAFDAVD4, TVelmoraModeloPAFDAVD4>;

TVelmoraClientPAFDAVD3& TVelmoraClientPAFDAVD3::DataInclusaoItemInicio(base::TDateTime value) {
  // The D3 and D4 setters keep the full date and time, unlike the file client, which keeps only
  // the date.
  periodo_.inicio = value;
  return *this;
}
TVelmoraClientPAFDAVD3& TVelmoraClientPAFDAVD3::DataInclusaoItemFim(base::TDateTime value) {
  periodo_.fim = value;
  return *this;
}
TVelmoraClientPAFDAVD4& TVelmoraClientPAFDAVD4::DataAlteracaoInicio(base::TDateTime value) {
  periodo_.inicio = value;
  return *this;
}
TVelmoraClientPAFDAVD4& TVelmoraClientPAFDAVD4::DataAlteracaoFim(base::TDateTime value) {
  periodo_.fim = value;
  return *this;
}

// ---- register files ---------------------------------------------------------------

TVelmoraClientPAFArquivo& TVelmoraClientPAFArquivo::DataInicio(base::TDateTime value) {
  // DateOf drops the time of day, so a start or end date set later on the same day gives the same
  // filter.
  periodo_.inicio = base::DateOf(value);
  return *this;
}
TVelmoraClientPAFArquivo& TVelmoraClientPAFArquivo::DataFim(base::TDateTime value) {
  periodo_.fim = base::DateOf(value);
  return *this;
}
TVelmoraClientPAFArquivo& TVelmoraClientPAFArquivo::Tipo(TDFTipoArquivoPAF value) {
  tipo_ = value;
  return *this;
}

base::OwningList<TVelmoraModeloPAFArquivo> TVelmoraClientPAFArquivo::Listar() {
  return ThenReset(
      [&] {
        auto& request = Prepare("GET");
        AddQueryPeriodo(request, "data", periodo_);
        // The default taNull means "any type" and adds no query; any other value is sent as its
        // enum name.
        if (tipo_ != TDFTipoArquivoPAF::taNull) request.AddQuery("tipo", TEnumHelper<TDFTipoArquivoPAF>::ToString(tipo_));
        return ExecuteList<TVelmoraModeloPAFArquivo>({"arquivos", "os", true});
      },
      [&] {
        // Restores the defaults set in the header, so the next Listar starts with no period and
        // taNull.
        periodo_ = {};
        tipo_ = TDFTipoArquivoPAF::taNull;
      });
}

TVelmoraDataPacket TVelmoraClientPAFArquivo::ListarOle() { return PacketOf(Listar()); }

void TVelmoraClientPAFArquivo::CheckPeriodo(const TVelmoraModeloPAFArquivo& arquivo) {
  // Zero stands for an unset date. The checks run in order, start, end, then range, so only the
  // first problem found is reported.
  if (arquivo.dataInicio == 0) throw base::Exception("Informe a Data Início.");
  if (arquivo.dataFim == 0) throw base::Exception("Informe a Data Fim.");
  // Only a strictly later start fails, so a period whose start and end are the same day passes.
  if (arquivo.dataInicio > arquivo.dataFim) throw base::Exception("Data Fim deve ser maior que a Data Início.");
}

void TVelmoraClientPAFArquivo::Gerar(const TVelmoraModeloPAFArquivo& arquivo, bool reprocessar) {
  // The period is checked before serializing or preparing anything, so a bad period sends nothing.
  CheckPeriodo(arquivo);
  const std::string body = ObjectToJsonString(arquivo);
  auto& request = Prepare("POST");
  // The reprocessar flag goes as a header, through TrueFalse, not in the JSON body.
  request.AddHeader("reprocessar", TrueFalse(reprocessar));
  SetBodyText(body);
  // Calls Send on the request itself, where the other calls in this file use Execute.
  request.Send();
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientPAFArquivo::Download(const TVelmoraModeloPAFArquivo& arquivo) {
  CheckPeriodo(arquivo);
  // The three placeholders in the suffix are filled by the AddPathParam calls that follow.
  auto& request = Prepare("GET", "/{tipo}/{dataInicio}/{dataFim}");
  // Asks for plain text, because the answer is the file's content and not a JSON model.
  request.Accept = "text/plain";
  request.AddPathParam("tipo", TEnumHelper<TDFTipoArquivoPAF>::ToString(arquivo.tipo));
  // Both dates go in as DateText values; CheckPeriodo has already made sure that neither is zero.
  request.AddPathParam("dataInicio", DateText(arquivo.dataInicio));
  request.AddPathParam("dataFim", DateText(arquivo.dataFim));
  Execute();
  // Wraps the plain-text answer into a file model once Execute has finished.
  return StreamToArquivo();
}

// ---- stock and goods --------------------------------------------------------------

std::unique_ptr<TVelmoraModeloPAFEstoqueE2> TVelmoraClientPAFEstoqueE2::Buscar(const std::string& id,
                                                                              base::TDateTime data_estoque) {
  // The id is URL-encoded but the date is inserted as DateText, forming the second segment.
  Prepare("GET", "/" + UrlEncode(id) + "/" + DateText(data_estoque));
  Execute();
  return ResponseModel<TVelmoraModeloPAFEstoqueE2>();
}

base::OwningList<TVelmoraModeloPAFEstoqueE2> TVelmoraClientPAFEstoqueE2::Listar(base::TDateTime data_estoque) {
  // The stock date is always sent and is the only filter this list takes.
  Prepare("GET").AddQuery("dataEstoque", DateText(data_estoque));
  return ExecuteList<TVelmoraModeloPAFEstoqueE2>({"itens do estoque", "os", false});
}

TVelmoraDataPacket TVelmoraClientPAFEstoqueE2::ListarOle(base::TDateTime data_estoque) {
  return PacketOf(Listar(data_estoque));
}

std::unique_ptr<TVelmoraModeloPAFMercadoriaP2> TVelmoraClientPAFMercadoriaP2::Buscar(const std::string& id) {
  // A single segment holding the encoded id, with no date.
  Prepare("GET", "/" + UrlEncode(id));
  Execute();
  return ResponseModel<TVelmoraModeloPAFMercadoriaP2>();
}

base::OwningList<TVelmoraModeloPAFMercadoriaP2> TVelmoraClientPAFMercadoriaP2::Listar() {
  // Lists every item, with no filters.
  Prepare("GET");
  return ExecuteList<TVelmoraModeloPAFMercadoriaP2>({"mercadorias", "as", false});
}

TVelmoraDataPacket TVelmoraClientPAFMercadoriaP2::ListarOle() { return PacketOf(Listar()); }

// ---- payments ---------------------------------------------------------------------

TVelmoraClientPAFPagamentoA2& TVelmoraClientPAFPagamentoA2::DataInicio(base::TDateTime value) {
  // The payment setters keep the full date and time.
  periodo_.inicio = value;
  return *this;
}
TVelmoraClientPAFPagamentoA2& TVelmoraClientPAFPagamentoA2::DataFim(base::TDateTime value) {
  periodo_.fim = value;
  return *this;
}
TVelmoraClientPAFPagamentoA2& TVelmoraClientPAFPagamentoA2::MeioPagamento(TDFFormaPagamento value) {
  meio_pagamento_ = value;
  return *this;
}

base::OwningList<TVelmoraModeloPAFPagamentoA2> TVelmoraClientPAFPagamentoA2::Listar() {
  return ThenReset(
      [&] {
        auto& request = Prepare("GET");
        AddQueryPeriodo(request, "data", periodo_);
        // fpNull means "any payment method" and is left out of the query.
        if (meio_pagamento_ != TDFFormaPagamento::fpNull) {
          request.AddQuery("meioPagamento", TEnumHelper<TDFFormaPagamento>::ToString(meio_pagamento_));
        }
        return ExecuteList<TVelmoraModeloPAFPagamentoA2>({"pagamentos", "os", true});
      },
      [&] {
        // Restores the header defaults: an empty period and fpNull.
        periodo_ = {};
        meio_pagamento_ = TDFFormaPagamento::fpNull;
      });
}

TVelmoraDataPacket TVelmoraClientPAFPagamentoA2::ListarOle() { return PacketOf(Listar()); }

// ---- NFC-e issued and in contingency ----------------------------------------------

template <typename Model>
TVelmoraClientPAFNFCe<Model>& TVelmoraClientPAFNFCe<Model>::ChaveEletronica(const std::string& value) {
  chave_eletronica_ = value;
  return *this;
}
template <typename Model>
TVelmoraClientPAFNFCe<Model>& TVelmoraClientPAFNFCe<Model>::Serie(const std::string& value) {
  serie_ = value;
  return *this;
}
template <typename Model>
TVelmoraClientPAFNFCe<Model>& TVelmoraClientPAFNFCe<Model>::NumeroNota(double value) {
  // The note number is a double; 0 is treated as "not set".
  numero_nota_ = value;
  return *this;
}

template <typename Model>
base::OwningList<Model> TVelmoraClientPAFNFCe<Model>::Listar() {
  return ThenReset(
      [&] {
        auto& request = Prepare("GET");
        // emissao_ lives in the filter base, which depends on the template parameter, so it must
        // be reached through this-> for the name to be found.
        AddQueryPeriodo(request, "dataEmissao", this->emissao_);
        if (!serie_.empty()) request.AddQuery("serie", serie_);
        if (!chave_eletronica_.empty()) request.AddQuery("chaveEletronica", chave_eletronica_);
        // A nonzero number is sent as text through FloatToStr.
        if (numero_nota_ != 0) request.AddQuery("numeroNota", FloatToStr(numero_nota_));
        return this->template ExecuteList<Model>(NomeDaLista<Model>());
      },
      [&] {
        // Clears all four filters, including the period held in the filter base.
        this->emissao_ = {};
        chave_eletronica_.clear();
        serie_.clear();
        numero_nota_ = 0;
      });
}

template <typename Model>
TVelmoraDataPacket TVelmoraClientPAFNFCe<Model>::ListarOle() {
  return PacketOf(Listar());
}

// Explicit instantiations for J1 and J2, the only two models these member definitions serve.
template class TVelmoraClientPAFNFCe<TVelmoraModeloPAFNFCeEmitidaJ1>;
template class TVelmoraClientPAFNFCe<TVelmoraModeloPAFNFCeContingenciaJ2>;

// ---- totals -----------------------------------------------------------------------

base::OwningList<TVelmoraModeloPAFTotalizacaoVendasZ4> TVelmoraClientPAFTotalizacaoVendasZ4::Listar() {
  return ThenReset(
      [&] {
        // Prepare's request is passed straight to AddQueryPeriodo; the emission period is the only
        // filter.
        AddQueryPeriodo(Prepare("GET"), "dataEmissao", emissao_);
        return ExecuteList<TVelmoraModeloPAFTotalizacaoVendasZ4>({"totalizações de vendas", "as", true});
      },
      [&] { emissao_ = {}; });
}

TVelmoraDataPacket TVelmoraClientPAFTotalizacaoVendasZ4::ListarOle() { return PacketOf(Listar()); }

std::unique_ptr<TVelmoraModeloPAFTotalizacaoArquivoZ9> TVelmoraClientPAFTotalizacaoArquivoZ9::Buscar() {
  // The period is read into the query and then cleared, whether the search returns or throws.
  return ThenReset(
      [&] {
        auto& request = Prepare("GET");
        // Both bounds are sent unconditionally, even when they are unset.
        request.AddQuery("dataEmissaoInicio", DateText(emissao_.inicio));
        request.AddQuery("dataEmissaoFim", DateText(emissao_.fim));
        Execute();
        // ModelOrDefault makes sure a record is always returned, so BuscarOle always gives one
        // row.
        return ModelOrDefault<TVelmoraModeloPAFTotalizacaoArquivoZ9>();
      },
      [&] { emissao_ = {}; });
}

TVelmoraDataPacket TVelmoraClientPAFTotalizacaoArquivoZ9::BuscarOle() { return PacketOf(Buscar()); }

// ---- sub-facade -------------------------------------------------------------------

TVelmoraClientPAF::~TVelmoraClientPAF() {
  // Resets each client in declaration order, from Empresa to Z9; without these calls the members
  // would be destroyed in reverse order, ending with Empresa.
  empresa_.reset();
  empresa_desenvolvedora_.reset();
  davd2_.reset();
  davd3_.reset();
  davd4_.reset();
  arquivo_.reset();
  estoque_e2_.reset();
  pagamento_a2_.reset();
  mercadoria_p2_.reset();
  nfce_emitida_j1_.reset();
  nfce_contingencia_j2_.reset();
  totalizacao_vendas_z4_.reset();
  totalizacao_arquivo_z9_.reset();
}

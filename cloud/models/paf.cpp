/*
 * Binds each PAF register model to JSON, one Map per class. Each call pairs a JSON key, spelled as
 * the field, with that field, and the mapper method used (Text, DateTime, Enum, Money, Float,
 * Integer, Boolean) follows the field's C++ type. One Map serves reading and writing alike, as the
 * Reading() test in the D4 model shows, so a field added to a header reaches JSON only once it
 * gets its call here. D4 alone does more than bind: while reading it takes an extra time-of-day
 * key and folds it into dataAlteracao through SetHoraAlteracao.
 */
#include "cloud/models/paf.h"

#include "base/text.h"

// tipo, status and their two Description strings travel as separate keys, so nothing here derives
// a description from its enum or keeps the pair in step.
void TVelmoraModeloPAFArquivo::Map(TVelmoraJsonMapper& m) {
  m.DateTime("dataInicio", dataInicio);
  m.DateTime("dataFim", dataFim);
  m.Enum("tipo", tipo);
  m.Enum("status", status);
  m.Text("erro", erro);
  m.Text("tipoDescription", tipoDescription);
  m.Text("statusDescription", statusDescription);
}

void TVelmoraModeloPAFDAVD2::Map(TVelmoraJsonMapper& m) {
  m.Text("numeroDAV", numeroDAV);
  m.DateTime("dataDAV", dataDAV);
  m.Text("titulo", titulo);
  m.Money("valorTotal", valorTotal);
  m.Text("nomeDoAdquirente", nomeDoAdquirente);
  m.Text("numDocumentoAdquirente", numDocumentoAdquirente);
}

void TVelmoraModeloPAFDAVD3::Map(TVelmoraJsonMapper& m) {
  m.Text("_id", _id);
  m.Text("numeroDAV", numeroDAV);
  m.DateTime("dataInclusaoItem", dataInclusaoItem);
  m.Text("numeroDoItem", numeroDoItem);
  m.Text("codigoProdutoServico", codigoProdutoServico);
  m.Text("descricao", descricao);
  m.Text("codigoNCM", codigoNCM);
  m.Text("cest", cest);
  // quantidade and aliquota are doubles mapped with Float, while J2 maps its quantity and rates
  // with Money into Currency; moving a field between the two means changing the header type and
  // this call together.
  m.Float("quantidade", quantidade);
  m.Text("unidade", unidade);
  m.Money("valorUnitario", valorUnitario);
  m.Money("descontoSobreItem", descontoSobreItem);
  m.Money("acrescimoSobreItem", acrescimoSobreItem);
  m.Money("valorTotalLiquido", valorTotalLiquido);
  m.Text("codigoSituacaoTributaria", codigoSituacaoTributaria);
  m.Float("aliquota", aliquota);
  m.Boolean("indicadorCancelamento", indicadorCancelamento);
  m.Integer("casasDecimaisQuantidade", casasDecimaisQuantidade);
  m.Integer("casasDecimaisValorUnitario", casasDecimaisValorUnitario);
}

void TVelmoraModeloPAFDAVD4::SetHoraAlteracao(const std::string& hora) {
  // Blank text returns before dataAlteracao is touched, so a record without a time keeps whatever
  // time part the dataAlteracao key gave it.
  if (base::Trim(hora).empty()) return;
  // Dropping the colons makes "14:30:15" and "143015" read the same; positions count from the
  // first character of the untrimmed text.
  const std::string digits = base::ReplaceAll(hora, ":", "");
  // Reads two characters from start, or fewer at the end. A start at or past the end, or text
  // StrToIntDef cannot read, gives 0, so "14:30" has no seconds and "9" is 9 hours.
  const auto part = [&](std::size_t start) {
    return start < digits.size() ? base::StrToIntDef(digits.substr(start, 2), 0) : 0;
  };
  // Worked: "14:30:15" gives 14*3600 + 30*60 + 15 = 52215 seconds. Parts are not range-checked, so
  // "99" minutes still add 5940 seconds.
  const int seconds = part(0) * 3600 + part(2) * 60 + part(4);
  // 52215 / 86400.0 is about 0.6043 of a day, added to the date part from base::DateOf so the old
  // time of day is replaced; 86400 seconds or more carry into a later day.
  dataAlteracao = base::DateOf(dataAlteracao) + seconds / 86400.0;
}

void TVelmoraModeloPAFDAVD4::Map(TVelmoraJsonMapper& m) {
  m.Text("_id", _id);
  m.Text("numeroDAV", numeroDAV);
  m.DateTime("dataAlteracao", dataAlteracao);
  m.Text("codigoProdutoServico", codigoProdutoServico);
  m.Text("descricao", descricao);
  m.Text("codigoNCM", codigoNCM);
  m.Text("cest", cest);
  m.Float("quantidade", quantidade);
  m.Money("valorUnitario", valorUnitario);
  m.Money("descontoSobreItem", descontoSobreItem);
  m.Money("acrescimoSobreItem", acrescimoSobreItem);
  m.Money("valorTotalLiquido", valorTotalLiquido);
  m.Text("codigoSituacaoTributaria", codigoSituacaoTributaria);
  m.Float("aliquota", aliquota);
  m.Boolean("indicadorCancelamento", indicadorCancelamento);
  m.Integer("casasDecimaisQuantidade", casasDecimaisQuantidade);
  m.Integer("casasDecimaisValorUnitario", casasDecimaisValorUnitario);
  m.Enum("tipoAlteracao", tipoAlteracao);
  // horaAlteracao has no field: it is pulled into a local and applied only on reading. It has to
  // follow the dataAlteracao call above, or the date read there would overwrite the time just set.
  // On writing, the time stays inside dataAlteracao.
  if (m.Reading()) {
    std::string hora;
    m.Text("horaAlteracao", hora);
    SetHoraAlteracao(hora);
  }
}

void TVelmoraModeloPAFEmpresaDesenvolvedora::Map(TVelmoraJsonMapper& m) {
  m.Text("cnpj", cnpj);
  m.Text("razaoSocial", razaoSocial);
  m.Text("inscricaoEstadual", inscricaoEstadual);
  m.Text("inscricaoMunicipal", inscricaoMunicipal);
  m.Text("endereco", endereco);
  m.Text("telefone", telefone);
  m.Text("contato", contato);
  m.Text("nomeComercialPAF", nomeComercialPAF);
  m.Text("versaoPAF", versaoPAF);
}

void TVelmoraModeloPAFNFCeEmitidaJ1::Map(TVelmoraJsonMapper& m) {
  m.Text("cnpjEstabelecimento", cnpjEstabelecimento);
  m.DateTime("dataEmissao", dataEmissao);
  m.Money("subTotalDocumento", subTotalDocumento);
  m.Money("desconto", desconto);
  m.Money("acrescimo", acrescimo);
  m.Money("valorLiquido", valorLiquido);
  m.Enum("formaEmissao", formaEmissao);
  m.Text("chaveEletronica", chaveEletronica);
  m.Float("numeroNota", numeroNota);
  m.Text("serie", serie);
  m.Text("numeroDocumentoAdquirente", numeroDocumentoAdquirente);
  m.Text("formaEmissaoDescription", formaEmissaoDescription);
}

void TVelmoraModeloPAFNFCeContingenciaJ2::Map(TVelmoraJsonMapper& m) {
  m.Text("cnpjEstabelecimento", cnpjEstabelecimento);
  m.DateTime("dataEmissao", dataEmissao);
  m.Integer("numeroItem", numeroItem);
  m.Text("codigoProdutoServico", codigoProdutoServico);
  m.Text("descricao", descricao);
  m.Text("unidadeMedida", unidadeMedida);
  m.Money("quantidade", quantidade);
  m.Money("valorUnitario", valorUnitario);
  m.Money("desconto", desconto);
  m.Money("acrescimo", acrescimo);
  m.Money("valorLiquido", valorLiquido);
  m.Money("aliquotaIcms", aliquotaIcms);
  m.Money("aliquotaIssqn", aliquotaIssqn);
  m.Text("chaveEletronica", chaveEletronica);
  m.Float("numeroNota", numeroNota);
  m.Text("serie", serie);
}

void TVelmoraModeloPAFPagamentoA2::Map(TVelmoraJsonMapper& m) {
  m.DateTime("data", data);
  m.Enum("meioPagamento", meioPagamento);
  m.Text("codigoTipoDocumento", codigoTipoDocumento);
  m.Money("valor", valor);
  m.Text("numeroDocumentoCliente", numeroDocumentoCliente);
  m.Text("numeroDocumento", numeroDocumento);
  m.Text("meioPagamentoDescription", meioPagamentoDescription);
}

void TVelmoraModeloPAFEstoqueE2::Map(TVelmoraJsonMapper& m) {
  m.Text("_id", _id);
  m.Text("cest", cest);
  m.Text("ncm", ncm);
  m.DateTime("dataEstoque", dataEstoque);
  m.Text("descricao", descricao);
  m.Text("unidade", unidade);
  m.Float("mensuracao", mensuracao);
  m.Float("quantidade", quantidade);
  m.Boolean("possuiVenda", possuiVenda);
}

void TVelmoraModeloPAFMercadoriaP2::Map(TVelmoraJsonMapper& m) {
  m.Text("_id", _id);
  m.Text("cest", cest);
  m.Text("codigoNCM", codigoNCM);
  m.Text("descricao", descricao);
  m.Text("unidade", unidade);
  m.Enum("iat", iat);
  m.Enum("ippt", ippt);
  m.Money("valorUnitario", valorUnitario);
  m.Text("codigoSituacaoTributaria", codigoSituacaoTributaria);
  m.Float("aliquota", aliquota);
}

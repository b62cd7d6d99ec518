/*
 * Binds the account models to their JSON members: the consumer, the items and entries, the fiscal
 * documents and the payments. TVelmoraModeloConta::Map is the root: it nests four members through
 * m.Object and three through m.List, so one call maps the whole account. Quantities and tax bases
 * go through Float, while totals and most amounts go through Money.
 */
#include "cloud/models/conta.h"

void TVelmoraModeloContaConsumidor::Map(TVelmoraJsonMapper& m) {
  m.Enum("tipoDocumento", tipoDocumento);
  m.Text("numDocumento", numDocumento);
  m.Text("nome", nome);
  m.Text("inscricaoEstadual", inscricaoEstadual);
  m.Text("inscricaoMunicipal", inscricaoMunicipal);
  m.Text("email", email);
  m.Text("ddd", ddd);
  m.Text("numeroTelefone", numeroTelefone);
  m.Text("codigoOutrosSistemas", codigoOutrosSistemas);
  m.Text("cep", cep);
  m.Enum("tipoLogradouro", tipoLogradouro);
  m.Text("logradouro", logradouro);
  m.Text("bairro", bairro);
  m.Text("codigoCidade", codigoCidade);
  m.Text("descricaoCidade", descricaoCidade);
  m.Text("complemento", complemento);
  m.Text("uf", uf);
  m.Text("numero", numero);
  m.Text("nomePais", nomePais);
  m.Text("codigoBCB", codigoBCB);
  // Six retention flags, each read as a boolean.
  m.Boolean("retencaoIss", retencaoIss);
  m.Boolean("retencaoFederal", retencaoFederal);
  m.Boolean("retencaoIRRF", retencaoIRRF);
  m.Boolean("retencaoCSLL", retencaoCSLL);
  m.Boolean("retencaoPIS", retencaoPIS);
  m.Boolean("retencaoCOFINS", retencaoCOFINS);
}

void TVelmoraModeloContaItem::Map(TVelmoraJsonMapper& m) {
  m.Text("_id", _id);
  m.Text("descricao", descricao);
  m.Text("unidadeMedida", unidadeMedida);
  m.Text("codigoNCM", codigoNCM);
  m.Text("codigoNBS", codigoNBS);
  m.Text("cest", cest);
  m.Text("codigoEAN", codigoEAN);
  // The first eight names are the ones TVelmoraModeloItem maps, so a catalogue item and an account
  // item share those JSON members. The rest add quantity, discount, surcharge, freight and other
  // values, and of these only outrosValores goes through Money.
  m.Float("valorUnitario", valorUnitario);
  m.Float("quantidade", quantidade);
  m.Float("valorDesconto", valorDesconto);
  m.Float("valorAcrescimo", valorAcrescimo);
  m.Float("valorFrete", valorFrete);
  m.Money("outrosValores", outrosValores);
  m.Text("chaveEletronica", chaveEletronica);
}

void TVelmoraModeloContaLancamento::Map(TVelmoraJsonMapper& m) {
  m.Text("_id", _id);
  m.DateTime("dataLancamento", dataLancamento);
  m.Text("tipoDCIntegrationCode", tipoDCIntegrationCode);
  // Quantity is a Float, while the unit price, discount, total and retained ISS are Money; the
  // PIS, COFINS, CSLL and IRRF bases and rates that follow are Float again.
  m.Float("quantidade", quantidade);
  m.Money("valorUnitario", valorUnitario);
  m.Money("valorDesconto", valorDesconto);
  m.Money("valorTotal", valorTotal);
  m.Money("issValorRetido", issValorRetido);
  m.Text("chaveEletronica", chaveEletronica);
  m.Text("descricao", descricao);
  m.Float("pisBase", pisBase);
  m.Float("pisAliquota", pisAliquota);
  m.Float("cofinsBase", cofinsBase);
  m.Float("cofinsAliquota", cofinsAliquota);
  m.Float("csllBase", csllBase);
  m.Float("csllAliquota", csllAliquota);
  m.Float("irrfBase", irrfBase);
  m.Float("irrfAliquota", irrfAliquota);
}

void TVelmoraModeloContaDocumentoFiscal::Map(TVelmoraJsonMapper& m) {
  // A fiscal document's state is an enum, with situacaoDescription as text beside it;
  // authorization and cancellation each carry a date and a protocol.
  m.Text("rpVelmora", rpVelmora);
  m.Enum("situacao", situacao);
  m.DateTime("dataAutorizacao", dataAutorizacao);
  m.Text("numeroEletronico", numeroEletronico);
  m.Text("protocolo", protocolo);
  m.Text("serie", serie);
  m.DateTime("dataCancelamento", dataCancelamento);
  m.Text("protocoloCancelamento", protocoloCancelamento);
  m.Text("justificativaCancelamento", justificativaCancelamento);
  m.Text("motivoErro", motivoErro);
  m.Text("situacaoDescription", situacaoDescription);
}

void TVelmoraModeloContaNFSe::Map(TVelmoraJsonMapper& m) {
  // Compared with TVelmoraModeloContaDocumentoFiscal::Map, this adds its own ids, a status beside
  // situacao, the sending date, a verification code and chaveCancelamento. It has no cancellation
  // protocol or justification.
  m.Float("idContaNFSe", idContaNFSe);
  m.Float("idConta", idConta);
  m.Text("idEmpresa", idEmpresa);
  m.Text("rpVelmora", rpVelmora);
  m.Enum("status", status);
  m.Enum("situacao", situacao);
  m.DateTime("dataEnvio", dataEnvio);
  m.DateTime("dataAutorizacao", dataAutorizacao);
  m.Text("numeroEletronico", numeroEletronico);
  m.Text("codVerificacao", codVerificacao);
  m.Text("protocolo", protocolo);
  m.Text("serie", serie);
  m.DateTime("dataCancelamento", dataCancelamento);
  m.Text("chaveCancelamento", chaveCancelamento);
  m.Text("motivoErro", motivoErro);
  m.Text("situacaoDescription", situacaoDescription);
}

void TVelmoraModeloPagamento::Map(TVelmoraJsonMapper& m) {
  m.Enum("forma", forma);
  m.Float("valor", valor);
  m.Enum("bandeiraCartao", bandeiraCartao);
  m.Enum("tipoIntegracao", tipoIntegracao);
  m.Text("cnpjCredenciadora", cnpjCredenciadora);
  m.Text("codigoAutorizacao", codigoAutorizacao);
  m.Text("nsuTransacao", nsuTransacao);
}

void TVelmoraModeloConta::Map(TVelmoraJsonMapper& m) {
  m.Float("idConta", idConta);
  m.Float("idContaSubstituida", idContaSubstituida);
  m.Text("_id", _id);
  m.Text("RP", RP);
  m.Enum("ambiente", ambiente);
  m.Text("serie", serie);
  m.Text("serieFiscal", serieFiscal);
  m.Enum("situacaoRP", situacaoRP);
  m.Text("naturezaOperacao", naturezaOperacao);
  m.DateTime("dataEncerramento", dataEncerramento);
  m.DateTime("dataEmissao", dataEmissao);
  m.DateTime("dataCancelamento", dataCancelamento);
  m.Text("motivoCancelamento", motivoCancelamento);
  m.Money("valorTotal", valorTotal);
  m.Text("ratePlanCode", ratePlanCode);
  m.Text("codigoDaReserva", codigoDaReserva);
  m.Text("codigoFaturamentoAgencia", codigoFaturamentoAgencia);
  m.Money("valorDeducoes", valorDeducoes);
  m.Boolean("emitir", emitir);
  m.Text("observacao", observacao);
  m.Boolean("permiteReabertura", permiteReabertura);
  m.Boolean("permiteCancelamento", permiteCancelamento);
  // A nested object: its members are mapped by its own model's Map, not here.
  m.Object("contaConsumidor", contaConsumidor);
  // Each element of this array becomes one model of the list; contaItens and contaPagamentos below
  // work the same way.
  m.List("contaLancamentos", contaLancamentos);
  m.Text("situacaoRPDescription", situacaoRPDescription);
  m.Text("codigoMunicipioConsumo", codigoMunicipioConsumo);
  // Three fiscal documents, one member each, so one account can carry all three at once.
  m.Object("contaNFe", contaNFe);
  m.Object("contaNFCe", contaNFCe);
  m.Object("contaNFSe", contaNFSe);
  m.List("contaItens", contaItens);
  m.List("contaPagamentos", contaPagamentos);
}

/*
 * Member maps of the electronic-note models and their helpers. The note's Map visits its scalars,
 * then its embedded conferencia, devolucao and manifesto, then its item list. Each item in turn
 * maps its conferencia, anexos and regraFiscal, so one call walks the whole tree. The helpers only
 * build on that tree: the attachment converts between raw bytes and content64, the fiscal rule and
 * the note checking append list elements, and XmlDestinatario wraps the stored XML as a file
 * payload.
 */
#include "cloud/models/nota_eletronica.h"

#include "base/base64.h"

void TVelmoraModeloAnexo::Map(TVelmoraJsonMapper& m) {
  m.Text("_id", _id);
  m.Text("descricao", descricao);
  m.Text("formato", formato);
  m.DateTime("data", data);
  m.Text("content64", content64);
}

std::unique_ptr<std::string> TVelmoraModeloAnexo::GetStream() const {
  if (content64.empty()) return nullptr;
  // The whole content64 is decoded into a newly allocated string that the caller owns.
  return std::make_unique<std::string>(base::DecodeBase64(content64));
}

void TVelmoraModeloAnexo::SetStream(const std::string* bytes) {
  // Round trip: SetStream(nullptr) leaves content64 empty, so GetStream() then returns nullptr. A
  // pointer to an empty string gives the same result, because the Base64 of no bytes is empty.
  content64 = bytes ? base::EncodeBase64(*bytes) : std::string();
}

void TVelmoraModeloRegraFiscal::Map(TVelmoraJsonMapper& m) {
  m.Text("_id", _id);
  m.Text("descricao", descricao);
  m.Text("ncm", ncm);
  m.Text("cest", cest);
  m.Text("nbs", nbs);
  m.Text("cfop", cfop);
  m.Text("codSta", codSta);
  m.Text("codStb", codStb);
  m.Text("cstPis", cstPis);
  m.Text("cstCofins", cstCofins);
  m.Money("aliquotaIcms", aliquotaIcms);
  m.Money("aliquotaPis", aliquotaPis);
  m.Money("aliquotaCofins", aliquotaCofins);
  m.Money("aliquotaIss", aliquotaIss);
  m.Money("baseCalculo", baseCalculo);
  m.Money("baseCalculoPIS", baseCalculoPIS);
  m.Money("baseCalculoCofins", baseCalculoCofins);
  m.Money("baseCalculoIss", baseCalculoIss);
  m.Text("csosn", csosn);
  m.Money("fecp", fecp);
  m.Text("codItemServico", codItemServico);
  m.Text("codigoBeneficioFiscal", codigoBeneficioFiscal);
  m.Enum("motivoDesoneracaoICMS", motivoDesoneracaoICMS);
  m.DateTime("dataInicioVigencia", dataInicioVigencia);
  m.DateTime("dataFinalVigencia", dataFinalVigencia);
  m.Text("codigoClassificacaoTributaria", codigoClassificacaoTributaria);
  m.Money("aliquotaIbsMunicipal", aliquotaIbsMunicipal);
  m.Money("aliquotaIbsEstadual", aliquotaIbsEstadual);
  m.Money("aliquotaCbs", aliquotaCbs);
  m.Money("aliquotaReducaoIbs", aliquotaReducaoIbs);
  m.Money("aliquotaReducaoCbs", aliquotaReducaoCbs);
  m.Boolean("tributacaoRegular", tributacaoRegular);
  // Both lists come after every scalar member, credits first; AddCreditoPresumido appends to the
  // first.
  m.List("creditosPresumidos", creditosPresumidos);
  m.List("itens", itens);
}

void TVelmoraModeloRegraFiscal::AddCreditoPresumido(const std::string& codigo, double percentual) {
  // No check for a repeated codigo: two calls with the same code leave two credits in the list.
  auto* credito = creditosPresumidos.New();
  credito->codigo = codigo;
  credito->percentual = percentual;
}

void TVelmoraModeloItemConferencia::Map(TVelmoraJsonMapper& m) {
  m.Boolean("conferido", conferido);
  m.Integer("numeroItem", numeroItem);
  m.Money("quantidade", quantidade);
  m.Money("quantidadeConferida", quantidadeConferida);
  m.Text("unidadeConferida", unidadeConferida);
  m.DateTime("dataValidade", dataValidade);
  // Mapped as whatever value it holds; Map computes nothing from quantidade and
  // quantidadeConferida.
  m.Money("diferenca", diferenca);
  m.DateTime("data", data);
  m.Text("idUsuario", idUsuario);
  m.Text("nomeUsuario", nomeUsuario);
  m.Text("observacao", observacao);
}

void TVelmoraModeloItemNota::Map(TVelmoraJsonMapper& m) {
  m.Integer("numeroItem", numeroItem);
  m.Text("codigoProduto", codigoProduto);
  m.Text("descricaoProduto", descricaoProduto);
  m.Text("codigoNCM", codigoNCM);
  m.Text("codigoCEST", codigoCEST);
  m.Text("codigoEAN", codigoEAN);
  m.Text("codigoNBS", codigoNBS);
  m.Text("unidadeMedida", unidadeMedida);
  // quantidade is a double mapped with Float, while the money members around it go through Money
  // as Currency.
  m.Float("quantidade", quantidade);
  m.Money("valorUnitario", valorUnitario);
  m.Money("valorFrete", valorFrete);
  m.Money("valorSeguro", valorSeguro);
  m.Money("outrosValores", outrosValores);
  m.Money("valorDesconto", valorDesconto);
  m.Text("chaveNFCe", chaveNFCe);
  m.Money("valorIssRetido", valorIssRetido);
  // The checking item and the fiscal rule are embedded objects mapped in place through Object,
  // with the attachment list between them, so every item carries its own fiscal rule.
  m.Object("conferencia", conferencia);
  m.List("anexos", anexos);
  m.Object("regraFiscal", regraFiscal);
}

void TVelmoraModeloNotaEletronicaManifesto::Map(TVelmoraJsonMapper& m) {
  m.Enum("tipo", tipo);
  m.Text("justificativa", justificativa);
  m.DateTime("data", data);
  m.DateTime("dataRecebimento", dataRecebimento);
  m.Text("protocolo", protocolo);
  m.Integer("status", status);
  m.Text("motivo", motivo);
  m.Text("tipoEvento", tipoEvento);
  m.Text("descricaoEvento", descricaoEvento);
  m.Text("cnpjDestinatario", cnpjDestinatario);
  m.Text("emailDestinatario", emailDestinatario);
  m.Integer("sequencial", sequencial);
}

void TVelmoraModeloNotaEletronicaConferencia::Map(TVelmoraJsonMapper& m) {
  m.Boolean("conferido", conferido);
  m.Text("chaveEletronica", chaveEletronica);
  m.DateTime("data", data);
  m.Text("idUsuario", idUsuario);
  m.Text("nomeUsuario", nomeUsuario);
  m.Text("emailUsuario", emailUsuario);
  m.Text("observacao", observacao);
  m.Enum("status", status);
  m.List("itens", itens);
}

void TVelmoraModeloNotaEletronicaConferencia::AddItem(int numero_item, base::Currency quantidade_conferida,
                                                      const std::string& unidade_conferida,
                                                      base::TDateTime data_validade,
                                                      const std::string& observacao_item) {
  // Only the five given fields are set. conferido, quantidade, diferenca, data and the user fields
  // keep their defaults, and a repeated numero_item is simply appended again.
  auto* item = itens.New();
  item->numeroItem = numero_item;
  item->quantidadeConferida = quantidade_conferida;
  item->unidadeConferida = unidade_conferida;
  item->dataValidade = data_validade;
  item->observacao = observacao_item;
}

void TVelmoraModeloNotaEletronica::Map(TVelmoraJsonMapper& m) {
  m.Text("RP", RP);
  m.Float("numeroNota", numeroNota);
  m.Text("serie", serie);
  m.Float("idConta", idConta);
  m.Text("_id", _id);
  m.Text("integrationCode", integrationCode);
  m.DateTime("dataEmissao", dataEmissao);
  m.DateTime("dataEmissaoSefaz", dataEmissaoSefaz);
  m.Money("valorTotal", valorTotal);
  m.Text("nomeEmitente", nomeEmitente);
  m.Text("numeroDocumentoEmitente", numeroDocumentoEmitente);
  m.Text("inscricaoEstadualEmitente", inscricaoEstadualEmitente);
  m.Text("nomeDestinatario", nomeDestinatario);
  m.Text("numeroDocumentoDestinatario", numeroDocumentoDestinatario);
  m.Text("emailDestinatario", emailDestinatario);
  m.Enum("formaEmissao", formaEmissao);
  m.Enum("tipoOperacao", tipoOperacao);
  m.Enum("situacao", situacao);
  m.Text("protocolo", protocolo);
  m.Text("chaveEletronica", chaveEletronica);
  m.Text("chaveDevolvida", chaveDevolvida);
  m.Text("numeroRecibo", numeroRecibo);
  m.Text("nsu", nsu);
  m.DateTime("dataCancelamento", dataCancelamento);
  m.Text("protocoloCancelamento", protocoloCancelamento);
  m.Text("justificativaCancelamento", justificativaCancelamento);
  m.Text("erro", erro);
  m.DateTime("dataErro", dataErro);
  m.Integer("status", status);
  m.Text("hook", hook);
  // Object is called for each of the three embedded sub-models on every Map, whether or not they
  // were ever filled.
  m.Object("conferencia", conferencia);
  m.Object("devolucao", devolucao);
  m.Object("manifesto", manifesto);
  m.List("itens", itens);
  m.Enum("modelo", modelo);
  m.Text("xmlContent", xmlContent);
  m.Boolean("integrado", integrado);
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraModeloNotaEletronica::XmlDestinatario() const {
  // With no XML there is nothing to wrap, so the result is nullptr. Otherwise fileName is the bare
  // chaveEletronica with no extension added, and content is a copy of xmlContent, so later changes
  // to the note do not reach the payload.
  if (xmlContent.empty()) return nullptr;
  auto payload = std::make_unique<TPluginModeloArquivo>();
  payload->fileName = chaveEletronica;
  payload->content = xmlContent;
  return payload;
}

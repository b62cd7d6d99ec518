/*
 * Binds the debit/credit type and the product parameters to their JSON members, one typed mapper
 * call per field. The tax list goes through m.List, so each of its elements becomes a
 * TVelmoraModeloTipoDebCredXImpostoEmpresa.
 */
#include "cloud/models/cadastro.h"

#include "base/text.h"

void TVelmoraModeloTipoDebCred::Map(TVelmoraJsonMapper& m) {
  m.Text("_id", _id);
  m.Text("tipoDCIntegrationCode", tipoDCIntegrationCode);
  m.Text("descricao", descricao);
  m.Enum("debitoCredito", debitoCredito);
  m.Text("grupoFixo", grupoFixo);
  m.Boolean("ativo", ativo);
  m.Text("idCnae", idCnae);
  m.Text("codTipoServico", codTipoServico);
  m.Text("codigoTributacaoNacional", codigoTributacaoNacional);
  m.List("impostos", impostos);
  m.Enum("tipoRegra", tipoRegra);
  m.Text("codigoNBS", codigoNBS);
  m.Text("codigoClassificacaoTributaria", codigoClassificacaoTributaria);
}

TVelmoraModeloTipoDebCred& TVelmoraModeloTipoDebCred::AddImposto(const std::string& id_imposto) {
  // Blanks are judged on a trimmed copy, but the id is stored as given: "  " adds nothing, while "
  // 7 " adds a tax whose _idImposto keeps its blanks.
  if (!base::Trim(id_imposto).empty()) impostos.New()->_idImposto = id_imposto;
  return *this;
}

void TVelmoraModeloProdutoParametros::Map(TVelmoraJsonMapper& m) {
  m.Text("_idRegraNaoTributada", _idRegraNaoTributada);
  m.Integer("timeout", timeout);
  m.Text("observacaoNFe", observacaoNFe);
  m.Text("observacaoNFCe", observacaoNFCe);
  m.Text("emailDestCcPadrao", emailDestCcPadrao);
  m.Boolean("somaOutrosValoresNaBase", somaOutrosValoresNaBase);
  m.Boolean("somaFreteNaBase", somaFreteNaBase);
  m.Boolean("somaSeguroNaBase", somaSeguroNaBase);
  m.Boolean("deduzICMSBasePisCofins", deduzICMSBasePisCofins);
  // Each cancellation deadline comes as a pair: the kind of period as an enum and its amount as an
  // integer.
  m.Enum("tipoPrazoCancelamentoNFCe", tipoPrazoCancelamentoNFCe);
  m.Integer("prazoCancelamentoNFCe", prazoCancelamentoNFCe);
  m.Enum("tipoPrazoCancelamentoNFe", tipoPrazoCancelamentoNFe);
  m.Integer("prazoCancelamentoNFe", prazoCancelamentoNFe);
  m.Enum("tipoEnvioNFe", tipoEnvioNFe);
  m.Enum("tipoEnvioNFCe", tipoEnvioNFCe);
}

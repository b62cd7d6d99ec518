/*
 * Pairs each EFD-Reinf model's fields with JSON keys, one Map per class, with the mapper call
 * chosen by the field's C++ type and most keys spelled as the field. Federal entries and
 * transmissions nest lists, mapped with List, whose element types are the small models declared in
 * reinf.h. The transmission is the one model here whose JSON differs by direction: when writing it
 * adds ano and mes computed from data, and when reading it asks for neither. The four accessors at
 * the end split a model's data into year or month through base::DecodeDateTime.
 */
#include "cloud/models/reinf.h"

#include "base/datetime.h"

// Inclusion and exclusion each have a send date, protocolo, recibo and processing date, while one
// situacao and one erro serve both steps.
void TVelmoraModeloReinfEntidadeLigada::Map(TVelmoraJsonMapper& m) {
  m.Text("nome", nome);
  m.Text("numeroDocumento", numeroDocumento);
  m.Enum("tipoLigacao", tipoLigacao);
  m.DateTime("validadeInicio", validadeInicio);
  m.DateTime("validadeFim", validadeFim);
  m.Enum("situacao", situacao);
  m.DateTime("dataEnvioInclusao", dataEnvioInclusao);
  m.Text("protocoloInclusao", protocoloInclusao);
  m.Text("reciboInclusao", reciboInclusao);
  m.DateTime("dataProcessamentoInclusao", dataProcessamentoInclusao);
  m.Text("erro", erro);
  m.DateTime("dataEnvioExclusao", dataEnvioExclusao);
  m.Text("protocoloExclusao", protocoloExclusao);
  m.Text("reciboExclusao", reciboExclusao);
  m.DateTime("dataProcessamentoExclusao", dataProcessamentoExclusao);
}

// data is the field that Ano() and Mes() at the end of this file decode; protocoloReabertura and
// reciboReabertura are separate from protocolo and recibo, so the two pairs map independently.
void TVelmoraModeloReinfFechamentoPeriodo::Map(TVelmoraJsonMapper& m) {
  m.Text("id", id);
  m.DateTime("data", data);
  m.Integer("sequencial", sequencial);
  m.DateTime("dataProcessamento", dataProcessamento);
  m.Enum("registro", registro);
  m.Enum("situacao", situacao);
  m.Text("protocolo", protocolo);
  m.Text("recibo", recibo);
  m.Text("erro", erro);
  m.Text("protocoloReabertura", protocoloReabertura);
  m.Text("reciboReabertura", reciboReabertura);
}

// calendario and exercicio are ints mapped with Integer, and the four amounts are doubles mapped
// with Float rather than Currency mapped with Money as in the entry models below.
void TVelmoraModeloReinfInformeRendimento::Map(TVelmoraJsonMapper& m) {
  m.Text("id", id);
  m.Text("numeroDocumento", numeroDocumento);
  m.Text("nome", nome);
  m.Text("email", email);
  m.Text("numeroDocumentoFontePagadora", numeroDocumentoFontePagadora);
  m.Text("nomeFontePagadora", nomeFontePagadora);
  m.Text("nomeResponsavel", nomeResponsavel);
  m.DateTime("dataInformacao", dataInformacao);
  m.Integer("calendario", calendario);
  m.Integer("exercicio", exercicio);
  m.Float("valorDividendo", valorDividendo);
  m.Float("valorContribuicaoSocialRetidoNaFonte", valorContribuicaoSocialRetidoNaFonte);
  m.Float("valorIRRetidoNaFonte", valorIRRetidoNaFonte);
  m.Float("valorRendimentos", valorRendimentos);
}

// The three dates map separately, and all twelve valor fields are Currency mapped with Money, as
// is percentualFciScp.
void TVelmoraModeloReinfLancamentoFederal::Map(TVelmoraJsonMapper& m) {
  m.Text("id", id);
  m.Text("idOrigem", idOrigem);
  m.Text("idEmpresa", idEmpresa);
  m.Enum("registro", registro);
  m.Text("numeroDocumento", numeroDocumento);
  m.Text("serie", serie);
  m.DateTime("dataEmissao", dataEmissao);
  m.DateTime("dataApuracao", dataApuracao);
  m.DateTime("dataCompetencia", dataCompetencia);
  m.Text("pessoaNome", pessoaNome);
  m.Text("pessoaNumeroDocumento", pessoaNumeroDocumento);
  m.Text("codigoNaturezaRendimento", codigoNaturezaRendimento);
  m.Money("valorBruto", valorBruto);
  m.Money("valorRendimentoTributavel", valorRendimentoTributavel);
  m.Money("valorBaseRetencao", valorBaseRetencao);
  m.Money("valorBaseRetencaoAgregada", valorBaseRetencaoAgregada);
  m.Money("valorRetencaoAgregada", valorRetencaoAgregada);
  m.Money("valorImpostoRetido", valorImpostoRetido);
  m.Money("valorBaseCSLL", valorBaseCSLL);
  m.Money("valorCSLL", valorCSLL);
  m.Money("valorBaseCofins", valorBaseCofins);
  m.Money("valorCofins", valorCofins);
  m.Money("valorBasePisPasep", valorBasePisPasep);
  m.Money("valorPisPasep", valorPisPasep);
  m.Enum("indicativoParticipacao", indicativoParticipacao);
  m.Text("numeroInscricaoFciScp", numeroInscricaoFciScp);
  m.Money("percentualFciScp", percentualFciScp);
  m.Text("codigoPaisResidenteExterior", codigoPaisResidenteExterior);
  m.DateTime("dataEscrituracaoContabil", dataEscrituracaoContabil);
  m.Text("observacao", observacao);
  m.Text("idTransmissao", idTransmissao);
  m.Text("idEvento", idEvento);
  m.Text("protocolo", protocolo);
  m.Enum("situacao", situacao);
  m.Text("recibo", recibo);
  m.Text("erro", erro);
  m.Boolean("integrado", integrado);
  m.Text("protocoloExclusao", protocoloExclusao);
  m.Text("reciboExclusao", reciboExclusao);
  m.DateTime("dataProcessamentoExclusao", dataProcessamentoExclusao);
  // Each list holds one of the small models declared ahead of this class in reinf.h, whose inline
  // Map names the keys of its elements.
  m.List("dependentes", dependentes);
  m.List("deducoes", deducoes);
  m.List("rendimentosIsentos", rendimentosIsentos);
  m.Enum("pessoaTipoDocumento", pessoaTipoDocumento);
  m.Text("filialNumeroDocumento", filialNumeroDocumento);
  m.Text("filialNome", filialNome);
}

// Here aliquota, like the service and additional amounts, is Currency mapped with Money;
// valorGiilRat and valorSenar map near the end, after the exclusion fields, matching where they
// are declared.
void TVelmoraModeloReinfLancamentoPrevidenciario::Map(TVelmoraJsonMapper& m) {
  m.Text("id", id);
  m.Text("idOrigem", idOrigem);
  m.Text("idEmpresa", idEmpresa);
  m.Text("numeroDocumento", numeroDocumento);
  m.Text("serie", serie);
  m.DateTime("dataEmissao", dataEmissao);
  m.DateTime("dataApuracao", dataApuracao);
  m.Text("observacao", observacao);
  m.Enum("pessoaTipoDocumento", pessoaTipoDocumento);
  m.Text("pessoaNumeroDocumento", pessoaNumeroDocumento);
  m.Text("pessoaNome", pessoaNome);
  m.Enum("registro", registro);
  m.Enum("tipoServico", tipoServico);
  m.Enum("indicativoCprb", indicativoCprb);
  m.Enum("indicativoObra", indicativoObra);
  m.Money("aliquota", aliquota);
  m.Money("valorBruto", valorBruto);
  m.Money("valorBaseRetencao", valorBaseRetencao);
  m.Money("valorRetencao", valorRetencao);
  m.Money("valorRetencaoSub", valorRetencaoSub);
  m.Money("valorNaoRetidoPrincipal", valorNaoRetidoPrincipal);
  m.Money("valorServicos15", valorServicos15);
  m.Money("valorServicos20", valorServicos20);
  m.Money("valorServicos25", valorServicos25);
  m.Money("valorAdicional", valorAdicional);
  m.Money("valorNaoRetidoAdicional", valorNaoRetidoAdicional);
  m.Text("idTransmissao", idTransmissao);
  m.Text("idEvento", idEvento);
  m.Text("protocolo", protocolo);
  m.Enum("situacao", situacao);
  m.Text("recibo", recibo);
  m.Text("erro", erro);
  m.Boolean("integrado", integrado);
  m.Text("protocoloExclusao", protocoloExclusao);
  m.Text("reciboExclusao", reciboExclusao);
  m.DateTime("dataProcessamentoExclusao", dataProcessamentoExclusao);
  m.Money("valorGiilRat", valorGiilRat);
  m.Money("valorSenar", valorSenar);
  m.Text("filialNumeroDocumento", filialNumeroDocumento);
  m.Text("filialNome", filialNome);
}

// Each group maps as a valor and quantidade pair: transmitted first, then not transmitted, then a
// total for the Previdenciario and Federal groups. The last pair, valor and quantidade with no
// suffix, closes the list.
void TVelmoraModeloReinfResumoLancamentos::Map(TVelmoraJsonMapper& m) {
  m.Text("numeroDocumento", numeroDocumento);
  m.Text("nome", nome);
  m.Boolean("matriz", matriz);
  m.Money("valorR2010Transmitido", valorR2010Transmitido);
  m.Integer("quantidadeR2010Transmitido", quantidadeR2010Transmitido);
  m.Money("valorR2010NaoTransmitido", valorR2010NaoTransmitido);
  m.Integer("quantidadeR2010NaoTransmitido", quantidadeR2010NaoTransmitido);
  m.Money("valorR2020Transmitido", valorR2020Transmitido);
  m.Integer("quantidadeR2020Transmitido", quantidadeR2020Transmitido);
  m.Money("valorR2020NaoTransmitido", valorR2020NaoTransmitido);
  m.Integer("quantidadeR2020NaoTransmitido", quantidadeR2020NaoTransmitido);
  m.Money("valorR2055Transmitido", valorR2055Transmitido);
  m.Integer("quantidadeR2055Transmitido", quantidadeR2055Transmitido);
  m.Money("valorR2055NaoTransmitido", valorR2055NaoTransmitido);
  m.Integer("quantidadeR2055NaoTransmitido", quantidadeR2055NaoTransmitido);
  m.Money("valorR4010Transmitido", valorR4010Transmitido);
  m.Integer("quantidadeR4010Transmitido", quantidadeR4010Transmitido);
  m.Money("valorR4010NaoTransmitido", valorR4010NaoTransmitido);
  m.Integer("quantidadeR4010NaoTransmitido", quantidadeR4010NaoTransmitido);
  m.Money("valorR4020Transmitido", valorR4020Transmitido);
  m.Integer("quantidadeR4020Transmitido", quantidadeR4020Transmitido);
  m.Money("valorR4020NaoTransmitido", valorR4020NaoTransmitido);
  m.Integer("quantidadeR4020NaoTransmitido", quantidadeR4020NaoTransmitido);
  m.Money("valorPrevidenciarioTransmitido", valorPrevidenciarioTransmitido);
  m.Integer("quantidadePrevidenciarioTransmitido", quantidadePrevidenciarioTransmitido);
  m.Money("valorPrevidenciarioNaoTransmitido", valorPrevidenciarioNaoTransmitido);
  m.Integer("quantidadePrevidenciarioNaoTransmitido", quantidadePrevidenciarioNaoTransmitido);
  m.Money("valorPrevidenciarioTotal", valorPrevidenciarioTotal);
  m.Integer("quantidadePrevidenciarioTotal", quantidadePrevidenciarioTotal);
  m.Money("valorFederalTransmitido", valorFederalTransmitido);
  m.Integer("quantidadeFederalTransmitido", quantidadeFederalTransmitido);
  m.Money("valorFederalNaoTransmitido", valorFederalNaoTransmitido);
  m.Integer("quantidadeFederalNaoTransmitido", quantidadeFederalNaoTransmitido);
  m.Money("valorFederalTotal", valorFederalTotal);
  m.Integer("quantidadeFederalTotal", quantidadeFederalTotal);
  m.Money("valorTransmitido", valorTransmitido);
  m.Integer("quantidadeTransmitido", quantidadeTransmitido);
  m.Money("valorNaoTransmitido", valorNaoTransmitido);
  m.Integer("quantidadeNaoTransmitido", quantidadeNaoTransmitido);
  m.Money("valor", valor);
  m.Integer("quantidade", quantidade);
}

// erroCodigos is a second Text beside erro, and the exclusion protocolo, recibo and processing
// date are kept in the event itself.
void TVelmoraModeloReinfTransmissaoEvento::Map(TVelmoraJsonMapper& m) {
  m.Enum("registro", registro);
  m.Text("idTransmissao", idTransmissao);
  m.Text("idEvento", idEvento);
  m.Text("pessoaNumeroDocumento", pessoaNumeroDocumento);
  m.Enum("situacao", situacao);
  m.DateTime("dataProcessamento", dataProcessamento);
  m.Text("recibo", recibo);
  m.Text("erro", erro);
  m.Text("erroCodigos", erroCodigos);
  m.Text("protocoloExclusao", protocoloExclusao);
  m.Text("reciboExclusao", reciboExclusao);
  m.DateTime("dataProcessamentoExclusao", dataProcessamentoExclusao);
}

void TVelmoraModeloReinfTransmissao::Map(TVelmoraJsonMapper& m) {
  m.Text("id", id);
  m.Text("idEmpresa", idEmpresa);
  m.Enum("ambiente", ambiente);
  m.Text("idEvento", idEvento);
  m.DateTime("data", data);
  m.Text("filialNumeroDocumento", filialNumeroDocumento);
  // ano() and mes() return values rather than fields, so they are copied into the locals year and
  // month for the Integer calls. When reading, this Map asks for no ano or mes key and the period
  // lives only in data.
  if (!m.Reading()) {
    // A data that DecodeDateTime splits into month 7 writes "mes": 7 and its year as "ano".
    int year = ano(), month = mes();
    m.Integer("ano", year);
    m.Integer("mes", month);
  }
  m.Integer("sequencial", sequencial);
  // Each group R2010, R2020, R2055, R4010 and R4020 maps its situacao, protocolo and mensagem in
  // that order; the EmProcessamento and Transmitido helpers in reinf.h read only these situacao
  // fields.
  m.Enum("situacaoR2010", situacaoR2010);
  m.Text("protocoloR2010", protocoloR2010);
  m.Text("mensagemR2010", mensagemR2010);
  m.Enum("situacaoR2020", situacaoR2020);
  m.Text("protocoloR2020", protocoloR2020);
  m.Text("mensagemR2020", mensagemR2020);
  m.Enum("situacaoR2055", situacaoR2055);
  m.Text("protocoloR2055", protocoloR2055);
  m.Text("mensagemR2055", mensagemR2055);
  m.Enum("situacaoR4010", situacaoR4010);
  m.Text("protocoloR4010", protocoloR4010);
  m.Text("mensagemR4010", mensagemR4010);
  m.Enum("situacaoR4020", situacaoR4020);
  m.Text("protocoloR4020", protocoloR4020);
  m.Text("mensagemR4020", mensagemR4020);
  m.DateTime("dataEnvio", dataEnvio);
  // The five event lists map last, one per group, each element a
  // TVelmoraModeloReinfTransmissaoEvento with its own Map.
  m.List("eventosR2010", eventosR2010);
  m.List("eventosR2020", eventosR2020);
  m.List("eventosR2055", eventosR2055);
  m.List("eventosR4010", eventosR4010);
  m.List("eventosR4020", eventosR4020);
}

// Inclusion and exclusion keep separate protocolo, recibo, send and processing dates, while
// situacao and erro are single fields shared by both.
void TVelmoraModeloReinfTransmissaoR1000::Map(TVelmoraJsonMapper& m) {
  m.Text("id", id);
  m.Text("idEvento", idEvento);
  m.Integer("sequencial", sequencial);
  m.DateTime("validadeInicio", validadeInicio);
  m.DateTime("validadeFim", validadeFim);
  m.Enum("classificacaoTributaria", classificacaoTributaria);
  m.Boolean("obrigaEscrituracao", obrigaEscrituracao);
  m.Boolean("desoneracaoFolhaPagamento", desoneracaoFolhaPagamento);
  m.Boolean("acordoIsencaoMulta", acordoIsencaoMulta);
  m.Enum("situacaoPessoaJuridica", situacaoPessoaJuridica);
  m.Boolean("entidadeVinculadaUniao", entidadeVinculadaUniao);
  m.Text("contatoNome", contatoNome);
  m.Text("contatoCPF", contatoCPF);
  m.Text("contatoFoneFixo", contatoFoneFixo);
  m.Text("contatoFoneCel", contatoFoneCel);
  m.Text("contatoEmail", contatoEmail);
  m.Text("softwareHouseCnpj", softwareHouseCnpj);
  m.Text("softwareHouseRazaoSocial", softwareHouseRazaoSocial);
  m.Text("softwareHouseNomeContato", softwareHouseNomeContato);
  m.Text("softwareHouseFone", softwareHouseFone);
  m.Text("softwareHouseEmail", softwareHouseEmail);
  m.Text("protocoloInclusao", protocoloInclusao);
  m.Text("reciboInclusao", reciboInclusao);
  m.Enum("situacao", situacao);
  m.DateTime("dataEnvioInclusao", dataEnvioInclusao);
  m.DateTime("dataProcessamentoInclusao", dataProcessamentoInclusao);
  m.Text("erro", erro);
  m.Text("protocoloExclusao", protocoloExclusao);
  m.Text("reciboExclusao", reciboExclusao);
  m.DateTime("dataEnvioExclusao", dataEnvioExclusao);
  m.DateTime("dataProcessamentoExclusao", dataProcessamentoExclusao);
}
// Ano and Mes decode all of data on each call and return its year and month; with data left at 0
// they return whatever base::DecodeDateTime makes of 0.
int TVelmoraModeloReinfFechamentoPeriodo::Ano() const { return base::DecodeDateTime(data).year; }
int TVelmoraModeloReinfFechamentoPeriodo::Mes() const { return base::DecodeDateTime(data).month; }
// The lowercase accessors on the transmission; in this file they feed only the writing branch of
// its Map.
int TVelmoraModeloReinfTransmissao::ano() const { return base::DecodeDateTime(data).year; }
int TVelmoraModeloReinfTransmissao::mes() const { return base::DecodeDateTime(data).month; }

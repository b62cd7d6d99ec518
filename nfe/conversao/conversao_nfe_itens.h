#pragma once
// The NF-e enumerations of items, taxes, transport and payment, with their codes.
// Pair conversions read case-insensitively, the last matching pair wins, and a miss
// gives the first pair's value with ok false; value-indexed ones are exact and raise
// EDUDeException on a miss.
//
// Three fields may be left out of the XML: modBCST, motDesICMS and tBand. Their
// enumerations then hold the ordinal 255 (conversao::kNaoInformado<E>): reading the
// empty text gives 255 with ok true, and 255 writes as the empty text.
#include <string>
#include <string_view>

#include "nfe/conversao/enumerado.h"

// indPag of ide and of detPag: "0", "1", "2", empty for ipNenhum.
enum class TpcnIndicadorPagamento : std::uint8_t { ipVista, ipPrazo, ipOutras, ipNenhum };
CONVERSAO_ULTIMO_VALOR(TpcnIndicadorPagamento, ipNenhum);

// modBC: "0" to "3", empty for dbiNenhum.
enum class TpcnDeterminacaoBaseIcms : std::uint8_t {
  dbiMargemValorAgregado, dbiPauta, dbiPrecoTabelado, dbiValorOperacao, dbiNenhum
};
CONVERSAO_ULTIMO_VALOR(TpcnDeterminacaoBaseIcms, dbiNenhum);

// modBCST: "0" to "6"; may hold 255 (not informed).
enum class TpcnDeterminacaoBaseIcmsST : std::uint8_t {
  dbisPrecoTabelado, dbisListaNegativa, dbisListaPositiva, dbisListaNeutra,
  dbisMargemValorAgregado, dbisPauta, dbisValordaOperacao
};
CONVERSAO_ULTIMO_VALOR(TpcnDeterminacaoBaseIcmsST, dbisValordaOperacao);

// motDesICMS, motDesICMSST: "1" to "12", "16", "90"; may hold 255 (not informed).
enum class TpcnMotivoDesoneracaoICMS : std::uint8_t {
  mdiTaxi, mdiDeficienteFisico, mdiProdutorAgropecuario, mdiFrotistaLocadora,
  mdiDiplomaticoConsular, mdiAmazoniaLivreComercio, mdiSuframa, mdiVendaOrgaosPublicos,
  mdiOutros, mdiDeficienteCondutor, mdiDeficienteNaoCondutor, mdiOrgaoFomento,
  mdiOlimpiadaRio2016, mdiSolicitadoFisco
};
CONVERSAO_ULTIMO_VALOR(TpcnMotivoDesoneracaoICMS, mdiSolicitadoFisco);

// CST of the IPI group: the two digits of each name.
enum class TpcnCstIpi : std::uint8_t {
  ipi00, ipi49, ipi50, ipi99, ipi01, ipi02, ipi03, ipi04, ipi05, ipi51, ipi52, ipi53, ipi54,
  ipi55
};
CONVERSAO_ULTIMO_VALOR(TpcnCstIpi, ipi55);

// indProc of procRef: "0" to "4", "9".
enum class TpcnIndicadorProcesso : std::uint8_t {
  ipSEFAZ, ipJusticaFederal, ipJusticaEstadual, ipSecexRFB, ipCONFAZ, ipOutros
};
CONVERSAO_ULTIMO_VALOR(TpcnIndicadorProcesso, ipOutros);

// indTot of prod: "1" adds to the total, "0" does not.
enum class TpcnIndicadorTotal : std::uint8_t { itSomaTotalNFe, itNaoSomaTotalNFe };
CONVERSAO_ULTIMO_VALOR(TpcnIndicadorTotal, itNaoSomaTotalNFe);

// cSitTrib of ISSQN: empty, "N", "R", "S", "I".
enum class TpcnISSQNcSitTrib : std::uint8_t {
  ISSQNcSitTribVazio, ISSQNcSitTribNORMAL, ISSQNcSitTribRETIDA, ISSQNcSitTribSUBSTITUTA,
  ISSQNcSitTribISENTA
};
CONVERSAO_ULTIMO_VALOR(TpcnISSQNcSitTrib, ISSQNcSitTribISENTA);

// tPag: two-digit codes in value order, not in numeric order.
enum class TpcnFormaPagamento : std::uint8_t {
  fpDinheiro, fpCheque, fpCartaoCredito, fpCartaoDebito, fpCreditoLoja, fpValeAlimentacao,
  fpValeRefeicao, fpValePresente, fpValeCombustivel, fpDuplicataMercantil, fpBoletoBancario,
  fpDepositoBancario, fpPagamentoInstantaneo, fpTransfBancario, fpProgramaFidelidade,
  fpSemPagamento, fpRegimeEspecial, fpOutro, fpPagamentoInstantaneoEstatico,
  fpCreditoEmLojaPorDevolucao, fpFalhaHardware, fpPagamentoPosterior,
  fpPagInstantaneoPIXAutomatico, fpTEFBookTransfer
};
CONVERSAO_ULTIMO_VALOR(TpcnFormaPagamento, fpTEFBookTransfer);

// tBand: "01" to "27", "99" for bcOutros; may hold 255 (not informed).
enum class TpcnBandeiraCartao : std::uint8_t {
  bcVisa, bcMasterCard, bcAmericanExpress, bcSorocred, bcDinersClub, bcElo, bcHipercard, bcAura,
  bcCabal, bcAlelo, bcBanesCard, bcCalCard, bcCredz, bcDiscover, bcGoodCard, bcGreenCard,
  bcHiper, bcJcB, bcMais, bcMaxVan, bcPolicard, bcRedeCompras, bcSodexo, bcValeCard,
  bcVerocheque, bcVR, bcTicket, bcOutros
};
CONVERSAO_ULTIMO_VALOR(TpcnBandeiraCartao, bcOutros);

// tpViaTransp of an import declaration: "1" to "13".
enum class TpcnTipoViaTransp : std::uint8_t {
  tvMaritima, tvFluvial, tvLacustre, tvAerea, tvPostal, tvFerroviaria, tvRodoviaria, tvConduto,
  tvMeiosProprios, tvEntradaSaidaFicta, tvCourier, tvEmMaos, tvPorReboque
};
CONVERSAO_ULTIMO_VALOR(TpcnTipoViaTransp, tvPorReboque);

// tpIntermedio of an import declaration: "1" to "3".
enum class TpcnTipoIntermedio : std::uint8_t { tiContaPropria, tiContaOrdem, tiEncomenda };
CONVERSAO_ULTIMO_VALOR(TpcnTipoIntermedio, tiEncomenda);

// No code.
enum class TpcnindISSRet : std::uint8_t { iirSim, iirNao };
CONVERSAO_ULTIMO_VALOR(TpcnindISSRet, iirNao);

// indISS of ISSQN: "1" to "7".
enum class TpcnindISS : std::uint8_t {
  iiExigivel, iiNaoIncidencia, iiIsencao, iiExportacao, iiImunidade, iiExigSuspDecisaoJudicial,
  iiExigSuspProcessoAdm
};
CONVERSAO_ULTIMO_VALOR(TpcnindISS, iiExigSuspProcessoAdm);

// indSomaPISST: empty, "0", "1".
enum class TIndSomaPISST : std::uint8_t { ispNenhum, ispPISSTNaoCompoe, ispPISSTCompoe };
CONVERSAO_ULTIMO_VALOR(TIndSomaPISST, ispPISSTCompoe);

// indSomaCOFINSST: empty, "0", "1".
enum class TIndSomaCOFINSST : std::uint8_t { iscNenhum, iscCOFINSSTNaoCompoe, iscCOFINSSTCompoe };
CONVERSAO_ULTIMO_VALOR(TIndSomaCOFINSST, iscCOFINSSTCompoe);

// tpOp of veicProd: "1", "2", "3", "0".
enum class TpcnTipoOperacao : std::uint8_t {
  toVendaConcessionaria, toFaturamentoDireto, toVendaDireta, toOutros
};
CONVERSAO_ULTIMO_VALOR(TpcnTipoOperacao, toOutros);

// condVeic: "1" to "3".
enum class TpcnCondicaoVeiculo : std::uint8_t { cvAcabado, cvInacabado, cvSemiAcabado };
CONVERSAO_ULTIMO_VALOR(TpcnCondicaoVeiculo, cvSemiAcabado);

// tpArma: "0", "1".
enum class TpcnTipoArma : std::uint8_t { taUsoPermitido, taUsoRestrito };
CONVERSAO_ULTIMO_VALOR(TpcnTipoArma, taUsoRestrito);

// indEscala: "S", "N", empty.
enum class TpcnIndEscala : std::uint8_t { ieRelevante, ieNaoRelevante, ieNenhum };
CONVERSAO_ULTIMO_VALOR(TpcnIndEscala, ieNenhum);

// modFrete: "0" to "4", "9".
enum class TpcnModalidadeFrete : std::uint8_t {
  mfContaEmitente, mfContaDestinatario, mfContaTerceiros, mfProprioRemetente,
  mfProprioDestinatario, mfSemFrete
};
CONVERSAO_ULTIMO_VALOR(TpcnModalidadeFrete, mfSemFrete);

// tpAto of procRef: empty, "08", "10", "12", "14", "15".
enum class TtpAto : std::uint8_t {
  taNenhum, taTermoAcordo, taRegimeEspecial, taAutorizacaoEspecifica, taAjusteSNIEF,
  taConvenioICMS
};
CONVERSAO_ULTIMO_VALOR(TtpAto, taConvenioICMS);

// indImport of origComb: "0", "1".
enum class TindImport : std::uint8_t { iiNacional, iiImportado };
CONVERSAO_ULTIMO_VALOR(TindImport, iiImportado);

// motRedAdRem of the single-phase ICMS: "1", "9".
enum class TmotRedAdRem : std::uint8_t { motTranspColetivo, motOutros };
CONVERSAO_ULTIMO_VALOR(TmotRedAdRem, motOutros);

// tpGuia of guiaTransito: empty, "1" to "7".
enum class TtpGuia : std::uint8_t {
  tpgNenhum, tpgGTA, tpgTTA, tpgDTA, tpgATV, tpgPTV, tpgGTV, tpgGuiaFlorestal
};
CONVERSAO_ULTIMO_VALOR(TtpGuia, tpgGuiaFlorestal);

// tpCredPresIBSZFM: empty, "0" to "4".
enum class TTpCredPresIBSZFM : std::uint8_t {
  tcpNenhum, tcpSemCredito, tcpBensConsumoFinal, tcpBensCapital, tcpBensIntermediarios,
  tcpBensInformaticaOutros
};
CONVERSAO_ULTIMO_VALOR(TTpCredPresIBSZFM, tcpBensInformaticaOutros);

namespace pcnConversaoNFe {

// Two readers: the pair one (case-insensitive; a miss gives ipVista, ok false) and
// the exact one the NF-e reader uses (a miss raises "Valor string inválido para
// TpcnIndicadorPagamento: <texto>"). Both read the empty text as ipNenhum.
std::string IndicadorPagamentoToStr(TpcnIndicadorPagamento valor);
TpcnIndicadorPagamento StrToIndicadorPagamento(std::string_view texto, bool& ok);
TpcnIndicadorPagamento StrToIndicadorPagamento(std::string_view texto);

std::string DeterminacaoBaseIcmsToStr(TpcnDeterminacaoBaseIcms valor);
TpcnDeterminacaoBaseIcms StrToDeterminacaoBaseIcms(std::string_view texto, bool& ok);

std::string DeterminacaoBaseIcmsSTToStr(TpcnDeterminacaoBaseIcmsST valor);  // 255 -> empty
TpcnDeterminacaoBaseIcmsST StrToDeterminacaoBaseIcmsST(std::string_view texto, bool& ok);  // empty -> 255

std::string MotivoDesoneracaoICMSToStr(TpcnMotivoDesoneracaoICMS valor);  // 255 -> empty
TpcnMotivoDesoneracaoICMS StrToMotivoDesoneracaoICMS(std::string_view texto, bool& ok);  // empty -> 255

std::string CstIpiToStr(TpcnCstIpi valor);
TpcnCstIpi StrToCstIpi(std::string_view texto, bool& ok);

std::string IndicadorProcessoToStr(TpcnIndicadorProcesso valor);
TpcnIndicadorProcesso StrToIndicadorProcesso(std::string_view texto, bool& ok);
// "SEFAZ", "JUSTIÇA FEDERAL", "JUSTIÇA ESTADUAL", "SECEX / RFB", "CONFAZ", "OUTROS".
std::string IndicadorProcessoToDescrStr(TpcnIndicadorProcesso valor);

// The pairs put "0" first, so a miss gives itNaoSomaTotalNFe.
std::string IndicadorTotalToStr(TpcnIndicadorTotal valor);
TpcnIndicadorTotal StrToIndicadorTotal(std::string_view texto, bool& ok);

std::string ISSQNcSitTribToStr(TpcnISSQNcSitTrib valor);
TpcnISSQNcSitTrib StrToISSQNcSitTrib(std::string_view texto, bool& ok);

std::string FormaPagamentoToStr(TpcnFormaPagamento valor);
TpcnFormaPagamento StrToFormaPagamento(std::string_view texto, bool& ok);

std::string BandeiraCartaoToStr(TpcnBandeiraCartao valor);  // 255 -> empty
TpcnBandeiraCartao StrToBandeiraCartao(std::string_view texto, bool& ok);  // empty -> 255

std::string TipoViaTranspToStr(TpcnTipoViaTransp valor);
TpcnTipoViaTransp StrToTipoViaTransp(std::string_view texto, bool& ok);

std::string TipoIntermedioToStr(TpcnTipoIntermedio valor);
TpcnTipoIntermedio StrToTipoIntermedio(std::string_view texto, bool& ok);

std::string indISSToStr(TpcnindISS valor);
TpcnindISS StrToindISS(std::string_view texto, bool& ok);

std::string IndSomaPISSTToStr(TIndSomaPISST valor);
TIndSomaPISST StrToIndSomaPISST(std::string_view texto, bool& ok);

std::string IndSomaCOFINSSTToStr(TIndSomaCOFINSST valor);
TIndSomaCOFINSST StrToIndSomaCOFINSST(std::string_view texto, bool& ok);

std::string TipoOperacaoToStr(TpcnTipoOperacao valor);
TpcnTipoOperacao StrToTipoOperacao(std::string_view texto, bool& ok);

std::string CondicaoVeiculoToStr(TpcnCondicaoVeiculo valor);
TpcnCondicaoVeiculo StrToCondicaoVeiculo(std::string_view texto, bool& ok);

std::string TipoArmaToStr(TpcnTipoArma valor);
TpcnTipoArma StrToTipoArma(std::string_view texto, bool& ok);

std::string IndEscalaToStr(TpcnIndEscala valor);
TpcnIndEscala StrToIndEscala(std::string_view texto, bool& ok);

std::string ModalidadeFreteToStr(TpcnModalidadeFrete valor);
TpcnModalidadeFrete StrToModalidadeFrete(std::string_view texto, bool& ok);

std::string tpAtoToStr(TtpAto valor);
TtpAto StrTotpAto(std::string_view texto, bool& ok);

std::string indImportToStr(TindImport valor);
TindImport StrToindImport(std::string_view texto, bool& ok);

std::string motRedAdRemToStr(TmotRedAdRem valor);
TmotRedAdRem StrTomotRedAdRem(std::string_view texto, bool& ok);

// Exact, raising "Valor string inválido para TtpGuia: <texto>" on a miss.
std::string tpGuiaToStr(TtpGuia valor);
TtpGuia StrTotpGuia(std::string_view texto);

// Exact, raising "Valor string inválido para TTpCredPresIBSZFM: <texto>" on a miss.
std::string TpCredPresIBSZFMToStr(TTpCredPresIBSZFM valor);
TTpCredPresIBSZFM StrToTpCredPresIBSZFM(std::string_view texto);

}  // namespace pcnConversaoNFe

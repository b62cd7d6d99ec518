/*
 * Maps the item, tax, transport and payment enumerations to their XML codes through constexpr
 * tables built in the anonymous namespace. Most tables list one code per enumerator in value order
 * and are turned into pairs, which EnumeradoToStr and StrToEnumerado search case-insensitively,
 * with ok reporting a miss. The ParesEmOrdemMaisNaoInformado tables also carry the not-informed
 * value for the empty text. Code-only tables are read by CodigoDe, which indexes by the value, and
 * by ProcurarCodigoOuFalhar, which matches exactly and raises naming the enumeration. Each public
 * function hands its argument to one table.
 */
#include "nfe/conversao/conversao_nfe_itens.h"

#include <array>

namespace pcnConversaoNFe {

namespace {

using conversao::CodigoDe;
using conversao::CodigosEmOrdem;
using conversao::EnumeradoToStr;
using conversao::Par;
using conversao::ParesEmOrdem;
using conversao::ParesEmOrdemMaisNaoInformado;
using conversao::ProcurarCodigoOuFalhar;
using conversao::StrToEnumerado;

// Kept as a named code array because the writer and both readers share it. The writer indexes it,
// so ipNenhum (ordinal 3) writes as the empty text. The exact reader searches it directly, while
// kIndicadorPagamento wraps it for the case-insensitive reader.
constexpr auto kCodigosIndicadorPagamento = CodigosEmOrdem<TpcnIndicadorPagamento>("0", "1", "2", "");
constexpr auto kIndicadorPagamento = ParesEmOrdem(kCodigosIndicadorPagamento);
constexpr auto kDeterminacaoBaseIcms =
    ParesEmOrdem(CodigosEmOrdem<TpcnDeterminacaoBaseIcms>("0", "1", "2", "3", ""));
// Ordinals 0 to 6 take "0" to "6". The added not-informed pair lets a left-out modBCST read as 255
// with ok true instead of being a miss.
constexpr auto kDeterminacaoBaseIcmsST = ParesEmOrdemMaisNaoInformado(
    CodigosEmOrdem<TpcnDeterminacaoBaseIcmsST>("0", "1", "2", "3", "4", "5", "6"));
// Codes jump from "12" to "16" and "90": mdiOlimpiadaRio2016 (ordinal 12) writes "16" and
// mdiSolicitadoFisco (13) writes "90", so "13" to "15" are misses.
constexpr auto kMotivoDesoneracaoICMS = ParesEmOrdemMaisNaoInformado(CodigosEmOrdem<TpcnMotivoDesoneracaoICMS>(
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "16", "90"));
// Codes follow the enumerator order, not numeric order: ipi49 (ordinal 1) writes "49" and ipi01
// (ordinal 4) writes "01".
constexpr auto kCstIpi = ParesEmOrdem(CodigosEmOrdem<TpcnCstIpi>(
    "00", "49", "50", "99", "01", "02", "03", "04", "05", "51", "52", "53", "54", "55"));
constexpr auto kIndicadorProcesso =
    ParesEmOrdem(CodigosEmOrdem<TpcnIndicadorProcesso>("0", "1", "2", "3", "4", "9"));
// Descriptions, not codes, indexed by value; only IndicadorProcessoToDescrStr uses this table, so
// a description is never read back here.
constexpr auto kDescricoesIndicadorProcesso = CodigosEmOrdem<TpcnIndicadorProcesso>(
    "SEFAZ", "JUSTIÇA FEDERAL", "JUSTIÇA ESTADUAL", "SECEX / RFB", "CONFAZ", "OUTROS");

// "0" comes first: an unreadable indTot leaves the item out of the total.
constexpr std::array<Par<TpcnIndicadorTotal>, 2> kIndicadorTotal{{
    {"0", TpcnIndicadorTotal::itNaoSomaTotalNFe},
    {"1", TpcnIndicadorTotal::itSomaTotalNFe},
}};

// The empty code comes first, so a miss reads as ISSQNcSitTribVazio, the same value as the empty
// text, and only ok tells them apart. Case-insensitive reading makes "n" give ISSQNcSitTribNORMAL.
constexpr auto kISSQNcSitTrib = ParesEmOrdem(CodigosEmOrdem<TpcnISSQNcSitTrib>("", "N", "R", "S", "I"));
// Position, not number, decides each value: "90" at position 15 is fpSemPagamento, "91" at
// position 21 is fpPagamentoPosterior, and a miss gives fpDinheiro.
constexpr auto kFormaPagamento = ParesEmOrdem(CodigosEmOrdem<TpcnFormaPagamento>(
    "01", "02", "03", "04", "05", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19",
    "90",  // fpSemPagamento
    "98",  // fpRegimeEspecial
    "99",  // fpOutro
    "20", "21", "22",
    "91",  // fpPagamentoPosterior
    "23", "24"));
// Twenty-eight codes for the 28 enumerators; bcOutros, the last, writes "99", and the not-informed
// pair handles a left-out tBand.
constexpr auto kBandeiraCartao = ParesEmOrdemMaisNaoInformado(CodigosEmOrdem<TpcnBandeiraCartao>(
    "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13", "14", "15", "16",
    "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27",
    "99"));  // bcOutros
constexpr auto kTipoViaTransp = ParesEmOrdem(CodigosEmOrdem<TpcnTipoViaTransp>(
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"));
constexpr auto kTipoIntermedio = ParesEmOrdem(CodigosEmOrdem<TpcnTipoIntermedio>("1", "2", "3"));
constexpr auto kIndISS = ParesEmOrdem(CodigosEmOrdem<TpcnindISS>("1", "2", "3", "4", "5", "6", "7"));
// Here and in kIndSomaCOFINSST the empty code is first, so an unknown text and an empty one both
// give the Nenhum value and only ok differs.
constexpr auto kIndSomaPISST = ParesEmOrdem(CodigosEmOrdem<TIndSomaPISST>("", "0", "1"));
constexpr auto kIndSomaCOFINSST = ParesEmOrdem(CodigosEmOrdem<TIndSomaCOFINSST>("", "0", "1"));
// toOutros writes "0" though it is the last enumerator, and a miss gives toVendaConcessionaria.
constexpr auto kTipoOperacao = ParesEmOrdem(CodigosEmOrdem<TpcnTipoOperacao>("1", "2", "3", "0"));
constexpr auto kCondicaoVeiculo = ParesEmOrdem(CodigosEmOrdem<TpcnCondicaoVeiculo>("1", "2", "3"));
constexpr auto kTipoArma = ParesEmOrdem(CodigosEmOrdem<TpcnTipoArma>("0", "1"));
// A lowercase "s" or "n" still matches; the empty text gives ieNenhum, with ok true.
constexpr auto kIndEscala = ParesEmOrdem(CodigosEmOrdem<TpcnIndEscala>("S", "N", ""));
constexpr auto kModalidadeFrete =
    ParesEmOrdem(CodigosEmOrdem<TpcnModalidadeFrete>("0", "1", "2", "3", "4", "9"));
constexpr auto kTpAto = ParesEmOrdem(CodigosEmOrdem<TtpAto>("", "08", "10", "12", "14", "15"));
constexpr auto kIndImport = ParesEmOrdem(CodigosEmOrdem<TindImport>("0", "1"));
constexpr auto kMotRedAdRem = ParesEmOrdem(CodigosEmOrdem<TmotRedAdRem>("1", "9"));

// Code-only tables, read exactly through ProcurarCodigoOuFalhar, so an unknown text raises rather
// than falling back; the empty code is ordinal 0, tpgNenhum and tcpNenhum.
constexpr auto kTpGuia = CodigosEmOrdem<TtpGuia>("", "1", "2", "3", "4", "5", "6", "7");
constexpr auto kTpCredPresIBSZFM = CodigosEmOrdem<TTpCredPresIBSZFM>("", "0", "1", "2", "3", "4");

}  // namespace

std::string IndicadorPagamentoToStr(TpcnIndicadorPagamento valor) {
  return CodigoDe(kCodigosIndicadorPagamento, valor);
}
// Case-insensitive with a fallback: "7" gives ipVista with ok false.
TpcnIndicadorPagamento StrToIndicadorPagamento(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kIndicadorPagamento);
}
// Exact match on the same codes: "7" raises with "TpcnIndicadorPagamento" in the message, and the
// empty text gives ipNenhum.
TpcnIndicadorPagamento StrToIndicadorPagamento(std::string_view texto) {
  return ProcurarCodigoOuFalhar(kCodigosIndicadorPagamento, texto, "TpcnIndicadorPagamento");
}

std::string DeterminacaoBaseIcmsToStr(TpcnDeterminacaoBaseIcms valor) {
  return EnumeradoToStr(valor, kDeterminacaoBaseIcms);
}
TpcnDeterminacaoBaseIcms StrToDeterminacaoBaseIcms(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kDeterminacaoBaseIcms);
}

std::string DeterminacaoBaseIcmsSTToStr(TpcnDeterminacaoBaseIcmsST valor) {
  return EnumeradoToStr(valor, kDeterminacaoBaseIcmsST);
}
TpcnDeterminacaoBaseIcmsST StrToDeterminacaoBaseIcmsST(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kDeterminacaoBaseIcmsST);
}

std::string MotivoDesoneracaoICMSToStr(TpcnMotivoDesoneracaoICMS valor) {
  return EnumeradoToStr(valor, kMotivoDesoneracaoICMS);
}
TpcnMotivoDesoneracaoICMS StrToMotivoDesoneracaoICMS(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kMotivoDesoneracaoICMS);
}

std::string CstIpiToStr(TpcnCstIpi valor) { return EnumeradoToStr(valor, kCstIpi); }
TpcnCstIpi StrToCstIpi(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kCstIpi); }

std::string IndicadorProcessoToStr(TpcnIndicadorProcesso valor) { return EnumeradoToStr(valor, kIndicadorProcesso); }
TpcnIndicadorProcesso StrToIndicadorProcesso(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kIndicadorProcesso);
}
// Indexed by value: ipCONFAZ (ordinal 4) gives "CONFAZ".
std::string IndicadorProcessoToDescrStr(TpcnIndicadorProcesso valor) {
  return CodigoDe(kDescricoesIndicadorProcesso, valor);
}

std::string IndicadorTotalToStr(TpcnIndicadorTotal valor) { return EnumeradoToStr(valor, kIndicadorTotal); }
TpcnIndicadorTotal StrToIndicadorTotal(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kIndicadorTotal);
}

std::string ISSQNcSitTribToStr(TpcnISSQNcSitTrib valor) { return EnumeradoToStr(valor, kISSQNcSitTrib); }
TpcnISSQNcSitTrib StrToISSQNcSitTrib(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kISSQNcSitTrib);
}

std::string FormaPagamentoToStr(TpcnFormaPagamento valor) { return EnumeradoToStr(valor, kFormaPagamento); }
TpcnFormaPagamento StrToFormaPagamento(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kFormaPagamento);
}

std::string BandeiraCartaoToStr(TpcnBandeiraCartao valor) { return EnumeradoToStr(valor, kBandeiraCartao); }
TpcnBandeiraCartao StrToBandeiraCartao(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kBandeiraCartao);
}

std::string TipoViaTranspToStr(TpcnTipoViaTransp valor) { return EnumeradoToStr(valor, kTipoViaTransp); }
TpcnTipoViaTransp StrToTipoViaTransp(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kTipoViaTransp);
}

std::string TipoIntermedioToStr(TpcnTipoIntermedio valor) { return EnumeradoToStr(valor, kTipoIntermedio); }
TpcnTipoIntermedio StrToTipoIntermedio(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kTipoIntermedio);
}

std::string indISSToStr(TpcnindISS valor) { return EnumeradoToStr(valor, kIndISS); }
TpcnindISS StrToindISS(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kIndISS); }

std::string IndSomaPISSTToStr(TIndSomaPISST valor) { return EnumeradoToStr(valor, kIndSomaPISST); }
TIndSomaPISST StrToIndSomaPISST(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kIndSomaPISST);
}

std::string IndSomaCOFINSSTToStr(TIndSomaCOFINSST valor) { return EnumeradoToStr(valor, kIndSomaCOFINSST); }
TIndSomaCOFINSST StrToIndSomaCOFINSST(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kIndSomaCOFINSST);
}

std::string TipoOperacaoToStr(TpcnTipoOperacao valor) { return EnumeradoToStr(valor, kTipoOperacao); }
TpcnTipoOperacao StrToTipoOperacao(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kTipoOperacao);
}

std::string CondicaoVeiculoToStr(TpcnCondicaoVeiculo valor) { return EnumeradoToStr(valor, kCondicaoVeiculo); }
TpcnCondicaoVeiculo StrToCondicaoVeiculo(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kCondicaoVeiculo);
}

std::string TipoArmaToStr(TpcnTipoArma valor) { return EnumeradoToStr(valor, kTipoArma); }
TpcnTipoArma StrToTipoArma(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kTipoArma); }

std::string IndEscalaToStr(TpcnIndEscala valor) { return EnumeradoToStr(valor, kIndEscala); }
TpcnIndEscala StrToIndEscala(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kIndEscala); }

std::string ModalidadeFreteToStr(TpcnModalidadeFrete valor) { return EnumeradoToStr(valor, kModalidadeFrete); }
TpcnModalidadeFrete StrToModalidadeFrete(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kModalidadeFrete);
}

std::string tpAtoToStr(TtpAto valor) { return EnumeradoToStr(valor, kTpAto); }
TtpAto StrTotpAto(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kTpAto); }

std::string indImportToStr(TindImport valor) { return EnumeradoToStr(valor, kIndImport); }
TindImport StrToindImport(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kIndImport); }

std::string motRedAdRemToStr(TmotRedAdRem valor) { return EnumeradoToStr(valor, kMotRedAdRem); }
TmotRedAdRem StrTomotRedAdRem(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kMotRedAdRem); }

// tpgNenhum writes the empty text and tpgGuiaFlorestal (ordinal 7) writes "7".
std::string tpGuiaToStr(TtpGuia valor) { return CodigoDe(kTpGuia, valor); }
TtpGuia StrTotpGuia(std::string_view texto) { return ProcurarCodigoOuFalhar(kTpGuia, texto, "TtpGuia"); }

// Each code here sits one behind its ordinal after the empty one: tcpSemCredito (ordinal 1) writes
// "0" and tcpBensInformaticaOutros (ordinal 5) writes "4".
std::string TpCredPresIBSZFMToStr(TTpCredPresIBSZFM valor) { return CodigoDe(kTpCredPresIBSZFM, valor); }
TTpCredPresIBSZFM StrToTpCredPresIBSZFM(std::string_view texto) {
  return ProcurarCodigoOuFalhar(kTpCredPresIBSZFM, texto, "TTpCredPresIBSZFM");
}

}  // namespace pcnConversaoNFe

/*
 * The functions convert NF-e enumerations to and from their XML codes and map each web-service
 * layout to its service name and schema. Most enumerations use pair tables built from
 * value-ordered code lists. Their readers, built on StrToEnumerado, report a miss through ok and
 * do not raise. The debit and credit note types instead use plain code lists, whose readers raise
 * on a miss. Lookups keyed by ordinal (layout to schema, version to number, QR-code version to
 * number) check the ordinal against the table size and fall back to schErro or 0.0. Every table
 * sits in an anonymous namespace and is built at compile time.
 */
#include "nfe/conversao/conversao_nfe.h"

#include <array>

namespace pcnConversaoNFe {

namespace {

using conversao::CodigosEmOrdem;
using conversao::EnumeradoToStr;
using conversao::Par;
using conversao::ParesEmOrdem;
using conversao::StrToEnumerado;

constexpr auto kModeloDF = ParesEmOrdem(CodigosEmOrdem<TpcnModeloDF>("55", "65"));
// The version codes keep their trailing zero ("3.10", "4.00"), which VersaoDFToDbl drops. No text
// reader for this table exists here; numbers go through DblToVersaoDF.
constexpr auto kVersaoDF = ParesEmOrdem(CodigosEmOrdem<TpcnVersaoDF>("2.00", "3.00", "3.10", "4.00"));
// The codes "0" to "3" equal the ordinals, just as the numbers returned by VersaoQrCodeToDbl do.
constexpr auto kVersaoQrCode = ParesEmOrdem(CodigosEmOrdem<TpcnVersaoQrCode>("0", "1", "2", "3"));
constexpr auto kDestinoOperacao = ParesEmOrdem(CodigosEmOrdem<TpcnDestinoOperacao>("1", "2", "3"));
constexpr auto kConsumidorFinal = ParesEmOrdem(CodigosEmOrdem<TpcnConsumidorFinal>("0", "1"));
// The last value writes "9" rather than "6", since the codes follow the value order and not a
// sequence.
constexpr auto kPresencaComprador =
    ParesEmOrdem(CodigosEmOrdem<TpcnPresencaComprador>("0", "1", "2", "3", "4", "5", "9"));
// The first value pairs with the empty code, so an absent indIntermed matches a pair.
constexpr auto kIndIntermed = ParesEmOrdem(CodigosEmOrdem<TindIntermed>("", "0", "1"));
constexpr auto kFinalidadeNFe =
    ParesEmOrdem(CodigosEmOrdem<TpcnFinalidadeNFe>("1", "2", "3", "4", "5", "6"));
// The first value pairs with the empty code and the others with "2B" to "2D".
constexpr auto kECFModRef = ParesEmOrdem(CodigosEmOrdem<TpcnECFModRef>("", "2B", "2C", "2D"));
// "9" comes before "8" and "4" is missing, because the codes follow the value order of
// TpcnTipoAutor.
constexpr auto kTipoAutor =
    ParesEmOrdem(CodigosEmOrdem<TpcnTipoAutor>("1", "2", "3", "5", "6", "9", "8"));
constexpr auto kIndOperacao = ParesEmOrdem(CodigosEmOrdem<TpcnIndOperacao>("1", "2", "3"));
// The third value, not the first, pairs with the empty code.
constexpr auto kAutorizacao = ParesEmOrdem(CodigosEmOrdem<TAutorizacao>("0", "1", ""));
constexpr auto kTpMotivo = ParesEmOrdem(CodigosEmOrdem<TtpMotivo>("1", "2", "3", "4"));

// An issuer without CRT is taken as under the normal regime.
constexpr std::array<Par<TpcnCRT>, 5> kCRT{{
    {"", TpcnCRT::crtRegimeNormal},
    {"1", TpcnCRT::crtSimplesNacional},
    {"2", TpcnCRT::crtSimplesExcessoReceita},
    {"3", TpcnCRT::crtRegimeNormal},
    {"4", TpcnCRT::crtMEI},
}};

// Unlike the pair tables above, these plain lists back the raising readers StrTotpNFDebito and
// StrTotpNFCredito. Each list gives the empty code to its first value.
constexpr auto kTpNFDebito =
    CodigosEmOrdem<TtpNFDebito>("", "01", "02", "03", "04", "05", "06", "07", "08");
constexpr auto kTpNFCredito = CodigosEmOrdem<TtpNFCredito>("", "01", "02", "03", "04", "05", "06");

using L = TLayOut;
// The three URL layouts have no service of their own.
constexpr std::array<Par<L>, 17> kServicos{{
    {"NfeRecepcao", L::LayNfeRecepcao},
    {"NfeRetRecepcao", L::LayNfeRetRecepcao},
    {"NfeCancelamento", L::LayNfeCancelamento},
    {"NfeInutilizacao", L::LayNfeInutilizacao},
    {"NfeConsultaProtocolo", L::LayNfeConsulta},
    {"NfeStatusServico", L::LayNfeStatusServico},
    {"NfeConsultaCadastro", L::LayNfeCadastro},
    {"RecepcaoEvento", L::LayNFeCCe},
    {"RecepcaoEvento", L::LayNFeEvento},
    {"RecepcaoEvento", L::LayNFeEventoAN},
    {"NfeConsultaDest", L::LayNFeConsNFeDest},
    {"NfeDownloadNF", L::LayNFeDownloadNFe},
    {"NfeAutorizacao", L::LayNfeAutorizacao},
    {"NfeRetAutorizacao", L::LayNfeRetAutorizacao},
    {"AdministrarCSCNFCe", L::LayAdministrarCSCNFCe},
    {"NFeDistribuicaoDFe", L::LayDistDFeInt},
    {"EventoEPEC", L::LayNFCeEPEC},
}};

using S = TSchemaNFe;
// The table holds one schema per TLayOut in value order, 20 entries in all. LayNfeRecepcao and
// LayNfeAutorizacao share schNfe, the three event layouts share schenvEvento, and the three URL
// layouts get schErro.
constexpr auto kSchemaDoLayOut = conversao::ValoresEmOrdem<TLayOut, TSchemaNFe>(
    S::schNfe,             // LayNfeRecepcao
    S::schconsReciNFe,     // LayNfeRetRecepcao
    S::schcancNFe,         // LayNfeCancelamento
    S::schInutNFe,         // LayNfeInutilizacao
    S::schconsSitNFe,      // LayNfeConsulta
    S::schconsStatServ,    // LayNfeStatusServico
    S::schconsCad,         // LayNfeCadastro
    S::schenvEvento,       // LayNFeCCe
    S::schenvEvento,       // LayNFeEvento
    S::schenvEvento,       // LayNFeEventoAN
    S::schconsNFeDest,     // LayNFeConsNFeDest
    S::schdownloadNFe,     // LayNFeDownloadNFe
    S::schNfe,             // LayNfeAutorizacao
    S::schretEnviNFe,      // LayNfeRetAutorizacao
    S::schadmCscNFCe,      // LayAdministrarCSCNFCe
    S::schdistDFeInt,      // LayDistDFeInt
    S::scheventoEPEC,      // LayNFCeEPEC
    S::schErro,            // LayNFeURLQRCode
    S::schErro,            // LayURLConsultaNFe
    S::schErro);           // LayURLConsultaNFCe

// The identifiers without their "sch" prefix.
constexpr auto kNomesSchema = CodigosEmOrdem<TSchemaNFe>(
    "Erro", "Nfe", "cancNFe", "InutNFe", "EnvCCe", "EnvEventoCancNFe", "EnvConfRecebto",
    "EnvEPEC", "consReciNFe", "consSitNFe", "consStatServ", "consCad", "envEvento",
    "consNFeDest", "downloadNFe", "retEnviNFe", "admCscNFCe", "distDFeInt", "eventoEPEC",
    "CancSubst", "PedProrrog1", "PedProrrog2", "CanPedProrrog1", "CanPedProrrog2",
    "ManifDestConfirmacao", "ManifDestCiencia", "ManifDestDesconhecimento",
    "ManifDestOperNaoRealizada", "CompEntrega", "CancCompEntrega", "AtorInteressadoNFe",
    "InsucessoEntregaNFe", "CancInsucessoEntregaNFe", "ConcFinanceira", "CancConcFinanceira",
    "CancGenerico", "PagIntegLibCredPresAdq", "ImporALCZFM",
    "PerecPerdaRouboFurtoTranspContratFornec", "FornecNaoRealizPagAntec", "SolicApropCredPres",
    "DestItemConsPessoal", "PerecPerdaRouboFurtoTranspContratAqu",
    "AceiteDebitoApuracaoNotaCredito", "ImobilizacaoItem", "SolicApropCredCombustivel",
    "SolicApropCredBensServicos", "ManifPedTransfCredIBSSucessao",
    "ManifPedTransfCredCBSSucessao", "AtualizacaoDataPrevisaoEntrega");

// "e" followed by the event code.
constexpr std::array<Par<S>, 34> kSchemasEvento{{
    {"e110001", S::schCancGenerico},
    {"e110110", S::schEnvCCe},
    {"e110111", S::schcancNFe},
    {"e110112", S::schCancSubst},
    {"e110140", S::schEnvEPEC},
    {"e111500", S::schPedProrrog1},
    {"e111501", S::schPedProrrog2},
    {"e111502", S::schCanPedProrrog1},
    {"e111503", S::schCanPedProrrog2},
    {"e210200", S::schManifDestConfirmacao},
    {"e210210", S::schManifDestCiencia},
    {"e210220", S::schManifDestDesconhecimento},
    {"e210240", S::schManifDestOperNaoRealizada},
    {"e110130", S::schCompEntrega},
    {"e110131", S::schCancCompEntrega},
    {"e110150", S::schAtorInteressadoNFe},
    {"e110192", S::schInsucessoEntregaNFe},
    {"e110193", S::schCancInsucessoEntregaNFe},
    {"e110750", S::schConcFinanceira},
    {"e110751", S::schCancConcFinanceira},
    {"e112110", S::schPagIntegLibCredPresAdq},
    {"e112120", S::schImporALCZFM},
    {"e112130", S::schPerecPerdaRouboFurtoTranspContratFornec},
    {"e112140", S::schFornecNaoRealizPagAntec},
    {"e211110", S::schSolicApropCredPres},
    {"e211120", S::schDestItemConsPessoal},
    {"e211124", S::schPerecPerdaRouboFurtoTranspContratAqu},
    {"e211128", S::schAceiteDebitoApuracaoNotaCredito},
    {"e211130", S::schImobilizacaoItem},
    {"e211140", S::schSolicApropCredCombustivel},
    {"e211150", S::schSolicApropCredBensServicos},
    {"e212110", S::schManifPedTransfCredIBSSucessao},
    {"e212120", S::schManifPedTransfCredCBSSucessao},
    {"e112150", S::schAtualizacaoDataPrevisaoEntrega},
}};

// These are the numbers of the four versions in value order; 3.1 is the number for the code
// "3.10".
constexpr auto kVersaoDFNumero = conversao::ValoresEmOrdem<TpcnVersaoDF, double>(2.0, 3.0, 3.1, 4.0);

}  // namespace

std::string ModeloDFToStr(TpcnModeloDF valor) { return EnumeradoToStr(valor, kModeloDF); }
// ok tells whether texto matched a pair, and callers need to check it before using the returned
// value.
TpcnModeloDF StrToModeloDF(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kModeloDF); }

std::string VersaoDFToStr(TpcnVersaoDF valor) { return EnumeradoToStr(valor, kVersaoDF); }
std::string VersaoQrCodeToStr(TpcnVersaoQrCode valor) { return EnumeradoToStr(valor, kVersaoQrCode); }

std::string DestinoOperacaoToStr(TpcnDestinoOperacao valor) { return EnumeradoToStr(valor, kDestinoOperacao); }
TpcnDestinoOperacao StrToDestinoOperacao(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kDestinoOperacao);
}

std::string ConsumidorFinalToStr(TpcnConsumidorFinal valor) { return EnumeradoToStr(valor, kConsumidorFinal); }
TpcnConsumidorFinal StrToConsumidorFinal(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kConsumidorFinal);
}

std::string PresencaCompradorToStr(TpcnPresencaComprador valor) {
  return EnumeradoToStr(valor, kPresencaComprador);
}
TpcnPresencaComprador StrToPresencaComprador(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kPresencaComprador);
}

std::string IndIntermedToStr(TindIntermed valor) { return EnumeradoToStr(valor, kIndIntermed); }
// The empty text matches the first value's pair, so ok stays true for a missing indIntermed.
TindIntermed StrToIndIntermed(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kIndIntermed); }

std::string FinalidadeNFeToStr(TpcnFinalidadeNFe valor) { return EnumeradoToStr(valor, kFinalidadeNFe); }
TpcnFinalidadeNFe StrToFinalidadeNFe(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kFinalidadeNFe);
}

std::string CRTToStr(TpcnCRT valor) { return EnumeradoToStr(valor, kCRT); }
// Both "" and "3" pair with crtRegimeNormal, so an issuer with no CRT and one sending "3" read the
// same.
TpcnCRT StrToCRT(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kCRT); }

std::string ECFModRefToStr(TpcnECFModRef valor) { return EnumeradoToStr(valor, kECFModRef); }
TpcnECFModRef StrToECFModRef(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kECFModRef); }

std::string TipoAutorToStr(TpcnTipoAutor valor) { return EnumeradoToStr(valor, kTipoAutor); }
TpcnTipoAutor StrToTipoAutor(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kTipoAutor); }

std::string IndOperacaoToStr(TpcnIndOperacao valor) { return EnumeradoToStr(valor, kIndOperacao); }
TpcnIndOperacao StrToIndOperacao(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kIndOperacao);
}

std::string AutorizacaoToStr(TAutorizacao valor) { return EnumeradoToStr(valor, kAutorizacao); }
// The empty text matches the third value, and "0" the first.
TAutorizacao StrToAutorizacao(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kAutorizacao); }

std::string tpMotivoToStr(TtpMotivo valor) { return EnumeradoToStr(valor, kTpMotivo); }
TtpMotivo StrTotpMotivo(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kTpMotivo); }

// This is the exact conversion through CodigoDe, so the first value writes the empty text.
std::string tpNFDebitoToStr(TtpNFDebito valor) { return conversao::CodigoDe(kTpNFDebito, valor); }
// The function raises with the name TtpNFDebito when texto is none of the nine codes; the empty
// text gives the first value.
TtpNFDebito StrTotpNFDebito(std::string_view texto) {
  return conversao::ProcurarCodigoOuFalhar(kTpNFDebito, texto, "TtpNFDebito");
}

std::string tpNFCreditoToStr(TtpNFCredito valor) { return conversao::CodigoDe(kTpNFCredito, valor); }
// The list has seven codes, the empty one for the first value followed by "01" to "06"; any other
// text raises naming TtpNFCredito.
TtpNFCredito StrTotpNFCredito(std::string_view texto) {
  return conversao::ProcurarCodigoOuFalhar(kTpNFCredito, texto, "TtpNFCredito");
}

// LayNFeCCe, LayNFeEvento and LayNFeEventoAN all write "RecepcaoEvento". The three URL layouts
// have no pair in kServicos.
std::string LayOutToServico(TLayOut valor) { return EnumeradoToStr(valor, kServicos); }
// "RecepcaoEvento" matches three pairs, so only one of those layouts can come back; ok tells
// whether any pair matched.
TLayOut ServicoToLayOut(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kServicos); }

// The bound check sends any ordinal past the 20 entries to schErro rather than reading beyond the
// table. Example: LayNfeAutorizacao, at ordinal 12, gives schNfe.
TSchemaNFe LayOutToSchema(TLayOut valor) {
  const std::size_t i = conversao::Ordinal(valor);
  return i < kSchemaDoLayOut.size() ? kSchemaDoLayOut[i] : TSchemaNFe::schErro;
}

// The function writes the identifier without its "sch" prefix, taken by ordinal, so schcancNFe
// gives "cancNFe".
std::string SchemaNFeToStr(TSchemaNFe valor) { return conversao::CodigoDe(kNomesSchema, valor); }
// Only the 34 event schemas have a pair. schcancNFe is in both tables, so it gives "cancNFe" from
// SchemaNFeToStr and "e110111" from this function.
std::string SchemaEventoToStr(TSchemaNFe valor) { return EnumeradoToStr(valor, kSchemasEvento); }

// Every value other than moNFCe gives "NFe", including an ordinal outside the enumeration.
std::string ModeloDFToPrefixo(TpcnModeloDF valor) { return valor == TpcnModeloDF::moNFCe ? "NFCe" : "NFe"; }

// Example: ve310 has ordinal 2 and gives 3.1. An ordinal past the four entries gives 0.0.
double VersaoDFToDbl(TpcnVersaoDF valor) {
  const std::size_t i = conversao::Ordinal(valor);
  return i < kVersaoDFNumero.size() ? kVersaoDFNumero[i] : 0.0;
}

TpcnVersaoDF DblToVersaoDF(double numero, bool& ok) {
  // ok is set true on every path, because every number, NaN included, maps to one of the four
  // versions.
  ok = true;
  // 3.1 in extended precision lies below the double nearest to 3.1, so a version
  // written as 3.10 is never taken for 3.00. Asking "at least" keeps NaN at ve200.
  if (numero >= 4.0) return TpcnVersaoDF::ve400;
  // Any number from 3.1 up to below 4.0 lands here; for example, 3.5 gives ve310.
  if (static_cast<long double>(numero) >= 3.1L) return TpcnVersaoDF::ve310;
  // Example: 3.05 stops here as ve300, while 2.0, 0 and any negative number fall through to ve200.
  if (numero >= 3.0) return TpcnVersaoDF::ve300;
  return TpcnVersaoDF::ve200;
}

double VersaoQrCodeToDbl(TpcnVersaoQrCode valor) {
  const std::size_t i = conversao::Ordinal(valor);
  // The function returns the ordinal itself, which equals the code, so the value written "2" gives
  // 2.0. An ordinal at or past the value count gives 0.0.
  return i < conversao::kQuantidade<TpcnVersaoQrCode> ? static_cast<double>(i) : 0.0;
}

}  // namespace pcnConversaoNFe

/*
 * Each table holds, at position n, the XML code of the enumerator whose ordinal is n, so it needs
 * exactly one code per enumerator, listed in declaration order. Inserting an enumerator without
 * inserting its code here shifts every later code. An empty string is the code of the enumerator
 * that stands for an absent field. The codes need not be ascending or unique, because each table
 * follows its enumeration and not the codes.
 */
#pragma once
// The code tables of the shared DF-e enumerations, in value order. Both the exact
// conversions (conversao_dfe.cpp) and the pair conversions (conversao_pcn.cpp) read
// them, so the two can never disagree on a code.
#include "nfe/conversao/conversao_dfe.h"

namespace conversao::dfe {

inline constexpr auto kTipoImpressao = CodigosEmOrdem<TDUDeTipoImpressao>("0", "1", "2", "3", "4", "5");
inline constexpr auto kTipoAmbiente = CodigosEmOrdem<TDUDeTipoAmbiente>("1", "2");
inline constexpr auto kTipoEmissao =
    CodigosEmOrdem<TDUDeTipoEmissao>("1", "2", "3", "4", "5", "6", "7", "8", "9");
inline constexpr auto kProcessoEmissao = CodigosEmOrdem<TDUDeProcessoEmissao>("0", "1", "2", "3", "4");
// tieSim writes "1" and tieNao writes "0", so at ordinals 1 and 2 the codes run the opposite way
// to the ordinals.
inline constexpr auto kIndicadorEx = CodigosEmOrdem<TIndicadorEx>("", "1", "0");
inline constexpr auto kSituacaoDFe = CodigosEmOrdem<TSituacaoDFe>("1", "2", "3", "4");
inline constexpr auto kTipoNFe = CodigosEmOrdem<TTipoNFe>("0", "1");
inline constexpr auto kModal = CodigosEmOrdem<TModal>("01", "02", "03", "04", "05", "06");
// oeVazio comes last, at ordinal 10, so its empty code sits after "9" rather than first.
inline constexpr auto kOrigemMercadoria =
    CodigosEmOrdem<TOrigemMercadoria>("0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "");

// The table gives a code to all 34 values, but "10", "20", "41", "60" and "90" each appear more
// than once. A code alone therefore cannot tell which value wrote it, and conversao_dfe.cpp has no
// exact reader for this table.
inline constexpr auto kCSTIcms = CodigosEmOrdem<TCSTIcms>(
    "", "00", "10", "20", "30", "40", "41", "45", "50", "51", "60", "70", "80", "81", "90",
    "90",  // cstICMSOutraUF
    "SN",  // cstICMSSN
    "10", "90", "41", "60",  // cstPart10, cstPart90, cstRep41, cstRep60
    "02", "15", "53", "61", "01", "12", "13", "14", "21", "72", "73", "74",
    "20");  // cstPart20

inline constexpr auto kCSOSNIcms = CodigosEmOrdem<TCSOSNIcms>(
    "", "101", "102", "103", "201", "202", "203", "300", "400", "500", "900");

// There are 33 entries, matching the enumerators one for one; the codes jump from "09" to "49" and
// from "75" to "98".
inline constexpr auto kCSTPis = CodigosEmOrdem<TCSTPis>(
    "01", "02", "03", "04", "05", "06", "07", "08", "09", "49", "50", "51", "52", "53", "54", "55", "56",
    "60", "61", "62", "63", "64", "65", "66", "67", "70", "71", "72", "73", "74", "75", "98", "99");
inline constexpr auto kCSTCofins = CodigosEmOrdem<TCSTCofins>(
    "01", "02", "03", "04", "05", "06", "07", "08", "09", "49", "50", "51", "52", "53", "54", "55", "56",
    "60", "61", "62", "63", "64", "65", "66", "67", "70", "71", "72", "73", "74", "75", "98", "99");

inline constexpr auto kTpIntegra = CodigosEmOrdem<TtpIntegra>("", "1", "2");
inline constexpr auto kIndIEDest = CodigosEmOrdem<TindIEDest>("1", "2", "9");
// RTISSNenhum is the last value, at ordinal 6, so its "0" comes after "6". A field left at the
// first value writes "1".
inline constexpr auto kRegTribISSQN = CodigosEmOrdem<TRegTribISSQN>("1", "2", "3", "4", "5", "6", "0");
inline constexpr auto kIndIncentivo = CodigosEmOrdem<TindIncentivo>("1", "2");
// tcgNenhum takes the empty code, so an absent tpEnteGov reads back as tcgNenhum and not as a
// miss.
inline constexpr auto kTpEnteGov = CodigosEmOrdem<TtpEnteGov>("", "1", "2", "3", "4", "5", "6");
inline constexpr auto kTpOperGov = CodigosEmOrdem<TtpOperGov>("", "1", "2", "3", "4");
inline constexpr auto kCSTIBSCBS = CodigosEmOrdem<TCSTIBSCBS>(
    "", "000", "010", "011", "200", "220", "221", "222", "400", "410", "510", "515", "550", "620", "800",
    "810", "811", "820", "830");
inline constexpr auto kCCredPres = CodigosEmOrdem<TcCredPres>(
    "", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13");
inline constexpr auto kIndAceitacao = CodigosEmOrdem<TIndAceitacao>("0", "1");

}  // namespace conversao::dfe

/*
 * Declares the cloud enumerations and the helpers that turn their values into text and back.
 * VELMORA_ENUM writes each enum class together with a TEnumInfo specialisation whose Names() holds
 * the enumerators' identifiers in declaration order, so a value's underlying number is its index
 * in that list. TEnumHelper reads Names() in both directions: by index for a name, and by linear
 * search for a value. The per-enumeration helper structs either forward to TEnumHelper or are
 * defined in types.cpp with texts of their own that differ from the identifiers.
 */
#pragma once
// The cloud service's enumerations. Their identifiers are also their texts on the
// wire and in query parameters, so each is declared once with the macro below, which
// keeps the identifier list for the JSON mapping.
#include <string>
#include <string_view>
#include <vector>

namespace velmora_detail {
// Returns one trimmed identifier per comma-separated piece of the list. The stringised argument
// list arrives with the macro call's whitespace collapsed to single spaces, which the trim
// removes.
std::vector<std::string> SplitIdentifiers(std::string_view list);
}

// Only declared, so an enumeration not written with VELMORA_ENUM has no Names(), and TEnumHelper
// for it does not compile.
template <typename E>
struct TEnumInfo;  // specialised by VELMORA_ENUM

// The names list is built on the first call to Names() and kept in a function-local static, so
// every later call returns the same vector by reference without splitting again. It lines up with
// the values only while no enumerator is given an explicit value, since each index is taken as the
// value.
#define VELMORA_ENUM(Name, ...)                                       \
  enum class Name { __VA_ARGS__ };                                    \
  template <>                                                         \
  struct TEnumInfo<Name> {                                            \
    static const std::vector<std::string>& Names() {                  \
      static const std::vector<std::string> names =                   \
          velmora_detail::SplitIdentifiers(#__VA_ARGS__);             \
      return names;                                                   \
    }                                                                 \
  };

VELMORA_ENUM(TDFAmbiente, taProducao, taHomologacao)
VELMORA_ENUM(TDFAuthType, atNone, atToken, atBasic)
VELMORA_ENUM(TDFBandeiraOperadora, boNull, boVisa, boMastercard, boAmericanExpress, boSorocred, boDinnersClub, boElo,
             boHipercard, boAura, boCabal, boOutras)
VELMORA_ENUM(TDFFormaEmissao, feNormal, feContingenciaScan, feContingenciaDPEC, feContingenciaSVCAN,
             feContingenciaSVCRS, feContingenciaOffline)
VELMORA_ENUM(TDFFormaPagamento, fpNull, fpDinheiro, fpCheque, fpCartaoCredito, fpCartaoDebito, fpCreditoLoja,
             fpValeAlimentacao, fpValeRefeicao, fpValePresente, fpValeCombustivel, fpBoletoBancario,
             fpDepositoBancario, fpPIX, fpTransferenciaBancaria, fpProgramaFidelidade, fpSemPagamento, fpOutros)
VELMORA_ENUM(TDFIndicadorArredondamento, iaArredondamento, iaTruncamento)
VELMORA_ENUM(TDFIndicadorIE, ieContribuinteICMS, ieIsento, ieNaoContribuinte)
VELMORA_ENUM(TDFIndicadorProducao, ipPropria, ipTerceiro)
VELMORA_ENUM(TDFModeloEmissao, meNFSe, meNFCe, meNFe)
VELMORA_ENUM(TDFModeloImpressora, miCustomPos, miBematech, miDaruma, miDatecs, miDiebold, miEpsonP2, miGPrinter,
             miPosEson, miPosStar, miSunmi, miVox, miZJiang, miExterno, miTexto)
VELMORA_ENUM(TDFMotivoCancelamento, mcErroEmissao, mcServicoNaoPrestado, mcDuplicidade, mcOutros)
VELMORA_ENUM(TDFMotivoDesoneracaoICMS, mdNenhum, mdTaxi, mdProdutorAgropecuario, mdFrotista, mdDiplomatico,
             mdUtilitarios, mdSuframa, mdVendaOrgaoPublico, mdOutros, mdDeficienciaCondutor,
             mdDeficienciaNaoCondutor, mdOlimpiadas, mdSolicitadoPeloFisco)
VELMORA_ENUM(TDFProcessoSituacao, psEmAberto, psEmProcessamento, psConcluido, psErro)
VELMORA_ENUM(TDFProcessoTipo, ptDownloadXML, ptEnvioEmail)
VELMORA_ENUM(TDFRegime, rSimplesNacional, rSimplesExcessoSublimiteReceitaBruta, rRegimeNormal)
VELMORA_ENUM(TDFReinfClassificacaoTributariaTabela08, ctNenhum, ctSimplesNacionalSubstituida,
             ctSimplesNacionalNaoSubstituida, ctSimplesNacional, ctMicroEmpreendedorIndividual, ctAgroindustria,
             ctProdutorRural, ctConsorcioSimplificado, ctOrgaoGestor, ctEntidadeSindical, ctAssociacaoDesportiva,
             ctBanco, ctSindicato, ctPessoaFisica, ctSeguradoEspecial, ctMissaoDiplomatica,
             ctEmpresaDecreto5_436_2005, ctEntidadeBeneficente, ctAdministracaoDireta, ctPessoaJuridicaGeral)
VELMORA_ENUM(TDFReinfIndicativoCprb, icNaoContribuinte, icContribuinte)
VELMORA_ENUM(TDFReinfIndicativoObra, ioNaoConstrucaoCivil, ioConstrucaoCivilTotal, ioConstrucaoCivilParcial)
VELMORA_ENUM(TDFReinfIndicativoParticipacao, ipFundoInvestimento, ipSociedade)
VELMORA_ENUM(TDFReinfRegistro, r1000, r2010, r2020, r2055, r2098, r2099, r4010, r4020)
VELMORA_ENUM(TDFReinfRelacaoPessoa, rpConjuge, rpUniaoEstavel, rpFilhoEnteado, rpIrmaoNetoBisneto, rpPaiAvoBisavo,
             rpMenorComGuarda, rpIncapaz, rpExConjuge, rpAgregadoOutros)
VELMORA_ENUM(TDFReinfSituacaoPessoaJuridica, spjNormal, spjExtincao, spjFusao, spjCisao, spjIncorporacao)
VELMORA_ENUM(TDFReinfSituacaoTransmissao, stEmAberto, stEmProcessamento, stTransmitido, stErro, stEmExclusao,
             stExcluido)
VELMORA_ENUM(TDFReinfTipoDeducao, tdPrevidenciaOficial, tdPrevidenciaPrivada, tdFundoAposentadoriaIndividual,
             tdFundacaoPrevidenciaComplementar, tdPensaoAlimenticia, tdDependentes)
VELMORA_ENUM(TDFReinfTipoEntidadeLigacao, telFundoInvestimento, telFundoInvestimentoImobiliario,
             telClubeInvestimento, telSociedadeParticipacao)
VELMORA_ENUM(TDFReinfTipoIsencaoRendimento, tirParcelaIsenta65Anos, tirDiariaViagem, tirIndenizacao,
             tirAbonoPecuniaria, tirValoresPagosTitular, tirPensaoAposentadoria, tirComplementacaoAposentadoria,
             tirAjudaCusto, tirJurosMora, tirResgatePrevidencia, tirLucrosDividendos, tirOutros)
VELMORA_ENUM(TDFReinfTipoServicoTabela06, tsLimpeza, tsVigilancia, tsConstrucaoCivil, tsNaturezaRural, tsDigitacao,
             tsDadosProcessamento, tsAcabamento, tsEmbalagem, tsAcondicionamento, tsCobranca, tsColeta, tsCopa,
             tsHotelaria, tsCorte, tsDistribuicao, tsTreinamento, tsEntregaDocumento, tsLigacaoMedidores,
             tsLeituraMedidores, tsManutencaoEquipamentos, tsMontagem, tsOperacaoMaquinas, tsOperacaoPedagio,
             tsOperacaoTransporte, tsPortariaRecepcao, tsMovimentacaoMateriais, tsPromocaoEventos, tsSecretaria,
             tsSaude, tsTelefonia, tsTrabalhoTemporario)
VELMORA_ENUM(TDFSituacaoDevolucao, sdSemDevolucao, sdRegistrado)
VELMORA_ENUM(TDFSituacaoManifesto, smSemManifesto, smCiencia, smConfirmacao, smDesconhecimento,
             smOperacaoNaoRealizada)
VELMORA_ENUM(TDFSituacaoNota, snEmAberto, snEmProcessamento, snAutorizada, snEmCancelamento, snCancelada, snErro,
             snContingencia, snDenegada, snInutilizada)
VELMORA_ENUM(TDFSituacaoRP, srNormal, srEmCancelamento, srCancelado, srBloqueado)
VELMORA_ENUM(TDFSituacaoSerieNumeracaoStatus, snsBloqueado, snsInutilizado, snsAberto)
VELMORA_ENUM(TDFStatus, sEmProcessamento, sSucesso, sErro, sEmFila)
VELMORA_ENUM(TDFStatusArquivo, saAndamento, saConcluido, saErro)
VELMORA_ENUM(TDFStatusConferencia, scEmAberto, scContado, scRecontagemSolicitada, scEmAnalise, scAprovado,
             scRejeitado)
VELMORA_ENUM(TDFTipoAlteracao, taInclusao, taAlteracao, taExclusao)
VELMORA_ENUM(TDFTipoArquivoPAF, taNull, taNFCe, taNFCeEstoqueParcial, taBlocoZ)
VELMORA_ENUM(TDFTipoConsultaDistribuicao, tcdUltimoNSU, tcdNSUEspecifico, tcdChaveEletronica)
VELMORA_ENUM(TDFTipoDebitoCredito, tdcDebito, tdcCredito)
VELMORA_ENUM(TDFTipoDocumento, tCNPJ, tCPF, tPassaporte, tNire, tNIF)
VELMORA_ENUM(TDFTipoEnvio, teSincrono, teAssincrono)
VELMORA_ENUM(TDFTipoImposto, tiIss, tiPis, tiCofins, tiCsll, tiIrrf, tiIcms, tiCbs, tiIbsEstadual, tiIbsMunicipal,
             tiImpostoSeletivo)
VELMORA_ENUM(TDFTipoIntegracaoPagamento, tipNull, tipTEF, tipPOS)
VELMORA_ENUM(TDFTipoLogradouro, tRua, tEstrada, tAvenida)
VELMORA_ENUM(TDFTipoOperacao, toEntrada, toSaida)
VELMORA_ENUM(TDFTipoPeriodo, tpcNenhum, tpcDias, tpcHoras, tpcMinutos)
VELMORA_ENUM(TDFTipoRegraDC, trServico, trDesconto, trRetencao, trDevolucao, trDeducao, trRecebimento)

// Identifier of a value ("snAutorizada"); empty for a value outside the enumeration.
template <typename E>
struct TEnumHelper {
  static std::string ToString(E value) {
    const auto& names = TEnumInfo<E>::Names();
    // Example: snAutorizada is the third enumerator of TDFSituacaoNota, so i is 2 and the result
    // is Names()[2], "snAutorizada". A value cast from a number at or past the count yields an
    // empty string.
    const auto i = static_cast<std::size_t>(value);
    return i < names.size() ? names[i] : std::string();
  }
  // Same result as ToString, under another name.
  static std::string EnumName(E value) { return ToString(value); }
  // The value of an identifier (exact spelling); false when there is none.
  static bool TryParse(std::string_view text, E& out) {
    // The comparison is exact and case-sensitive, so "SNAUTORIZADA" or " snAutorizada" is not
    // found.
    const auto& names = TEnumInfo<E>::Names();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == text) {
        // The position found is cast back to the value; out is written only on success, so on
        // failure it keeps what the caller put there.
        out = static_cast<E>(i);
        return true;
      }
    }
    // Also returned for an empty text.
    return false;
  }
};

// These four return the enumerator identifier itself, through TEnumHelper.
struct TDFSituacaoNotaHelper {
  static std::string ToString(TDFSituacaoNota v) { return TEnumHelper<TDFSituacaoNota>::ToString(v); }
};
struct TDFSituacaoRPHelper {
  static std::string ToString(TDFSituacaoRP v) { return TEnumHelper<TDFSituacaoRP>::ToString(v); }
};
struct TDFSituacaoManifestoHelper {
  static std::string ToString(TDFSituacaoManifesto v) { return TEnumHelper<TDFSituacaoManifesto>::ToString(v); }
};
struct TDFSituacaoDevolucaoHelper {
  static std::string ToString(TDFSituacaoDevolucao v) { return TEnumHelper<TDFSituacaoDevolucao>::ToString(v); }
};
// Defined in types.cpp from fixed lists rather than from Names(). ToString gives a word such as
// "TRUNCAMENTO" and ToValue a one-letter code, both chosen by the value's position.
struct TDFIndicadorArredondamentoHelper {
  static std::string ToString(TDFIndicadorArredondamento v);
  static std::string ToValue(TDFIndicadorArredondamento v);
};
struct TDFIndicadorProducaoHelper {
  static std::string ToString(TDFIndicadorProducao v);
  static std::string ToValue(TDFIndicadorProducao v);
};
struct TDFTipoAlteracaoHelper {
  static std::string ToString(TDFTipoAlteracao v);
  static std::string ToValue(TDFTipoAlteracao v);
};
// Like the helpers above, its texts come from a list in types.cpp that must keep the enumeration's
// order; it has no ToValue.
struct TDFReinfSituacaoTransmissaoHelper {
  static std::string ToString(TDFReinfSituacaoTransmissao v);
};
struct TDFProcessoTipoHelper {
  static std::string ToString(TDFProcessoTipo v);
};
// Its display texts contain spaces and an accented letter, unlike the identifiers.
struct TDFProcessoSituacaoHelper {
  static std::string ToString(TDFProcessoSituacao v);
};

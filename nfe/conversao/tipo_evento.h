#pragma once
// Event types of every DF-e kind, their six-digit codes (tpEvento) and plain names,
// and the converters from a code back to a type. One code can mean different events
// in different document kinds (seven codes belong to two types each), so a code is
// read through the converter registered for the document kind.
#include <string>
#include <string_view>

#include "nfe/conversao/enumerado.h"

enum class TDUDeTipoEvento : std::uint8_t {
  teNaoMapeado, teCCe, teCancelamento, teManifDestConfirmacao, teManifDestCiencia,
  teManifDestDesconhecimento, teManifDestOperNaoRealizada, teEncerramento, teEPEC,
  teInclusaoCondutor, teMultiModal, teRegistroPassagem, teRegistroPassagemBRId, teEPECNFe,
  teRegistroCTe, teRegistroPassagemNFeCancelado, teRegistroPassagemNFeRFID, teCTeCancelado,
  teMDFeCancelado, teVistoriaSuframa, tePedProrrog1, tePedProrrog2, teCanPedProrrog1,
  teCanPedProrrog2, teEventoFiscoPP1, teEventoFiscoPP2, teEventoFiscoCPP1, teEventoFiscoCPP2,
  teRegistroPassagemNFe, teConfInternalizacao, teCTeAutorizado, teMDFeAutorizado,
  tePrestDesacordo, teGTV, teMDFeAutorizado2, teNaoEmbarque, teMDFeCancelado2,
  teMDFeAutorizadoComCTe, teRegPasNfeProMDFe, teRegPasNfeProMDFeCte, teRegPasAutMDFeComCte,
  teCancelamentoMDFeAutComCTe, teAverbacaoExportacao, teAutCteComplementar,
  teCancCteComplementar, teCTeSubstituicao, teCTeAnulacao, teLiberacaoEPEC,
  teLiberacaoPrazoCanc, teAutorizadoRedespacho, teautorizadoRedespIntermed,
  teAutorizadoSubcontratacao, teautorizadoServMultimodal, teCancSubst, teAlteracaoPoltrona,
  teComprEntrega, teCancComprEntrega, teInclusaoDFe, teAutorizadoSubstituicao,
  teAutorizadoAjuste, teLiberacaoPrazoCancelado, tePagamentoOperacao, teExcessoBagagem,
  teEncerramentoFisco, teComprEntregaNFe, teCancComprEntregaNFe, teAtorInteressadoNFe,
  teComprEntregaCTe, teCancComprEntregaCTe, teConfirmaServMDFe, teAlteracaoPagtoServMDFe,
  teCancPrestDesacordo, teInsucessoEntregaCTe, teCancInsucessoEntregaCTe, teInsucessoEntregaNFe,
  teCancInsucessoEntregaNFe, teConcFinanceira, teCancConcFinanceira, teRegistroPassagemMDFe,
  teCancGenerico, tePagIntegLibCredPresAdq, teImporALCZFM,
  tePerecPerdaRouboFurtoTranspContratFornec, teFornecNaoRealizPagAntec, teSolicApropCredPres,
  teDestItemConsPessoal, tePerecPerdaRouboFurtoTranspContratAqu,
  teAceiteDebitoApuracaoNotaCredito, teImobilizacaoItem, teSolicApropCredCombustivel,
  teSolicApropCredBensServicos, teManifPedTransfCredIBSSucessao,
  teManifPedTransfCredCBSSucessao, teAtualizacaoDataPrevisaoEntrega, teVinculoPgto,
  teCancVinculoPgto
};
CONVERSAO_ULTIMO_VALOR(TDUDeTipoEvento, teCancVinculoPgto);

namespace pcnConversao {

// The event code of a type ("110110" for teCCe, "-99999" for teNaoMapeado,
// "000000" for teCTeAutorizado); empty for an ordinal outside the enumeration.
std::string TpEventoToStr(TDUDeTipoEvento valor);

// The plain name used for event folders: the identifier without "te" ("CCe",
// "CancelamentoPorSubstituicao" for teCancSubst ...); eleven types have none and
// give the empty text.
std::string TpEventoToNome(TDUDeTipoEvento valor);

// A document kind's converter from event code to type.
using TStrToTpEvento = TDUDeTipoEvento (*)(std::string_view texto, bool& ok);

// Adds the converter of a document kind; names compare in upper case and the first
// registration of a name stays. The NF-e converter is always registered as "NFe",
// before any other, whatever the order in which the program starts. A null
// converter is not registered. Registering is meant for start-up: lookups that run
// at the same time are safe but may not see the new converter yet.
void RegisterStrToTpEventoDFe(TStrToTpEvento metodo, std::string_view nomeDFe);

// The type of an event code through the converter of the document kind (any case);
// teNaoMapeado with ok false for a kind without a converter.
TDUDeTipoEvento StrToTpEventoDFe(std::string_view texto, bool& ok, std::string_view nomeDFe);

}  // namespace pcnConversao

namespace pcnConversaoNFe {

// The NF-e converter: "110112" is teCancSubst, "110180" teComprEntrega; a code the
// NF-e does not use gives teNaoMapeado with ok false (case-insensitive pairs).
TDUDeTipoEvento StrToTpEventoNFe(std::string_view texto, bool& ok);

}  // namespace pcnConversaoNFe

namespace DUDeNFe::Conversao {

// The same conversion as pcnConversaoNFe::StrToTpEventoNFe over the same pairs; it is
// registered as "NFe" too, after it, and so never used by the registry.
TDUDeTipoEvento StrToTpEventoNFe(std::string_view texto, bool& ok);

}  // namespace DUDeNFe::Conversao

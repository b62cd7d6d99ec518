/*
 * Maps event types to their numeric codes and plain names, and reads codes back through converters
 * registered per document kind. Writing indexes kEventos by the type's ordinal. Reading cannot use
 * kEventos, because several types share a code there; NF-e codes are read through the kEventosNFe
 * pair list instead. StrToTpEventoDFe finds a converter by document name, compared in upper case,
 * in a process-wide registry guarded by a mutex. The registry is built on first use with the two
 * NF-e converters, and further kinds join through RegisterStrToTpEventoDFe, where the first
 * registration of a name wins.
 */
#include "nfe/conversao/tipo_evento.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "base/text.h"

namespace {

// The numeric code and the plain name of one event type, at that type's ordinal.
struct CodigoENome {
  std::string_view codigo;
  std::string_view nome;  // empty: the type has no plain name
};

// One entry per type, in value order.
constexpr std::array<CodigoENome, conversao::kQuantidade<TDUDeTipoEvento>> kEventos{{
    {"-99999", "NaoMapeado"},  // teNaoMapeado
    {"110110", "CCe"},  // teCCe
    {"110111", "Cancelamento"},  // teCancelamento
    {"210200", "ManifDestConfirmacao"},  // teManifDestConfirmacao
    {"210210", "ManifDestCiencia"},  // teManifDestCiencia
    {"210220", "ManifDestDesconhecimento"},  // teManifDestDesconhecimento
    {"210240", "ManifDestOperNaoRealizada"},  // teManifDestOperNaoRealizada
    {"110112", "Encerramento"},  // teEncerramento
    {"110113", "EPEC"},  // teEPEC
    {"110114", "InclusaoCondutor"},  // teInclusaoCondutor
    {"110160", "MultiModal"},  // teMultiModal
    {"310620", "RegistroPassagem"},  // teRegistroPassagem
    {"510620", "RegistroPassagemBRId"},  // teRegistroPassagemBRId
    {"110140", "EPECNFe"},  // teEPECNFe
    {"610600", "RegistroCTe"},  // teRegistroCTe
    {"610501", "RegistroPassagemNFeCancelado"},  // teRegistroPassagemNFeCancelado
    {"610550", "RegistroPassagemNFeRFID"},  // teRegistroPassagemNFeRFID
    {"610601", "CTeCancelado"},  // teCTeCancelado
    {"610611", "MDFeCancelado"},  // teMDFeCancelado
    {"990900", "VistoriaSuframa"},  // teVistoriaSuframa
    {"111500", "PedProrrog1"},  // tePedProrrog1
    {"111501", "PedProrrog2"},  // tePedProrrog2
    {"111502", "CanPedProrrog1"},  // teCanPedProrrog1
    {"111503", "CanPedProrrog2"},  // teCanPedProrrog2
    {"411500", "EventoFiscoPP1"},  // teEventoFiscoPP1
    {"411501", "EventoFiscoPP2"},  // teEventoFiscoPP2
    {"411502", "EventoFiscoCPP1"},  // teEventoFiscoCPP1
    {"411503", "EventoFiscoCPP2"},  // teEventoFiscoCPP2
    {"610500", "RegistroPassagemNFe"},  // teRegistroPassagemNFe
    {"990910", "ConfInternalizacao"},  // teConfInternalizacao
    {"000000", "CTeAutorizado"},  // teCTeAutorizado
    {"610610", "MDFeAutorizado"},  // teMDFeAutorizado
    {"610110", "PrestDesacordo"},  // tePrestDesacordo
    {"110170", "GTV"},  // teGTV
    {"310610", "MDFeAutorizado2"},  // teMDFeAutorizado2
    {"110115", "NaoEmbarque"},  // teNaoEmbarque
    {"310611", "MDFeCancelado2"},  // teMDFeCancelado2
    {"610614", "MDFeAutorizadoComCTe"},  // teMDFeAutorizadoComCTe
    {"610510", "RegPasNfeProMDFe"},  // teRegPasNfeProMDFe
    {"610514", "RegPasNfeProMDFeCte"},  // teRegPasNfeProMDFeCte
    {"610554", "RegPasAutMDFeComCte"},  // teRegPasAutMDFeComCte
    {"610615", "CancelamentoMDFeAutComCTe"},  // teCancelamentoMDFeAutComCTe
    {"790700", "AverbacaoExportacao"},  // teAverbacaoExportacao
    {"240130", "AutCteComplementar"},  // teAutCteComplementar
    {"240131", "CancCteComplementar"},  // teCancCteComplementar
    {"240140", "CTeSubstituicao"},  // teCTeSubstituicao
    {"240150", "CTeAnulacao"},  // teCTeAnulacao
    {"240160", "LiberacaoEPEC"},  // teLiberacaoEPEC
    {"240170", "LiberacaoPrazoCanc"},  // teLiberacaoPrazoCanc
    {"440130", "AutorizadoRedespacho"},  // teAutorizadoRedespacho
    {"440140", "AutorizadoRedespIntermed"},  // teautorizadoRedespIntermed
    {"440150", "AutorizadoSubcontratacao"},  // teAutorizadoSubcontratacao
    {"440160", "AutorizadoServMultimodal"},  // teautorizadoServMultimodal
    {"110112", "CancelamentoPorSubstituicao"},  // teCancSubst
    {"110116", "AlteracaoPoltrona"},  // teAlteracaoPoltrona
    {"110180", ""},  // teComprEntrega
    {"110181", ""},  // teCancComprEntrega
    {"110115", ""},  // teInclusaoDFe
    {"240140", ""},  // teAutorizadoSubstituicao
    {"240150", ""},  // teAutorizadoAjuste
    {"240170", ""},  // teLiberacaoPrazoCancelado
    {"110116", ""},  // tePagamentoOperacao
    {"110117", "ExcessoBagagem"},  // teExcessoBagagem
    {"310112", "EncerramentoFisco"},  // teEncerramentoFisco
    {"110130", "ComprEntregaNFe"},  // teComprEntregaNFe
    {"110131", "CancComprEntregaNFe"},  // teCancComprEntregaNFe
    {"110150", "AtorInteressadoNFe"},  // teAtorInteressadoNFe
    {"610130", "ComprEntregaCTe"},  // teComprEntregaCTe
    {"610131", "CancComprEntregaCTe"},  // teCancComprEntregaCTe
    {"110117", ""},  // teConfirmaServMDFe
    {"110118", ""},  // teAlteracaoPagtoServMDFe
    {"610111", "CancPrestDesacordo"},  // teCancPrestDesacordo
    {"110190", "InsucessoEntregaCTe"},  // teInsucessoEntregaCTe
    {"110191", "CancInsucessoEntregaCTe"},  // teCancInsucessoEntregaCTe
    {"110192", ""},  // teInsucessoEntregaNFe
    {"110193", ""},  // teCancInsucessoEntregaNFe
    {"110750", "ConcFinanceira"},  // teConcFinanceira
    {"110751", "CancConcFinanceira"},  // teCancConcFinanceira
    {"510630", "RegistroPassagemMDFe"},  // teRegistroPassagemMDFe
    {"110001", "CancGenerico"},  // teCancGenerico
    {"112110", "PagIntegLibCredPresAdq"},  // tePagIntegLibCredPresAdq
    {"112120", "ImporALCZFM"},  // teImporALCZFM
    {"112130", "PerecPerdaRouboFurtoTranspContratFornec"},  // tePerecPerdaRouboFurtoTranspContratFornec
    {"112140", "FornecNaoRealizPagAntec"},  // teFornecNaoRealizPagAntec
    {"211110", "SolicApropCredPres"},  // teSolicApropCredPres
    {"211120", "DestItemConsPessoal"},  // teDestItemConsPessoal
    {"211124", "PerecPerdaRouboFurtoTranspContratAqu"},  // tePerecPerdaRouboFurtoTranspContratAqu
    {"211128", "AceiteDebitoApuracaoNotaCredito"},  // teAceiteDebitoApuracaoNotaCredito
    {"211130", "ImobilizacaoItem"},  // teImobilizacaoItem
    {"211140", "SolicApropCredCombustivel"},  // teSolicApropCredCombustivel
    {"211150", "SolicApropCredBensServicos"},  // teSolicApropCredBensServicos
    {"212110", "ManifPedTransfCredIBSSucessao"},  // teManifPedTransfCredIBSSucessao
    {"212120", "ManifPedTransfCredCBSSucessao"},  // teManifPedTransfCredCBSSucessao
    {"112150", "AtualizacaoDataPrevisaoEntrega"},  // teAtualizacaoDataPrevisaoEntrega
    {"110300", "VinculoPagamento"},  // teVinculoPgto
    {"110301", "CancVinculoPgto"},  // teCancVinculoPgto
}};
// Because every entry has a code, TpEventoToStr returns empty text only for an ordinal past the
// table. Codes may still repeat: teEncerramento and teCancSubst both hold "110112".
static_assert(std::ranges::none_of(kEventos, [](const CodigoENome& e) { return e.codigo.empty(); }),
              "every event type needs its code");

using E = TDUDeTipoEvento;
// The codes the NF-e uses; where a code is shared between document kinds it reads
// as the NF-e's type.
constexpr std::array<conversao::Par<E>, 51> kEventosNFe{{
    {"-99999", E::teNaoMapeado},
    {"110110", E::teCCe},
    {"110111", E::teCancelamento},
    {"110112", E::teCancSubst},
    {"110140", E::teEPECNFe},
    {"111500", E::tePedProrrog1},
    {"111501", E::tePedProrrog2},
    {"111502", E::teCanPedProrrog1},
    {"111503", E::teCanPedProrrog2},
    {"210200", E::teManifDestConfirmacao},
    {"210210", E::teManifDestCiencia},
    {"210220", E::teManifDestDesconhecimento},
    {"210240", E::teManifDestOperNaoRealizada},
    {"610600", E::teRegistroCTe},
    {"610614", E::teMDFeAutorizadoComCTe},
    {"790700", E::teAverbacaoExportacao},
    {"990900", E::teVistoriaSuframa},
    {"990910", E::teConfInternalizacao},
    {"110180", E::teComprEntrega},
    {"610554", E::teRegPasAutMDFeComCte},
    {"610510", E::teRegPasNfeProMDFe},
    {"610615", E::teCancelamentoMDFeAutComCTe},
    {"610610", E::teMDFeAutorizado},
    {"110130", E::teComprEntregaNFe},
    {"110131", E::teCancComprEntregaNFe},
    {"110150", E::teAtorInteressadoNFe},
    {"610130", E::teComprEntregaCTe},
    {"610131", E::teCancComprEntregaCTe},
    {"610601", E::teCTeCancelado},
    {"110192", E::teInsucessoEntregaNFe},
    {"110193", E::teCancInsucessoEntregaNFe},
    {"610514", E::teRegPasNfeProMDFeCte},
    {"610500", E::teRegistroPassagemNFe},
    {"110750", E::teConcFinanceira},
    {"110751", E::teCancConcFinanceira},
    {"510630", E::teRegistroPassagemMDFe},
    {"110001", E::teCancGenerico},
    {"112110", E::tePagIntegLibCredPresAdq},
    {"112120", E::teImporALCZFM},
    {"112130", E::tePerecPerdaRouboFurtoTranspContratFornec},
    {"112140", E::teFornecNaoRealizPagAntec},
    {"211110", E::teSolicApropCredPres},
    {"211120", E::teDestItemConsPessoal},
    {"211124", E::tePerecPerdaRouboFurtoTranspContratAqu},
    {"211128", E::teAceiteDebitoApuracaoNotaCredito},
    {"211130", E::teImobilizacaoItem},
    {"211140", E::teSolicApropCredCombustivel},
    {"211150", E::teSolicApropCredBensServicos},
    {"212110", E::teManifPedTransfCredIBSSucessao},
    {"212120", E::teManifPedTransfCredCBSSucessao},
    {"112150", E::teAtualizacaoDataPrevisaoEntrega},
}};

// One registry entry: a document name and the converter that reads that kind's event codes.
struct TStrToTpEventoDFe {
  pcnConversao::TStrToTpEvento StrToTpEventoMethod;
  std::string NomeDFe;  // upper case
};

// The process-wide list of converters, seeded with the NF-e converters on first
// use so that "NFe" is registered first however the program's parts start up.
class RegistroConversores {
 public:
  // Both calls use the name "NfE" in upper case ("NFE"), so the second is dropped by the duplicate
  // check. NF-e reading therefore goes through pcnConversaoNFe::StrToTpEventoNFe; both functions
  // read kEventosNFe, so the results are the same.
  RegistroConversores() {
    Registrar(&pcnConversaoNFe::StrToTpEventoNFe, "NFe");
    Registrar(&DUDeNFe::Conversao::StrToTpEventoNFe, "NFe");
  }

  // A null converter is ignored. Because names are upper-cased before the comparison, "nfe" and
  // "NFe" are the same name. A later registration of an existing name is discarded without any
  // error. The upper-casing happens before the lock is taken.
  void Registrar(pcnConversao::TStrToTpEvento metodo, std::string_view nomeDFe) {
    if (metodo == nullptr) return;
    std::string nome = base::UpperCase(nomeDFe);
    std::lock_guard<std::mutex> trava(FMutex);
    for (const TStrToTpEventoDFe& entrada : FEntradas) {
      if (entrada.NomeDFe == nome) return;
    }
    FEntradas.push_back({metodo, std::move(nome)});
  }

  // Uses the same upper-casing as Registrar, so any letter case finds the entry. Returns nullptr
  // when no name matches, which StrToTpEventoDFe turns into teNaoMapeado with ok false.
  pcnConversao::TStrToTpEvento Procurar(std::string_view nomeDFe) const {
    const std::string nome = base::UpperCase(nomeDFe);
    std::lock_guard<std::mutex> trava(FMutex);
    for (const TStrToTpEventoDFe& entrada : FEntradas) {
      if (entrada.NomeDFe == nome) return entrada.StrToTpEventoMethod;
    }
    return nullptr;
  }

 private:
  // Mutable so that the const Procurar can still lock it.
  mutable std::mutex FMutex;
  // Kept in registration order and searched linearly. Registrar keeps the names unique.
  std::vector<TStrToTpEventoDFe> FEntradas;
};

// A function-local static is initialised once, on the first call, and that initialisation is
// thread-safe. Concurrent first calls therefore build a single registry, already seeded by its
// constructor.
RegistroConversores& Registro() {
  static RegistroConversores registro;
  return registro;
}

}  // namespace

namespace pcnConversao {

// For example, teCCe at position 1 gives "110110". Types that share a code write the same text,
// and an ordinal past the table, such as 255, gives the empty string.
std::string TpEventoToStr(TDUDeTipoEvento valor) {
  const std::size_t i = conversao::Ordinal(valor);
  return i < kEventos.size() ? std::string(kEventos[i].codigo) : std::string();
}

// Gives the empty string both for types whose entry has no name, such as teComprEntrega, and for
// ordinals past the table.
std::string TpEventoToNome(TDUDeTipoEvento valor) {
  const std::size_t i = conversao::Ordinal(valor);
  return i < kEventos.size() ? std::string(kEventos[i].nome) : std::string();
}

// If the name is already registered in any letter case, including "NFe", the earlier converter
// stays in place.
void RegisterStrToTpEventoDFe(TStrToTpEvento metodo, std::string_view nomeDFe) {
  Registro().Registrar(metodo, nomeDFe);
}

// For example, nomeDFe "nfe" with text "110110" finds the NF-e converter and gives teCCe with ok
// true. A name with no registered converter gives teNaoMapeado with ok false, without reading the
// text.
TDUDeTipoEvento StrToTpEventoDFe(std::string_view texto, bool& ok, std::string_view nomeDFe) {
  if (TStrToTpEvento metodo = Registro().Procurar(nomeDFe)) return metodo(texto, ok);
  ok = false;
  return TDUDeTipoEvento::teNaoMapeado;
}

}  // namespace pcnConversao

namespace pcnConversaoNFe {

// Reads case-insensitively, with the last matching pair winning. A miss returns the first pair,
// teNaoMapeado, with ok false. "110112" reads as teCancSubst, and types absent from kEventosNFe,
// such as teEncerramento, are never produced.
TDUDeTipoEvento StrToTpEventoNFe(std::string_view texto, bool& ok) {
  return conversao::StrToEnumerado(texto, ok, kEventosNFe);
}

}  // namespace pcnConversaoNFe

namespace DUDeNFe::Conversao {

// Reads the same list as pcnConversaoNFe::StrToTpEventoNFe and gives identical results. It is
// registered second under "NFe", so the registry keeps the other function.
TDUDeTipoEvento StrToTpEventoNFe(std::string_view texto, bool& ok) {
  return conversao::StrToEnumerado(texto, ok, kEventosNFe);
}

}  // namespace DUDeNFe::Conversao

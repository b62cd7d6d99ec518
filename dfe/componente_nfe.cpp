/*
 * Builds the NF-e component on top of the base with NF-e settings, creates and tears down its
 * parts in a fixed order, and answers the services' questions about addresses, versions and schema
 * files. Lookups combine the configured model, the state (or the contingency section of the
 * emission form), the environment and the layout version before handing over to the base's table
 * search. Schema file names come either from the on-disk schema list of the base or, for events,
 * straight from the schema path and the version. Status changes reach OnStatusChange only when the
 * value actually changes.
 */
#include "dfe/componente_nfe.h"

#include "base/numfmt.h"
#include "dfe/events/evento_nfe.h"
#include "dfe/messages/requisicoes.h"
#include "dfe/nota_fiscal.h"
#include "dfe/webservices/webservices.h"

namespace {

// A free function rather than a virtual call, because the base builds the settings before the NF-e
// part of the object exists; the settings get a pointer to their owner.
std::unique_ptr<TConfiguracoes> ConfiguracoesNFe(TDUDeDFe& owner) {
  return std::make_unique<TConfiguracoesNFe>(&owner);
}

}  // namespace

// The event request is created up front, so CCe() can always dereference it.
TCartaCorrecao::TCartaCorrecao() : FCCe(std::make_unique<TEventoNFe>()) {}
TCartaCorrecao::~TCartaCorrecao() = default;

TDUDeNFe::TDUDeNFe() : TDUDeDFe(ConfiguracoesNFe) {
  // The base gave the front its own (empty) namespace while this part did not exist yet.
  SSL().SetNameSpaceURI(GetNameSpaceURI());
  FNotasFiscais = std::make_unique<TNotasFiscais>(this);
  FCartaCorrecao = std::make_unique<TCartaCorrecao>();
  FEventoNFe = std::make_unique<TEventoNFe>();
  FInutNFe = std::make_unique<TinutNFe>();
  // The services keep references to the note list and the event request.
  FWebServices = std::make_unique<TWebServices>(*this);
}

// The printer is detached first, so it drops its pointer to this component before any of the parts
// below are destroyed.
TDUDeNFe::~TDUDeNFe() {
  if (const std::shared_ptr<IDUDeDANFE> danfe = DANFE()) danfe->SetDUDeNFe(nullptr);
  // The services first: they refer to the note list and the event request.
  FWebServices.reset();
  FNotasFiscais.reset();
  FCartaCorrecao.reset();
  FEventoNFe.reset();
  FInutNFe.reset();
}

void TDUDeNFe::SetDANFE(const std::shared_ptr<IDUDeDANFE>& danfe) {
  const std::shared_ptr<IDUDeDANFE> anterior = DANFE();
  // Setting the printer it already holds, or clearing an empty one, does nothing, so the same
  // printer is never detached and reattached.
  if (anterior == danfe) return;
  if (anterior) anterior->SetDUDeNFe(nullptr);
  FDANFE = danfe;
  if (danfe) danfe->SetDUDeNFe(this);
}

std::string TDUDeNFe::GetNomeModeloDFe() const {
  return pcnConversaoNFe::ModeloDFToPrefixo(Configuracoes().Geral().ModeloDF());
}

std::string TDUDeNFe::GetNameSpaceURI() const { return "http://www.portalfiscal.inf.br/nfe"; }

std::string TDUDeNFe::NomeSchemaDoServico(const std::string& NomeServico) const {
  bool ok = false;
  // ok stays false for a name that is no service; the layout is then turned into its schema enum
  // and from there into text.
  const TLayOut layout = pcnConversaoNFe::ServicoToLayOut(NomeServico, ok);
  return ok ? pcnConversaoNFe::SchemaNFeToStr(pcnConversaoNFe::LayOutToSchema(layout)) : "";
}

void TDUDeNFe::LerServicoDeParams(TLayOut LayOutServico, double& Versao, std::string& URL, std::string& Servico,
                                  std::string& SoapAction) {
  const TConfiguracoesNFe& conf = Configuracoes();
  // Under an SVC emission form the lookup goes to that contingency section, not to the configured
  // state's own.
  const std::string uf = UFDoServico(conf.WebServices().UF());
  // Versao goes in as the configured layout version, the version asked for, and the base's lookup
  // writes back the version it found.
  Versao = pcnConversaoNFe::VersaoDFToDbl(conf.Geral().VersaoDF());
  // Cleared so that nothing from an earlier call remains when the lookup finds nothing.
  URL.clear();
  Servico.clear();
  SoapAction.clear();
  TDUDeDFe::LerServicoDeParams(GetNomeModeloDFe(), uf, conf.WebServices().Ambiente(),
                               pcnConversaoNFe::LayOutToServico(LayOutServico), Versao, URL, Servico, SoapAction);
}

std::string TDUDeNFe::UFDoServico(const std::string& uf) const {
  switch (Configuracoes().Geral().FormaEmissao()) {
    case TDUDeTipoEmissao::teSVCAN: return "SVC-AN";
    case TDUDeTipoEmissao::teSVCRS: return "SVC-RS";
    default: return uf;
  }
}

std::string TDUDeNFe::LerVersaoDeParams(TLayOut LayOutServico) {
  const TConfiguracoesNFe& conf = Configuracoes();
  // Unlike LerServicoDeParams, this lookup does not go through UFDoServico, and the configured
  // layout version is passed as VersaoBase.
  const double versao = TDUDeDFe::LerVersaoDeParams(GetNomeModeloDFe(), conf.WebServices().UF(),
                                                    conf.WebServices().Ambiente(),
                                                    pcnConversaoNFe::LayOutToServico(LayOutServico),
                                                    pcnConversaoNFe::VersaoDFToDbl(conf.Geral().VersaoDF()));
  return base::FormatDecimal(versao, 2, '.');
}

std::string TDUDeNFe::GerarNomeArqSchema(TLayOut LayOut, double VersaoServico) {
  const std::string schema = NomeSchemaDoServico(pcnConversaoNFe::LayOutToServico(LayOut));
  if (schema.empty()) return "";
  // A copy, because LocalizarArquivoSchema writes the version it found back into it and the
  // caller's value must stay as it was.
  double versao = VersaoServico;
  return LocalizarArquivoSchema(schema, versao);
}

std::string TDUDeNFe::GerarNomeArqSchemaEvento(TSchemaNFe SchemaEventoNFe, double VersaoServico) const {
  // A version of 0 means there is no event schema to look up. Otherwise the name is PathSchemas +
  // schema text (+ the model word, for schEnvEPEC only) + "_v" + the version with two decimals +
  // ".xsd"; for example, version 1 gives "_v1.00.xsd".
  if (VersaoServico == 0) return "";
  return Configuracoes().Arquivos().PathSchemas() + pcnConversaoNFe::SchemaEventoToStr(SchemaEventoNFe) +
         (SchemaEventoNFe == TSchemaNFe::schEnvEPEC ? GetNomeModeloDFe() : "") + "_v" +
         base::FormatDecimal(VersaoServico, 2, '.') + ".xsd";
}

bool TDUDeNFe::EhAutorizacao(TpcnVersaoDF Versao, TpcnModeloDF Modelo, int UFCodigo) const {
  if (Versao == TpcnVersaoDF::ve400) return true;
  if (Versao != TpcnVersaoDF::ve310) return false;
  // Under 3.10 only NFC-e of state code 13 is excluded: (ve310, moNFe, 13) gives true and (ve310,
  // moNFCe, 13) gives false.
  return Modelo != TpcnModeloDF::moNFCe || UFCodigo != 13;
}

void TDUDeNFe::SetStatus(TStatusDUDeNFe stNewStatus) {
  // Setting the same status again never fires the hook, and the hook is only called when one is
  // set.
  if (stNewStatus == FStatus) return;
  FStatus = stNewStatus;
  if (OnStatusChange()) OnStatusChange()(*this);
}

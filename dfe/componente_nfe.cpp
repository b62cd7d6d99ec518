#include "dfe/componente_nfe.h"

#include "base/numfmt.h"

namespace {

std::unique_ptr<TConfiguracoes> ConfiguracoesNFe(TDUDeDFe& owner) {
  return std::make_unique<TConfiguracoesNFe>(&owner);
}

}  // namespace

TDUDeNFe::TDUDeNFe() : TDUDeDFe(ConfiguracoesNFe) {
  // The base gave the front its own (empty) namespace while this part did not exist yet.
  SSL().SetNameSpaceURI(GetNameSpaceURI());
}

std::string TDUDeNFe::GetNomeModeloDFe() const {
  return pcnConversaoNFe::ModeloDFToPrefixo(Configuracoes().Geral().ModeloDF());
}

std::string TDUDeNFe::GetNameSpaceURI() const { return "http://www.portalfiscal.inf.br/nfe"; }

std::string TDUDeNFe::NomeSchemaDoServico(const std::string& NomeServico) const {
  bool ok = false;
  const TLayOut layout = pcnConversaoNFe::ServicoToLayOut(NomeServico, ok);
  return ok ? pcnConversaoNFe::SchemaNFeToStr(pcnConversaoNFe::LayOutToSchema(layout)) : "";
}

void TDUDeNFe::LerServicoDeParams(TLayOut LayOutServico, double& Versao, std::string& URL, std::string& Servico,
                                  std::string& SoapAction) {
  const TConfiguracoesNFe& conf = Configuracoes();
  std::string uf;
  switch (conf.Geral().FormaEmissao()) {
    case TDUDeTipoEmissao::teSVCAN:
      uf = "SVC-AN";
      break;
    case TDUDeTipoEmissao::teSVCRS:
      uf = "SVC-RS";
      break;
    default:
      uf = conf.WebServices().UF();
  }
  Versao = pcnConversaoNFe::VersaoDFToDbl(conf.Geral().VersaoDF());
  URL.clear();
  Servico.clear();
  SoapAction.clear();
  TDUDeDFe::LerServicoDeParams(GetNomeModeloDFe(), uf, conf.WebServices().Ambiente(),
                               pcnConversaoNFe::LayOutToServico(LayOutServico), Versao, URL, Servico, SoapAction);
}

std::string TDUDeNFe::LerVersaoDeParams(TLayOut LayOutServico) {
  const TConfiguracoesNFe& conf = Configuracoes();
  const double versao = TDUDeDFe::LerVersaoDeParams(GetNomeModeloDFe(), conf.WebServices().UF(),
                                                    conf.WebServices().Ambiente(),
                                                    pcnConversaoNFe::LayOutToServico(LayOutServico),
                                                    pcnConversaoNFe::VersaoDFToDbl(conf.Geral().VersaoDF()));
  return base::FormatDecimal(versao, 2, '.');
}

std::string TDUDeNFe::GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico) {
  const std::string schema = NomeSchemaDoServico(pcnConversaoNFe::LayOutToServico(ALayOut));
  if (schema.empty()) return "";
  double versao = VersaoServico;
  return LocalizarArquivoSchema(schema, versao);
}

std::string TDUDeNFe::GerarNomeArqSchemaEvento(TSchemaNFe ASchemaEventoNFe, double VersaoServico) const {
  if (VersaoServico == 0) return "";
  return Configuracoes().Arquivos().PathSchemas() + pcnConversaoNFe::SchemaEventoToStr(ASchemaEventoNFe) +
         (ASchemaEventoNFe == TSchemaNFe::schEnvEPEC ? GetNomeModeloDFe() : "") + "_v" +
         base::FormatDecimal(VersaoServico, 2, '.') + ".xsd";
}

bool TDUDeNFe::EhAutorizacao(TpcnVersaoDF AVersao, TpcnModeloDF AModelo, int AUFCodigo) const {
  if (AVersao == TpcnVersaoDF::ve400) return true;
  if (AVersao != TpcnVersaoDF::ve310) return false;
  return AModelo != TpcnModeloDF::moNFCe || AUFCodigo != 13;
}

void TDUDeNFe::SetStatus(TStatusDUDeNFe stNewStatus) {
  if (stNewStatus == FStatus) return;
  FStatus = stNewStatus;
  if (OnStatusChange()) OnStatusChange()(*this);
}

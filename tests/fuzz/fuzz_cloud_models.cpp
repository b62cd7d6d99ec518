// fuzz-seeds: tests/fuzz/seeds/cloud_models/*
// fuzz-dict: json.dict
// The JSON mapping of every cloud model, as answers of the cloud service reach it:
// the first byte picks the model, the rest is the JSON. Any JSON fills the model or
// raises a clear error, and a model always writes JSON text.
#include <array>
#include <memory>

#include "cloud/models/arquivo.h"
#include "cloud/models/cadastro.h"
#include "cloud/models/conta.h"
#include "cloud/models/empresa.h"
#include "cloud/models/json_mapping.h"
#include "cloud/models/nota_eletronica.h"
#include "cloud/models/nota_fiscal.h"
#include "fuzz.h"

namespace {

using Fabrica = std::unique_ptr<TVelmoraModelo> (*)();

template <typename T>
std::unique_ptr<TVelmoraModelo> Modelo() {
  return std::make_unique<T>();
}

const std::array<Fabrica, 47> kModelos = {
    Modelo<TPluginModeloArquivo>,
    Modelo<TVelmoraModeloImposto>,
    Modelo<TVelmoraModeloItem>,
    Modelo<TVelmoraModeloTipoDebCredXImpostoEmpresa>,
    Modelo<TVelmoraModeloTipoDebCred>,
    Modelo<TVelmoraModeloProdutoParametros>,
    Modelo<TVelmoraModeloUsuarioSistema>,
    Modelo<TVelmoraModeloContaConsumidor>,
    Modelo<TVelmoraModeloContaItem>,
    Modelo<TVelmoraModeloContaLancamento>,
    Modelo<TVelmoraModeloContaDocumentoFiscal>,
    Modelo<TVelmoraModeloContaNFe>,
    Modelo<TVelmoraModeloContaNFCe>,
    Modelo<TVelmoraModeloContaNFSe>,
    Modelo<TVelmoraModeloPagamento>,
    Modelo<TVelmoraModeloConta>,
    Modelo<TVelmoraModeloContaId>,
    Modelo<TVelmoraModeloContaLog>,
    Modelo<TVelmoraModeloContaLogFiltro>,
    Modelo<TVelmoraModeloEndereco>,
    Modelo<TVelmoraModeloPessoa>,
    Modelo<TVelmoraModeloCSCToken>,
    Modelo<TVelmoraModeloEmpresa>,
    Modelo<TVelmoraModeloInfoCertificado>,
    Modelo<TVelmoraModeloCertificadoDigital>,
    Modelo<TVelmoraModeloToken>,
    Modelo<TVelmoraModeloAnexo>,
    Modelo<TVelmoraModeloRegraFiscalItem>,
    Modelo<TVelmoraModeloRegraFiscalCreditoPresumido>,
    Modelo<TVelmoraModeloRegraFiscal>,
    Modelo<TVelmoraModeloItemConferencia>,
    Modelo<TVelmoraModeloItemNota>,
    Modelo<TVelmoraModeloNotaEletronicaManifesto>,
    Modelo<TVelmoraModeloNotaEletronicaConferencia>,
    Modelo<TVelmoraModeloNotaEletronicaDevolucao>,
    Modelo<TVelmoraModeloNotaEletronica>,
    Modelo<TVelmoraModeloDestinatario>,
    Modelo<TVelmoraModeloNotaFiscal>,
    Modelo<TVelmoraModeloEmailDestinatario>,
    Modelo<TVelmoraModeloEmail>,
    Modelo<TVelmoraModeloSerie>,
    Modelo<TVelmoraModeloSerieNumeracao>,
    Modelo<TVelmoraModeloProdutoSerieNumeracaoStatus>,
    Modelo<TVelmoraModeloProdutoSerieNumeracao>,
    Modelo<TVelmoraModeloFaixaInutilizacao>,
    Modelo<TVelmoraModeloInfoInutilizacao>,
    Modelo<TVelmoraModeloCCe>};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const Fabrica fabrica = kModelos[in.Pick(kModelos.size())];
  const TJsonValue json = TJsonValue::parse(in.Rest(), nullptr, false);
  if (json.is_discarded()) return 0;
  std::unique_ptr<TVelmoraModelo> modelo = fabrica();
  fuzz::Quietly([&] { JsonToObject(json, *modelo); });
  TJsonValue escrito = ModelToJson(*modelo);
  (void)JsonText(escrito, true);
  RemoveEmptyValues(escrito);
  (void)JsonText(escrito, false, 2);
  // What a model wrote, a model of its kind reads.
  std::unique_ptr<TVelmoraModelo> relido = fabrica();
  FUZZ_CHECK(fuzz::Quietly([&] { JsonToObject(ModelToJson(*modelo), *relido); }));
  return 0;
}

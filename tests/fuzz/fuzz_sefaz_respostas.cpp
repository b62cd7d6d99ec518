// fuzz-seeds: tests/fuzz/seeds/sefaz/*
// fuzz-dict: xml.dict
// A SEFAZ answer as the services take it: the answer-element extractor on its own, and
// the whole answer handling of the status, register, CSC and free-form services, fed
// through the component's transport hook (no network). An answer must end in a result
// or in the component's DF-e error, never in anything else; the extracted element is a
// part of the answer; a masked answer keeps no CSC token.
#include <memory>

#include "dfe/componente_nfe.h"
#include "dfe/webservices/administrar_csc.h"
#include "dfe/webservices/consulta_cadastro.h"
#include "dfe/webservices/envio_webservice.h"
#include "dfe/webservices/status_servico.h"
#include "dfe/webservices/webservice.h"
#include "dfe/webservices/webservices.h"
#include "fuzz.h"

namespace {

std::string gResposta;

TDUDeNFe& Componente() {
  static const std::unique_ptr<TDUDeNFe> nfe = [] {
    auto c = std::make_unique<TDUDeNFe>();
    TConfiguracoesNFe& conf = c->Configuracoes();
    conf.Geral().SetSalvar(false);
    conf.Arquivos().SetSalvar(false);
    conf.Arquivos().SetPathSalvar((fuzz::TempDir() / "docs").string());
    conf.Arquivos().SetPathSchemas((fuzz::TempDir() / "esquemas").string());
    fuzz::WriteFile(fuzz::TempDir() / "esquemas" / "consStatServ_v4.00.xsd", "<x/>");
    conf.WebServices().SetParams({"[NFe_SP_H]", "NfeStatusServico_4.00=https://127.0.0.1:9/s",
                                  "NfeConsultaCadastro_4.00=https://127.0.0.1:9/c",
                                  "AdministrarCSCNFCe_1.00=https://127.0.0.1:9/a"});
    conf.WebServices().SetAmbiente(TDUDeTipoAmbiente::taHomologacao);
    c->SetOnTransmit([](const std::string&, const std::string&, const std::string&, const std::string&,
                        std::string& resposta, int& http, int&) {
      resposta = gResposta;
      http = 200;
    });
    return c;
  }();
  return *nfe;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::size_t servico = in.Pick(5);
  gResposta = std::string(in.Rest());

  if (servico == 4) {
    const std::string resultado = DUDeWebService::SepararDados(gResposta, {"nfeResultMsg", "soap:Body", "a"});
    if (gResposta.find(resultado) == std::string::npos) fuzz::Broken("extracted text not in the answer", __FILE__, __LINE__);
    // Every complete codigoCsc element of the masked text holds asterisks only.
    const std::string mascarado = DUDeWebService::MascararCodigoCsc(gResposta);
    const std::string abre = "<codigoCsc>";
    for (std::size_t pos = mascarado.find(abre); pos != std::string::npos; pos = mascarado.find(abre, pos + 1)) {
      const std::size_t inicio = pos + abre.size();
      const std::size_t fim = mascarado.find('<', inicio);
      if (fim == std::string::npos || mascarado.compare(fim, 2, "</") != 0) continue;
      if (mascarado.find_first_not_of('*', inicio) < fim) fuzz::Broken("a CSC token left in clear", __FILE__, __LINE__);
    }
    return 0;
  }

  TWebServices& ws = Componente().WebServices();
  fuzz::Quietly([&] {
    switch (servico) {
      case 0:
        ws.StatusServico().Executar();
        break;
      case 1:
        ws.ConsultaCadastro().SetUF("SP");
        ws.ConsultaCadastro().SetCNPJ("11222333000181");
        ws.ConsultaCadastro().Executar();
        break;
      case 2:
        ws.AdministrarCSCNFCe().Executar();
        break;
      default:
        ws.EnvioWebService().SetURLEnvio("https://127.0.0.1:9/livre");
        ws.EnvioWebService().SetSoapActionEnvio("urn:acao");
        ws.EnvioWebService().SetXMLEnvio("<x versao=\"1.00\"/>");
        ws.EnvioWebService().Executar();
        break;
    }
  });
  return 0;
}

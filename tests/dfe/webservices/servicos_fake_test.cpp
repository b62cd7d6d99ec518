// The status, taxpayer-register and CSC services of the component against the fake
// SEFAZ over TLS, with the codes each one counts as success.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "dfe/webservices/administrar_csc.h"
#include "dfe/webservices/consulta_cadastro.h"
#include "dfe/webservices/status_servico.h"
#include "dfe/webservices/webservices.h"
#include "tests/dfe/webservices/apoio_fake.h"

namespace {

using namespace fakesefaz;
using ::testing::IsEmpty;

// Fixture over dfeteste::NoFake. WS() returns the services holder of the shared component `t`, so
// every case below works on the same service objects, and state left by one case is there for the
// next.
class ServicosNoFake : public dfeteste::NoFake {
 protected:
  TWebServices& WS() { return t.nfe.WebServices(); }
};

TEST_F(ServicosNoFake, CodigosDeSucessoDeCadaServico) {
  TNFeConsultaCadastro& cadastro = WS().ConsultaCadastro();
  TAdministrarCSCNFCe& csc = WS().AdministrarCSCNFCe();
  // The shipped table has the register only in the NF-e sections, and the CSC
  // administration only in the NFC-e sections of AM and GO.
  auto consultarCadastro = [&] {
    cadastro.SetUF("BA");
    cadastro.SetCNPJ("33657677000156");
    // The model is switched to NF-e only around Executar, and the result is kept before NFC-e is
    // restored. Cases that run later therefore still see the NFC-e model.
    Conf().Geral().SetModeloDF(TpcnModeloDF::moNFe);
    const bool ok = cadastro.Executar();
    Conf().Geral().SetModeloDF(TpcnModeloDF::moNFCe);
    return ok;
  };
  auto administrar = [&](TpcnIndOperacao op) {
    // `op` is captured by value because `administrar` returns before the inner lambda runs in the
    // loop, and its parameter would be gone by then. `csc` and the test itself are still captured
    // by reference.
    return [&, op] {
      csc.SetRaizCNPJ("33657677");
      csc.SetindOP(op);
      csc.SetidCsc(1);
      // The UF is switched to AM for this one call and set back to BA afterwards, so the other
      // services keep BA.
      Conf().WebServices().SetUF("AM");
      const bool ok = csc.Executar();
      Conf().WebServices().SetUF("BA");
      return ok;
    };
  };
  // One scripted exchange per case. `roteiro` shapes the fake's answer, `executar` returns what
  // Executar returned, and `cStat` reads the code afterwards. `sucesso` is the expected return:
  // 109 gives false, while 112 and 153 still give true.
  struct Caso {
    const char* nome;
    Servico servico;
    Resposta roteiro;
    std::function<bool()> executar;
    std::function<int()> cStat;
    int esperado;
    bool sucesso;
  };
  const std::vector<Caso> casos = {
      {"status em operação", Servico::Status, {}, [&] { return WS().StatusServico().Executar(); },
       [&] { return WS().StatusServico().cStat(); }, 107, true},
      {"status paralisado", Servico::Status, {.cStat = 109}, [&] { return WS().StatusServico().Executar(); },
       [&] { return WS().StatusServico().cStat(); }, 109, false},
      {"cadastro com uma ocorrência", Servico::Cadastro, {}, consultarCadastro, [&] { return cadastro.cStat(); }, 111,
       true},
      {"cadastro com duas", Servico::Cadastro, {.cadastros = {{}, {.IE = "999888777666"}}}, consultarCadastro,
       [&] { return cadastro.cStat(); }, 112, true},
      {"CSC consultado", Servico::Csc, {}, administrar(TpcnIndOperacao::ioConsultaCSC),
       [&] { return csc.retAdmCSCNFCe().cStat; }, 150, true},
      {"CSC novo", Servico::Csc, {}, administrar(TpcnIndOperacao::ioNovoCSC),
       [&] { return csc.retAdmCSCNFCe().cStat; }, 151, true},
      {"CSC revogado", Servico::Csc, {}, administrar(TpcnIndOperacao::ioRevogaCSC),
       [&] { return csc.retAdmCSCNFCe().cStat; }, 152, true},
      {"nenhum CSC ativo", Servico::Csc, {.cStat = 153}, administrar(TpcnIndOperacao::ioConsultaCSC),
       [&] { return csc.retAdmCSCNFCe().cStat; }, 153, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The script is cleared first so that only this case's single answer is queued.
    fake.LimparRoteiro();
    fake.Roteiro({{c.servico, "", {}, c.roteiro}});
    EXPECT_EQ(c.executar(), c.sucesso) << base::Join(log, "\n");
    EXPECT_EQ(c.cStat(), c.esperado);
  }
  // Each case must have sent exactly one request, and the fake must report no failures.
  EXPECT_EQ(fake.Pedidos().size(), casos.size());
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

}  // namespace

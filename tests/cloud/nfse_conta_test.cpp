// Behaviour of the NFS-e and account clients beyond the request shapes: the e-mail
// time-out, the parameters' logo, the account queues, adjustments and filters.
#include <filesystem>

#include "base/files.h"
#include "cloud/clients/brasil.h"
#include "cloud/clients/nfse.h"
#include "cloud/support/cloud_fixture.h"
#include "support/pasta_temporaria.h"

namespace {

constexpr const char* kRps = "/nfse/v1/empresa/emp-1/rps";
constexpr const char* kConta = "/velmora_brasil/v1/empresa/emp-1/conta";
constexpr const char* kParametros = "/velmora_brasil/v1/empresa/emp-1/nfseParametros";

using NFSeTest = CloudTest;

TEST_F(NFSeTest, EmailWaitsItsOwnTimeOutWhateverTheClientsSetting) {
  client.Timeout(300);
  // The e-mail route answers only after a delay of 700, longer than the client's time-out of 300,
  // while the DELETE route stays silent until the fake stops.
  fake.On("POST", std::string(kRps) + "/email", {204, "", "application/json", 700});
  fake.On("DELETE", std::string(kRps) + "/N1", {204, "", "application/json", fake::kSilentUntilStopped});
  // Bloquear obeys the client's setting of 300, so the silent DELETE ends in
  // EGBRestExceptionTimeout.
  EXPECT_THROW(client.NFSe().NotaEletronica().Bloquear("N1"), EGBRestExceptionTimeout);
  // EnviarEmail still returns although its answer comes later than that setting, so the e-mail
  // call waits on a time-out of its own.
  EXPECT_NO_THROW(client.NFSe().NotaEletronica().EnviarEmail("N1"));
}

TEST_F(NFSeTest, ParametersLogoTravelsLastAndOnlyInTheSavedBody) {
  const nfce_teste::PastaTemporaria pasta{"logo"};
  const auto logo = pasta.Caminho() / "logo.png";
  base::WriteFileAtomic(logo, "PNG");
  TVelmoraModeloNFSeParametros parametros;
  // A path that does not exist leaves the logo empty instead of raising, as the next check shows.
  parametros.SetLogotipo(logo.parent_path() / "nao-existe.png");
  EXPECT_EQ(parametros.GetLogotipo(), "");
  parametros.SetLogotipo(logo);
  EXPECT_EQ(parametros.GetLogotipo(), "UE5H");
  // The file is gone before either save, yet the first saved body still carries the logo, so
  // SetLogotipo keeps what it read from the file when it was set, not the path.
  std::filesystem::remove(logo);
  // The general model JSON leaves the logo out; only Parametros().Salvar adds it.
  EXPECT_EQ(ModelToJson(parametros).count("logotipo"), 0u);

  fake.On("POST", kParametros, {204, ""});
  client.NFSe().Parametros().Salvar(parametros);
  TVelmoraModeloNFSeParametros sem_logo;
  client.NFSe().Parametros().Salvar(sem_logo);
  const auto requests = fake.ResourceRequests();
  ASSERT_EQ(requests.size(), 2u);
  // 19 is the length of ,"logotipo":"UE5H"}: 1 comma, 10 for the quoted key, 1 colon, 6 for the
  // quoted value and 1 brace. So the check pins the logo as the body's last member, and the body
  // is printed when it fails.
  EXPECT_EQ(requests[0].body.substr(requests[0].body.size() - 19), R"(,"logotipo":"UE5H"})") << requests[0].body;
  // A model whose logo was never set sends no logotipo key at all, not an empty one.
  EXPECT_EQ(requests[1].body.find("logotipo"), std::string::npos);
}

TEST(NFSeModelTest, ExtrasKeepOneEntryPerKey) {
  TVelmoraModeloNFSeParametros parametros;
  parametros.AddExtra("Chave", "1");
  // Keys are compared after trimming and without regard to case, so "  chave " matches "Chave" and
  // is dropped, and the first value "1" stays.
  parametros.AddExtra("  chave ", "2");
  // A key that is blank after trimming is refused; " Outra" is new and is stored with its leading
  // space, as written.
  parametros.AddExtra("   ", "3");
  parametros.AddExtra(" Outra", "4");
  ASSERT_EQ(parametros.extras.Count(), 2);
  EXPECT_EQ(parametros.extras[0]->chave, "Chave");
  EXPECT_EQ(parametros.extras[0]->valor, "1");
  EXPECT_EQ(parametros.extras[1]->chave, " Outra");
}

using ContaTest = CloudTest;

TEST_F(ContaTest, EmissionQueueIsEmptiedAlsoWhenTheServiceRefuses) {
  // The service refuses the first emission with 500, yet ids 1 and 2 are both sent and then
  // discarded, so the later Emitir(3) sends only id 3.
  fake.On("POST", std::string(kConta) + "/emissao", {500, R"({"message":"recusada"})"});
  auto& contas = client.Brasil().Conta();
  EXPECT_THROW(contas.AddConta(1).EmitirNFe(2), EGBRestException);
  fake.On("POST", std::string(kConta) + "/emissao", {204, ""});
  contas.Emitir(3);
  const auto requests = fake.ResourceRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, R"([{"idConta":1},{"idConta":2}])");
  EXPECT_EQ(requests[1].body, R"([{"idConta":3}])");
}

TEST_F(ContaTest, IntegrationSendsIdsThenReferencesAndAFirstFailureKeepsTheReferences) {
  const std::string path = std::string(kConta) + "/integracao";
  auto& contas = client.Brasil().Conta();
  // With nothing queued, Integrar sends no request at all.
  contas.Integrar(true);
  EXPECT_TRUE(fake.Requests().empty());

  fake.On("POST", path, {500, "{}"});
  // When the id request fails, the reference request is never made. Id 5 is dropped while S1/R1
  // stay queued, as the next body shows.
  EXPECT_THROW(contas.AddConta(5).AddConta("S1", "R1").Integrar(true), EGBRestException);
  EXPECT_EQ(fake.ResourceRequests().size(), 1u);

  fake.On("POST", path, {204, ""});
  fake.ClearRequests();
  contas.AddConta("S2", "R2").Integrar(false);
  auto requests = fake.ResourceRequests();
  ASSERT_EQ(requests.size(), 1u);
  // A reference request is told apart by the tipoId header set to RPSerie; with no ids queued it
  // is the only request.
  EXPECT_EQ(requests[0].Header("tipoId"), "RPSerie");
  EXPECT_EQ(requests[0].body, R"([{"serie":"S1","RP":"R1"},{"serie":"S2","RP":"R2"}])");

  fake.ClearRequests();
  contas.AddConta(8).AddConta("S3", "R3").Integrar(true);
  requests = fake.ResourceRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, "[8]");
  // When both kinds are queued, the ids go first as a bare JSON array without tipoId, and the
  // references follow in a second request.
  EXPECT_FALSE(requests[0].HasHeader("tipoId"));
  EXPECT_EQ(requests[1].body, R"([{"serie":"S3","RP":"R3"}])");
  fake.ClearRequests();
  // A successful run empties both queues, so calling again sends nothing.
  contas.Integrar(true);
  EXPECT_TRUE(fake.Requests().empty());
}

TEST_F(ContaTest, SentAccountTakesTheNFSeEnvironmentAndANormalOneLosesItsCancellation) {
  client.AmbienteNFSe(TDFAmbiente::taProducao);
  fake.On("POST", kConta, {500, "{}"});
  TVelmoraModeloConta normal;
  normal.motivoCancelamento = "duplicada";
  normal.dataCancelamento = base::EncodeDate(2024, 1, 1);
  // Incluir fills ambiente from the client's NFS-e environment. Because situacaoRP is left at its
  // default, it also clears the cancellation reason and date before sending.
  EXPECT_THROW(client.Brasil().Conta().Incluir(normal), EGBRestException);
  // The adjustment stays on the caller's account even though the request failed.
  EXPECT_EQ(normal.ambiente, TDFAmbiente::taProducao);
  EXPECT_EQ(normal.motivoCancelamento, "");
  EXPECT_EQ(normal.dataCancelamento, 0);

  fake.On("PUT", std::string(kConta) + "/4", {204, ""});
  TVelmoraModeloConta cancelada;
  cancelada.idConta = 4;
  cancelada.situacaoRP = TDFSituacaoRP::srCancelado;
  cancelada.motivoCancelamento = "duplicada";
  // An account marked srCancelado keeps its cancellation reason in the sent body.
  client.Brasil().Conta().Alterar(cancelada);
  EXPECT_NE(fake.ResourceRequests().back().body.find(R"("motivoCancelamento":"duplicada")"), std::string::npos);

  // The JSON of an account as it stands, nothing sent.
  fake.ClearRequests();
  TVelmoraModeloConta conta;
  conta.motivoCancelamento = "x";
  // GerarJsonConta does not take the production setting made above: the JSON shows the model's
  // default environment, taHomologacao.
  EXPECT_NE(client.Brasil().Conta().GerarJsonConta(conta).find(R"("ambiente":"taHomologacao")"), std::string::npos);
  EXPECT_TRUE(fake.Requests().empty());
}

TEST_F(ContaTest, ListFiltersApplyToOneListAlsoWhenItFails) {
  auto& contas = client.Brasil().Conta();
  fake.On("GET", kConta, {500, "{}"});
  // All three filters go with this failing List and are then gone, so the next List sends an empty
  // query.
  EXPECT_THROW(contas.Integrado(true).AddSituacaoRP(TDFSituacaoRP::srNormal).DataEmissaoFim(base::EncodeDate(2024, 1, 2))
                   .List(),
               EGBRestException);
  fake.On("GET", kConta, {200, R"([{"idConta":1,"RP":"R1","contaItens":[{"descricao":"café"}]}])"});
  const auto lista = contas.List();
  ASSERT_EQ(lista.Count(), 1);
  // Non-ASCII text inside nested items comes through parsing unchanged.
  EXPECT_EQ(lista[0]->contaItens[0]->descricao, "café");
  const auto requests = fake.ResourceRequests();
  ASSERT_EQ(requests.size(), 2u);
  // The client fixes the query order, not the call order: Integrado was set first, yet integrado
  // comes last.
  EXPECT_EQ(requests[0].query, "dataEmissaoFim=2024-01-02&situacaoRP=srNormal&integrado=true");
  EXPECT_EQ(requests[1].query, "");
}

TEST_F(ContaTest, SystemUserPasswordNeverReachesTheLog) {
  fake.On("POST", "/velmora_brasil/v1/empresa/emp-1/usuarioSistema", {204, ""});
  TVelmoraModeloUsuarioSistema usuario;
  usuario.email = "caixa@loja.com.br";
  usuario.senha = "s3nh@-do-caixa";
  client.Brasil().UsuarioSistema().Gravar(usuario);
  EXPECT_NE(OnlyRequest().body.find("s3nh@-do-caixa"), std::string::npos);
  // The log holds one entry for this call. The password is masked there as "***" in a spaced
  // rendering unlike the sent body, while the e-mail stays readable.
  ASSERT_EQ(request_log.size(), 1u);
  EXPECT_EQ(request_log[0].find("s3nh@-do-caixa"), std::string::npos);
  EXPECT_NE(request_log[0].find(R"("senha": "***")"), std::string::npos);
  EXPECT_NE(request_log[0].find("caixa@loja.com.br"), std::string::npos);
}

}  // namespace

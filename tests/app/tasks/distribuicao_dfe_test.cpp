// The DF-e distribution lookup against the fake SEFAZ's national environment, as the
// shop's NFC-e component finds it in the services table it ships: by reference key
// and by page, with the NSU kept per company and environment.
#include "app/services/consulta_distribuicao_dfe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/core/nsu_store.h"
#include "base/base64.h"
#include "dfe/messages/compactacao.h"
#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {
namespace {

using app::TNFCeAmbiente;
using fakesefaz::Documento;
using fakesefaz::Servico;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A key of another model, series and number of the company.
std::string ChaveDe(int modelo, int serie, int numero) {
  return DUDeDFeUtil::MontarChaveDFe(29, kCNPJ, serie, base::EncodeDate(2024, 3, 1), numero, 1, 30000000 + numero,
                                     modelo);
}

class DistribuicaoDFe : public Tarefas {
 protected:
  void SetUp() override {
    Tarefas::SetUp();
    servico_ = app::NewOstrelServiceConsultaDistribuicaoDFe();
    servico_->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao);
  }
  std::vector<std::string> Listadas() const {
    std::vector<std::string> linhas;
    for (const auto& l : log_)
      if (base::StartsStr("  Chave ", l)) linhas.push_back(l);
    return linhas;
  }

  std::shared_ptr<app::IOstrelServiceConsultaDistribuicaoDFe> servico_;
};

TEST_F(DistribuicaoDFe, APageFromNsuZeroListsTheNoteSummariesAndMarksTheOneSought) {
  const std::string procurada = ChaveDe(65, 2, 15), outra = ChaveDe(65, 2, 16), nfe = ChaveDe(55, 2, 15);
  sefaz_->Roteiro({{Servico::Distribuicao, "", {{"ultNSU", "000000000000000"}},
                    {.documentos = {{.xml = sefaz_->ResNFe(procurada), .nsu = "000000000000041"},
                                    {.xml = sefaz_->ResNFe(nfe)},
                                    {.xml = sefaz_->ResEvento(outra)},
                                    {.xml = sefaz_->ResNFe(outra, 3)}},
                     .ultNSU = "000000000000044",
                     .maxNSU = "000000000000090"}}});
  servico_->Serie(2).NumeroNota(15).Executar();
  EXPECT_THAT(sefaz_->Falhas(), IsEmpty());
  // The national NF-e section of the shipped table, for the NFC-e shop.
  ASSERT_EQ(sefaz_->Pedidos(Servico::Distribuicao).size(), 1u);
  EXPECT_EQ(sefaz_->Pedidos(Servico::Distribuicao)[0].caminho, "/NFe_AN_H/NFeDistribuicaoDFe_1.01");

  EXPECT_TRUE(Registrou("Consultando distribuição DFe a partir do NSU 0...")) << Log();
  EXPECT_TRUE(RegistrouParte("ultNSU=000000000000044 maxNSU=000000000000090. 4 documento(s) na página."));
  const auto linhas = Listadas();
  ASSERT_EQ(linhas.size(), 3u) << Log();  // the event gives no line
  EXPECT_THAT(linhas[0], HasSubstr("  Chave " + procurada + " - mod 65 série 2 número 15 - situação 1 - emissão "));
  EXPECT_TRUE(base::EndsStr("  <<< PROCURADA", linhas[0]));
  EXPECT_THAT(linhas[1], HasSubstr(" - mod 55 série 2 número 15 - "));  // an NF-e is never the one sought
  EXPECT_FALSE(base::EndsStr("PROCURADA", linhas[1]));
  EXPECT_THAT(linhas[2], HasSubstr(" - mod 65 série 2 número 16 - situação 3 - "));
  EXPECT_FALSE(base::EndsStr("PROCURADA", linhas[2]));
  EXPECT_FALSE(RegistrouParte("Chegou ao topo"));

  EXPECT_EQ(servico_->UltimoNSU(), "000000000000044");
  EXPECT_EQ(servico_->NSUSalvo(), "000000000000044");
  // Production's NSU of the company is another member.
  EXPECT_EQ(app::LerNSU(kIdEmpresa, TNFCeAmbiente::taProducao), "");

  // The next page starts from the stored NSU; reaching maxNSU says so.
  log_.clear();
  sefaz_->LimparRoteiro();
  sefaz_->Roteiro({{Servico::Distribuicao, "", {{"ultNSU", "000000000000044"}},
                    {.cStat = 137, .ultNSU = "000000000000090", .maxNSU = "000000000000090"}}});
  servico_->Executar();
  EXPECT_TRUE(Registrou("  Nenhum documento nesta página.")) << Log();
  EXPECT_TRUE(Registrou(
      "Chegou ao topo do NSU disponível (maxNSU=000000000000090). Nada mais a consultar por enquanto."));
  EXPECT_EQ(servico_->NSUSalvo(), "000000000000090");
}

TEST_F(DistribuicaoDFe, AReferenceKeyGivesItsNsuForTheNextPage) {
  const std::string chave = ChaveDe(65, 1, 7);
  sefaz_->Roteiro({{Servico::Distribuicao, chave, {{"chNFe", chave}},
                    {.documentos = {{.xml = sefaz_->ResNFe(chave), .nsu = "000000000000321"}}}}});
  servico_->ChaveReferencia("  " + chave + " ").NSUInicial("999").Executar();
  EXPECT_TRUE(Registrou("Localizando NSU da chave " + chave + "...")) << Log();
  EXPECT_TRUE(Registrou("NSU dessa chave: 000000000000321. Usando como NSU inicial da próxima consulta."));
  EXPECT_EQ(servico_->UltimoNSU(), "000000000000321");
  EXPECT_EQ(servico_->NSUSalvo(), "000000000000321");
  EXPECT_EQ(Listadas().size(), 1u);
  const auto pedidos = sefaz_->Pedidos(Servico::Distribuicao);
  ASSERT_EQ(pedidos.size(), 1u);
  // The shop's NFC-e component finds the national service in the NF-e section of the
  // table it ships.
  EXPECT_EQ(pedidos[0].caminho, "/NFe_AN_H/NFeDistribuicaoDFe_1.01");
  EXPECT_THAT(pedidos[0].mensagem, HasSubstr("<CNPJ>" + std::string(kCNPJ) + "</CNPJ>"));
  EXPECT_THAT(pedidos[0].mensagem, HasSubstr("<cUFAutor>29</cUFAutor>"));

  // A key the distribution does not hold leaves the NSU where it was.
  log_.clear();
  sefaz_->LimparRoteiro();
  sefaz_->Roteiro({{Servico::Distribuicao, "", {}, {.cStat = 137}}});
  servico_->ChaveReferencia(ChaveDe(65, 1, 8)).Executar();
  EXPECT_TRUE(Registrou("  Chave não encontrada na distribuição DFe desse CNPJ.")) << Log();
  EXPECT_EQ(servico_->NSUSalvo(), "000000000000321");
}

// The stored NSU only moves forward to a number the answer gave: a page whose
// ultNSU is empty, not a number or before the NSU asked for is refused, and the next
// lookup asks for the same page instead of starting over, or going back.
TEST_F(DistribuicaoDFe, AnAnswerWithoutAUsableNsuKeepsTheStoredOne) {
  // The answer message whole, its ultNSU empty.
  const std::string vazio =
      "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\">"
      "<tpAmb>2</tpAmb><verAplic>1.0</verAplic><cStat>656</cStat><xMotivo>Consumo "
      "Indevido</xMotivo><dhResp>2024-03-07T10:00:00-03:00</dhResp><ultNSU></ultNSU>"
      "<maxNSU></maxNSU></retDistDFeInt>";
  struct Caso {
    const char* nome;
    fakesefaz::Resposta resposta;
  } casos[] = {
      {"empty", {.mensagem = vazio}},
      {"not a number", {.cStat = 137, .ultNSU = "12A", .maxNSU = "12A"}},
      {"longer than an NSU", {.cStat = 137, .ultNSU = "1234567890123456", .maxNSU = "1234567890123456"}},
      {"before the one asked for", {.cStat = 137, .ultNSU = "000000000000030", .maxNSU = "000000000000090"}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    app::GravarNSU(kIdEmpresa, TNFCeAmbiente::taHomologacao, "000000000000050");
    sefaz_->LimparRoteiro();
    sefaz_->Roteiro({{Servico::Distribuicao, "", {}, caso.resposta}});
    log_.clear();
    EXPECT_THROW(servico_->Executar(), EDUDeDFeException);
    EXPECT_EQ(servico_->NSUSalvo(), "000000000000050") << Log();
    EXPECT_FALSE(RegistrouParte("Chegou ao topo do NSU disponível")) << Log();
  }
  // The page is asked from the stored NSU each time.
  for (const auto& pedido : sefaz_->Pedidos(Servico::Distribuicao))
    EXPECT_THAT(pedido.mensagem, HasSubstr("<ultNSU>000000000000050</ultNSU>"));
}

// A lookup by key answered with another key's document would store that document's
// NSU as this key's: the answer is refused and the stored NSU stays.
TEST_F(DistribuicaoDFe, AKeyAnsweredWithAnotherKeysDocumentStoresNothing) {
  app::GravarNSU(kIdEmpresa, TNFCeAmbiente::taHomologacao, "000000000000321");
  const std::string chave = ChaveDe(65, 1, 7), outra = ChaveDe(65, 1, 9);
  sefaz_->Roteiro({{Servico::Distribuicao, chave, {{"chNFe", chave}},
                    {.documentos = {{.xml = sefaz_->ResNFe(outra), .nsu = "000000000000500"}}}}});
  EXPECT_THROW(servico_->ChaveReferencia(chave).Executar(), EDUDeDFeException);
  EXPECT_EQ(servico_->NSUSalvo(), "000000000000321") << Log();
  EXPECT_EQ(servico_->UltimoNSU(), "");
  EXPECT_FALSE(RegistrouParte("NSU dessa chave")) << Log();
}

// One document that is neither Base64 nor compressed data would have the same page
// asked for ever (SEFAZ answers that with 656): the page moves on with the documents
// it could read, and the one it could not is logged by its NSU.
TEST_F(DistribuicaoDFe, AnUnreadableDocumentIsLoggedAndThePageMovesOn) {
  const std::string primeira = ChaveDe(65, 2, 20), segunda = ChaveDe(65, 2, 21);
  // The answer whole, its docZip as given (NSU and content).
  const auto pagina = [](const std::vector<std::pair<std::string, std::string>>& documentos) {
    std::string lote;
    for (const auto& [nsu, conteudo] : documentos)
      lote += "<docZip NSU=\"" + nsu + "\" schema=\"resNFe_v1.01.xsd\">" + conteudo + "</docZip>";
    return "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>2</tpAmb>"
           "<verAplic>1.0</verAplic><cStat>138</cStat><xMotivo>Documento(s) localizado(s)</xMotivo>"
           "<dhResp>2024-03-07T10:00:00-03:00</dhResp><ultNSU>000000000000063</ultNSU><maxNSU>000000000000090"
           "</maxNSU><loteDistDFeInt>" + lote + "</loteDistDFeInt></retDistDFeInt>";
  };
  const auto codificado = [](const std::string& xml) { return base::EncodeBase64(DFeCompactacao::CompactarGzip(xml)); };
  const std::string ilegivel = "isto não é Base64 nem gzip";
  app::GravarNSU(kIdEmpresa, TNFCeAmbiente::taHomologacao, "000000000000060");
  sefaz_->Roteiro({{Servico::Distribuicao, "60", {},
                    {.mensagem = pagina({{"000000000000061", codificado(sefaz_->ResNFe(primeira))},
                                         {"000000000000062", ilegivel},
                                         {"000000000000063", codificado(sefaz_->ResNFe(segunda))}})}}});
  servico_->Executar();
  EXPECT_THAT(sefaz_->Falhas(), IsEmpty());
  EXPECT_TRUE(RegistrouParte("  Documento do NSU 000000000000062 não pôde ser lido (resNFe_v1.01.xsd): ")) << Log();
  const auto linhas = Listadas();
  ASSERT_EQ(linhas.size(), 2u) << Log();
  EXPECT_THAT(linhas[0], HasSubstr(primeira));
  EXPECT_THAT(linhas[1], HasSubstr(segunda));
  EXPECT_EQ(servico_->NSUSalvo(), "000000000000063");

  // By key, the NSU is the one of the key's document that could be read.
  log_.clear();
  sefaz_->Roteiro({{Servico::Distribuicao, primeira, {},
                    {.mensagem = pagina({{"000000000000062", ilegivel},
                                         {"000000000000063", codificado(sefaz_->ResNFe(primeira))}})}}});
  servico_->ChaveReferencia(primeira).Executar();
  EXPECT_TRUE(Registrou("NSU dessa chave: 000000000000063. Usando como NSU inicial da próxima consulta.")) << Log();
  EXPECT_EQ(servico_->UltimoNSU(), "000000000000063");
}

TEST_F(DistribuicaoDFe, ProductionAsksTheProductionSectionAndKeepsItsOwnNsu) {
  app::GravarNSU(kIdEmpresa, TNFCeAmbiente::taHomologacao, "000000000000070");
  sefaz_->Roteiro({{Servico::Distribuicao, "", {{"tpAmb", "1"}, {"ultNSU", "000000000000000"}},
                    {.cStat = 137, .ultNSU = "000000000000012", .maxNSU = "000000000000012"}}});
  servico_->Ambiente(TNFCeAmbiente::taProducao).Executar();
  EXPECT_THAT(sefaz_->Falhas(), IsEmpty()) << Log();
  ASSERT_EQ(sefaz_->Pedidos(Servico::Distribuicao).size(), 1u);
  EXPECT_EQ(sefaz_->Pedidos(Servico::Distribuicao)[0].caminho, "/NFe_AN_P/NFeDistribuicaoDFe_1.01");
  EXPECT_EQ(app::LerNSU(kIdEmpresa, TNFCeAmbiente::taProducao), "000000000000012");
  EXPECT_EQ(app::LerNSU(kIdEmpresa, TNFCeAmbiente::taHomologacao), "000000000000070");
}

TEST_F(DistribuicaoDFe, AMissingCompanyStopsBeforeSefaz) {
  servico_->IdEmpresa("00000000-0000-0000-0000-000000000000");
  EXPECT_THROW(servico_->Executar(), base::Exception);
  EXPECT_THAT(sefaz_->Pedidos(), IsEmpty());
}

}  // namespace
}  // namespace tarefas

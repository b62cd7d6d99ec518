// The numbering invalidation: its input checks, the ranges it refuses, the signed
// request the fake SEFAZ verifies, and what a homologated range changes locally.
#include "app/services/inutilizar_numeracao.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {
namespace {

using app::TNFCeAmbiente;
using fakesefaz::Servico;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* kJustificativa = "Numeracao pulada por falha no PDV";

class Inutilizar : public Tarefas {
 protected:
  void SetUp() override {
    Tarefas::SetUp();
    relogio_->Set(base::EncodeDateTime(2025, 6, 10, 9, 0, 0));
    servico_ = app::NewOstrelServiceInutilizarNumeracao();
    servico_->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao)
        .Serie("1").NumeroInicial(5).NumeroFinal(7).Ano(2024).Justificativa(kJustificativa);
  }
  std::string Situacao(int numero) {
    return Select("select Situacao from nfce_notaeletronica where NumeroNota = ?", {db::Value::Int(numero)})
        ->FieldByName("Situacao")
        .AsString();
  }
  int Mensagens(const std::string& acao) {
    return Count("select count(*) as n from nfce_mensagemcloud where Action = ?", {db::Value::Str(acao)});
  }

  std::shared_ptr<app::IOstrelServiceInutilizarNumeracao> servico_;
};

TEST_F(Inutilizar, BadInputIsRefusedBeforeAnythingIsAsked) {
  struct Caso {
    std::string serie;
    int inicial, final;
    std::string justificativa;
    const char* mensagem;
  } casos[] = {
      {"", 5, 7, kJustificativa, "Série inválida."},
      {"A", 5, 7, kJustificativa, "Série inválida."},
      {"0", 5, 7, kJustificativa, "Série inválida."},
      {"-1", 5, 7, kJustificativa, "Série inválida."},
      {"1.5", 5, 7, kJustificativa, "Série inválida."},
      {"1000", 5, 7, kJustificativa, "Série inválida."},
      {"1", 0, 7, kJustificativa, "Número inicial inválido."},
      {"1", 1000000000, 1000000000, kJustificativa, "Número inicial inválido."},
      {"1", 8, 7, kJustificativa, "Número final não pode ser menor que o número inicial."},
      {"1", 5, 1000000000, kJustificativa, "Número final inválido."},
      {"1", 5, 7, "  curta demais  ", "Justificativa deve ter no mínimo 15 caracteres."},
  };
  Exec("delete from velmora_empresa");  // the input is checked first
  for (const auto& c : casos) {
    servico_->Serie(c.serie).NumeroInicial(c.inicial).NumeroFinal(c.final).Justificativa(c.justificativa);
    try {
      servico_->Executar();
      ADD_FAILURE() << c.serie << " " << c.inicial << " " << c.final;
    } catch (const base::Exception& e) {
      EXPECT_STREQ(e.what(), c.mensagem) << c.serie << " " << c.inicial << " " << c.final;
    }
  }
  EXPECT_THAT(sefaz_->Pedidos(), IsEmpty());
}

TEST_F(Inutilizar, ARangeWithUsedNumbersIsNotSent) {
  InserirNota({.numero = 4, .situacao = "AUTORIZADA"});  // outside the range
  InserirNota({.numero = 5, .situacao = "AUTORIZADA"});
  InserirNota({.numero = 6, .situacao = "ERRO"});
  InserirNota({.numero = 7, .situacao = "CANCELADA"});
  try {
    servico_->Executar();
    ADD_FAILURE();
  } catch (const base::Exception& e) {
    EXPECT_STREQ(e.what(),
                 "A faixa contém numeração já utilizada e não pode ser inutilizada: 5 (AUTORIZADA) 7 (CANCELADA)\r\n"
                 "Informe faixas que contenham apenas numeração não transmitida.");
  }
  EXPECT_TRUE(Registrou("3 nota(s) encontrada(s) na faixa.")) << Log();
  EXPECT_TRUE(Registrou("  Número 6 - situação ERRO - chave " + Chave(6)));
  EXPECT_THAT(sefaz_->Pedidos(), IsEmpty());
  EXPECT_EQ(Situacao(6), "ERRO");
}

TEST_F(Inutilizar, AFreeRangeIsHomologatedMarkedAndQueued) {
  // The series typed with a leading zero is series 1, at SEFAZ and in the rows.
  servico_->Serie(" 01 ").Ano(0).EnviarParaZelt(true);
  InserirNota({.numero = 5, .situacao = "ERRO"});
  InserirNota({.numero = 6, .situacao = "CONTINGENCIA"});
  InserirNota({.numero = 6, .situacao = "ERRO", .ambiente = "PRODUCAO"});  // the other environment stays
  Exec("insert into nfce_serienumeracao_status (idEmpresa, ambiente, serie, numeroNota, situacao) values"
       " (?, 'HOMOLOGACAO', '1', 7, 'BLOQUEADO')",
       {db::Value::Str(kIdEmpresaBanco)});
  servico_->Executar();

  EXPECT_THAT(sefaz_->Falhas(), IsEmpty());
  const auto pedidos = sefaz_->Pedidos(Servico::Inutilizacao);
  ASSERT_EQ(pedidos.size(), 1u) << Log();
  EXPECT_EQ(pedidos[0].ambiente, 'H');
  EXPECT_THAT(pedidos[0].mensagem, HasSubstr("<serie>1</serie>"));
  EXPECT_THAT(pedidos[0].mensagem, HasSubstr("<nNFIni>5</nNFIni>"));
  EXPECT_THAT(pedidos[0].mensagem, HasSubstr("<nNFFin>7</nNFFin>"));
  EXPECT_THAT(pedidos[0].mensagem, HasSubstr("<CNPJ>" + std::string(kCNPJ) + "</CNPJ>"));
  EXPECT_THAT(pedidos[0].mensagem, HasSubstr("<xJust>" + std::string(kJustificativa) + "</xJust>"));
  EXPECT_THAT(pedidos[0].mensagem, HasSubstr("<ano>25</ano>"));  // the year left at 0: the clock's

  EXPECT_TRUE(Registrou("Inutilizando série 1, números 5 a 7 do ano 2025...")) << Log();
  EXPECT_TRUE(RegistrouParte("Retorno 102 - "));
  const auto arquivo = PastaXml() / "inutilizacao_serie_1_numero_5_a_7_2025_homologacao.xml";
  EXPECT_TRUE(Registrou("XML de inutilização salvo em " + arquivo.string() + "."));
  const std::string xml = Conteudo(arquivo);
  EXPECT_THAT(xml, HasSubstr("<ProcInutNFe"));
  EXPECT_THAT(xml, HasSubstr("<cStat>102</cStat>"));

  for (int numero : {5, 6}) {
    const auto linha = Select("select * from nfce_notaeletronica where NumeroNota = ? and Ambiente = 'HOMOLOGACAO'",
                              {db::Value::Int(numero)});
    EXPECT_EQ(linha->FieldByName("Situacao").AsString(), "INUTILIZADA");
    EXPECT_EQ(linha->FieldByName("PathXml").AsString(), arquivo.string());
    EXPECT_FALSE(linha->FieldByName("Protocolo").AsString().empty());
    EXPECT_TRUE(linha->FieldByName("erro").IsNull());
  }
  EXPECT_EQ(Count("select count(*) as n from nfce_notaeletronica where Ambiente = 'PRODUCAO' and Situacao = 'ERRO'"),
            1);
  EXPECT_EQ(Select("select situacao from nfce_serienumeracao_status")->FieldByName("situacao").AsString(),
            "INUTILIZADO");
  EXPECT_EQ(Mensagens("AC_ATUALIZAR_NUMERACAO"), 3);
  EXPECT_EQ(Mensagens("AC_INTEGRAR_NOTA_ELETRONICA"), 2);
  EXPECT_TRUE(Registrou("3 mensagem(ns) de atualização de numeração enfileirada(s) (AC_ATUALIZAR_NUMERACAO)."));
  EXPECT_TRUE(Registrou("2 nota(s) inutilizada(s) enfileirada(s) (AC_INTEGRAR_NOTA_ELETRONICA)."));
  EXPECT_TRUE(Registrou("Inutilização concluída."));
}

TEST_F(Inutilizar, AHomologatedRangeWhoseFileCannotBeWrittenIsStillRecorded) {
  servico_->EnviarParaZelt(true);
  InserirNota({.numero = 6, .situacao = "ERRO"});
  // A folder where the file should go: the rename over it fails, as a full disk would.
  std::filesystem::create_directories(PastaXml() / "inutilizacao_serie_1_numero_5_a_7_2024_homologacao.xml");
  servico_->Executar();
  EXPECT_TRUE(RegistrouParte("Não foi possível salvar o XML de inutilização em disco (")) << Log();
  EXPECT_EQ(Situacao(6), "INUTILIZADA");
  EXPECT_EQ(Select("select PathXml from nfce_notaeletronica")->FieldByName("PathXml").AsString(), "");
  EXPECT_EQ(Mensagens("AC_ATUALIZAR_NUMERACAO"), 3);
  EXPECT_EQ(Mensagens("AC_INTEGRAR_NOTA_ELETRONICA"), 1);
  EXPECT_TRUE(Registrou("Inutilização concluída."));
}

TEST_F(Inutilizar, ARefusalChangesNothingAndNothingIsQueuedUnlessAsked) {
  InserirNota({.numero = 6, .situacao = "ERRO"});
  sefaz_->Roteiro({{Servico::Inutilizacao, "", {}, {.cStat = 256}}});
  servico_->EnviarParaZelt(true).Executar();
  EXPECT_TRUE(RegistrouParte("Retorno 256 - ")) << Log();
  EXPECT_TRUE(Registrou("Inutilização não homologada. A base local não foi alterada."));
  EXPECT_EQ(Situacao(6), "ERRO");
  EXPECT_EQ(Mensagens("AC_ATUALIZAR_NUMERACAO"), 0);

  sefaz_->LimparRoteiro();
  log_.clear();
  servico_->EnviarParaZelt(false).Executar();
  EXPECT_EQ(Situacao(6), "INUTILIZADA");
  EXPECT_TRUE(Registrou("Integração ao ZELT não solicitada.")) << Log();
  EXPECT_EQ(Count("select count(*) as n from nfce_mensagemcloud"), 0);
}

TEST(NomeArquivoInutilizacao, HomologationNeverTakesTheProductionName) {
  EXPECT_EQ(app::NomeArquivoInutilizacao(TNFCeAmbiente::taProducao, "1", 5, 7, 2024),
            "inutilizacao_serie_1_numero_5_a_7_2024.xml");
  EXPECT_EQ(app::NomeArquivoInutilizacao(TNFCeAmbiente::taHomologacao, "1", 5, 7, 2024),
            "inutilizacao_serie_1_numero_5_a_7_2024_homologacao.xml");
}

}  // namespace
}  // namespace tarefas

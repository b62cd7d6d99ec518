// The task buttons: their validations, confirmations and results, the XML
// download on the demo database, and the frame that keeps one task at a time.
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "app/services/download_xml.h"
#include "app/window/rules.h"
#include "base/exceptions.h"
#include "tests/app/services/zip_reader.h"
#include "tests/app/window/window_fixture.h"

namespace windowtest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const char* const kSemEmpresa = "Selecione uma empresa antes de continuar.";

class TarefasTest : public JanelaTest {
 protected:
  void Periodo(const char* inicio, const char* fim, QDate de, QDate ate) {
    Controle<QDateEdit>(inicio)->setDate(de);
    Controle<QDateEdit>(fim)->setDate(ate);
  }
  // Chooses a company and forgets the certificate prompt that came with it.
  void ComEmpresa(int indice = 0) {
    EscolherEmpresa(indice);
    dialogos_->pedidos.clear();
  }
  std::string IdEmpresa(int indice = 0) const {
    return janela_->Controller()->DAO()->Empresa()->Listar()->Items(indice)->Id;
  }
  std::string NomeEmpresa(int indice = 0) const {
    return janela_->Controller()->DAO()->Empresa()->Listar()->Items(indice)->Nome;
  }
  // A line logged now lands in MemoLog: the log target was given back.
  bool LogDeVoltaNoMemoLog() {
    janela_->Controller()->Components()->Log()->Log("marca");
    const std::string memo = Memo("MemoLog");
    return memo.size() >= 5 && memo.substr(memo.size() - 5) == "marca";
  }
};

TEST_F(TarefasTest, EveryTaskRefusesToRunWithoutACompany) {
  Abrir();
  for (const char* botao : kBotoes) {
    dialogos_->pedidos.clear();
    // The invalidation asks before it looks at the company.
    dialogos_->respostas = {true};
    Botao(botao)->click();
    EXPECT_EQ(dialogos_->Textos("erro"), std::vector<std::string>{kSemEmpresa}) << botao;
    EXPECT_TRUE(TarefasLiberadas(true)) << botao;
    EXPECT_TRUE(LogDeVoltaNoMemoLog()) << botao;
  }
}

TEST_F(TarefasTest, PeriodsAreCheckedForLengthAndOrder) {
  Abrir();
  ComEmpresa();
  const std::string invertido = app::kMensagemPeriodoInvertido;
  const auto seam = [](const char* tarefa) {
    return std::string("O serviço \"") + tarefa + "\" ainda não está disponível nesta versão.";
  };
  struct Caso {
    const char *botao, *inicio, *fim;
    QDate de, ate;
    std::string erro;  // the validation's message, or the step after it
  } casos[] = {
      {"BtnBaixarXml", "EdtDataInicio", "EdtDataFim", {2024, 3, 1}, {2024, 4, 2},
       "Período não pode ser maior que 1 mês."},
      {"BtnBaixarXml", "EdtDataInicio", "EdtDataFim", {2024, 3, 2}, {2024, 3, 1}, invertido},
      {"BtnConsultarZelt", "EdtDataInicioZelt", "EdtDataFimZelt", {2024, 3, 1}, {2024, 4, 1},
       seam("Consultar Faltantes")},
      {"BtnConsultarZelt", "EdtDataInicioZelt", "EdtDataFimZelt", {2024, 3, 1}, {2024, 4, 2},
       "Período não pode ser maior que 31 dias."},
      {"BtnConsultarZelt", "EdtDataInicioZelt", "EdtDataFimZelt", {2024, 3, 31}, {2024, 3, 1}, invertido},
      {"BtnIntegrarZelt", "EdtDataInicioZelt", "EdtDataFimZelt", {2023, 1, 1}, {2024, 3, 1}, seam("Integrar Tudo")},
      {"BtnIntegrarZelt", "EdtDataInicioZelt", "EdtDataFimZelt", {2024, 3, 1}, {2024, 2, 29}, invertido},
      {"BtnTransmitirContingencia", "EdtDataInicioContingencia", "EdtDataFimContingencia", {2024, 3, 1},
       {2024, 4, 1}, seam("Transmitir Contingência")},
      {"BtnTransmitirContingencia", "EdtDataInicioContingencia", "EdtDataFimContingencia", {2024, 3, 1},
       {2024, 4, 2}, "Período não pode ser maior que 31 dias."},
      {"BtnTransmitirContingencia", "EdtDataInicioContingencia", "EdtDataFimContingencia", {2024, 3, 2},
       {2024, 3, 1}, invertido},
      {"BtnImportarERP", "EdtDataInicioERP", "EdtDataFimERP", {2023, 3, 1}, {2024, 3, 1}, seam("Comparar e Importar")},
      {"BtnImportarERP", "EdtDataInicioERP", "EdtDataFimERP", {2023, 3, 1}, {2024, 3, 2},
       "Período não pode ser maior que 1 ano."},
      {"BtnImportarERP", "EdtDataInicioERP", "EdtDataFimERP", {2024, 3, 2}, {2024, 3, 1}, invertido},
  };
  for (const auto& c : casos) {
    const std::string rotulo = std::string(c.botao) + " " + c.de.toString().toStdString() + " " +
                               c.ate.toString().toStdString();
    dialogos_->pedidos.clear();
    Periodo(c.inicio, c.fim, c.de, c.ate);
    Botao(c.botao)->click();
    EXPECT_THAT(dialogos_->pedidos, ElementsAre(Pedido{"erro", c.erro})) << rotulo;
    EXPECT_TRUE(TarefasLiberadas(true)) << rotulo;
    EXPECT_TRUE(LogDeVoltaNoMemoLog()) << rotulo;
  }
}

// The figures the download must show, read straight from the demo database.
struct Esperado {
  int pendentes = 0, mortas = 0, com_xml = 0, autorizadas = 0;
  base::Currency total;
};

class DownloadTest : public TarefasTest {
 protected:
  Esperado Figuras(const std::string& id, base::TDateTime inicio, base::TDateTime fim) {
    auto controller = janela_->Controller();
    auto contagem = app::NewOstrelServiceDownloadXml();
    contagem->Components(controller->Components()).DAO(controller->DAO()).IdEmpresa(id).DataInicio(inicio).DataFim(fim);
    Esperado e;
    e.pendentes = contagem->QuantidadePendentesContingencia();
    e.mortas = contagem->QuantidadeMensagensMortas();
    auto dao = controller->DAO()->IdEmpresa(id).NotaEletronica();
    const auto notas = dao->ListarPorPeriodo(inicio, fim);
    for (const auto& nota : *notas) {
      if (dao->XmlStreamPorChave(nota->ChaveEletronica)) ++e.com_xml;
      if (nota->Situacao == app::TNFCeSituacaoNotaEletronica::snAutorizada) {
        ++e.autorizadas;
        e.total += base::Currency::FromDouble(nota->ValorTotal);
      }
    }
    return e;
  }
  std::string Aviso(const Esperado& e) const {
    return base::Format(
        "Esta empresa tem %d nota(s) em contingência pendente e %d mensagem(ns) morta(s). É recomendado resolver "
        "essas pendências antes de baixar os XMLs, pois os totais podem não bater com outros relatórios.\r\n\r\n"
        "Baixar mesmo assim?",
        {e.pendentes, e.mortas});
  }
};

TEST_F(DownloadTest, WritesTheZipOfThePeriodAndShowsTheAuthorisedTotal) {
  Abrir();
  ComEmpresa();
  const Esperado e = Figuras(IdEmpresa(), base::EncodeDate(2024, 3, 1), base::EncodeDate(2024, 3, 31));
  ASSERT_GT(e.mortas, 0) << "the demo database has dead letters";
  ASSERT_GT(e.com_xml, 10);
  const auto saida = Pasta() / "saida";
  std::filesystem::create_directories(saida);
  dialogos_->pasta = saida;
  dialogos_->respostas = {true};
  Botao("BtnBaixarXml")->click();

  EXPECT_THAT(dialogos_->pedidos, ElementsAre(Pedido{"aviso", Aviso(e)}, Pedido{"pasta", Pasta().string()},
                                              Pedido{"informar", "Arquivo salvo com sucesso."}));
  const auto arquivo = saida / "20240301_a_20240331.zip";
  const auto entradas = testing_zip::ReadZipFile(arquivo.string());
  EXPECT_EQ(static_cast<int>(entradas.size()), e.com_xml);
  for (const auto& entrada : entradas) EXPECT_THAT(entrada.content, HasSubstr("<infNFe")) << entrada.name;

  EXPECT_EQ(Controle<QLabel>("LblTotalAutorizado")->text().toStdString(),
            "Total autorizado no período: R$ " + app::FormatarValor(e.total) + " (" + std::to_string(e.autorizadas) +
                " nota(s) autorizada(s))");
  EXPECT_FALSE(Controle<QWidget>("PanelDownloadResumo")->isHidden());
  EXPECT_FALSE(Controle<QLabel>("LblTotalAutorizado")->isHidden());
  EXPECT_TRUE(Controle<QLabel>("LblAvisoPendencias")->isHidden());
  EXPECT_THAT(Memo("MemoLog"), HasSubstr("Salvando arquivo em " + arquivo.string()));
  EXPECT_TRUE(TarefasLiberadas(true));
}

TEST_F(DownloadTest, AWarningAnsweredNoStopsBeforeTheFolderPickerAndKeepsTheWarning) {
  Abrir();
  ComEmpresa();
  const Esperado e = Figuras(IdEmpresa(), base::EncodeDate(2024, 3, 1), base::EncodeDate(2024, 3, 31));
  dialogos_->pasta = Pasta();
  Botao("BtnBaixarXml")->click();

  EXPECT_THAT(dialogos_->pedidos, ElementsAre(Pedido{"aviso", Aviso(e)}));
  EXPECT_FALSE(std::filesystem::exists(Pasta() / "20240301_a_20240331.zip"));
  auto* aviso = Controle<QLabel>("LblAvisoPendencias");
  EXPECT_FALSE(aviso->isHidden());
  EXPECT_EQ(aviso->text().toStdString(),
            base::Format("Atenção: %d nota(s) em contingência pendente e %d mensagem(ns) morta(s) para esta "
                         "empresa.\nRecomendado resolver (abas Transmitir Contingência / Importar Mensagens Mortas) "
                         "antes de usar este XML para conciliação.",
                         {e.pendentes, e.mortas}));
  EXPECT_EQ(aviso->palette().color(QPalette::WindowText), QColor(Qt::darkRed));
  EXPECT_TRUE(aviso->wordWrap());
  EXPECT_TRUE(Controle<QLabel>("LblTotalAutorizado")->isHidden());
  EXPECT_TRUE(dialogos_->Textos("erro").empty());
}

TEST_F(DownloadTest, ASecondTaskIsRefusedWhileOneRunsAndClosingWaitsForItsEnd) {
  auto& janela = Abrir();
  janela.show();
  ComEmpresa();
  dialogos_->pasta = Pasta();
  dialogos_->respostas = {true};
  bool sondado = false;
  // Runs in the first pass of the event loop, which the download's first log line makes.
  QTimer::singleShot(0, &janela, [&] {
    sondado = true;
    EXPECT_TRUE(janela.TarefaEmCurso());
    EXPECT_TRUE(TarefasLiberadas(false));
    QTest::mouseClick(Botao("BtnTransmitirContingencia"), Qt::LeftButton);
    janela.BtnImportarERPClick();
    janela.BtnInutilizarClick();
    EXPECT_FALSE(janela.close());
    EXPECT_TRUE(janela.isVisible());
  });
  Botao("BtnBaixarXml")->click();

  ASSERT_TRUE(sondado);
  // Only the download's own dialogs were opened, and the other tabs saw nothing.
  EXPECT_THAT(dialogos_->pedidos,
              ElementsAre(::testing::Field(&Pedido::tipo, "aviso"), Pedido{"pasta", Pasta().string()},
                          Pedido{"informar", "Arquivo salvo com sucesso."}));
  EXPECT_EQ(Memo("MemoLogContingencia"), "");
  EXPECT_EQ(Memo("MemoLogERP"), "");
  EXPECT_TRUE(std::filesystem::exists(Pasta() / "20240301_a_20240331.zip"));
  EXPECT_FALSE(janela.TarefaEmCurso());
  EXPECT_TRUE(TarefasLiberadas(true));
  // The close asked during the task happened at its end.
  EXPECT_FALSE(janela.isVisible());
}

TEST_F(TarefasTest, InvalidationAsksFirstAndNoLeavesTheTabCleared) {
  int chamadas = 0;
  app::TEntradaInutilizacao recebida;
  servicos_.Inutilizar = [&](const app::TEntradaInutilizacao& e) {
    ++chamadas;
    recebida = e;
  };
  Abrir();
  ComEmpresa(1);
  Controle<QPlainTextEdit>("MemoLogInutilizacao")->setPlainText("de antes");
  Controle<QLineEdit>("EdtNumeroInicialInutilizacao")->setText("5");
  Controle<QLineEdit>("EdtNumeroFinalInutilizacao")->setText("9");
  Controle<QComboBox>("CbxAmbienteInutilizacao")->setCurrentIndex(1);
  const std::string pergunta =
      "Inutilizar a série 1, números 5 a 9, em Produção?\r\nA numeração não poderá mais ser usada.";
  Botao("BtnInutilizar")->click();
  EXPECT_THAT(dialogos_->pedidos, ElementsAre(Pedido{"aviso", pergunta}));
  EXPECT_EQ(Memo("MemoLogInutilizacao"), "");
  EXPECT_EQ(chamadas, 0);
  EXPECT_TRUE(TarefasLiberadas(true));

  dialogos_->pedidos.clear();
  dialogos_->respostas = {true};
  Controle<QLineEdit>("EdtJustificativaInutilizacao")->setText("Numeração pulada por falha");
  Controle<QCheckBox>("ChkEnviarParaZeltInutilizacao")->setChecked(false);
  Botao("BtnInutilizar")->click();
  EXPECT_THAT(dialogos_->pedidos, ElementsAre(Pedido{"aviso", pergunta}));
  ASSERT_EQ(chamadas, 1);
  EXPECT_EQ(recebida.IdEmpresa, IdEmpresa(1));
  EXPECT_EQ(recebida.Ambiente, app::TNFCeAmbiente::taProducao);
  EXPECT_EQ(recebida.Serie, "1");
  EXPECT_EQ(recebida.NumeroInicial, 5);
  EXPECT_EQ(recebida.NumeroFinal, 9);
  EXPECT_EQ(recebida.Ano, 2024);
  EXPECT_EQ(recebida.Justificativa, "Numeração pulada por falha");
  EXPECT_FALSE(recebida.EnviarParaZelt);
  EXPECT_EQ(Memo("MemoLogInutilizacao"),
            "=== Inutilizar Numeração | empresa " + NomeEmpresa(1) + " | ambiente Produção ===");
}

// The three tasks that count first and ask before the second step.
TEST_F(TarefasTest, CountingTasksAskBeforeTheSecondStepAndSayWhenThereIsNothing) {
  int contagem = 0;
  std::vector<std::string> segundos;
  servicos_.ConsultarFaltantes = [&](const app::TEntradaImportacaoZelt&) { return contagem; };
  servicos_.ImportarFaltantes = [&] { segundos.push_back("ImportarFaltantes"); };
  servicos_.CarregarPendentesContingencia = [&](const app::TEntradaContingencia&) { return contagem; };
  servicos_.TransmitirContingencia = [&] { segundos.push_back("TransmitirContingencia"); };
  servicos_.CompararERP = [&](const app::TEntradaImportacaoERP&) { return contagem; };
  servicos_.ImportarERP = [&] { segundos.push_back("ImportarERP"); };
  Abrir();
  ComEmpresa();
  struct Caso {
    const char* botao;
    const char* pergunta;  // for 3 notes
    const char* nada;
    const char* segundo;
  } casos[] = {
      {"BtnConsultarZelt", "3 nota(s) não importada(s) no ZELT. Deseja importar agora?",
       "Todas as notas do período já estão importadas no ZELT.", "ImportarFaltantes"},
      {"BtnTransmitirContingencia",
       "3 nota(s) de contingência pendente(s).\r\nTransmitir agora, mesmo as que já passaram do prazo?",
       "Nenhuma nota de contingência pendente no período.", "TransmitirContingencia"},
      {"BtnImportarERP", "3 nota(s) do ERP não estão na base local.\r\nImportar agora?",
       "Nenhuma divergência: todas as notas do ERP já estão na base local.", "ImportarERP"},
  };
  for (const auto& c : casos) {
    for (const bool sim : {false, true}) {
      contagem = 3;
      segundos.clear();
      dialogos_->pedidos.clear();
      dialogos_->respostas = {sim};
      Botao(c.botao)->click();
      EXPECT_THAT(dialogos_->pedidos, ElementsAre(Pedido{"confirmar", c.pergunta})) << c.botao;
      EXPECT_EQ(segundos, sim ? std::vector<std::string>{c.segundo} : std::vector<std::string>{}) << c.botao;
    }
    contagem = 0;
    segundos.clear();
    dialogos_->pedidos.clear();
    Botao(c.botao)->click();
    EXPECT_THAT(dialogos_->pedidos, ElementsAre(Pedido{"informar", c.nada})) << c.botao;
    EXPECT_TRUE(segundos.empty()) << c.botao;
  }
}

TEST_F(TarefasTest, TasksHandTheirInputsOverAndLogTheirHeaderInTheirTab) {
  app::TEntradaContingencia contingencia;
  app::TEntradaImportacaoERP erp;
  app::TEntradaImportacaoZelt zelt;
  std::string mortas_de;
  servicos_.CarregarPendentesContingencia = [&](const app::TEntradaContingencia& e) {
    contingencia = e;
    return 0;
  };
  servicos_.CompararERP = [&](const app::TEntradaImportacaoERP& e) {
    erp = e;
    return 0;
  };
  servicos_.IntegrarTudo = [&](const app::TEntradaImportacaoZelt& e) { zelt = e; };
  servicos_.MensagensMortas = [&](const std::string& id) { mortas_de = id; };
  Abrir();
  ComEmpresa(1);

  Controle<QComboBox>("CbxAmbienteContingencia")->setCurrentIndex(1);
  Controle<QLineEdit>("EdtChaveContingencia")->setText("29240323456789000195650010000000011000000010");
  Botao("BtnTransmitirContingencia")->click();
  EXPECT_EQ(contingencia.IdEmpresa, IdEmpresa(1));
  EXPECT_EQ(contingencia.Ambiente, app::TNFCeAmbiente::taProducao);
  EXPECT_EQ(contingencia.DataInicio, base::EncodeDate(2024, 3, 1));
  EXPECT_EQ(contingencia.DataFim, base::EncodeDate(2024, 3, 31));
  EXPECT_EQ(contingencia.ChaveEletronica, "29240323456789000195650010000000011000000010");
  EXPECT_EQ(Memo("MemoLogContingencia"),
            "=== Transmitir Contingência | empresa " + NomeEmpresa(1) + " | ambiente Produção ===");

  Controle<QLineEdit>("EdtBancoERP")->setText("OUTRO_ERP");
  Controle<QCheckBox>("ChkEnviarParaZeltERP")->setChecked(false);
  Botao("BtnImportarERP")->click();
  EXPECT_EQ(erp.IdEmpresa, IdEmpresa(1));
  EXPECT_EQ(erp.Ambiente, app::TNFCeAmbiente::taHomologacao);
  EXPECT_EQ(erp.BancoERP, "OUTRO_ERP");
  EXPECT_EQ(erp.DataFim, base::EncodeDate(2024, 3, 31));
  EXPECT_FALSE(erp.EnviarParaZelt);
  EXPECT_EQ(Memo("MemoLogERP"),
            "=== Importar do ERP | empresa " + NomeEmpresa(1) + " | ambiente Homologação | banco OUTRO_ERP ===");

  Botao("BtnIntegrarZelt")->click();
  EXPECT_EQ(zelt.IdEmpresa, IdEmpresa(1));
  EXPECT_EQ(zelt.DataInicio, base::EncodeDate(2024, 3, 1));
  Botao("BtnImportarMensagensMortas")->click();
  EXPECT_EQ(mortas_de, IdEmpresa(1));
  EXPECT_TRUE(dialogos_->Textos("erro").empty());
}

TEST_F(TarefasTest, TheDfeLookupGoesOnFromTheLastNsuItReturned) {
  app::TEntradaDistribuicaoDFe recebida;
  servicos_.ConsultarDistribuicao = [&](const app::TEntradaDistribuicaoDFe& e) {
    recebida = e;
    return std::string("000000000000777");
  };
  Abrir();
  ComEmpresa();
  Controle<QLineEdit>("EdtChaveReferenciaDistribuicao")->setText("35240311222333000181650010000000011000000010");
  Botao("BtnConsultarDistribuicaoDFe")->click();
  EXPECT_EQ(recebida.IdEmpresa, IdEmpresa());
  EXPECT_EQ(recebida.Serie, 1);
  EXPECT_EQ(recebida.NumeroNota, 0);  // an empty number edit
  EXPECT_EQ(recebida.NSUInicial, "0");
  EXPECT_EQ(recebida.ChaveReferencia, "35240311222333000181650010000000011000000010");
  EXPECT_EQ(Controle<QLineEdit>("EdtNSUInicialDistribuicao")->text(), "000000000000777");
  EXPECT_EQ(Controle<QLineEdit>("EdtChaveReferenciaDistribuicao")->text(), "");
}

TEST_F(TarefasTest, AServiceFailureIsShownAfterTheTabIsRestored) {
  servicos_.CarregarPendentesContingencia = [&](const app::TEntradaContingencia&) -> int {
    EXPECT_TRUE(TarefasLiberadas(false));
    janela_->Controller()->Components()->Log()->Log("linha do serviço");
    throw base::Exception("Falha no meio da tarefa.");
  };
  Abrir();
  ComEmpresa();
  Botao("BtnTransmitirContingencia")->click();
  EXPECT_THAT(Memo("MemoLogContingencia"), HasSubstr("\nlinha do serviço"));
  EXPECT_THAT(dialogos_->pedidos, ElementsAre(Pedido{"erro", "Falha no meio da tarefa."}));
  EXPECT_TRUE(TarefasLiberadas(true));
  EXPECT_TRUE(LogDeVoltaNoMemoLog());
}

}  // namespace
}  // namespace windowtest

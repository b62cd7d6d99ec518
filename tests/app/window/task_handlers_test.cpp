// The task buttons on the demo database: the company they all need, the XML
// download with its warning, zip and summary, and the frame that keeps one task at
// a time. The tasks that reach SEFAZ and the cloud are driven against the fakes in
// task_services_test.cpp.
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "app/services/download_xml.h"
#include "app/window/rules.h"
#include "base/pastas.h"
#include "tests/app/services/zip_reader.h"
#include "support/outra_conta.h"
#include "tests/app/window/window_fixture.h"

namespace windowtest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const char* const kSemEmpresa = "Selecione uma empresa antes de continuar.";

using TarefasTest = JanelaTest;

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

  EXPECT_THAT(dialogos_->pedidos,
              ElementsAre(Pedido{"aviso", Aviso(e)}, Pedido{"pasta", casa_.Caminho().string()},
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

// The program's folder is its owner's alone to write in: a till user's export opens
// where that account may write (its home), and the file is saved there; the next
// export opens where the last one went. A folder it may not write in is refused
// before anything is read, with the way out that serves it.
TEST_F(DownloadTest, ATillUsersExportGoesWhereItMayWrite) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "another account needs root";
  const nfce_teste::Loja& loja = nfce_teste::ContasDaLoja();
  Abrir();
  ComEmpresa();
  ASSERT_EQ(::chown(Pasta().c_str(), loja.dono.uid, loja.grupo), 0);
  std::filesystem::permissions(Pasta(), std::filesystem::perms(02755));
  ASSERT_EQ(::chown(casa_.Caminho().c_str(), loja.caixa.uid, loja.caixa.gid), 0);
  const auto outra = casa_.Caminho() / "exportados";
  dialogos_->respostas = {true, true, true, true};
  dialogos_->pasta_inicial = true;
  {
    const nfce_teste::NestaConta caixa(loja.caixa);
    ASSERT_TRUE(caixa.Trocou());
    Botao("BtnBaixarXml")->click();
    std::filesystem::create_directory(outra);
    dialogos_->pasta_inicial = false;
    dialogos_->pasta = outra;
    Botao("BtnBaixarXml")->click();
    dialogos_->pasta_inicial = true;
    Botao("BtnBaixarXml")->click();
    dialogos_->pasta_inicial = false;
    dialogos_->pasta = Pasta();
    Botao("BtnBaixarXml")->click();
  }
  EXPECT_EQ(dialogos_->Textos("pasta"), (std::vector<std::string>{casa_.Caminho().string(), casa_.Caminho().string(),
                                                                   outra.string(), outra.string()}));
  EXPECT_EQ(dialogos_->Textos("informar"), std::vector<std::string>(3, "Arquivo salvo com sucesso."));
  EXPECT_TRUE(std::filesystem::is_regular_file(casa_.Caminho() / "20240301_a_20240331.zip"));
  EXPECT_TRUE(std::filesystem::is_regular_file(outra / "20240301_a_20240331.zip"));
  EXPECT_EQ(dialogos_->Textos("erro"),
            std::vector<std::string>{"Não foi possível salvar o arquivo em \"" + Pasta().string() +
                                     "\": a pasta (dono " + base::NomeDaConta(loja.dono.uid) + ", grupo " +
                                     base::NomeDoGrupo(loja.grupo) + ", permissões 2755) não deixa esta conta (" +
                                     base::NomeDaConta(loja.caixa.uid) +
                                     ") gravar nela. Escolha uma pasta em que esta conta possa gravar, como a sua "
                                     "pasta pessoal \"" +
                                     casa_.Caminho().string() + "\"."});
  EXPECT_FALSE(std::filesystem::exists(Pasta() / "20240301_a_20240331.zip"));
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
  // Runs in the event loop that the task's frame keeps going while the task runs.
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
              ElementsAre(::testing::Field(&Pedido::tipo, "aviso"), Pedido{"pasta", casa_.Caminho().string()},
                          Pedido{"informar", "Arquivo salvo com sucesso."}));
  EXPECT_EQ(Memo("MemoLogContingencia"), "");
  EXPECT_EQ(Memo("MemoLogERP"), "");
  EXPECT_TRUE(std::filesystem::exists(Pasta() / "20240301_a_20240331.zip"));
  EXPECT_FALSE(janela.TarefaEmCurso());
  EXPECT_TRUE(TarefasLiberadas(true));
  // The close asked during the task happened at its end.
  EXPECT_FALSE(janela.isVisible());
}

// As the run command sets the program up: the demo companies have no certificate
// file, and here the cloud service's address answers nothing.
TEST_F(TarefasTest, ATaskThatCannotReachTheCloudEndsInItsErrorBox) {
  std::ofstream(Pasta() / app::kSettingsFileName)
      << R"({"DatabaseDriver": "sqlite:nfce_demo.db", "VelmoraCloud": "http://127.0.0.1:1/"})";
  Abrir();
  ComEmpresa();
  Controle<QLineEdit>("EdtNumeroInicialInutilizacao")->setText("900000");
  Controle<QLineEdit>("EdtNumeroFinalInutilizacao")->setText("900001");
  Controle<QLineEdit>("EdtJustificativaInutilizacao")->setText("Numeração pulada por falha no PDV");
  dialogos_->respostas = {true};
  Botao("BtnInutilizar")->click();

  const auto erros = dialogos_->Textos("erro");
  ASSERT_EQ(erros.size(), 1u) << Memo("MemoLogInutilizacao");
  EXPECT_THAT(erros[0], ::testing::StartsWith("Falha na comunicação com http://127.0.0.1:1/"));
  EXPECT_THAT(Memo("MemoLogInutilizacao"), HasSubstr("Consultando empresa no ZELT."));
  EXPECT_TRUE(TarefasLiberadas(true));
  EXPECT_TRUE(LogDeVoltaNoMemoLog());
}

}  // namespace
}  // namespace windowtest

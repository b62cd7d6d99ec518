// The task tabs' date fields typed into as a user types: keys, in the orders people
// use, into a field showing some other date. The field holds the date typed, or keeps
// showing a text that is no date and the task refuses to start, naming the field;
// it never runs on a date nobody typed.
#include <QCalendarWidget>
#include <QLabel>

#include "app/services/download_xml.h"
#include "tests/app/services/zip_reader.h"
#include "tests/app/window/window_fixture.h"

namespace windowtest {
namespace {

using ::testing::ElementsAre;

// One key, or a text typed key by key.
struct Tecla {
  const char* texto = nullptr;
  Qt::Key tecla = Qt::Key_unknown;
  Qt::KeyboardModifiers modificadores = Qt::NoModifier;
};
Tecla Digitar(const char* texto) { return {texto}; }
Tecla Apertar(Qt::Key tecla, Qt::KeyboardModifiers modificadores = Qt::NoModifier) {
  return {nullptr, tecla, modificadores};
}

class CampoDataTest : public JanelaTest {
 protected:
  // The window shown and active, so that its fields take the keyboard focus.
  app::TOstrelViewMain& AbrirAtiva() {
    auto& janela = Abrir();
    janela.show();
    janela.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&janela));
    return janela;
  }
  // Tabs into the field from another, as the keyboard reaches it, and types.
  void Teclar(app::TOstrelCampoData* campo, const std::vector<Tecla>& teclas) {
    Botao("BtnBaixarXml")->setFocus(Qt::OtherFocusReason);
    campo->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(campo->hasFocus());
    for (const Tecla& t : teclas) {
      if (t.texto)
        QTest::keyClicks(campo, QString::fromUtf8(t.texto));
      else
        QTest::keyClick(campo, t.tecla, t.modificadores);
    }
  }
  std::string Texto(const char* nome) const { return Data(nome)->displayText().toStdString(); }
};

TEST_F(CampoDataTest, TheFieldHoldsTheDateTypedInAnyOrderOrShowsWhatWasTypedAndRefusesIt) {
  AbrirAtiva();
  ComEmpresa();
  struct Caso {
    const char* o_que_mostra;
    QDate mostrada;
    std::vector<Tecla> teclas;
    const char* texto;
    QDate data;  // invalid: the field refuses it
  };
  const Caso casos[] = {
      {"o dia primeiro, sobre um mês de 30 dias", QDate(2024, 4, 30), {Digitar("31/03/2024")}, "31/03/2024",
       QDate(2024, 3, 31)},
      {"só os dígitos", QDate(2024, 4, 30), {Digitar("31032024")}, "31/03/2024", QDate(2024, 3, 31)},
      {"o mês primeiro, depois o dia", QDate(2024, 4, 30),
       {Apertar(Qt::Key_Right), Apertar(Qt::Key_Right), Digitar("03"), Apertar(Qt::Key_Home), Digitar("31")},
       "31/03/2024", QDate(2024, 3, 31)},
      {"o campo todo selecionado", QDate(2024, 4, 30), {Apertar(Qt::Key_A, Qt::ControlModifier), Digitar("31/03/2024")},
       "31/03/2024", QDate(2024, 3, 31)},
      {"dia e mês de um dígito", QDate(2024, 4, 30), {Digitar("1/3/2024")}, "01/03/2024", QDate(2024, 3, 1)},
      {"29 de fevereiro de um ano bissexto", QDate(2024, 3, 31), {Digitar("29/02/2024")}, "29/02/2024",
       QDate(2024, 2, 29)},
      {"um dia que o mês não tem", QDate(2024, 3, 15), {Digitar("31/04/2024")}, "31/04/2024", QDate()},
      {"29 de fevereiro de um ano comum", QDate(2024, 3, 15), {Digitar("29/02/2023")}, "29/02/2023", QDate()},
      {"um dia que o mês mostrado tem, num mês que não", QDate(2024, 3, 31),
       {Apertar(Qt::Key_Right), Apertar(Qt::Key_Right), Digitar("04")}, "31/04/2024", QDate()},
      {"incompleta", QDate(2024, 3, 31), {Apertar(Qt::Key_A, Qt::ControlModifier), Digitar("31/0")}, "31/0_/____",
       QDate()},
  };
  const QColor preto = Data("EdtDataFim")->palette().color(QPalette::Text);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.o_que_mostra);
    Data("EdtDataInicio")->setDate(QDate(2024, 3, 1));
    Data("EdtDataFim")->setDate(c.mostrada);
    Teclar(Data("EdtDataFim"), c.teclas);
    EXPECT_EQ(Texto("EdtDataFim"), c.texto);
    EXPECT_EQ(Data("EdtDataFim")->date(), c.data);
    if (c.data.isValid()) {
      EXPECT_EQ(Data("EdtDataFim")->palette().color(QPalette::Text), preto);
      continue;
    }
    // Refused visibly: the text stays as typed, in red, and the task does not start.
    EXPECT_EQ(Data("EdtDataFim")->palette().color(QPalette::Text), QColor(Qt::red));
    dialogos_->pedidos.clear();
    Botao("BtnBaixarXml")->click();
    EXPECT_THAT(dialogos_->pedidos,
                ElementsAre(Pedido{"erro", std::string("Data inválida em \"Data Fim\": ") + c.texto + "."}));
    EXPECT_EQ(Texto("EdtDataFim"), c.texto);
    EXPECT_TRUE(TarefasLiberadas(true));
  }
}

// The fault a user met: "Data Fim" showing a 30-day month, the 31st typed over it,
// and a download that left that day out while saying it had saved the file.
TEST_F(CampoDataTest, TheDownloadCoversTheDayTypedOverAShorterMonth) {
  AbrirAtiva();
  ComEmpresa();
  const base::TDateTime inicio = base::EncodeDate(2024, 3, 1), fim = base::EncodeDate(2024, 3, 31);
  auto contagem = app::NewOstrelServiceDownloadXml();
  contagem->Components(janela_->Controller()->Components()).DAO(janela_->Controller()->DAO());
  contagem->IdEmpresa(IdEmpresa()).DataInicio(inicio).DataFim(fim);
  auto dao = janela_->Controller()->DAO()->IdEmpresa(IdEmpresa()).NotaEletronica();
  int com_xml = 0, no_dia_31 = 0;
  const auto notas = dao->ListarPorPeriodo(inicio, fim);
  for (const auto& nota : *notas) {
    if (!dao->XmlStreamPorChave(nota->ChaveEletronica)) continue;
    ++com_xml;
    if (base::DecodeDateTime(nota->DataEmissao).day == 31) ++no_dia_31;
  }
  ASSERT_GT(no_dia_31, 0) << "the demo has notes on the 31st";

  Data("EdtDataFim")->setDate(QDate(2024, 4, 30));
  Teclar(Data("EdtDataFim"), {Digitar("31/03/2024")});
  const auto saida = Pasta() / "saida";
  std::filesystem::create_directories(saida);
  dialogos_->pasta = saida;
  dialogos_->respostas = {true};
  Botao("BtnBaixarXml")->click();

  EXPECT_TRUE(dialogos_->Textos("erro").empty()) << dialogos_->Textos("erro").front();
  const auto arquivo = saida / "20240301_a_20240331.zip";
  ASSERT_TRUE(std::filesystem::exists(arquivo)) << Memo("MemoLog");
  EXPECT_EQ(static_cast<int>(testing_zip::ReadZipFile(arquivo.string()).size()), com_xml);
}

// Typing is mended without losing the other ways in: the arrow keys step the part
// under the cursor, and the calendar shows and sets the date.
TEST_F(CampoDataTest, ArrowKeysAndTheCalendarStillGiveTheRightDate) {
  AbrirAtiva();
  auto* campo = Data("EdtDataFim");
  campo->setDate(QDate(2024, 3, 31));
  campo->setFocus(Qt::TabFocusReason);
  campo->setCursorPosition(4);
  QTest::keyClick(campo, Qt::Key_Up);
  EXPECT_EQ(campo->displayText(), "30/04/2024");  // a month on, as far as April goes
  QTest::keyClick(campo, Qt::Key_Home);
  QTest::keyClick(campo, Qt::Key_Down);
  EXPECT_EQ(campo->displayText(), "29/04/2024");
  campo->setCursorPosition(8);
  QTest::keyClick(campo, Qt::Key_Up);
  EXPECT_EQ(campo->displayText(), "29/04/2025");
  // A text that is no date is not stepped into one.
  QTest::keyClick(campo, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(campo, "31/04/2024");
  QTest::keyClick(campo, Qt::Key_Up);
  EXPECT_EQ(campo->displayText(), "31/04/2024");

  campo->setDate(QDate(2024, 4, 29));
  QTest::keyClick(campo, Qt::Key_Down, Qt::AltModifier);
  ASSERT_NE(campo->Calendario(), nullptr);
  EXPECT_TRUE(campo->Calendario()->isVisible());
  EXPECT_EQ(campo->Calendario()->selectedDate(), QDate(2024, 4, 29));
  emit campo->Calendario()->clicked(QDate(2024, 3, 31));
  EXPECT_FALSE(campo->Calendario()->isVisible());
  EXPECT_EQ(campo->displayText(), "31/03/2024");
  EXPECT_EQ(campo->date(), QDate(2024, 3, 31));
}

}  // namespace
}  // namespace windowtest

// The main window's start, its company box with the CNPJ label and the certificate
// check and copy-in, and the rules it shows things by.
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTranslator>

#include "app/core/certificado.h"
#include "app/core/nsu_store.h"
#include "app/core/pastas.h"
#include "app/window/rules.h"
#include "app/window/traducao.h"
#include "app/window/version.h"
#include "base/files.h"
#include "base/pastas.h"
#include "support/outra_conta.h"
#include "tests/app/window/window_fixture.h"

namespace windowtest {
namespace {

using ::testing::ElementsAre;

// Returns only the permission bits of the path, masked with 0777, so setuid, setgid, sticky and
// file-type bits never affect a comparison. A stat that fails gives 0, so a missing path reads as
// mode 0. stat follows links, so a link reports its target's mode.
unsigned Modo(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// The cases pin down TextoCnpj. Fourteen characters are grouped as 2.3.3/4-2 after the surrounding
// space and tab are trimmed. Eleven digits stay as given, a text already punctuated stays
// unchanged, and an empty document still gets the "CNPJ: " prefix.
TEST(RegrasJanela, CnpjIsGroupedOnlyWhenItHasFourteenCharacters) {
  const std::pair<const char*, const char*> casos[] = {
      {"11222333000181", "CNPJ: 11.222.333/0001-81"},
      {" 11222333000181\t", "CNPJ: 11.222.333/0001-81"},
      {"12345678901", "CNPJ: 12345678901"},
      {"11.222.333/0001-81", "CNPJ: 11.222.333/0001-81"},
      {"", "CNPJ: "},
  };
  for (const auto& [documento, texto] : casos) EXPECT_EQ(app::TextoCnpj(documento), texto) << documento;
}

// Qt's own dialogs speak the window's language once its translations are installed.
TEST(TraducoesQt, DialogButtonsAndPickersAreInPortuguese) {
  // InstalarTraducoesQt returns false when Qt's own translation files are absent, so the failure
  // names the package to install rather than failing on the button texts below.
  ASSERT_TRUE(app::InstalarTraducoesQt(*QCoreApplication::instance())) << "qt6-translations-l10n is not installed";
  QMessageBox caixa(QMessageBox::Question, QString(), QStringLiteral("?"), QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(caixa.button(QMessageBox::Yes)->text().remove(u'&').toStdString(), "Sim");
  EXPECT_EQ(caixa.button(QMessageBox::No)->text().remove(u'&').toStdString(), "Não");
  QFileDialog pasta;
  pasta.setFileMode(QFileDialog::Directory);
  // Only the untranslated English title is ruled out; the exact Portuguese title is not asserted.
  EXPECT_NE(pasta.windowTitle().toStdString(), "Find Directory");
  // Gone again, so the other tests see the texts they always saw.
  for (auto* traducao : QCoreApplication::instance()->findChildren<QTranslator*>()) delete traducao;
  // A fresh box reads "Yes" again, which proves the translators deleted above were removed from
  // the application. Later tests in the same process depend on this.
  EXPECT_EQ(QMessageBox(QMessageBox::Question, QString(), QString(), QMessageBox::Yes).button(QMessageBox::Yes)->text()
                .remove(u'&').toStdString(),
            "Yes");
}

// Each case is parsed with Currency::Parse and formatted with a dot between thousands and a comma
// before two decimals. For example, 999.995 rounds up and the carry reaches the thousands group,
// giving 1.000,00. A negative value keeps its sign ahead of the grouping.
TEST(RegrasJanela, MoneyIsShownWithBrazilianSeparators) {
  const std::pair<const char*, const char*> casos[] = {
      {"0", "0,00"},           {"5.5", "5,50"},         {"999.995", "1.000,00"},
      {"1234567.891", "1.234.567,89"}, {"-1234.5", "-1.234,50"}, {"100000", "100.000,00"},
  };
  for (const auto& [valor, texto] : casos) EXPECT_EQ(app::FormatarValor(base::Currency::Parse(valor)), texto) << valor;
}

// Checks the state right after start: the title, sizes and fonts, the company box with nothing
// chosen, the visible and hidden tabs, the default dates, the edits, the combos, the buttons and
// the log memos.
TEST_F(JanelaTest, StartsWithNoCompanyThePreviousMonthAndTheHiddenTabsAbsent) {
  auto& janela = Abrir();
  // The title is ProductName, a space, then FileVersion. The next lines require both to be
  // non-empty, so the title can never be just a space.
  EXPECT_EQ(janela.windowTitle().toStdString(),
            app::LerInformacaoVersao("ProductName") + " " + app::LerInformacaoVersao("FileVersion"));
  EXPECT_FALSE(app::LerInformacaoVersao("ProductName").empty());
  EXPECT_FALSE(app::LerInformacaoVersao("FileVersion").empty());
  EXPECT_EQ(app::LerInformacaoVersao("CompanyName"), "");
  EXPECT_EQ(janela.size(), QSize(1031, 531));
  EXPECT_EQ(janela.font().pointSize(), 12);
  auto* titulo = Controle<QLabel>("PanelTitulo");
  EXPECT_EQ(titulo->text().toStdString(), "ZELT - Utilitário");
  EXPECT_TRUE(titulo->font().italic());
  EXPECT_EQ(titulo->height(), 49);

  // The companies are listed, none is chosen, and nothing was asked.
  auto* empresa = Controle<QComboBox>("EdtEmpresa");
  EXPECT_EQ(empresa->width(), 461);
  const auto empresas = janela.Controller()->DAO()->Empresa()->Listar();
  // The demo database holds two companies, and the box lists them in the same order as the DAO's
  // Listar.
  ASSERT_EQ(empresa->count(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(empresa->itemText(i).toStdString(), empresas->Items(i)->Nome);
  // Index -1 means no company is chosen. That is why the CNPJ label is empty and no certificate
  // question has been asked yet.
  EXPECT_EQ(empresa->currentIndex(), -1);
  EXPECT_EQ(Controle<QLabel>("LblCnpjEmpresa")->text(), "");
  EXPECT_TRUE(dialogos_->pedidos.empty());

  auto* paginas = Controle<QTabWidget>("PageUtilitario");
  EXPECT_EQ(paginas->height(), 403);
  EXPECT_EQ(paginas->currentIndex(), 0);
  std::vector<std::string> visiveis, ocultas;
  // Hidden tabs still count in the tab widget, so each tab is sorted by isTabVisible rather than
  // being missed.
  for (int i = 0; i < paginas->count(); ++i)
    (paginas->isTabVisible(i) ? visiveis : ocultas).push_back(paginas->tabText(i).toStdString());
  EXPECT_THAT(visiveis, ElementsAre("Baixar Xmls", "Importar notas no ZELT", "Inutilizar Numeração",
                                    "Transmitir Contingência"));
  EXPECT_THAT(ocultas, ElementsAre("Localizar Nota (Distribuição DFe)", "Importar do ERP"));

  // Every start date is the first of March 2024 and every end date, checked next, is the 31st,
  // across all four tabs that have a period.
  for (const char* nome : {"EdtDataInicio", "EdtDataInicioZelt", "EdtDataInicioContingencia", "EdtDataInicioERP"})
    EXPECT_EQ(Data(nome)->date(), QDate(2024, 3, 1)) << nome;
  for (const char* nome : {"EdtDataFim", "EdtDataFimZelt", "EdtDataFimContingencia", "EdtDataFimERP"})
    EXPECT_EQ(Data(nome)->date(), QDate(2024, 3, 31)) << nome;

  struct Edit {
    const char* nome;
    const char* texto;
    // A maximo of 0 means the length is not checked, not that the limit is zero. digitos says
    // whether a validator is expected on the edit.
    int maximo;  // 0: free
    bool digitos;
  } edits[] = {
      {"EdtSerieDistribuicao", "1", 0, true},       {"EdtNumeroNotaDistribuicao", "", 0, true},
      {"EdtNSUInicialDistribuicao", "0", 0, true},  {"EdtChaveReferenciaDistribuicao", "", 44, false},
      {"EdtSerieInutilizacao", "1", 0, true},       {"EdtNumeroInicialInutilizacao", "", 0, true},
      {"EdtNumeroFinalInutilizacao", "", 0, true},  {"EdtAnoInutilizacao", "2024", 4, true},
      {"EdtJustificativaInutilizacao", "", 255, false}, {"EdtChaveContingencia", "", 44, false},
      {"EdtBancoERP", "TORVALHONET", 0, false},
  };
  for (const auto& e : edits) {
    auto* edit = Controle<QLineEdit>(e.nome);
    EXPECT_EQ(edit->text().toStdString(), e.texto) << e.nome;
    if (e.maximo > 0) {
      EXPECT_EQ(edit->maxLength(), e.maximo) << e.nome;
    }
    EXPECT_EQ(edit->validator() != nullptr, e.digitos) << e.nome;
  }
  // Digits-only edits drop anything else the user types.
  auto* serie = Controle<QLineEdit>("EdtSerieInutilizacao");
  // The edit is cleared first so the validator sees only the typed keys. Of "1a2-", only the
  // digits survive, giving "12".
  serie->clear();
  QTest::keyClicks(serie, "1a2-");
  EXPECT_EQ(serie->text(), "12");

  for (const char* nome : {"CbxAmbienteDistribuicao", "CbxAmbienteInutilizacao", "CbxAmbienteContingencia",
                           "CbxAmbienteERP"}) {
    auto* ambiente = Controle<QComboBox>(nome);
    // Each environment box has exactly two entries and starts on homologation, index 0.
    ASSERT_EQ(ambiente->count(), 2);
    EXPECT_EQ(ambiente->itemText(0), "Homologação");
    EXPECT_EQ(ambiente->itemText(1), "Produção");
    EXPECT_EQ(ambiente->currentIndex(), 0);
  }
  EXPECT_EQ(Controle<QCheckBox>("ChkEnviarParaZeltInutilizacao")->text(), "Integrar numeração ao ZELT");
  EXPECT_EQ(Controle<QCheckBox>("ChkEnviarParaZeltERP")->text(), "Integrar no ZELT após gravar na base local");
  EXPECT_TRUE(Controle<QCheckBox>("ChkEnviarParaZeltInutilizacao")->isChecked());
  EXPECT_TRUE(Controle<QCheckBox>("ChkEnviarParaZeltERP")->isChecked());

  struct BotaoEsperado {
    const char* nome;
    const char* texto;
    const char* dica;
  } botoes[] = {
      {"BtnBaixarXml", "Baixar Xml",
       "Exporta em .zip os XMLs do período (uma subpasta por série). Mostra o total autorizado e avisa se houver "
       "contingência pendente ou mensagem morta antes de baixar."},
      {"BtnIntegrarZelt", "Integrar Tudo",
       "Reprocessa TODAS as notas autorizadas do período: consulta SEFAZ e ZELT nota a nota e importa as que "
       "faltarem. Mais lento; use quando não confiar no que já está no ZELT."},
      {"BtnImportarMensagensMortas", "Importar mensagens mortas",
       "Reprocessa só as notas cuja integração ao ZELT falhou e caiu na fila morta (nfce_mensagemcloud_morta)."},
      {"BtnConsultarZelt", "Consultar Faltantes",
       "Consulta em lote o que já existe no ZELT, mostra quantas notas autorizadas localmente estão faltando lá e "
       "pergunta se quer importar. Mais rápido que Integrar Tudo."},
      {"BtnConsultarDistribuicaoDFe", "Consultar Distribuição DFe",
       "Consulta a Distribuição DFe na SEFAZ (por NSU ou por chave de referência) para localizar uma nota "
       "específica."},
      {"BtnInutilizar", "Inutilizar Numeração",
       "Inutiliza uma faixa de numeração na SEFAZ (numeração pulada/não usada) e, se marcado, envia a inutilização "
       "ao ZELT."},
      {"BtnTransmitirContingencia", "Transmitir Contingência",
       "Resolve as notas em contingência pendente do período: consulta a SEFAZ, transmite se necessário, atualiza "
       "a base local e remove as mensagens mortas associadas."},
      {"BtnImportarERP", "Comparar e Importar",
       "Compara o banco do ERP com a base local, importa as notas ausentes e, se marcado, envia-as ao ZELT."},
  };
  // Every task button starts enabled, since no task is running at start.
  for (const auto& b : botoes) {
    EXPECT_EQ(Botao(b.nome)->text().toStdString(), b.texto);
    EXPECT_EQ(Botao(b.nome)->toolTip().toStdString(), b.dica) << b.nome;
    EXPECT_TRUE(Botao(b.nome)->isEnabled()) << b.nome;
  }

  for (const char* nome : {"MemoLog", "MemoLogZelt", "MemoLogDistribuicaoDFe", "MemoLogInutilizacao",
                           "MemoLogContingencia", "MemoLogERP"}) {
    // The log memos stay editable and keep both scroll bars always on.
    auto* memo = Controle<QPlainTextEdit>(nome);
    EXPECT_FALSE(memo->isReadOnly()) << nome;
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << nome;
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << nome;
  }
  // The download summary panel and its two labels stay hidden at start.
  EXPECT_TRUE(Controle<QWidget>("PanelDownloadResumo")->isHidden());
  EXPECT_TRUE(Controle<QLabel>("LblTotalAutorizado")->isHidden());
  EXPECT_TRUE(Controle<QLabel>("LblAvisoPendencias")->isHidden());

  // Log lines outside a task land in the download tab's memo.
  janela.Controller()->Components()->Log()->Log("linha de teste");
  EXPECT_EQ(Memo("MemoLog"), "linha de teste");
}

// With the demo database removed, start must throw and must not create an empty database in its
// place.
TEST_F(JanelaTest, AStartWithoutItsDatabaseFails) {
  std::filesystem::remove(Pasta() / "nfce_demo.db");
  EXPECT_ANY_THROW(Abrir());
  EXPECT_FALSE(std::filesystem::exists(Pasta() / "nfce_demo.db"));
}

// Caminho must run before Pergunta, because it stores the company name and document that
// Pergunta's text is built from.
class CertificadoTest : public JanelaTest {
 protected:
  // The first demo company, as the certificate rule sees it.
  std::filesystem::path Caminho() {
    const auto empresas = janela_->Controller()->DAO()->Empresa()->Listar();
    // The first listed company is reloaded by its id, and that loaded record is what
    // CaminhoCertificado receives.
    const auto empresa = janela_->Controller()->DAO()->Empresa()->BuscarPorId(empresas->Items(0)->Id);
    nome_ = empresa->Nome;
    documento_ = empresa->NumDocumento;
    return app::CaminhoCertificado(*empresa);
  }
  // Rebuilds the exact confirmation text, with its \r\n line breaks, so a request can be compared
  // as a whole.
  std::string Pergunta(const std::filesystem::path& caminho) const {
    return "Certificado da empresa " + nome_ + " (CNPJ " + documento_ + ") não encontrado em:\r\n" +
           caminho.string() + "\r\n\r\nDeseja selecionar o arquivo do certificado (.pfx/.p12) agora?";
  }
  std::string nome_, documento_;
};

TEST_F(CertificadoTest, ChoosingACompanyShowsItsCnpjAndAsksOnceForAMissingCertificate) {
  Abrir();
  const auto caminho = Caminho();
  EscolherEmpresa(0);
  EXPECT_EQ(Controle<QLabel>("LblCnpjEmpresa")->text().toStdString(), app::TextoCnpj(documento_));
  // The CNPJ text has the same length as a grouped CNPJ, which shows the demo document has
  // fourteen characters and was grouped.
  EXPECT_EQ(app::TextoCnpj(documento_).size(), std::string("CNPJ: 11.222.333/0001-81").size());
  // Answered No: nothing else is asked, shown or written.
  EXPECT_THAT(dialogos_->pedidos, ElementsAre(Pedido{"confirmar", Pergunta(caminho)}));
  // Because the answer was No, not even the certificate's folder is created.
  EXPECT_FALSE(std::filesystem::exists(caminho.parent_path()));
}

TEST_F(CertificadoTest, TheChosenFileIsCopiedInForTheGroupToReadAndReplacesNothingElse) {
  Abrir();
  const auto caminho = Caminho();
  const auto origem = Pasta() / "escolhido.p12";
  // The length 9 is given explicitly so the bytes after the embedded NUL are kept. This lets the
  // check below prove a byte-exact binary copy.
  base::WriteFileAtomic(origem, std::string("PFX\0bytes", 9));
  ::umask(022);
  // One Yes is queued for the confirmation, and the picker then returns the file set on the next
  // line.
  dialogos_->respostas = {true};
  dialogos_->certificado = origem;
  EscolherEmpresa(0);

  // The order matters: the question, then the picker, then the notice naming where the file was
  // placed.
  EXPECT_THAT(dialogos_->pedidos,
              ElementsAre(Pedido{"confirmar", Pergunta(caminho)}, Pedido{"certificado", ""},
                          Pedido{"informar", "Certificado configurado em " + caminho.string() +
                                                 ".\r\nA senha usada será a que já está cadastrada em "
                                                 "velmora_empresa.CertificadoSenha para esta empresa."}));
  EXPECT_EQ(base::ReadFileBytes(caminho), std::string("PFX\0bytes", 9));
  // The copy is named .pfx even though the chosen file is .p12.
  EXPECT_EQ(caminho.extension(), ".pfx");
  // Its owner writes it and the program folder's group reads it: no one else either.
  const struct stat banco = app::PartilhaDoPrograma().Referencia();
  EXPECT_EQ(Modo(caminho), base::Partilha::DireitosDeCertificado(banco, banco) & 0777);
  EXPECT_EQ(Modo(caminho.parent_path()), base::Partilha::DireitosDePastaDeCertificado(banco, banco) & 0777);
  // The folders above it are the program's, shared as the program's folder is.
  EXPECT_EQ(Modo(caminho.parent_path().parent_path()), base::Partilha::DireitosDePasta(banco, banco) & 0777);
  // Only the certificate is in its folder: no temporary file stayed behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(caminho.parent_path()), {}), 1);

  // Chosen again with the file in place: nothing is asked.
  dialogos_->pedidos.clear();
  EscolherEmpresa(1);
  // The requests from choosing company 1 are cleared too, since that company has no certificate
  // and may ask. Only the return to company 0 is checked.
  dialogos_->pedidos.clear();
  EscolherEmpresa(0);
  EXPECT_TRUE(dialogos_->pedidos.empty());
}

// A certificate that is there but that cannot be used (here a link at its name, which
// no account's run follows; a file the account may not read is told the same way)
// is told as such: no copy over it is offered.
TEST_F(CertificadoTest, ACertificateThereThatCannotBeUsedIsToldAndNoCopyIsOffered) {
  Abrir();
  const auto caminho = Caminho();
  const auto outro = Pasta() / "outro.pfx";
  base::WriteFileAtomic(outro, "PFX");
  // The folder is created with the program's certificate rights, so the link itself is the only
  // thing wrong with the setup.
  app::CriarPastaDoPrograma(caminho.parent_path(), base::Acesso::Certificado);
  std::filesystem::create_symlink(outro, caminho);
  // A Yes is queued, but the expected list holds only the notice, so no confirmation is asked and
  // no copy is offered.
  dialogos_->respostas = {true};
  EscolherEmpresa(0);
  EXPECT_THAT(dialogos_->pedidos,
              ElementsAre(Pedido{"informar", "Não foi possível verificar/configurar o certificado: \"" +
                                                 caminho.string() +
                                                 "\" é um link simbólico, e o programa não segue links no lugar do "
                                                 "certificado de uma empresa. Apague o link e copie o certificado de "
                                                 "novo."}));
}

// A certificate is used only when it is this account's, the program folder's owner's
// or root's: one a till user copied in would serve that till user alone, and every
// other account would refuse it. So the copy is offered to the owner and to root; a
// till user is told whom to ask, and nothing is written.
TEST_F(CertificadoTest, TheCopyInIsOfferedOnlyToWhomItServesAndATillUserIsToldWhomToAsk) {
  // Switching accounts needs root, so without it the test is skipped rather than failed.
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "another account needs root";
  const nfce_teste::Loja& loja = nfce_teste::ContasDaLoja();
  Abrir();
  const auto caminho = Caminho();
  // The program folder is given to the store owner and the store's group. The mode 02755 sets
  // setgid so new entries inherit that group.
  ASSERT_EQ(::chown(Pasta().c_str(), loja.dono.uid, loja.grupo), 0);
  std::filesystem::permissions(Pasta(), std::filesystem::perms(02755));
  const std::string dono = base::NomeDaConta(loja.dono.uid);
  // The accounts tried are the till user, the owner and root (uid 0, gid 0).
  for (const auto& conta : {loja.caixa, loja.dono, nfce_teste::Conta{0, 0}}) {
    SCOPED_TRACE(conta.uid);
    dialogos_->pedidos.clear();
    {
      // NestaConta runs the choices as that account until the end of this block.
      const nfce_teste::NestaConta nesta(conta);
      ASSERT_TRUE(nesta.Trocou());
      EscolherEmpresa(0);
      EscolherEmpresa(1);
    }
    // An empty list yields a default Pedido, so a missing request fails the comparison instead of
    // calling front on an empty vector.
    const Pedido primeiro = dialogos_->pedidos.empty() ? Pedido{} : dialogos_->pedidos.front();
    if (conta.uid == loja.caixa.uid)
      EXPECT_EQ(primeiro, (Pedido{"informar", "Certificado da empresa " + nome_ + " (CNPJ " + documento_ +
                                                  ") não encontrado em:\r\n" + caminho.string() +
                                                  "\r\n\r\nUm certificado copiado por esta conta (" +
                                                  base::NomeDaConta(conta.uid) +
                                                  ") serviria só a ela: as outras contas usam apenas o que " + dono +
                                                  " (dono das pastas do programa) ou root copiou. Peça a " + dono +
                                                  " que abra o programa, escolha esta empresa e copie o "
                                                  "certificado."}));
    else
      EXPECT_EQ(primeiro, (Pedido{"confirmar", Pergunta(caminho)}));
    // No Yes is queued, so the picker is never opened for any account.
    EXPECT_TRUE(dialogos_->Textos("certificado").empty());
  }
  // Nothing is written for any of the three accounts.
  EXPECT_FALSE(std::filesystem::exists(caminho.parent_path()));
}

TEST_F(CertificadoTest, ACancelledPickerOrAFailedCopyLeavesTheSelection) {
  Abrir();
  const auto caminho = Caminho();
  dialogos_->respostas = {true};
  EscolherEmpresa(0);
  // The Yes opens the picker, which returns no file. After that cancellation nothing further is
  // asked.
  EXPECT_THAT(dialogos_->pedidos, ElementsAre(Pedido{"confirmar", Pergunta(caminho)}, Pedido{"certificado", ""}));

  dialogos_->pedidos.clear();
  // Answers are consumed in order: No for company 1's question, then Yes for company 0's.
  dialogos_->respostas = {false, true};  // the other company: No; this one: Yes
  // A path that does not exist makes the copy fail, and the reported reason is ENOENT.
  dialogos_->certificado = Pasta() / "nao_existe.pfx";
  EscolherEmpresa(1);
  EscolherEmpresa(0);
  EXPECT_EQ(dialogos_->Textos("informar"),
            std::vector<std::string>{"Não foi possível verificar/configurar o certificado: Não foi possível copiar o "
                                     "certificado para " + caminho.string() + ". Não foi possível ler o arquivo \"" +
                                     (Pasta() / "nao_existe.pfx").string() +
                                     "\": o arquivo não existe (erro do sistema ENOENT). Verifique o nome e a pasta "
                                     "do arquivo."});
  // The failed copy leaves company 0 chosen.
  EXPECT_EQ(Controle<QComboBox>("EdtEmpresa")->currentIndex(), 0);
  // No certificate file is left behind at the expected path.
  EXPECT_FALSE(std::filesystem::exists(caminho));
}

// A folder at the NSU store's name: choosing a company says so in Portuguese, naming
// it, where the stream library's English text came through before.
TEST_F(JanelaTest, AFolderAtTheNsuStoresNameIsToldInPortuguese) {
  Abrir();
  // A directory at the NSU file's path makes the read fail with EISDIR, which is reported in
  // Portuguese with the path named.
  std::filesystem::create_directories(app::ArquivoNSU());
  EscolherEmpresa(0);
  EXPECT_EQ(dialogos_->Textos("erro"),
            std::vector<std::string>{"Não foi possível ler o arquivo \"" + app::ArquivoNSU().string() +
                                     "\": há uma pasta com esse nome (erro do sistema EISDIR). Mova essa pasta para "
                                     "outro lugar e tente de novo."});
}

// The company box is held while a choice's check runs, which sends the keyboard
// elsewhere: it is given back, so the next arrow key chooses the next company.
TEST_F(JanelaTest, TheArrowKeysGoOnChoosingInTheCompanyBox) {
  // The window is shown and active so that the combo can take real keyboard focus.
  auto& janela = Abrir();
  janela.show();
  janela.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
  auto* empresa = Controle<QComboBox>("EdtEmpresa");
  empresa->setFocus(Qt::TabFocusReason);
  for (int indice : {0, 1}) {
    // The key goes to whatever widget holds focus. If the check did not give focus back to the
    // combo, the selection would not move.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(empresa->currentIndex(), indice);
    EXPECT_TRUE(empresa->hasFocus()) << indice;
  }
  // Neither company has a certificate, so each choice asks once and the default No ends it: two
  // questions in all.
  EXPECT_EQ(dialogos_->Textos("confirmar").size(), 2u);
}

TEST_F(JanelaTest, TheStoredNsuFollowsTheCompanyAndTheEnvironment) {
  Abrir();
  const auto empresas = janela_->Controller()->DAO()->Empresa()->Listar();
  // The NSU is stored with surrounding spaces for company 0 in production only.
  app::GravarNSU(empresas->Items(0)->Id, app::TNFCeAmbiente::taProducao, " 000000000000123 ");
  auto* nsu = Controle<QLineEdit>("EdtNSUInicialDistribuicao");
  EscolherEmpresa(0);
  // Homologation, index 0, has no stored NSU, so the field shows "0".
  EXPECT_EQ(nsu->text(), "0");  // homologation has none
  Controle<QComboBox>("CbxAmbienteDistribuicao")->setCurrentIndex(1);
  // Switching to production shows the stored value with its spaces trimmed.
  EXPECT_EQ(nsu->text(), "000000000000123");
  EscolherEmpresa(1);
  // Company 1 has nothing stored, so the field returns to "0".
  EXPECT_EQ(nsu->text(), "0");
}

}  // namespace
}  // namespace windowtest

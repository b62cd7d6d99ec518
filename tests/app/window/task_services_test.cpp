// The task buttons end to end: each runs the facade's real service against the fake
// SEFAZ and the fake cloud service, and the test reads what the run left in the
// tab's memo, the dialogs, the rows, the files and the requests the fakes received.
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include "app/services/emissor/emissor_dude.h"
#include "app/window/rules.h"
#include "tests/app/window/window_tasks_fixture.h"

namespace windowtest {
namespace {

using fakesefaz::Servico;
using tarefas::Chave;
using tarefas::NFCe;
using tarefas::NFCeAssinada;
using tarefas::ProcNFe;
using tarefas::RotaImportacao;
using tarefas::RotaNotas;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Drives each task button end to end against the fake SEFAZ, the fake cloud service and an ERP
// database, and checks what each run left behind. Each test seeds notes, stored XMLs, dead letters
// or ERP rows, opens the window with its company, fills a tab's fields and clicks through Clicar.
// Clicar queues the confirmation answers and, once the click returns, checks that the tasks are
// free again and that the log is back in MemoLog. The test then reads the tab's memo line by line,
// the dialogs opened, a note's Situacao, the files in the XML folder and the requests the fakes
// recorded. The March 2024 bounds are the period most tests use.
const QDate kMarco1{2024, 3, 1}, kMarco31{2024, 3, 31};

// Helpers over JanelaComFakes that read a memo as lines, read a note's Situacao, and run one click
// with its answers queued.
class TarefasComFakes : public JanelaComFakes {
 protected:
  // The lines of a memo.
  std::vector<std::string> Linhas(const char* memo) const { return base::Split(Memo(memo), '\n'); }
  // Matches a whole line exactly, not a substring, so a line the task indents, such as "
  // Integração ao ZELT enfileirada …", must be given with its leading spaces.
  bool Contem(const char* memo, const std::string& linha) const {
    const auto linhas = Linhas(memo);
    return std::find(linhas.begin(), linhas.end(), linha) != linhas.end();
  }
  // Reads the Situacao field of the row that Linha gives for the key, e.g. "CONTINGENCIA" before a
  // transmission and "AUTORIZADA" after it.
  std::string Situacao(const std::string& chave) { return Linha(chave)->FieldByName("Situacao").AsString(); }
  // Clicks and answers the confirmations with `respostas`; gives the dialogs opened.
  std::vector<Pedido> Clicar(const char* botao, std::deque<bool> respostas = {}) {
    // Clears the earlier dialogs so the returned list holds only this click's. With no answers
    // queued, the tests below treat the confirmation as answered No.
    dialogos_->pedidos.clear();
    dialogos_->respostas = std::move(respostas);
    Botao(botao)->click();
    // These checks run only after click returns, so every task must free the buttons and hand the
    // log back to MemoLog, whether it ran, failed or was refused.
    EXPECT_TRUE(TarefasLiberadas(true)) << botao;
    EXPECT_TRUE(LogDeVoltaNoMemoLog()) << botao;
    return dialogos_->pedidos;
  }
};

TEST_F(TarefasComFakes, PeriodsAreCheckedForLengthAndOrder) {
  AbrirComEmpresa();
  const std::string invertido = app::kMensagemPeriodoInvertido;
  // The cloud holds no note of the period.
  nuvem_.On("GET", RotaNotas(), {200, "[]"});
  // Each case names the button and its two date edits, the period to type, the exact dialogs
  // expected, and, when it is set, one line the run must leave in MemoLogZelt.
  struct Caso {
    const char *botao, *inicio, *fim;
    QDate de, ate;
    std::vector<Pedido> dialogos;  // the validation's error, or what the run showed
    std::string linha{};           // a line the run left in MemoLogZelt
  } casos[] = {
      // 31 whole days run: nothing pending, so the folder picker comes (and is cancelled).
      {"BtnBaixarXml", "EdtDataInicio", "EdtDataFim", kMarco1, {2024, 4, 1},
       {{"pasta", casa_.Caminho().string()}}},
      {"BtnBaixarXml", "EdtDataInicio", "EdtDataFim", kMarco1, {2024, 4, 2},
       {{"erro", "Período não pode ser maior que 1 mês."}}},
      {"BtnBaixarXml", "EdtDataInicio", "EdtDataFim", {2024, 3, 2}, kMarco1, {{"erro", invertido}}},
      {"BtnConsultarZelt", "EdtDataInicioZelt", "EdtDataFimZelt", kMarco1, {2024, 4, 1},
       {{"informar", "Todas as notas do período já estão importadas no ZELT."}}},
      {"BtnConsultarZelt", "EdtDataInicioZelt", "EdtDataFimZelt", kMarco1, {2024, 4, 2},
       {{"erro", "Período não pode ser maior que 31 dias."}}},
      {"BtnConsultarZelt", "EdtDataInicioZelt", "EdtDataFimZelt", kMarco31, kMarco1, {{"erro", invertido}}},
      // No length limit: a year runs, and shows nothing but its log.
      {"BtnIntegrarZelt", "EdtDataInicioZelt", "EdtDataFimZelt", {2023, 1, 1}, kMarco1, {},
       "0 notas encontradas em nfce_notaeletronica; serão processadas todas (o XML será consultado na SEFAZ quando "
       "faltar)."},
      {"BtnIntegrarZelt", "EdtDataInicioZelt", "EdtDataFimZelt", kMarco1, {2024, 2, 29}, {{"erro", invertido}}},
      {"BtnTransmitirContingencia", "EdtDataInicioContingencia", "EdtDataFimContingencia", kMarco1, {2024, 4, 1},
       {{"informar", "Nenhuma nota de contingência pendente no período."}}},
      {"BtnTransmitirContingencia", "EdtDataInicioContingencia", "EdtDataFimContingencia", kMarco1, {2024, 4, 2},
       {{"erro", "Período não pode ser maior que 31 dias."}}},
      {"BtnTransmitirContingencia", "EdtDataInicioContingencia", "EdtDataFimContingencia", {2024, 3, 2}, kMarco1,
       {{"erro", invertido}}},
      // 366 days, 29 February included.
      {"BtnImportarERP", "EdtDataInicioERP", "EdtDataFimERP", {2023, 3, 1}, kMarco1,
       {{"informar", "Nenhuma divergência: todas as notas do ERP já estão na base local."}}},
      {"BtnImportarERP", "EdtDataInicioERP", "EdtDataFimERP", {2023, 3, 1}, {2024, 3, 2},
       {{"erro", "Período não pode ser maior que 1 ano."}}},
      {"BtnImportarERP", "EdtDataInicioERP", "EdtDataFimERP", {2024, 3, 2}, kMarco1, {{"erro", invertido}}},
  };
  // The limits are tested at their edge: 1 March to 1 April is 31 days and passes, and 2 April
  // fails. For the ERP, 1 March 2023 to 1 March 2024 spans 366 days and passes, and 2 March fails.
  for (const auto& c : casos) {
    const std::string rotulo =
        std::string(c.botao) + " " + c.de.toString().toStdString() + " " + c.ate.toString().toStdString();
    // Periodo is given the two edit names and dates of the case before each click, so no case
    // inherits the previous case's period.
    Periodo(c.inicio, c.fim, c.de, c.ate);
    EXPECT_EQ(Clicar(c.botao), c.dialogos) << rotulo;
    if (!c.linha.empty()) {
      // Only the IntegrarZelt year case carries a line, because that task shows no dialog when it
      // finds nothing.
      EXPECT_TRUE(Contem("MemoLogZelt", c.linha)) << rotulo << "\n" << Memo("MemoLogZelt");
    }
  }
  // No case reached SEFAZ: validation errors stop before any request, and the passing runs found
  // nothing to send.
  EXPECT_THAT(sefaz_->Pedidos(), IsEmpty());
}

TEST_F(TarefasComFakes, InvalidationAsksFirstThenInvalidatesTheRangeAtSefaz) {
  // Note 6 is in ERRO inside the range 5 to 9, so the invalidation may proceed and must turn it to
  // INUTILIZADA.
  InserirNota({.numero = 6, .situacao = "ERRO", .ambiente = "PRODUCAO"});
  AbrirComEmpresa();
  // The memo is filled beforehand so that the cleared memo after a No shows the task wiped it
  // before it asked.
  Controle<QPlainTextEdit>("MemoLogInutilizacao")->setPlainText("de antes");
  Controle<QLineEdit>("EdtNumeroInicialInutilizacao")->setText("5");
  Controle<QLineEdit>("EdtNumeroFinalInutilizacao")->setText("9");
  Controle<QLineEdit>("EdtAnoInutilizacao")->setText("2024");
  // Index 1 is production: the question says "em Produção" and the request carries ambiente 'P'.
  Controle<QComboBox>("CbxAmbienteInutilizacao")->setCurrentIndex(1);
  Controle<QLineEdit>("EdtJustificativaInutilizacao")->setText("Numeração pulada por falha no PDV");
  // With the box unchecked, the log says integration was not asked for, and no cloud message is
  // queued (checked at the end).
  Controle<QCheckBox>("ChkEnviarParaZeltInutilizacao")->setChecked(false);
  const Pedido pergunta{"aviso",
                        "Inutilizar a série 1, números 5 a 9, em Produção?\r\nA numeração não poderá mais ser usada."};

  // No: the memo is cleared and nothing else happens.
  EXPECT_THAT(Clicar("BtnInutilizar"), ElementsAre(pergunta));
  EXPECT_EQ(Memo("MemoLogInutilizacao"), "");
  EXPECT_THAT(sefaz_->Pedidos(), IsEmpty());
  EXPECT_EQ(Situacao(Chave(6)), "ERRO");

  // On Yes, the same question is asked again, and then exactly one invalidation request goes to
  // SEFAZ.
  EXPECT_THAT(Clicar("BtnInutilizar", {true}), ElementsAre(pergunta));
  EXPECT_THAT(sefaz_->Falhas(), IsEmpty());
  const auto pedidos = sefaz_->Pedidos(Servico::Inutilizacao);
  ASSERT_EQ(pedidos.size(), 1u) << Memo("MemoLogInutilizacao");
  EXPECT_EQ(pedidos[0].ambiente, 'P');
  // The year typed as 2024 goes in the request as its last two digits, "<ano>24</ano>".
  for (const char* elemento : {"<serie>1</serie>", "<nNFIni>5</nNFIni>", "<nNFFin>9</nNFFin>", "<ano>24</ano>",
                               "<xJust>Numeração pulada por falha no PDV</xJust>"})
    EXPECT_THAT(pedidos[0].mensagem, HasSubstr(elemento));

  const auto linhas = Linhas("MemoLogInutilizacao");
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas[0], "=== Inutilizar Numeração | empresa PMZ CENTRO NORTE S/A | ambiente Produção ===");
  EXPECT_EQ(linhas.back(), "Inutilização concluída.");
  EXPECT_TRUE(Contem("MemoLogInutilizacao", "Integração ao ZELT não solicitada."));
  // The answer is saved under a name built from the series, the range and the year, and it holds
  // the fake's cStat 102.
  EXPECT_THAT(Conteudo(PastaXml() / "inutilizacao_serie_1_numero_5_a_9_2024.xml"), HasSubstr("<cStat>102</cStat>"));
  EXPECT_EQ(Situacao(Chave(6)), "INUTILIZADA");
  EXPECT_EQ(Count("select count(*) as n from nfce_mensagemcloud"), 0);
}

TEST_F(TarefasComFakes, AServiceFailureIsShownAfterTheTabIsRestored) {
  // Note 5 is AUTORIZADA inside the range 5 to 7, so the task refuses the range after counting it
  // and sends nothing to SEFAZ.
  InserirNota({.numero = 5, .situacao = "AUTORIZADA"});
  auto& janela = AbrirComEmpresa();
  Controle<QLineEdit>("EdtNumeroInicialInutilizacao")->setText("5");
  Controle<QLineEdit>("EdtNumeroFinalInutilizacao")->setText("7");
  Controle<QLineEdit>("EdtJustificativaInutilizacao")->setText("Numeração pulada por falha no PDV");
  bool sondado = false;
  // Runs in the event loop that the task's frame keeps going while the task runs.
  QTimer::singleShot(0, &janela, [&] {
    sondado = true;
    EXPECT_TRUE(TarefasLiberadas(false));
  });
  EXPECT_THAT(Clicar("BtnInutilizar", {true}),
              ElementsAre(::testing::Field(&Pedido::tipo, "aviso"),
                          Pedido{"erro",
                                 "A faixa contém numeração já utilizada e não pode ser inutilizada: 5 (AUTORIZADA)\r\n"
                                 "Informe faixas que contenham apenas numeração não transmitida."}));
  // sondado shows the timer fired while the task held the buttons. The error box comes after the
  // question, once the tab is back.
  EXPECT_TRUE(sondado);
  EXPECT_TRUE(Contem("MemoLogInutilizacao", "1 nota(s) encontrada(s) na faixa.")) << Memo("MemoLogInutilizacao");
  EXPECT_THAT(sefaz_->Pedidos(), IsEmpty());
}

TEST_F(TarefasComFakes, ContingencyOfAPeriodIsCountedConfirmedAndTransmitted) {
  // 1: unknown to SEFAZ, transmitted; 2: already authorised there; 3 and 4: of production.
  InserirNota({.numero = 1});
  GuardarXml(Chave(1), NFCeAssinada(1));
  InserirNota({.numero = 2});
  GuardarXml(Chave(2), NFCeAssinada(2));
  sefaz_->RegistrarNota(NFCeAssinada(2), 100);
  InserirNota({.numero = 3, .ambiente = "PRODUCAO"});
  InserirNota({.numero = 4, .ambiente = "PRODUCAO"});
  AbrirComEmpresa();
  Periodo("EdtDataInicioContingencia", "EdtDataFimContingencia", kMarco1, kMarco31);
  const auto pergunta = [](int n) {
    return Pedido{"confirmar", std::to_string(n) + " nota(s) de contingência pendente(s).\r\nTransmitir agora, "
                                                   "mesmo as que já passaram do prazo?"};
  };

  // Only the key typed, answered Yes.
  Controle<QLineEdit>("EdtChaveContingencia")->setText(QString::fromStdString(Chave(2)));
  EXPECT_THAT(Clicar("BtnTransmitirContingencia", {true}), ElementsAre(pergunta(1)));
  EXPECT_EQ(Situacao(Chave(2)), "AUTORIZADA");
  EXPECT_EQ(Situacao(Chave(1)), "CONTINGENCIA");
  const auto linhas = Linhas("MemoLogContingencia");
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas[0], "=== Transmitir Contingência | empresa PMZ CENTRO NORTE S/A | ambiente Homologação ===");
  EXPECT_TRUE(Contem("MemoLogContingencia", "1 nota(s) de contingência pendente(s) no período."));
  EXPECT_TRUE(Contem("MemoLogContingencia", "  Integração ao ZELT enfileirada (AC_INTEGRAR_NOTA_ELETRONICA)."));

  // Production, answered No: counted, nothing sent.
  Controle<QLineEdit>("EdtChaveContingencia")->clear();
  // Index 1 selects production, where notes 3 and 4 are pending, so the question counts 2. It is
  // answered No, so nothing is sent.
  Controle<QComboBox>("CbxAmbienteContingencia")->setCurrentIndex(1);
  // The earlier requests are dropped so that the empty list below covers only the production run.
  sefaz_->LimparPedidos();
  EXPECT_THAT(Clicar("BtnTransmitirContingencia"), ElementsAre(pergunta(2)));
  EXPECT_THAT(sefaz_->Pedidos(), IsEmpty());
  EXPECT_EQ(Situacao(Chave(3)), "CONTINGENCIA");

  // The rest of homologation: note 1 goes to SEFAZ and comes back authorised.
  Controle<QComboBox>("CbxAmbienteContingencia")->setCurrentIndex(0);
  // Back in homologation only note 1 is left, so the count is 1 and a single authorisation request
  // is sent.
  EXPECT_THAT(Clicar("BtnTransmitirContingencia", {true}), ElementsAre(pergunta(1)));
  EXPECT_THAT(sefaz_->Falhas(), IsEmpty());
  EXPECT_EQ(sefaz_->Pedidos(Servico::Autorizacao).size(), 1u) << Memo("MemoLogContingencia");
  EXPECT_EQ(Situacao(Chave(1)), "AUTORIZADA");
  EXPECT_TRUE(app::ProtocoloAutorizado(XmlGuardado(Chave(1))));
  // Two integration messages are queued, one for each note that each Yes run authorised: note 2
  // first, then note 1.
  EXPECT_EQ(Count("select count(*) as n from nfce_mensagemcloud where Action = 'AC_INTEGRAR_NOTA_ELETRONICA'"), 2);

  // With nothing pending in the period, the task shows its information box and asks no
  // confirmation.
  EXPECT_THAT(Clicar("BtnTransmitirContingencia"),
              ElementsAre(Pedido{"informar", "Nenhuma nota de contingência pendente no período."}));
}

TEST_F(TarefasComFakes, TheZeltTabImportsWhatTheCloudLacks) {
  // Every import posted to the cloud is answered as authorised with a protocol, so each import
  // succeeds.
  nuvem_.On("POST", RotaImportacao(), {200, R"({"situacao":"snAutorizada","protocolo":"129240000000001"})"});
  // 1 and 2: authorised in March; the cloud holds 2.
  for (int numero : {1, 2}) {
    InserirNota({.numero = numero, .situacao = "AUTORIZADA"});
    GuardarXml(Chave(numero), ProcNFe(NFCeAssinada(numero)));
  }
  // The cloud lists only note 2, so notes 1 and 3 are missing and the question counts 2. Note 4
  // exists only as a dead letter, so the check does not count it.
  nuvem_.On("GET", RotaNotas(), {200, R"([{"chaveEletronica":")" + Chave(2) + R"(","situacao":"snAutorizada"}])"});
  // 3: authorised after issued offline; 4: only in the cloud dead letters.
  InserirNota({.numero = 3, .chave_contingencia = Chave(103), .situacao = "AUTORIZADA"});
  GuardarXml(Chave(3), ProcNFe(NFCeAssinada(3)));
  InserirMensagemMorta("nfce_mensagemcloud_morta", Chave(4));
  GuardarXml(Chave(4), ProcNFe(NFCeAssinada(4)));
  AbrirComEmpresa();
  Periodo("EdtDataInicioZelt", "EdtDataFimZelt", kMarco1, kMarco31);

  const Pedido pergunta{"confirmar", "2 nota(s) não importada(s) no ZELT. Deseja importar agora?"};
  // Answered No, the check imports nothing, but its log still names the 2 missing notes.
  EXPECT_THAT(Clicar("BtnConsultarZelt"), ElementsAre(pergunta));
  EXPECT_THAT(Importadas(), IsEmpty());
  EXPECT_TRUE(Contem("MemoLogZelt", "2 nota(s) não encontrada(s) no ZELT (pendente(s) de importação).")) << Memo("MemoLogZelt");
  EXPECT_THAT(Clicar("BtnConsultarZelt", {true}), ElementsAre(pergunta));
  EXPECT_THAT(Importadas(), ElementsAre(Chave(1), Chave(3)));

  // Importadas reads the requests the cloud fake received, so they are cleared to show only the
  // next click's imports.
  nuvem_.ClearRequests();
  // The integration asks nothing and reports 1 note found in the period. Of the authorised notes,
  // only note 3, the one carrying a contingency key, is imported.
  EXPECT_THAT(Clicar("BtnIntegrarZelt"), IsEmpty());
  EXPECT_THAT(Importadas(), ElementsAre(Chave(3)));
  EXPECT_TRUE(Contem("MemoLogZelt", "1 notas encontradas em nfce_notaeletronica; serão processadas todas (o XML será "
                                    "consultado na SEFAZ quando faltar)."))
      << Memo("MemoLogZelt");

  // The dead letters take no dates: a period that holds nothing changes nothing.
  Periodo("EdtDataInicioZelt", "EdtDataFimZelt", {2020, 1, 1}, {2020, 1, 2});
  nuvem_.ClearRequests();
  EXPECT_THAT(Clicar("BtnImportarMensagensMortas"), IsEmpty());
  EXPECT_THAT(Importadas(), ElementsAre(Chave(4)));
  // An imported dead letter is removed from its table, so the count drops to zero.
  EXPECT_EQ(Count("select count(*) as n from nfce_mensagemcloud_morta"), 0);
  EXPECT_EQ(Linhas("MemoLogZelt").back(), "Processamento concluído.");
  EXPECT_THAT(sefaz_->Falhas(), IsEmpty());
}

TEST_F(TarefasComFakes, TheDfeLookupFindsAKeysNsuAndGoesOnFromIt) {
  const std::string chave = Chave(7, 1), seguinte = Chave(8, 1);
  // The first query, by key, answers with NSU 321. The second query pages from 321 and returns the
  // note numbered 8 with ultNSU 322.
  sefaz_->Roteiro({{Servico::Distribuicao, chave, {{"chNFe", chave}},
                    {.documentos = {{.xml = sefaz_->ResNFe(chave), .nsu = "000000000000321"}}}},
                   {Servico::Distribuicao, "321", {{"ultNSU", "000000000000321"}},
                    {.documentos = {{.xml = sefaz_->ResNFe(seguinte), .nsu = "000000000000322"}},
                     .ultNSU = "000000000000322",
                     .maxNSU = "000000000000322"}}});
  AbrirComEmpresa();
  auto* nsu = Controle<QLineEdit>("EdtNSUInicialDistribuicao");
  auto* referencia = Controle<QLineEdit>("EdtChaveReferenciaDistribuicao");
  // The NSU starts at "0" for a company with none stored.
  EXPECT_EQ(nsu->text(), "0");
  referencia->setText(QString::fromStdString(chave));
  EXPECT_THAT(Clicar("BtnConsultarDistribuicaoDFe"), IsEmpty());
  EXPECT_TRUE(Contem("MemoLogDistribuicaoDFe", "Localizando NSU da chave " + chave + "..."))
      << Memo("MemoLogDistribuicaoDFe");
  EXPECT_TRUE(Contem("MemoLogDistribuicaoDFe",
                     "NSU dessa chave: 000000000000321. Usando como NSU inicial da próxima consulta."));
  EXPECT_EQ(nsu->text(), "000000000000321");
  // Once the key's NSU is found, the reference is cleared, so the next click pages by NSU instead
  // of searching for the key again.
  EXPECT_EQ(referencia->text(), "");

  // The next click pages on from there and marks the note of the series and number typed.
  Controle<QLineEdit>("EdtNumeroNotaDistribuicao")->setText("8");
  EXPECT_THAT(Clicar("BtnConsultarDistribuicaoDFe"), IsEmpty());
  EXPECT_THAT(sefaz_->Falhas(), IsEmpty());
  EXPECT_THAT(Memo("MemoLogDistribuicaoDFe"), HasSubstr("  Chave " + seguinte + " - mod 65 série 1 número 8 - "));
  EXPECT_THAT(Memo("MemoLogDistribuicaoDFe"), HasSubstr("  <<< PROCURADA"));
  // After paging, the field holds the ultNSU SEFAZ returned, ready for the next click.
  EXPECT_EQ(nsu->text(), "000000000000322");
  // Stored for homologation only.
  Controle<QComboBox>("CbxAmbienteDistribuicao")->setCurrentIndex(1);
  // Switching to production shows "0" and switching back restores 322, so the NSU is kept for each
  // environment.
  EXPECT_EQ(nsu->text(), "0");
  Controle<QComboBox>("CbxAmbienteDistribuicao")->setCurrentIndex(0);
  EXPECT_EQ(nsu->text(), "000000000000322");
}

TEST_F(TarefasComFakes, TheErpComparisonAsksAndImportsTheMissingNotes) {
  const base::TDateTime dia = base::EncodeDateTime(2024, 3, 7, 12, 0, 0);
  // The ERP holds notes 1 and 2, both issued on 7 March. The local base gets only note 2, so
  // exactly one note is missing.
  for (int numero : {1, 2})
    erp_->Execute({"insert into SaleCustody (SefazKey, SerieNote, NumberNote, IssuanceDate, ValueNote, SefazProtocol,"
                   " Canceled, Unused, Xml) values (?, 1, ?, ?, 96.22, '129240000000001', 0, 0, ?)",
                   {db::Value::Str(Chave(numero, 1)), db::Value::Int(numero), db::Value::Date(dia),
                    db::Value::Str(ProcNFe(NFCe(numero, 1)))}});
  InserirNota({.numero = 2, .chave = Chave(2, 1), .situacao = "AUTORIZADA", .forma = "NORMAL"});
  nuvem_.On("POST", RotaImportacao(), {200, R"({"situacao":"snAutorizada","protocolo":"129240000000001"})"});
  AbrirComEmpresa();
  Periodo("EdtDataInicioERP", "EdtDataFimERP", kMarco1, kMarco31);
  const Pedido pergunta{"confirmar", "1 nota(s) do ERP não estão na base local.\r\nImportar agora?"};

  EXPECT_THAT(Clicar("BtnImportarERP"), ElementsAre(pergunta));
  // Answered No, nothing is imported, and note 1 still has no local row.
  EXPECT_TRUE(Linha(Chave(1, 1))->IsEmpty());
  const auto linhas = Linhas("MemoLogERP");
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas[0],
            "=== Importar do ERP | empresa PMZ CENTRO NORTE S/A | ambiente Homologação | banco TORVALHONET ===");

  // On Yes, note 1 is stored with its authorised protocol and, because ZELT integration is
  // checked, is posted to the cloud.
  EXPECT_THAT(Clicar("BtnImportarERP", {true}), ElementsAre(pergunta));
  EXPECT_EQ(Situacao(Chave(1, 1)), "AUTORIZADA");
  EXPECT_TRUE(app::ProtocoloAutorizado(XmlGuardado(Chave(1, 1))));
  // "Integrar no ZELT" is checked: the imported note went on to the cloud service.
  EXPECT_THAT(Importadas(), ElementsAre(Chave(1, 1))) << Memo("MemoLogERP");

  // With both notes now local, the comparison finds no divergence and shows its information box.
  EXPECT_THAT(Clicar("BtnImportarERP"),
              ElementsAre(Pedido{"informar", "Nenhuma divergência: todas as notas do ERP já estão na base local."}));
  // Another ERP database is the name typed; one that is not there is an error.
  Controle<QLineEdit>("EdtBancoERP")->setText("OUTRO_ERP");
  // The ERP database name is taken from this field. OUTRO_ERP does not exist, so the run ends in
  // exactly one error box.
  const auto pedidos = Clicar("BtnImportarERP");
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].tipo, "erro");
}

}  // namespace
}  // namespace windowtest

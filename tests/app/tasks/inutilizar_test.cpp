// The numbering invalidation: its input checks, the ranges it refuses, the signed
// request the fake SEFAZ verifies, and what a homologated range changes locally.
#include "app/services/inutilizar_numeracao.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "tests/app/tasks/outro_processo.h"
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
    // A fixed clock makes the year taken when Ano is 0 predictable:
    // AFreeRangeIsHomologatedMarkedAndQueued expects <ano>25</ano> in the request and 2025 in the
    // file name from it.
    relogio_->Set(base::EncodeDateTime(2025, 6, 10, 9, 0, 0));
    servico_ = app::NewOstrelServiceInutilizarNumeracao();
    // The default request is homologation, series 1, numbers 5 to 7 of year 2024. Tests change
    // only the setters they need, and the service keeps earlier setter values across Executar
    // calls, as the tests that run it again after changing only the range show.
    servico_->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao)
        .Serie("1").NumeroInicial(5).NumeroFinal(7).Ano(2024).Justificativa(kJustificativa);
  }
  // Reads the Situacao of the row found for the number without filtering by environment or series,
  // so it is used only where one row has that number.
  std::string Situacao(int numero) {
    return Select("select Situacao from nfce_notaeletronica where NumeroNota = ?", {db::Value::Int(numero)})
        ->FieldByName("Situacao")
        .AsString();
  }
  // Counts queued cloud messages of one Action. A homologated three-number range queues three
  // AC_ATUALIZAR_NUMERACAO messages and one AC_INTEGRAR_NOTA_ELETRONICA per local row it marks.
  int Mensagens(const std::string& acao) {
    return Count("select count(*) as n from nfce_mensagemcloud where Action = ?", {db::Value::Str(acao)});
  }

  std::shared_ptr<app::IOstrelServiceInutilizarNumeracao> servico_;
};

TEST_F(Inutilizar, BadInputIsRefusedBeforeAnythingIsAsked) {
  // The cases show what is refused: a series that is empty, not a whole number, zero, negative or
  // 1000; an initial number of 0 or 1000000000; a final below the initial or of 1000000000; and a
  // justification shorter than 15 once trimmed. "  curta demais  " has 16 characters but only 12
  // without its spaces.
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
  // With the company rows gone, any step past the input checks would fail with another message, so
  // each expected message can only come from validation.
  Exec("delete from velmora_empresa");  // the input is checked first
  for (const auto& c : casos) {
    // Every case sets all four fields, so no value from an earlier case carries into the next.
    servico_->Serie(c.serie).NumeroInicial(c.inicial).NumeroFinal(c.final).Justificativa(c.justificativa);
    try {
      servico_->Executar();
      // Reaching this line means Executar returned without refusing the input.
      ADD_FAILURE() << c.serie << " " << c.inicial << " " << c.final;
    } catch (const base::Exception& e) {
      EXPECT_STREQ(e.what(), c.mensagem) << c.serie << " " << c.inicial << " " << c.final;
    }
  }
  // No case got as far as a request to the fake SEFAZ.
  EXPECT_THAT(sefaz_->Pedidos(), IsEmpty());
}

TEST_F(Inutilizar, ARangeWithUsedNumbersIsNotSent) {
  // Number 4 lies outside 5 to 7 and is not counted: the log reports 3 notes in the range.
  InserirNota({.numero = 4, .situacao = "AUTORIZADA"});  // outside the range
  InserirNota({.numero = 5, .situacao = "AUTORIZADA"});
  // A row in ERRO is not used numbering: it is listed in the log but left out of the refusal,
  // which names only 5 and 7.
  InserirNota({.numero = 6, .situacao = "ERRO"});
  InserirNota({.numero = 7, .situacao = "CANCELADA"});
  try {
    servico_->Executar();
    ADD_FAILURE();
  } catch (const base::Exception& e) {
    // Each used number appears with its status, separated by spaces, and a CRLF comes before the
    // guidance line.
    EXPECT_STREQ(e.what(),
                 "A faixa contém numeração já utilizada e não pode ser inutilizada: 5 (AUTORIZADA) 7 (CANCELADA)\r\n"
                 "Informe faixas que contenham apenas numeração não transmitida.");
  }
  EXPECT_TRUE(Registrou("3 nota(s) encontrada(s) na faixa.")) << Log();
  EXPECT_TRUE(Registrou("  Número 6 - situação ERRO - chave " + Chave(6)));
  EXPECT_THAT(sefaz_->Pedidos(), IsEmpty());
  // A refused range leaves its rows untouched.
  EXPECT_EQ(Situacao(6), "ERRO");
}

TEST_F(Inutilizar, AFreeRangeIsHomologatedMarkedAndQueued) {
  // The series typed with a leading zero is series 1, at SEFAZ and in the rows.
  servico_->Serie(" 01 ").Ano(0).EnviarParaZelt(true);
  InserirNota({.numero = 5, .situacao = "ERRO"});
  // Like ERRO, CONTINGENCIA is free numbering that may be invalidated.
  InserirNota({.numero = 6, .situacao = "CONTINGENCIA"});
  // Same number, but production: the homologation request does not touch it.
  InserirNota({.numero = 6, .situacao = "ERRO", .ambiente = "PRODUCAO"});  // the other environment stays
  Exec("insert into nfce_serienumeracao_status (idEmpresa, ambiente, serie, numeroNota, situacao) values"
       " (?, 'HOMOLOGACAO', '1', 7, 'BLOQUEADO')",
       {db::Value::Str(kIdEmpresaBanco)});
  servico_->Executar();

  // The fake SEFAZ recorded no failure, so the signed request passed its checks.
  EXPECT_THAT(sefaz_->Falhas(), IsEmpty());
  const auto pedidos = sefaz_->Pedidos(Servico::Inutilizacao);
  ASSERT_EQ(pedidos.size(), 1u) << Log();
  EXPECT_EQ(pedidos[0].ambiente, 'H');
  EXPECT_THAT(pedidos[0].mensagem, HasSubstr("<serie>1</serie>"));
  EXPECT_THAT(pedidos[0].mensagem, HasSubstr("<nNFIni>5</nNFIni>"));
  EXPECT_THAT(pedidos[0].mensagem, HasSubstr("<nNFFin>7</nNFFin>"));
  EXPECT_THAT(pedidos[0].mensagem, HasSubstr("<CNPJ>" + std::string(kCNPJ) + "</CNPJ>"));
  EXPECT_THAT(pedidos[0].mensagem, HasSubstr("<xJust>" + std::string(kJustificativa) + "</xJust>"));
  // The request carries the year in two digits, here from the clock.
  EXPECT_THAT(pedidos[0].mensagem, HasSubstr("<ano>25</ano>"));  // the year left at 0: the clock's

  EXPECT_TRUE(Registrou("Inutilizando série 1, números 5 a 7 do ano 2025...")) << Log();
  EXPECT_TRUE(RegistrouParte("Retorno 102 - "));
  // The proof's name is built from series, range, four-digit year and an environment suffix.
  const auto arquivo = PastaXml() / "inutilizacao_serie_1_numero_5_a_7_2025_homologacao.xml";
  EXPECT_TRUE(Registrou("XML de inutilização salvo em " + arquivo.string() + "."));
  const std::string xml = Conteudo(arquivo);
  EXPECT_THAT(xml, HasSubstr("<ProcInutNFe"));
  EXPECT_THAT(xml, HasSubstr("<cStat>102</cStat>"));

  // Each homologation row in the range is marked INUTILIZADA, points at the proof, gets the
  // protocol, and has its error cleared.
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
  // Three numbering messages, one per number from 5 to 7, but only two note messages, because
  // number 7 has no note row.
  EXPECT_EQ(Mensagens("AC_ATUALIZAR_NUMERACAO"), 3);
  EXPECT_EQ(Mensagens("AC_INTEGRAR_NOTA_ELETRONICA"), 2);
  EXPECT_TRUE(Registrou("3 mensagem(ns) de atualização de numeração enfileirada(s) (AC_ATUALIZAR_NUMERACAO)."));
  EXPECT_TRUE(Registrou("2 nota(s) inutilizada(s) enfileirada(s) (AC_INTEGRAR_NOTA_ELETRONICA)."));
  EXPECT_TRUE(Registrou("Inutilização concluída."));
}

// SEFAZ gives the proof of a homologated range once. With the XML folder unusable
// (a file in its place: root is stopped by it as anyone is by a full disk) the
// range is still recorded, its rows and queue naming the file the proof is owed to,
// and the run ends with an error naming that file while the proof waits in the
// database. A run while the folder is still unusable stops before asking SEFAZ
// anything; the first one after writes the proof out, before its own range.
TEST_F(Inutilizar, AProofThatCannotBeWrittenIsKeptUntilTheNextRunWritesIt) {
  servico_->EnviarParaZelt(true);
  InserirNota({.numero = 6, .situacao = "ERRO"});
  // A regular file put where the XML folder should be makes writing the proof fail.
  std::filesystem::create_directories(PastaXml().parent_path());
  std::ofstream(PastaXml()) << "not a folder";
  const auto arquivo = PastaXml() / "inutilizacao_serie_1_numero_5_a_7_2024_homologacao.xml";
  // Returns the exception text, or "no error" when Executar does not throw, so a run that should
  // have failed shows up in the assertion.
  const auto falha = [&] {
    try {
      servico_->Executar();
    } catch (const base::Exception& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_THAT(falha(), HasSubstr(arquivo.string())) << Log();
  EXPECT_FALSE(Registrou("Inutilização concluída."));
  // The write failure does not stop the range from being recorded in the database.
  EXPECT_EQ(Situacao(6), "INUTILIZADA");
  const auto linha = Select("select * from nfce_notaeletronica");
  const std::string protocolo = linha->FieldByName("Protocolo").AsString();
  EXPECT_FALSE(protocolo.empty());
  EXPECT_EQ(linha->FieldByName("PathXml").AsString(), arquivo.string());
  EXPECT_EQ(Mensagens("AC_ATUALIZAR_NUMERACAO"), 3);
  // Only row 6 exists, so one note message is queued.
  EXPECT_EQ(Mensagens("AC_INTEGRAR_NOTA_ELETRONICA"), 1);

  servico_->NumeroInicial(8).NumeroFinal(9);
  log_.clear();
  // The unwritten proof blocks a new range: the run fails with the same file, and SEFAZ still has
  // only the first request.
  EXPECT_THAT(falha(), HasSubstr(arquivo.string())) << Log();
  EXPECT_EQ(sefaz_->Pedidos(Servico::Inutilizacao).size(), 1u);

  // Removing the blocking file makes the folder usable again.
  std::filesystem::remove(PastaXml());
  log_.clear();
  // This run first writes the proof kept in the database, then invalidates 8 to 9.
  servico_->Executar();
  EXPECT_TRUE(Registrou("XML de inutilização guardado na base local gravado em " + arquivo.string() + ".")) << Log();
  const std::string prova = Conteudo(arquivo);
  EXPECT_THAT(prova, HasSubstr("<ProcInutNFe"));
  EXPECT_THAT(prova, HasSubstr("<cStat>102</cStat>"));
  // The proof written late carries the same protocol as the row and is the 5 to 7 range's, not the
  // new one's.
  EXPECT_THAT(prova, HasSubstr("<nProt>" + protocolo + "</nProt>"));
  EXPECT_THAT(prova, HasSubstr("<nNFIni>5</nNFIni>"));
  EXPECT_TRUE(Registrou("Inutilização concluída."));
  EXPECT_TRUE(std::filesystem::exists(PastaXml() / "inutilizacao_serie_1_numero_8_a_9_2024_homologacao.xml"));

  // Written once: the database no longer holds it.
  std::filesystem::remove(arquivo);
  // A later run does not write the deleted proof again, because the database no longer holds it.
  servico_->NumeroInicial(10).NumeroFinal(11).Executar();
  EXPECT_FALSE(std::filesystem::exists(arquivo));
}

TEST_F(Inutilizar, ARefusalChangesNothingAndNothingIsQueuedUnlessAsked) {
  InserirNota({.numero = 6, .situacao = "ERRO"});
  // Scripts the next Inutilizacao answer as cStat 256, which the run treats as a refusal.
  sefaz_->Roteiro({{Servico::Inutilizacao, "", {}, {.cStat = 256}}});
  servico_->EnviarParaZelt(true).Executar();
  EXPECT_TRUE(RegistrouParte("Retorno 256 - ")) << Log();
  EXPECT_TRUE(Registrou("Inutilização não homologada. A base local não foi alterada."));
  EXPECT_EQ(Situacao(6), "ERRO");
  // A refusal queues nothing even with the cloud integration enabled.
  EXPECT_EQ(Mensagens("AC_ATUALIZAR_NUMERACAO"), 0);

  // Without a script the fake SEFAZ homologates, as the INUTILIZADA row below shows.
  sefaz_->LimparRoteiro();
  log_.clear();
  servico_->EnviarParaZelt(false).Executar();
  EXPECT_EQ(Situacao(6), "INUTILIZADA");
  EXPECT_TRUE(Registrou("Integração ao ZELT não solicitada.")) << Log();
  // With EnviarParaZelt(false) no message of any Action is queued, though the range is recorded.
  EXPECT_EQ(Count("select count(*) as n from nfce_mensagemcloud"), 0);
}

// A run that ended after SEFAZ homologated the range but before the rows said so:
// the next one is answered that this very range is invalidated already (563), and
// marks it with the protocol of the file the first run kept.
TEST_F(Inutilizar, ARangeFoundAlreadyInvalidatedIsMarkedWithItsKeptProtocol) {
  servico_->EnviarParaZelt(true);
  InserirNota({.numero = 6, .situacao = "ERRO"});
  // The first run homologates normally, leaving the protocol and the proof file that the second
  // run must reuse.
  servico_->Executar();
  const std::string protocolo =
      Select("select Protocolo from nfce_notaeletronica")->FieldByName("Protocolo").AsString();
  ASSERT_FALSE(protocolo.empty()) << Log();
  const auto arquivo = PastaXml() / "inutilizacao_serie_1_numero_5_a_7_2024_homologacao.xml";
  const std::string homologado = Conteudo(arquivo);
  // The local record undone, as a run killed before it committed leaves it.
  Exec("update nfce_notaeletronica set Situacao = 'ERRO', Protocolo = null, PathXml = null");
  Exec("delete from nfce_mensagemcloud");
  Exec("update nfce_serienumeracao_status set situacao = 'BLOQUEADO'");
  log_.clear();

  servico_->Executar();
  EXPECT_TRUE(RegistrouParte("Retorno 563 - ")) << Log();
  EXPECT_TRUE(Registrou(
      "A faixa já estava inutilizada na SEFAZ (mesmo CNPJ, série, números e ano); tratada como homologada."));
  EXPECT_EQ(Situacao(6), "INUTILIZADA");
  const auto linha = Select("select * from nfce_notaeletronica");
  // The row takes the first run's protocol from the kept file, and the file is left as it was.
  EXPECT_EQ(linha->FieldByName("Protocolo").AsString(), protocolo);
  EXPECT_EQ(linha->FieldByName("PathXml").AsString(), arquivo.string());
  EXPECT_EQ(Conteudo(arquivo), homologado);
  // The queue is rebuilt in full: three numbering messages and one note message.
  EXPECT_EQ(Mensagens("AC_ATUALIZAR_NUMERACAO"), 3);
  EXPECT_EQ(Mensagens("AC_INTEGRAR_NOTA_ELETRONICA"), 1);
  EXPECT_TRUE(Registrou("Inutilização concluída."));

  // Without the first run's file, SEFAZ's answer becomes the range's file.
  std::filesystem::remove(arquivo);
  Exec("update nfce_notaeletronica set Situacao = 'ERRO'");
  log_.clear();
  // With the file gone, the 563 answer itself is saved as the range's proof. Integration is off,
  // so nothing is queued.
  servico_->EnviarParaZelt(false).Executar();
  EXPECT_EQ(Situacao(6), "INUTILIZADA") << Log();
  EXPECT_THAT(Conteudo(arquivo), HasSubstr("<cStat>563</cStat>"));
}

// SEFAZ's refusal names another range (here one number more), or the range of
// another year: the rows of this one stay as they are.
TEST_F(Inutilizar, AnAlreadyInvalidatedAnswerForAnotherRangeChangesNothing) {
  InserirNota({.numero = 6, .situacao = "ERRO"});
  // Builds a 563 answer that matches the request except for the year and the initial number.
  const auto resposta = [](const std::string& ano, const std::string& inicial) {
    return "<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut><tpAmb>2</tpAmb>"
           "<verAplic>BA_4.00</verAplic><cStat>563</cStat><xMotivo>Rejeicao: Ja existe pedido de Inutilizacao com a "
           "mesma faixa de inutilizacao</xMotivo><cUF>29</cUF><ano>" +
           ano + "</ano><CNPJ>" + kCNPJ + "</CNPJ><mod>65</mod><serie>1</serie><nNFIni>" + inicial +
           "</nNFIni><nNFFin>7</nNFFin><dhRecbto>2025-06-10T09:00:00-03:00</dhRecbto></infInut></retInutNFe>";
  };
  // One answer names a range starting at 4; the other names year 23, while the request is for year
  // 24.
  for (const auto& [ano, inicial] : {std::pair{"24", "4"}, std::pair{"23", "5"}}) {
    SCOPED_TRACE(std::string(ano) + " " + inicial);
    sefaz_->LimparRoteiro();
    sefaz_->Roteiro({{Servico::Inutilizacao, "", {}, {.mensagem = resposta(ano, inicial)}}});
    log_.clear();
    // Either outcome is accepted, a logged non-homologation or an exception; only the row's state
    // is checked.
    try {
      servico_->Executar();
      EXPECT_TRUE(Registrou("Inutilização não homologada. A base local não foi alterada.")) << Log();
    } catch (const std::exception&) {
      // An answer that is not for the request may also be refused outright.
    }
    EXPECT_EQ(Situacao(6), "ERRO");
  }
}

// Killed as any commit of the local record begins, a run leaves the range either
// as it was or recorded whole; the next run, a new process, records it.
TEST_F(Inutilizar, AKillAtAnyCommitIsCompletedByTheNextRun) {
  // Each pass kills a fresh process as commit number `commit` begins. The loop ends with the first
  // pass whose run finishes before reaching that commit, so every commit point has been tried. The
  // assertion stops a run that never completes after 10 passes.
  for (int commit = 1;; ++commit) {
    SCOPED_TRACE("morta no commit " + std::to_string(commit));
    ASSERT_LE(commit, 10) << Logs();
    // Each pass uses its own range so earlier passes don't interfere: commit 2 gives numbers 20 to
    // 22, with the row at 21.
    const int inicial = commit * 10;
    InserirNota({.numero = inicial + 1, .situacao = "ERRO"});
    // Runs the whole service in another process, built from scratch, with the given kill point.
    const auto rodar = [&](const Queda& queda) {
      return RodarEmOutroProcesso(
          [&](auto hub, auto dao) {
            app::NewOstrelServiceInutilizarNumeracao()
                ->Components(hub)
                .DAO(dao)
                .IdEmpresa(kIdEmpresa)
                .Ambiente(TNFCeAmbiente::taHomologacao)
                .Serie("1")
                .NumeroInicial(inicial)
                .NumeroFinal(inicial + 2)
                .Ano(2024)
                .Justificativa(kJustificativa)
                .EnviarParaZelt(true)
                .Executar();
          },
          queda);
    };
    const Fim fim = rodar({.commit = commit});
    const bool concluiu = fim == Fim::Concluiu;
    if (!concluiu) {
      ASSERT_EQ(fim, Fim::Morreu) << TextoFim(fim) << Logs();
      // A killed run must leave the row as it was, never partly recorded.
      EXPECT_EQ(Situacao(inicial + 1), "ERRO") << "a local record kept half-way";
      // With no kill point, the next process must complete the range.
      ASSERT_EQ(rodar({}), Fim::Concluiu) << Logs();
    }
    const auto linha = Select("select * from nfce_notaeletronica where NumeroNota = ?", {db::Value::Int(inicial + 1)});
    EXPECT_EQ(linha->FieldByName("Situacao").AsString(), "INUTILIZADA");
    const auto arquivo =
        PastaXml() / ("inutilizacao_serie_1_numero_" + std::to_string(inicial) + "_a_" + std::to_string(inicial + 2) +
                      "_2024_homologacao.xml");
    EXPECT_EQ(linha->FieldByName("PathXml").AsString(), arquivo.string());
    EXPECT_THAT(Conteudo(arquivo), HasSubstr("<cStat>102</cStat>"));
    EXPECT_THAT(Conteudo(arquivo), HasSubstr("<nProt>" + linha->FieldByName("Protocolo").AsString() + "</nProt>"));
    EXPECT_FALSE(linha->FieldByName("Protocolo").AsString().empty());
    // The counts add up over passes: after pass n there are 3n numbering and n note messages, so a
    // completing run queues no duplicates.
    EXPECT_EQ(Mensagens("AC_ATUALIZAR_NUMERACAO"), 3 * commit);
    EXPECT_EQ(Mensagens("AC_INTEGRAR_NOTA_ELETRONICA"), commit);
    // Dumps the logs once when any expectation in this pass has failed.
    if (HasFailure()) FAIL() << Logs();
    if (concluiu) break;
  }
}

// A homologation without its protocol, or SEFAZ's answer about the range in another
// state, proves nothing for this one: the run fails and the range stays as it was.
TEST_F(Inutilizar, AHomologationWithoutProtocolOrFromAnotherStateChangesNothing) {
  InserirNota({.numero = 6, .situacao = "ERRO"});
  // Builds a 102 answer for the requested range with the given cUF and an optional nProt fragment.
  const auto resposta = [](const std::string& cuf, const std::string& protocolo) {
    return "<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut><tpAmb>2</tpAmb>"
           "<verAplic>BA_4.00</verAplic><cStat>102</cStat><xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>" +
           cuf + "</cUF><ano>24</ano><CNPJ>" + kCNPJ + "</CNPJ><mod>65</mod><serie>1</serie><nNFIni>5</nNFIni>"
           "<nNFFin>7</nNFFin><dhRecbto>2025-06-10T09:00:00-03:00</dhRecbto>" + protocolo + "</infInut></retInutNFe>";
  };
  struct Caso {
    const char* nome;
    std::string mensagem;
    const char* erro;
  } casos[] = {
      {"102 without nProt", resposta("29", ""), "Resposta da inutilização homologada (102) sem nProt."},
      {"another state", resposta("35", "<nProt>135250000000001</nProt>"),
       "Resposta da inutilização não confere com o pedido: cUF 35 (pedido 29)."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    sefaz_->LimparRoteiro();
    sefaz_->Roteiro({{Servico::Inutilizacao, "", {}, {.mensagem = c.mensagem}}});
    log_.clear();
    try {
      servico_->EnviarParaZelt(true).Executar();
      ADD_FAILURE() << Log();
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.erro);
    }
    // After the failed run, the row, its protocol, the proof file and the queue are all as before.
    EXPECT_EQ(Situacao(6), "ERRO");
    EXPECT_EQ(Select("select Protocolo from nfce_notaeletronica")->FieldByName("Protocolo").AsString(), "");
    EXPECT_FALSE(std::filesystem::exists(PastaXml() / "inutilizacao_serie_1_numero_5_a_7_2024_homologacao.xml"));
    EXPECT_EQ(Count("select count(*) as n from nfce_mensagemcloud"), 0);
  }
}

// Production names have no suffix and homologation appends "_homologacao", so the two environments
// never share a proof file.
TEST(NomeArquivoInutilizacao, HomologationNeverTakesTheProductionName) {
  EXPECT_EQ(app::NomeArquivoInutilizacao(TNFCeAmbiente::taProducao, "1", 5, 7, 2024),
            "inutilizacao_serie_1_numero_5_a_7_2024.xml");
  EXPECT_EQ(app::NomeArquivoInutilizacao(TNFCeAmbiente::taHomologacao, "1", 5, 7, 2024),
            "inutilizacao_serie_1_numero_5_a_7_2024_homologacao.xml");
}

}  // namespace
}  // namespace tarefas

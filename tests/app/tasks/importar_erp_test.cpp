// The ERP import: the ERP's NFC-e that the local database lacks, each checked,
// written to disk, inserted with its content in one transaction and, on request,
// imported into the cloud service.
#include "app/services/importar_notas_erp.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/core/nsu_store.h"
#include "app/services/emissor/emissor_dude.h"
#include "app/services/service.h"
#include "support/outra_conta.h"
#include "tests/app/tasks/outro_processo.h"
#include "tests/dfe/messages/amostras.h"
#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {
namespace {

using app::TNFCeAmbiente;
using ::testing::HasSubstr;

const base::TDateTime kDia = base::EncodeDate(2024, 3, 7);

class ImportarERP : public Tarefas {
 protected:
  void SetUp() override {
    Tarefas::SetUp();
    erp_ = AbrirBancoErp();
    servico_ = app::NewOstrelServiceImportarNotasERP();
    servico_->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresaBanco).Ambiente(TNFCeAmbiente::taHomologacao)
        .BancoERP(" TORVALHONET ").DataInicio(kDia).DataFim(kDia);
  }
  void Venda(const std::string& chave, int numero, const std::string& xml, int cancelada = 0, int inutilizada = 0) {
    InserirVenda(*erp_, chave, numero, kDia + 0.5, xml, cancelada, inutilizada);
  }
  std::string Arquivo(int numero, const std::string& chave) const {
    return (PastaXml() / ("serie_1_rp_" + chave.substr(35, 8) + "_numero_" + std::to_string(numero) + "_chave_" +
                          chave + "-nfe.xml"))
        .string();
  }

  std::shared_ptr<db::Connection> erp_;
  std::shared_ptr<app::IOstrelServiceImportarNotasERP> servico_;
};

TEST_F(ImportarERP, ImportsTheMissingNotesAndSkipsWhatCannotBeTrusted) {
  const std::string offline = Chave(1, 9), normal = Chave(2, 1), cancelada = Chave(3, 1), inutilizada = Chave(4, 1);
  const std::string negada = Chave(5, 1), producao = Chave(6, 1), local = Chave(7, 1);
  std::string invalida = Chave(8, 1);
  invalida.back() = 'X';
  Venda(offline, 1, ProcNFe(NFCe(1, 9)));
  Venda(normal, 2, ProcNFe(NFCe(2, 1)));
  Venda(cancelada, 3, ProcNFe(NFCe(3, 1)), 1);
  Venda(inutilizada, 4, ProcNFe(NFCe(4, 1)), 1, 1);  // both flags: invalidated wins
  Venda(negada, 5, ProcNFe(NFCe(5, 1), 110));         // a denial is no authorisation
  Venda(producao, 6, base::ReplaceAll(ProcNFe(NFCe(6, 1)), "<tpAmb>2</tpAmb>", "<tpAmb>1</tpAmb>"));
  Venda(local, 7, ProcNFe(NFCe(7, 1)));
  Venda(invalida, 8, ProcNFe(NFCe(8, 1)));
  InserirNota({.numero = 7, .chave = local, .situacao = "AUTORIZADA", .forma = "NORMAL"});

  EXPECT_EQ(servico_->Comparar(), 7);
  EXPECT_TRUE(Registrou("Comparando as NFC-e do CNPJ 33657677000156 no banco TORVALHONET com a base local...")) << Log();
  EXPECT_TRUE(Registrou("7 nota(s) presente(s) no ERP e ausente(s) na base local."));
  servico_->Importar();

  struct Esperado {
    std::string chave;
    const char* situacao;
    int status;
    const char* forma;
  } importadas[] = {{offline, "AUTORIZADA", 100, "OFFLINE"},
                    {normal, "AUTORIZADA", 100, "NORMAL"},
                    {cancelada, "CANCELADA", 101, "NORMAL"},
                    {inutilizada, "INUTILIZADA", 102, "NORMAL"}};
  int numero = 0;
  for (const auto& e : importadas) {
    ++numero;
    SCOPED_TRACE(e.chave);
    const auto linha = Linha(e.chave);
    ASSERT_FALSE(linha->IsEmpty());
    EXPECT_EQ(linha->FieldByName("Situacao").AsString(), e.situacao);
    EXPECT_EQ(linha->FieldByName("Status").AsInteger(), e.status);
    EXPECT_EQ(linha->FieldByName("FormaEmissao").AsString(), e.forma);
    EXPECT_EQ(linha->FieldByName("RP").AsString(), e.chave.substr(35, 8));
    EXPECT_EQ(linha->FieldByName("Ambiente").AsString(), "HOMOLOGACAO");
    EXPECT_EQ(app::IdNormalizado(linha->FieldByName("IdEmpresa").AsString()), kIdEmpresa);
    EXPECT_EQ(linha->FieldByName("PathXml").AsString(), Arquivo(numero, e.chave));
    EXPECT_TRUE(Conteudo(Arquivo(numero, e.chave)) == base::CrlfLines(ProcNFe(NFCe(numero, numero == 1 ? 9 : 1))));
    EXPECT_TRUE(XmlGuardado(e.chave) == base::RemoveLineBreaks(ProcNFe(NFCe(numero, numero == 1 ? 9 : 1))));
    EXPECT_TRUE(Registrou(std::string("  Gravada na base local como ") + e.situacao + "."));
  }
  for (const auto& chave : {negada, producao, invalida}) EXPECT_TRUE(Linha(chave)->IsEmpty()) << chave;
  EXPECT_TRUE(Registrou("Nota 1 (" + offline + ") emitida em 07/03/2024 12:00:00.")) << Log();
  EXPECT_TRUE(Registrou("  XML do ERP não tem protocolo de autorização. Nota ignorada."));
  EXPECT_TRUE(Registrou("  XML do ERP é de outro ambiente. Nota ignorada."));
  EXPECT_TRUE(Registrou("  Chave inválida no ERP. Nota ignorada."));
  EXPECT_TRUE(Registrou("Importação concluída."));
  EXPECT_TRUE(nuvem_.Requests().empty());  // not asked for

  // The next run lists again: only the refused sales are still missing.
  log_.clear();
  EXPECT_EQ(servico_->Comparar(), 3);
}

TEST_F(ImportarERP, TheRowAndItsContentAreWrittenTogetherOrNotAtAll) {
  Venda(Chave(1, 1), 1, ProcNFe(NFCe(1, 1)));
  Venda(Chave(2, 1), 2, ProcNFe(NFCe(2, 1)));
  Exec("create trigger recusa before insert on nfce_notaeletronica_content when new.chaveEletronica = '" +
       Chave(1, 1) + "' begin select raise(abort, 'conteúdo recusado'); end");
  servico_->Importar();
  EXPECT_TRUE(Linha(Chave(1, 1))->IsEmpty());
  EXPECT_EQ(XmlGuardado(Chave(1, 1)), "");
  EXPECT_TRUE(RegistrouParte("  Erro ao importar a nota 1: ")) << Log();
  EXPECT_TRUE(RegistrouParte("conteúdo recusado"));
  // The next note is imported whole on the same connection.
  EXPECT_FALSE(Linha(Chave(2, 1))->IsEmpty());
  EXPECT_TRUE(XmlGuardado(Chave(2, 1)) == base::RemoveLineBreaks(ProcNFe(NFCe(2, 1))));
}

// A folder the run must write its notes' files in and cannot make ends the run at the
// first note, once, in Portuguese, naming the folder, never with the file layer's
// English text: every next note would meet it too. Nothing is recorded.
TEST_F(ImportarERP, AFolderThatCannotBeMadeEndsTheRunOnceNamingIt) {
  for (int i = 1; i <= 3; ++i) Venda(Chave(i, 1), i, ProcNFe(NFCe(i, 1)));
  std::filesystem::create_directories(PastaXml().parent_path());
  std::ofstream(PastaXml()) << "a file where the company's folder should be";
  std::string erro;
  try {
    servico_->Importar();
  } catch (const std::exception& e) {
    erro = e.what();
  }
  EXPECT_EQ(erro, "Tarefa interrompida na nota 1: \"" + PastaXml().string() +
                      "\" não é uma pasta: é um arquivo comum. Mova-o para outro lugar; o programa cria a pasta quando "
                      "precisar dela. As notas seguintes não foram processadas.")
      << Log();
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.back(), erro);
  EXPECT_FALSE(RegistrouParte("Erro ao importar a nota")) << Log();
  EXPECT_FALSE(RegistrouParte("Nota 2 (")) << Log();
  EXPECT_FALSE(Registrou("Importação concluída."));
  EXPECT_EQ(Count("select count(*) as n from nfce_notaeletronica"), 0);
}

TEST_F(ImportarERP, TheFileIsUtf8WhateverTheErpStored) {
  // An ERP that kept the XML in Windows-1252 under a Latin-1 declaration.
  std::string xml = base::ReplaceAll(ProcNFe(NFCe(1, 1)), "encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
  xml = base::ReplaceAll(xml, "PMZ CENTRO NORTE S/A</xNome>", "PMZ CENTRO NORTE S/A \xE7</xNome>");
  Venda(Chave(1, 1), 1, xml);
  servico_->Importar();
  const std::string escrito = Conteudo(Arquivo(1, Chave(1, 1)));
  EXPECT_TRUE(base::IsValidUtf8(escrito));
  EXPECT_TRUE(base::StartsStr("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc", escrito)) << escrito.substr(0, 80);
  EXPECT_THAT(escrito, HasSubstr("PMZ CENTRO NORTE S/A \xC3\xA7</xNome>"));
}

TEST_F(ImportarERP, TheCloudServiceGetsEachNoteAndAnExistingOneCountsAsDone) {
  servico_->EnviarParaZelt(true);
  struct Caso {
    int status;
    std::string corpo;
    const char* linha;
  } casos[] = {
      {200, R"({"situacao":"snAutorizada","protocolo":"129240000000001"})",
       "  ZELT: integrada (situação snAutorizada, protocolo 129240000000001)."},
      {409, R"({"message":"Conflito"})", "  ZELT: nota já existia (HTTP 409)."},
      {400, R"({"message":"Nota JÁ EXISTE para a empresa"})", "  ZELT: nota já existia (HTTP 400)."},
      {500, R"({"message":"Falha interna"})", "  Erro ao importar a nota 1: Falha interna"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.status);
    Exec("delete from nfce_notaeletronica");
    erp_->Execute({"delete from SaleCustody", {}});
    Venda(Chave(1, 1), 1, ProcNFe(NFCe(1, 1)));
    nuvem_.On("POST", RotaImportacao(), {caso.status, caso.corpo});
    nuvem_.ClearRequests();
    log_.clear();
    servico_->Importar();
    EXPECT_TRUE(Registrou(caso.linha)) << Log();
    // The local row stands whatever the cloud said.
    EXPECT_FALSE(Linha(Chave(1, 1))->IsEmpty());
    const auto pedidos = nuvem_.ResourceRequests();
    ASSERT_EQ(pedidos.size(), 1u);
    const auto corpo = nlohmann::json::parse(pedidos[0].body);
    EXPECT_EQ(corpo["RP"], Chave(1, 1).substr(35, 8));
    EXPECT_EQ(corpo["chaveEletronica"], Chave(1, 1));
    EXPECT_TRUE(base::DecodeBase64(corpo["xmlAutorizado"].get<std::string>()) == ProcNFe(NFCe(1, 1)));
  }
}

// The service says a note is there already in its message, whatever else its error
// body holds (every field it checked, a list of codes, 4,000 fields past what an error
// body keeps): the note counts as integrated, and the next run does not send it again.
TEST_F(ImportarERP, ANoteTheServiceAlreadyHoldsCountsAsIntegratedWhateverItsErrorHolds) {
  servico_->EnviarParaZelt(true);
  std::string campos, codigos, longos;
  for (int c = 0; c < 1100; ++c) campos += ",\"campo" + std::to_string(c) + "\":\"conferido\"";
  for (int c = 0; c < 11000; ++c) codigos += c ? ",0" : "0";
  for (int c = 0; c < 4000; ++c) {
    longos += R"(,{"campo":"itens[)" + std::to_string(c) + R"(].codigoProduto","erro":"campo obrigatório conferido"})";
  }
  const std::string corpos[] = {
      R"({"message":"Nota já existe para a empresa")" + campos + "}",
      R"({"codigos":[)" + codigos + R"(],"message":"Nota já existe para a empresa"})",
      R"({"campos":[)" + longos.substr(1) + R"(],"message":"Nota já existe para a empresa"})",
  };
  int numero = 0;
  for (const auto& corpo : corpos) {
    ++numero;
    SCOPED_TRACE(numero);
    const std::string chave = Chave(numero, 1);
    Venda(chave, numero, ProcNFe(NFCe(numero, 1)));
    nuvem_.On("POST", RotaImportacao(), {400, corpo});
    nuvem_.ClearRequests();
    log_.clear();
    servico_->Importar();
    EXPECT_TRUE(Registrou("  ZELT: nota já existia (HTTP 400).")) << Log();
    EXPECT_EQ(Linha(chave)->FieldByName("Integrado").AsInteger(), 1) << Log();
    EXPECT_THAT(Importadas(), ::testing::ElementsAre(chave));
    nuvem_.ClearRequests();
    servico_->Importar();
    EXPECT_THAT(Importadas(), ::testing::IsEmpty()) << Log();
  }
}

// A run killed after a note's local record but before (or during) its cloud send
// leaves it not integrated; the next run, a new process, sends it. Killed as any
// commit begins, likewise.
TEST_F(ImportarERP, ANoteWhoseCloudSendNeverHappenedIsSentByTheNextRun) {
  nuvem_.On("POST", RotaImportacao(), {200, R"({"situacao":"snAutorizada","protocolo":"129240000000001"})"});
  const auto rodar = [&](const Queda& queda) {
    return RodarEmOutroProcesso(
        [&](auto hub, auto dao) {
          app::NewOstrelServiceImportarNotasERP()
              ->Components(hub)
              .DAO(dao)
              .IdEmpresa(kIdEmpresaBanco)
              .Ambiente(TNFCeAmbiente::taHomologacao)
              .BancoERP("TORVALHONET")
              .DataInicio(kDia)
              .DataFim(kDia)
              .EnviarParaZelt(true)
              .Importar();
        },
        queda);
  };
  std::vector<Queda> quedas = {{.linha = "  Integrando no ZELT..."}};
  for (int commit = 1; commit <= 10; ++commit) quedas.push_back({.commit = commit});
  int numero = 0;
  for (const Queda& queda : quedas) {
    ++numero;
    SCOPED_TRACE(queda.linha.empty() ? "morta no commit " + std::to_string(queda.commit) : queda.linha);
    const std::string chave = Chave(numero, 1);
    Venda(chave, numero, ProcNFe(NFCe(numero, 1)));
    nuvem_.ClearRequests();
    const Fim fim = rodar(queda);
    if (fim != Fim::Concluiu) {
      ASSERT_EQ(fim, Fim::Morreu) << TextoFim(fim) << Logs();
      ASSERT_EQ(rodar({}), Fim::Concluiu) << Logs();
    }
    const auto linha = Linha(chave);
    ASSERT_FALSE(linha->IsEmpty()) << Logs();
    EXPECT_EQ(linha->FieldByName("Integrado").AsInteger(), 1);
    EXPECT_TRUE(app::ProtocoloAutorizado(XmlGuardado(chave)));
    EXPECT_THAT(Importadas(), ::testing::Contains(chave)) << Logs();
    EXPECT_EQ(Count("select count(*) as n from nfce_notaeletronica"), numero);
    if (HasFailure()) FAIL() << Logs();
    if (fim == Fim::Concluiu) break;
  }
}

// The note's row is gone while the cloud service imports it (an older copy of the
// database restored then): marking it integrated changes no row, and the run says so,
// naming where its authorised XML is kept, where it would have said nothing. The next
// run imports it again and marks it.
TEST_F(ImportarERP, AnIntegrationThatMarkedNoRowIsSaidSoAndTheNextRunRecordsIt) {
  nuvem_.On("POST", RotaImportacao(), {200, R"({"situacao":"snAutorizada","protocolo":"129240000000001"})"});
  const std::string chave = Chave(1, 1);
  Venda(chave, 1, ProcNFe(NFCe(1, 1)));
  bool removida = false;
  hub_->Log()->OnLog([&](const std::string& linha) {
    log_.push_back(linha);
    if (removida || linha != "  Integrando no ZELT...") return;
    removida = true;
    Exec("delete from nfce_notaeletronica where ChaveEletronica = ?", {db::Value::Str(chave)});
  });
  servico_->EnviarParaZelt(true).Importar();
  ASSERT_TRUE(removida);
  EXPECT_TRUE(Registrou("  Erro ao importar a nota 1: A nota 1 foi integrada ao ZELT, mas nenhuma linha da base local "
                        "foi alterada ao marcá-la como integrada: a base de dados não tem mais a linha da nota de chave " +
                        chave +
                        " (uma cópia mais antiga do banco restaurada durante a integração, por exemplo). O XML "
                        "autorizado está guardado em " + Arquivo(1, chave) +
                        " e no banco do ERP TORVALHONET. A próxima execução de Importar do ERP grava a nota de novo na "
                        "base local e a marca como integrada."))
      << Log();

  log_.clear();
  servico_->Importar();
  EXPECT_FALSE(RegistrouParte("Erro ao importar")) << Log();
  EXPECT_EQ(Linha(chave)->FieldByName("Integrado").AsInteger(), 1) << Log();
  EXPECT_EQ(Importadas(), (std::vector<std::string>{chave, chave}));
}

// The cloud service gets the notes this import recorded, now or in a run whose send
// never happened; the emitter's own rows that the ERP also has are the emitter's to
// integrate, whatever their flag says.
TEST_F(ImportarERP, OnlyTheNotesItImportedAreSentToTheCloudService) {
  nuvem_.On("POST", RotaImportacao(), {200, R"({"situacao":"snAutorizada","protocolo":"129240000000001"})"});
  const std::string emitida = Chave(1, 1), nova = Chave(2, 1), pendente = Chave(3, 1);
  Venda(emitida, 1, ProcNFe(NFCe(1, 1)));
  InserirNota({.numero = 1, .chave = emitida, .situacao = "CANCELADA", .forma = "NORMAL"});
  GuardarXml(emitida, ProcNFe(NFCe(1, 1)));
  // An earlier import recorded this one, and its send never happened.
  Venda(pendente, 3, ProcNFe(NFCe(3, 1)));
  servico_->Importar();
  ASSERT_FALSE(Linha(pendente)->IsEmpty());
  Venda(nova, 2, ProcNFe(NFCe(2, 1)));
  log_.clear();

  servico_->EnviarParaZelt(true).Importar();
  EXPECT_THAT(Importadas(), ::testing::ElementsAre(nova, pendente)) << Log();
  EXPECT_TRUE(Registrou("1 nota(s) importada(s) antes e ainda não integrada(s) ao ZELT.")) << Log();
  EXPECT_FALSE(RegistrouParte(emitida)) << Log();
  EXPECT_EQ(Linha(emitida)->FieldByName("Integrado").AsInteger(), 0);
  EXPECT_EQ(Linha(pendente)->FieldByName("Integrado").AsInteger(), 1);
}

// The emitter recorded a note between the comparison and the import: the import
// neither records it a second time nor sends it.
TEST_F(ImportarERP, ANoteRecordedSinceTheComparisonIsLeftToWhoRecordedIt) {
  nuvem_.On("POST", RotaImportacao(), {200, R"({"situacao":"snAutorizada","protocolo":"129240000000001"})"});
  Venda(Chave(1, 1), 1, ProcNFe(NFCe(1, 1)));
  EXPECT_EQ(servico_->EnviarParaZelt(true).Comparar(), 1);
  InserirNota({.numero = 1, .chave = Chave(1, 1), .situacao = "AUTORIZADA", .forma = "NORMAL"});
  servico_->Importar();
  EXPECT_TRUE(Registrou("  A nota já está na base local. Nota ignorada.")) << Log();
  EXPECT_EQ(Count("select count(*) as n from nfce_notaeletronica"), 1);
  EXPECT_EQ(Linha(Chave(1, 1))->FieldByName("RP").AsString(), "20000001");  // the emitter's row
  EXPECT_EQ(XmlGuardado(Chave(1, 1)), "");
  EXPECT_THAT(Importadas(), ::testing::IsEmpty());
}

// The content table already holds, for the key, another signed NFe than the ERP's:
// the issued document stays, and the note is not recorded.
TEST_F(ImportarERP, AStoredIssuedNoteIsNeverReplacedByAnotherNFe) {
  const std::string chave = Chave(1, 9);
  const std::string emitida = NFCeAssinada(1);
  GuardarXml(chave, emitida);
  // The ERP's is the same note written again and signed again: another document.
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  ssl.SetSSLXmlSignLib(xsLibXml2);
  ssl.SetDadosPFX(PfxLoja());
  ssl.SetSenha(kSenha);
  const std::string outra =
      ssl.Assinar(base::ReplaceAll(NFCe(1), "<infCpl>", "<infCpl>REEMITIDA "), "NFe", "infNFe");
  Venda(chave, 1, ProcNFe(outra));
  servico_->Importar();
  EXPECT_TRUE(RegistrouParte("  Erro ao importar a nota 1: O XML guardado da chave " + chave)) << Log();
  EXPECT_EQ(app::DigestValueNFe(XmlGuardado(chave)), app::DigestValueNFe(emitida));
  EXPECT_FALSE(app::ProtocoloAutorizado(XmlGuardado(chave)));
  EXPECT_TRUE(Linha(chave)->IsEmpty());
}

// The ERP's XML of a sale that is another note's, or carries another note's
// protocol, is not recorded under the sale's key nor sent; nor is a note recorded
// earlier whose stored XML is now another note's. The log names both keys.
TEST_F(ImportarERP, AnotherNotesXmlIsNeitherRecordedNorSent) {
  nuvem_.On("POST", RotaImportacao(), {200, R"({"situacao":"snAutorizada","protocolo":"129240000000001"})"});
  // Recorded by an earlier run whose cloud send never happened; its stored XML
  // replaced since by another note's.
  Venda(Chave(3, 1), 3, ProcNFe(NFCe(3, 1)));
  servico_->Importar();
  ASSERT_FALSE(Linha(Chave(3, 1))->IsEmpty()) << Log();
  GuardarXml(Chave(3, 1), ProcNFe(NFCe(53, 1)));
  const std::string proc = ProcNFe(NFCe(2, 1));
  Venda(Chave(1, 1), 1, ProcNFe(NFCe(51, 1)));
  Venda(Chave(2, 1), 2,
        base::ReplaceAll(proc, "<chNFe>" + Chave(2, 1) + "</chNFe>", "<chNFe>" + Chave(52, 1) + "</chNFe>"));
  log_.clear();

  servico_->EnviarParaZelt(true).Importar();
  EXPECT_TRUE(Registrou("  XML do ERP não é o desta nota: chave do XML " + Chave(51, 1) + ", chave da nota " +
                        Chave(1, 1) + ". Nota ignorada."))
      << Log();
  EXPECT_TRUE(Registrou("  XML do ERP não é o desta nota: chave do XML " + Chave(2, 1) + ", protocolo da chave " +
                        Chave(52, 1) + ", chave da nota " + Chave(2, 1) + ". Nota ignorada."));
  EXPECT_TRUE(Registrou("  XML guardado não é o desta nota: chave do XML " + Chave(53, 1) + ", chave da nota " +
                        Chave(3, 1) + ". Nota ignorada."));
  for (const int numero : {1, 2}) EXPECT_TRUE(Linha(Chave(numero, 1))->IsEmpty()) << numero;
  for (const int numero : {51, 52, 53}) EXPECT_TRUE(Linha(Chave(numero, 1))->IsEmpty()) << numero;
  EXPECT_EQ(XmlGuardado(Chave(1, 1)), "");
  EXPECT_EQ(Linha(Chave(3, 1))->FieldByName("Integrado").AsInteger(), 0);
  EXPECT_THAT(Importadas(), ::testing::IsEmpty());
}

// An ERP XML whose protocol also names another note (a second key in it, a second
// infProt inside it or beside it, a key beside it), or that holds another note or
// protocol where only its characters show it (in a comment, in a CDATA section), is
// no one note's: neither recorded nor sent to the cloud service as this key's, and the
// log names the other key.
TEST_F(ImportarERP, AnXmlThatIsNotJustItsNoteIsNeitherRecordedNorSent) {
  nuvem_.On("POST", RotaImportacao(), {200, R"({"situacao":"snAutorizada","protocolo":"129240000000001"})"});
  const auto com = [](int numero, const std::string& de, const std::string& para) {
    return base::ReplaceAll(ProcNFe(NFCe(numero, 1)), de, para);
  };
  const auto chave = [](int numero) { return "<chNFe>" + Chave(numero, 1) + "</chNFe>"; };
  const struct {
    int numero;
    std::string xml;
    std::string motivo;
  } casos[] = {
      {1, com(1, chave(1), chave(1) + chave(51)), "protocolo com mais de uma chave (chNFe), uma delas " + Chave(51, 1)},
      {2, com(2, "</infProt>", "<infProt>" + chave(52) + "</infProt></infProt>"),
       "mais de um protocolo (infProt), um deles da chave " + Chave(52, 1)},
      {3, com(3, "</infProt>", "</infProt>" + chave(53)), Chave(53, 1)},
      {4, com(4, "</protNFe>", "</protNFe><protNFe versao=\"4.00\"><infProt>" + chave(54) + "</infProt></protNFe>"),
       "mais de um protocolo (infProt), um deles da chave " + Chave(54, 1)},
      {5, com(5, "</nfeProc>", "<!--" + NFCe(55, 1) + "--></nfeProc>"),
       "elemento NFe da chave " + Chave(55, 1) + " dentro de um comentário"},
      {6, com(6, "<xMotivo>", "<xMotivo><![CDATA[<infProt>" + chave(56) + "</infProt>]]>"),
       "elemento infProt da chave " + Chave(56, 1) + " dentro de uma seção CDATA"},
  };
  for (const auto& caso : casos) Venda(Chave(caso.numero, 1), caso.numero, caso.xml);
  servico_->EnviarParaZelt(true).Importar();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.numero);
    EXPECT_TRUE(RegistrouParte("  XML do ERP não é o desta nota: chave do XML " + Chave(caso.numero, 1) + ", "))
        << Log();
    EXPECT_TRUE(RegistrouParte(caso.motivo)) << Log();
    EXPECT_TRUE(Linha(Chave(caso.numero, 1))->IsEmpty());
    EXPECT_EQ(XmlGuardado(Chave(caso.numero, 1)), "");
  }
  EXPECT_THAT(Importadas(), ::testing::IsEmpty());
}

TEST_F(ImportarERP, ACompanyWithoutAValidCnpjListsNothing) {
  Exec("update velmora_empresa set numDocumento = '33.657.677/0001'");
  try {
    servico_->Comparar();
    ADD_FAILURE();
  } catch (const base::Exception& e) {
    EXPECT_STREQ(e.what(),
                 "A empresa selecionada não tem CNPJ válido (336576770001). Sem ele não dá para separar as notas "
                 "dela no banco do ERP.");
  }
  servico_->IdEmpresa("00000000-0000-0000-0000-000000000000");
  EXPECT_THROW(servico_->Importar(), base::Exception);
}

TEST_F(ImportarERP, TheFacadeKeepsOneServiceWithItsSettings) {
  const auto servicos = app::NewOstrelService();
  servicos->DAO(dao_).Components(hub_);
  EXPECT_EQ(servicos->ImportarNotasERP(), servicos->ImportarNotasERP());
  Venda(Chave(1, 1), 1, ProcNFe(NFCe(1, 1)));
  servicos->ImportarNotasERP()->IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao).BancoERP("TORVALHONET");
  servicos->ImportarNotasERP()->DataInicio(kDia).DataFim(kDia);
  EXPECT_EQ(servicos->ImportarNotasERP()->Comparar(), 1);
}

// A till is run by the database's owner and by till users of the database's group,
// and by root now and then. Whoever made the program's folders first (the owner,
// under umask 022 or 077, copying a company's certificate in, or root), a till user
// of the group then imports from the ERP and keeps its NSU, and the certificate's
// folder stays its maker's, which the group only reads.
TEST_F(ImportarERP, AnotherAccountOfTheDatabasesGroupImportsAndKeepsItsNsuWhoeverMadeTheFolders) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  const gid_t kLoja = nfce_teste::ContasDaLoja().grupo;
  const nfce_teste::Conta kRoot{0, 0}, kDono = nfce_teste::ContasDaLoja().dono,
                          kCaixa = nfce_teste::ContasDaLoja().caixa;
  // The program's folder and both databases are the owner's, shared with the group.
  ASSERT_EQ(::chown(dir_.path().c_str(), kDono.uid, kLoja), 0);
  std::filesystem::permissions(dir_.path(), std::filesystem::perms(0775));
  for (const char* banco : {"local.db", "TORVALHONET.db"}) {
    ASSERT_EQ(::chown((dir_.path() / banco).c_str(), kDono.uid, kLoja), 0);
    std::filesystem::permissions(dir_.path() / banco, std::filesystem::perms(0660));
  }
  // A run of the program as that account: its start (the schemas written), the
  // certificate copied in when asked, the ERP import of the day and an NSU kept.
  const auto rodar = [&](const nfce_teste::Conta& conta, mode_t umask, bool certificado, const std::string& nsu) {
    const auto corpo = [&] {
      const mode_t antes = ::umask(umask);
      std::vector<std::string> linhas;
      try {
        app::TOstrelResourcesEsquemas::Config();
        if (certificado) GravarCertificadoLocal();
        auto hub = app::TOstrelComponents::New();
        hub->Log()->OnLog([&](const std::string& linha) { linhas.push_back(linha); });
        auto servico = app::NewOstrelServiceImportarNotasERP();
        servico->Components(hub).DAO(app::NewOstrelDAOFactory(hub)).IdEmpresa(kIdEmpresaBanco)
            .Ambiente(TNFCeAmbiente::taHomologacao).BancoERP("TORVALHONET").DataInicio(kDia).DataFim(kDia);
        servico->Importar();
        app::GravarNSU(kIdEmpresa, TNFCeAmbiente::taHomologacao, nsu);
        linhas.push_back("NSU " + app::LerNSU(kIdEmpresa, TNFCeAmbiente::taHomologacao));
      } catch (const std::exception& e) {
        linhas.push_back(std::string("falhou: ") + e.what());
      }
      ::umask(antes);
      return base::Join(linhas, "\n");
    };
    return conta.uid == 0 ? corpo() : nfce_teste::ComoOutraConta(conta, corpo);
  };
  const auto importou = [](int numero, const std::string& chave) {
    return "Nota " + std::to_string(numero) + " (" + chave + ") emitida em 07/03/2024 12:00:00.\n  Gravada na base "
           "local como AUTORIZADA.\nImportação concluída.\n";
  };
  const std::filesystem::path cert = ArquivoCertificadoLocal().parent_path();
  struct Caso {
    const char* nome;
    nfce_teste::Conta primeira;
    mode_t umask;
  } casos[] = {{"the owner, umask 022", kDono, 022}, {"the owner, umask 077", kDono, 077}, {"root", kRoot, 022}};
  int numero = 0;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    for (const char* pasta : {"Plugin", "Certificados", "Log"}) std::filesystem::remove_all(dir_.path() / pasta);
    ++numero;
    Venda(Chave(numero, 1), numero, ProcNFe(NFCe(numero, 1)));
    const std::string nsu_primeira = "00000000000000" + std::to_string(numero);
    EXPECT_EQ(rodar(caso.primeira, caso.umask, true, nsu_primeira),
              "Comparando as NFC-e do CNPJ 33657677000156 no banco TORVALHONET com a base local...\n1 nota(s) "
              "presente(s) no ERP e ausente(s) na base local.\n" +
                  importou(numero, Chave(numero, 1)) + "NSU " + nsu_primeira);

    ++numero;
    Venda(Chave(numero, 1), numero, ProcNFe(NFCe(numero, 1)));
    const std::string nsu_caixa = "00000000000000" + std::to_string(numero);
    EXPECT_EQ(rodar(kCaixa, 077, false, nsu_caixa),
              "Comparando as NFC-e do CNPJ 33657677000156 no banco TORVALHONET com a base local...\n1 nota(s) "
              "presente(s) no ERP e ausente(s) na base local.\n" +
                  importou(numero, Chave(numero, 1)) + "NSU " + nsu_caixa);
    EXPECT_TRUE(std::filesystem::exists(Arquivo(numero, Chave(numero, 1))));

    // The certificate's folder is its maker's (root gives it to the database's
    // owner), which the group only reads.
    struct stat st {};
    ASSERT_EQ(::stat(cert.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02750u);
    EXPECT_EQ(st.st_uid, caso.primeira.uid == 0 ? kDono.uid : caso.primeira.uid);
    EXPECT_EQ(st.st_gid, kLoja);
    ASSERT_EQ(::stat(ArquivoCertificadoLocal().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, kLoja);
  }
}

// A stored note of an element of 100,000 attributes (1.1 MB) would hold a parser for
// most of a minute: the rule refuses it first, with its reason, before any parse asks
// whether it carries an authorisation, whether it comes from the ERP (authorised or
// denied) or was stored by an earlier run whose cloud send never happened. One stored
// under the key of a sale being imported is not parsed either, and stays as it is.
TEST_F(ImportarERP, AStoredNoteThatWouldCostFarMoreThanItsSizeIsRefusedByTheRuleFirst) {
  nuvem_.On("POST", RotaImportacao(), {200, R"({"situacao":"snAutorizada","protocolo":"129240000000001"})"});
  const std::string cem_mil = amostras::Atributos(100000);
  const auto inchado = [&](const std::string& xml) {
    return base::ReplaceAll(xml, "<nfeProc ", "<nfeProc" + cem_mil + " ");
  };
  const std::string motivo = "XML com mais de 256 atributos no elemento nfeProc";
  // Recorded by an earlier run whose cloud send never happened; its stored XML swollen
  // since.
  Venda(Chave(3, 1), 3, ProcNFe(NFCe(3, 1)));
  servico_->Importar();
  ASSERT_FALSE(Linha(Chave(3, 1))->IsEmpty()) << Log();
  GuardarXml(Chave(3, 1), inchado(ProcNFe(NFCe(3, 1), 110)));
  Venda(Chave(1, 1), 1, inchado(ProcNFe(NFCe(1, 1))));
  Venda(Chave(2, 1), 2, inchado(ProcNFe(NFCe(2, 1), 110)));
  // The issued note, stored swollen under the key of a sale whose XML is that note.
  const std::string chave = Chave(4, 9);
  GuardarXml(chave, inchado(ProcNFe(NFCeAssinada(4))));
  const std::string guardado = XmlGuardado(chave);
  Venda(chave, 4, ProcNFe(NFCeAssinada(4)));
  log_.clear();

  servico_->EnviarParaZelt(true).Importar();
  const std::string do_erp = "  XML do ERP não pôde ser lido: " + motivo + ". Nota ignorada.";
  EXPECT_EQ(std::count(log_.begin(), log_.end(), do_erp), 2) << Log();
  EXPECT_TRUE(Registrou("  XML guardado não pôde ser lido: " + motivo + ". Nota ignorada.")) << Log();
  EXPECT_TRUE(Registrou("  Erro ao importar a nota 4: O XML guardado da chave " + chave + " não pôde ser lido (" +
                        motivo + ") e não será substituído."))
      << Log();
  EXPECT_FALSE(RegistrouParte("não tem protocolo de autorização")) << Log();
  for (const int numero : {1, 2}) EXPECT_TRUE(Linha(Chave(numero, 1))->IsEmpty()) << numero;
  EXPECT_TRUE(Linha(chave)->IsEmpty());
  EXPECT_TRUE(XmlGuardado(chave) == guardado);
  EXPECT_EQ(Linha(Chave(3, 1))->FieldByName("Integrado").AsInteger(), 0);
  EXPECT_THAT(Importadas(), ::testing::IsEmpty());
}

// A till user's import whose notes' folder this account may not write ends at the
// first note, once, naming the folder, its owner and rights, and who can set it right;
// nothing is recorded, and the notes after it wait for the next run. The shop as its
// owner sets it up: the program's folder the owner's (2755), the databases in a data
// folder the group writes in. Two such folders: the company's XML folder another
// account of the group made 2755 (an older version's), and, before the owner's first
// start, the program's folders themselves, which only the owner may make.
TEST_F(ImportarERP, AFolderThisAccountMayNotWriteEndsTheRunOnceNamingWhoCanFixIt) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  // Ids no account or group of the machine has.
  uid_t base_id = 47000;
  while (::getpwuid(base_id) || ::getpwuid(base_id + 1) || ::getpwuid(base_id + 2) || ::getgrgid(base_id) ||
         ::getgrgid(base_id + 1) || ::getgrgid(base_id + 2) || ::getgrgid(base_id + 3))
    base_id += 10;
  const gid_t kLoja = base_id + 3;
  const nfce_teste::Conta kDono{base_id, base_id, {kLoja}}, kCaixa{base_id + 1, base_id + 1, {kLoja}},
      kOutra{base_id + 2, base_id + 2, {kLoja}};
  const std::string dono = "uid " + std::to_string(kDono.uid), caixa = "uid " + std::to_string(kCaixa.uid),
                    outra = "uid " + std::to_string(kOutra.uid), loja = "gid " + std::to_string(kLoja);
  for (int i = 1; i <= 3; ++i) Venda(Chave(i, 1), i, ProcNFe(NFCe(i, 1)));

  // The databases moved to the data folder, every file the owner's and the group's.
  const std::filesystem::path raiz = dir_.path(), dados = raiz / "dados";
  erp_.reset();
  direct_.reset();
  std::filesystem::create_directory(dados);
  for (const char* banco : {"local.db", "TORVALHONET.db"}) std::filesystem::rename(raiz / banco, dados / banco);
  nlohmann::json settings = nlohmann::json::parse(base::ReadFileBytes(raiz / app::kSettingsFileName));
  settings["DatabaseDriver"] = "sqlite:dados/local.db";
  base::WriteFileAtomic(raiz / app::kSettingsFileName, settings.dump());
  for (const char* pasta : {"Plugin", "Certificados", "Log"}) std::filesystem::remove_all(raiz / pasta);
  const auto dar = [&](const std::filesystem::path& caminho, uid_t uid, mode_t modo) {
    ASSERT_EQ(::chown(caminho.c_str(), uid, kLoja), 0) << caminho;
    ASSERT_EQ(::chmod(caminho.c_str(), modo), 0) << caminho;
  };
  dar(raiz, kDono.uid, 02755);
  dar(dados, kDono.uid, 02770);
  for (const char* banco : {"local.db", "TORVALHONET.db"}) dar(dados / banco, kDono.uid, 0660);
  for (const char* arquivo : {app::kSettingsFileName, "sefaz.ini", "ac.pem"}) dar(raiz / arquivo, kDono.uid, 0640);
  app::TOstrelResources::FreeInstance();
  direct_ = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, dados / "local.db"));
  direct_->Connect();

  // The import of the day as the till user, as its own start of the program runs it.
  const auto importar = [&] {
    return nfce_teste::ComoOutraConta(kCaixa, [&] {
      std::vector<std::string> linhas;
      app::TOstrelResources::FreeInstance();
      auto hub = app::TOstrelComponents::New();
      hub->Log()->OnLog([&](const std::string& linha) { linhas.push_back(linha); });
      try {
        auto servico = app::NewOstrelServiceImportarNotasERP();
        servico->Components(hub).DAO(app::NewOstrelDAOFactory(hub)).IdEmpresa(kIdEmpresaBanco)
            .Ambiente(TNFCeAmbiente::taHomologacao).BancoERP("TORVALHONET").DataInicio(kDia).DataFim(kDia);
        servico->Importar();
        linhas.push_back("sem falha");
      } catch (const std::exception& e) {
        linhas.push_back(std::string("falhou: ") + e.what());
      }
      return base::Join(linhas, "\n");
    });
  };
  // The run ended at the first note with the message beginning `inicio`, told once
  // (a line of the log, and the failure raised), with who can set it right.
  const auto conferir = [&](const std::string& saida, const std::string& inicio) {
    const std::vector<std::string> linhas = base::Split(saida, '\n');
    ASSERT_GE(linhas.size(), 2u) << saida;
    const std::string& mensagem = linhas[linhas.size() - 2];
    EXPECT_EQ(linhas.back(), "falhou: " + mensagem);
    EXPECT_THAT(mensagem, ::testing::StartsWith("Tarefa interrompida na nota 1: " + inicio)) << saida;
    EXPECT_THAT(mensagem, HasSubstr(" como root")) << saida;
    EXPECT_THAT(mensagem, ::testing::EndsWith(" As notas seguintes não foram processadas.")) << saida;
    EXPECT_EQ(std::count_if(linhas.begin(), linhas.end(),
                            [&](const std::string& l) { return l.find(inicio) != std::string::npos; }),
              2)
        << saida;
    EXPECT_THAT(saida, HasSubstr("Nota 1 (" + Chave(1, 1) + ") emitida em "));
    EXPECT_THAT(saida, ::testing::Not(HasSubstr("Nota 2 ("))) << saida;
    EXPECT_THAT(saida, ::testing::Not(HasSubstr("Erro ao importar"))) << saida;
    EXPECT_THAT(saida, ::testing::Not(HasSubstr("Importação concluída."))) << saida;
    EXPECT_EQ(Count("select count(*) as n from nfce_notaeletronica"), 0);
  };

  {
    SCOPED_TRACE("before the owner's first start");
    conferir(importar(), "Não foi possível criar a pasta \"" + (raiz / "Plugin").string() + "\": a pasta \"" +
                             raiz.string() + "\" (dono " + dono + ", grupo " + loja +
                             ", permissões 2755) não deixa esta conta (" + caixa +
                             ") criar pastas nela. Só o dono dela (" + dono + ") e root gravam nela: abra o programa "
                             "uma vez como " + dono + " ou como root, que cria nela as pastas do programa");
  }
  {
    SCOPED_TRACE("the company's folder another account made 2755");
    // The owner's first start makes the program's folders, shared with the group; the
    // company's folder then is another account's, which the group may not write in.
    EXPECT_EQ(nfce_teste::ComoOutraConta(kDono,
                                         [&] {
                                           app::TOstrelResources::FreeInstance();
                                           app::TOstrelResourcesEsquemas::Config();
                                           app::CriarPastaDoPrograma(PastaXml().parent_path());
                                           return std::string("ok");
                                         }),
              "ok");
    std::filesystem::create_directory(PastaXml());
    dar(PastaXml(), kOutra.uid, 02755);
    conferir(importar(), "Não foi possível gravar na pasta \"" + PastaXml().string() + "\": ela (dono " + outra + ", grupo " +
                        loja + ", permissões 2755) não deixa esta conta (" + caixa + ") gravar nela.");
  }
}

}  // namespace
}  // namespace tarefas

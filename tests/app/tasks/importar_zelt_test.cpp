// The cloud import in its three modes against the fake cloud service and the fake
// SEFAZ: where each note's authorised XML comes from, how each answer of the cloud
// lookup is read, and what a run leaves behind.
#include "app/services/importar_notas_zelt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/services/emissor/emissor_dude.h"
#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {
namespace {

using app::TNFCeAmbiente;
using fakesefaz::Servico;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const base::TDateTime kDia = base::EncodeDate(2024, 3, 7);

// The note as issued in production, signed as it was issued.
std::string NFCeProducao(int numero) { return Assinada(base::ReplaceAll(NFCe(numero), "<tpAmb>2</tpAmb>", "<tpAmb>1</tpAmb>")); }

class ImportarZelt : public Tarefas {
 protected:
  void SetUp() override {
    Tarefas::SetUp();
    servico_ = app::NewOstrelServiceImportarNotasZelt();
    servico_->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresa).DataInicio(kDia).DataFim(kDia);
    nuvem_.On("POST", RotaImportacao(), {200, R"({"situacao":"snAutorizada","protocolo":"129240000000001"})"});
  }
  // An authorised note issued in contingency, as the emitter leaves it.
  void NotaAutorizada(int numero, const std::string& ambiente = "HOMOLOGACAO") {
    InserirNota({.numero = numero, .chave_contingencia = Chave(100 + numero), .situacao = "AUTORIZADA",
                 .ambiente = ambiente});
  }
  base::TDateTime Inicio() const { return relogio_->Now(); }
  int SegundosDesde(base::TDateTime inicio) const {
    return static_cast<int>((relogio_->Now() - inicio) * 86400.0 + 0.5);
  }

  std::shared_ptr<app::IOstrelServiceImportarNotasZelt> servico_;
};

TEST_F(ImportarZelt, IntegrarTudoReadsEachCloudAnswer) {
  // 1: its stored XML carries the authorisation: no SEFAZ; the cloud answers 404.
  NotaAutorizada(1);
  GuardarXml(Chave(1), ProcNFe(NFCeAssinada(1)));
  InserirMensagemMorta("nfce_mensagemcloud_morta", Chave(1));
  // 2: stored without protocol, authorised late (150) at SEFAZ; the cloud answers
  // 400 "não encontrada".
  NotaAutorizada(2);
  GuardarXml(Chave(2), NFCeAssinada(2));
  sefaz_->RegistrarNota(NFCeAssinada(2), 150);
  nuvem_.On("GET", RotaNota(Chave(2)), {400, R"({"message":"Nota Não ENCONTRADA"})"});
  // 3: no XML at all: the consult by key gives no document.
  NotaAutorizada(3);
  sefaz_->RegistrarNota(NFCeAssinada(3), 100);
  // 4: already in the cloud: not imported, its dead letter still removed.
  NotaAutorizada(4);
  GuardarXml(Chave(4), ProcNFe(NFCeAssinada(4)));
  InserirMensagemMorta("nfce_mensagemcloud_morta", Chave(4));
  nuvem_.On("GET", RotaNota(Chave(4)), {200, R"({"situacao":"snAutorizada","chaveEletronica":")" + Chave(4) + "\"}"});
  // 5: the cloud lookup fails with 500.
  NotaAutorizada(5);
  GuardarXml(Chave(5), ProcNFe(NFCeAssinada(5)));
  nuvem_.On("GET", RotaNota(Chave(5)), {500, R"({"message":"Falha interna"})"});
  // 6: its stored XML holds a denial: SEFAZ is asked, and authorises it.
  NotaAutorizada(6);
  GuardarXml(Chave(6), ProcNFe(NFCeAssinada(6), 110));
  sefaz_->RegistrarNota(NFCeAssinada(6), 100);
  // 7: issued in production: consulted at production's SEFAZ.
  NotaAutorizada(7, "PRODUCAO");
  GuardarXml(Chave(7), NFCeProducao(7));
  sefaz_->RegistrarNota(NFCeProducao(7), 100);
  // 10: issued in production, no XML anywhere: the consult by key alone goes to
  // production's SEFAZ through the production emitter (no XML to tell it).
  NotaAutorizada(10, "PRODUCAO");
  sefaz_->RegistrarNota(NFCeProducao(10), 100);
  // Not loaded: no contingency key, or not authorised.
  InserirNota({.numero = 8, .situacao = "AUTORIZADA"});
  InserirNota({.numero = 9, .chave_contingencia = Chave(109)});

  const base::TDateTime inicio = Inicio();
  servico_->IntegrarTudo();
  EXPECT_THAT(sefaz_->Falhas(), IsEmpty());

  EXPECT_TRUE(Registrou("8 notas encontradas em nfce_notaeletronica; serão processadas todas (o XML será consultado "
                        "na SEFAZ quando faltar).")) << Log();
  EXPECT_TRUE(Registrou("Executando Command TOstrelServiceImportarNotasZeltCommandCarregarNotas."));
  EXPECT_TRUE(Registrou("Executando Command TOstrelServiceImportarNotasZeltCommandPrepararEmissor."));
  EXPECT_EQ(SegundosDesde(inicio), 8);  // one second before each note
  EXPECT_THAT(Importadas(), ElementsAre(Chave(1), Chave(2), Chave(6), Chave(7)));

  // 1: straight from the database, no consult.
  EXPECT_TRUE(Registrou("  XML local já tem protocolo de autorização; usando sem consultar a SEFAZ."));
  EXPECT_TRUE(Registrou("Mensagem morta da nota " + Chave(1) + " removida de nfce_mensagemcloud_morta."));
  // 2: the late authorisation is an authorisation: its nfeProc is stored and imported.
  EXPECT_TRUE(app::ProtocoloAutorizado(XmlGuardado(Chave(2))));
  EXPECT_TRUE(Registrou("Atualizando XML content da nota " + Chave(2) + "."));
  // 3: nothing to import.
  EXPECT_TRUE(Registrou("  XML local indisponível; consultando direto na SEFAZ pela chave."));
  EXPECT_TRUE(Registrou("Erro ao processar nota " + Chave(3) +
                        ": Não foi possível obter os dados de autorização na SEFAZ."));
  // 4: found in the cloud.
  EXPECT_TRUE(Registrou("ZELT: nota encontrada (situação snAutorizada)."));
  EXPECT_TRUE(Registrou("Nota " + Chave(4) + " já existe no ZELT, pulando."));
  EXPECT_TRUE(Registrou("Mensagem morta da nota " + Chave(4) + " removida de nfce_mensagemcloud_morta."));
  // 5: a failed lookup is an error of that note.
  EXPECT_TRUE(Registrou("ZELT: erro ao consultar (HTTP 500 - Falha interna)."));
  EXPECT_TRUE(Registrou("Erro ao processar nota " + Chave(5) + ": Falha interna"));
  // 6: the denial was not taken for an authorisation.
  EXPECT_TRUE(Registrou("  XML local sem protocolo de autorização; consultando na SEFAZ."));
  EXPECT_TRUE(app::ProtocoloAutorizado(XmlGuardado(Chave(6))));
  // Each note was consulted at its own environment's SEFAZ.
  std::vector<std::pair<std::string, char>> consultas;
  for (const auto& p : sefaz_->Pedidos(Servico::Consulta)) consultas.emplace_back(p.chave, p.ambiente);
  EXPECT_THAT(consultas, ElementsAre(std::pair{Chave(2), 'H'}, std::pair{Chave(3), 'H'}, std::pair{Chave(6), 'H'},
                                     std::pair{Chave(7), 'P'}, std::pair{Chave(10), 'P'}));
  EXPECT_TRUE(Registrou("Erro ao processar nota " + Chave(10) +
                        ": Não foi possível obter os dados de autorização na SEFAZ."));
  for (const auto& p : nuvem_.ResourceRequests())
    if (p.path == RotaNota(Chave(7)) || (p.path == RotaImportacao() && p.body.find(Chave(7)) != std::string::npos)) {
      EXPECT_EQ(p.Header("ambiente"), "taProducao");
    }
  EXPECT_EQ(Count("select count(*) as n from nfce_mensagemcloud_morta"), 0);
  EXPECT_TRUE(Registrou("Processamento concluído."));
}

// A note's stored XML, or the file it was sent as, that is another note's (or carries
// another note's protocol, or hides another note or protocol where only its characters
// show it, or cannot be read): it is not imported as this note's, nor asked about at
// SEFAZ, nor stored; the error says what the XML is, naming the keys it holds, and the
// note's dead letter stays.
TEST_F(ImportarZelt, AnotherNotesXmlIsNeitherImportedNorConsulted) {
  const auto envio = dir_.path() / "envio_3.xml";
  base::WriteFileAtomic(envio, NFCeAssinada(53));
  sefaz_->RegistrarNota(NFCeAssinada(53), 100);
  const std::string proc5 = ProcNFe(NFCeAssinada(5));
  const std::string proc6 = ProcNFe(NFCeAssinada(6));
  const std::string proc7 = ProcNFe(NFCeAssinada(7));
  const std::string proc57 = ProcNFe(NFCeAssinada(57));
  const std::string nao_e = "O XML guardado não é o desta nota: ";
  const struct {
    int numero;
    std::string conteudo;  // empty: none stored
    std::string erro;
  } casos[] = {
      {1, ProcNFe(NFCeAssinada(51)), nao_e + "chave do XML " + Chave(51) + ", chave da nota " + Chave(1) + "."},
      {3, "", nao_e + "chave do XML " + Chave(53) + ", chave da nota " + Chave(3) + "."},
      // Note 5 under the protocol of key 55: the note is named.
      {5, base::ReplaceAll(proc5, "<chNFe>" + Chave(5) + "</chNFe>", "<chNFe>" + Chave(55) + "</chNFe>"),
       nao_e + "chave do XML " + Chave(5) + ", protocolo da chave " + Chave(55) + ", chave da nota " + Chave(5) + "."},
      // Sent whole, the text would carry note 56 into the cloud as note 6's.
      {6, base::ReplaceAll(proc6, "</nfeProc>", "<!--" + NFCeAssinada(56) + "--></nfeProc>"),
       nao_e + "chave do XML " + Chave(6) + ", elemento NFe da chave " + Chave(56) + " dentro de um comentário, chave "
               "da nota " + Chave(6) + "."},
      {7, base::ReplaceAll(proc7, "<xMotivo>", "<xMotivo><![CDATA[" + proc57.substr(proc57.find("<protNFe")) + "]]>"),
       nao_e + "chave do XML " + Chave(7) + ", elemento protNFe da chave " + Chave(57) + " dentro de uma seção CDATA, "
               "chave da nota " + Chave(7) + "."},
      {8, ProcNFe(NFCeAssinada(8)).substr(0, 3000),
       "O XML guardado da nota não pôde ser lido: XML incompleto: termina antes de fechar o elemento "},
  };
  for (const auto& caso : casos) {
    InserirNota({.numero = caso.numero, .chave_contingencia = Chave(100 + caso.numero), .situacao = "AUTORIZADA",
                 .path_xml_envio = caso.numero == 3 ? envio.string() : std::string()});
    if (!caso.conteudo.empty()) GuardarXml(Chave(caso.numero), caso.conteudo);
    InserirMensagemMorta("nfce_mensagemcloud_morta", Chave(caso.numero));
  }
  servico_->IntegrarTudo();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.numero);
    EXPECT_TRUE(RegistrouParte("Erro ao processar nota " + Chave(caso.numero) + ": " + caso.erro)) << Log();
    EXPECT_EQ(XmlGuardado(Chave(caso.numero)), base::RemoveLineBreaks(caso.conteudo));
  }
  EXPECT_THAT(Importadas(), IsEmpty());
  EXPECT_THAT(sefaz_->Pedidos(), IsEmpty());
  EXPECT_EQ(Count("select count(*) as n from nfce_mensagemcloud_morta"), static_cast<int>(std::size(casos)));
}

// Rows of notes issued in contingency that this program, as it was, marked authorised
// under their registered key while the nfeProc they hold is the note of their
// contingency key, as transmitted: each is its row's note, in every mode of the
// import. It goes to the cloud under the row's key, as stored, and its dead letter
// goes; one without its protocol is consulted by the key written in it.
TEST_F(ImportarZelt, ARowHoldingTheNoteOfItsContingencyKeyGoesToTheCloud) {
  InserirNota({.numero = 1, .chave = Chave(1, 1), .chave_contingencia = Chave(1), .situacao = "AUTORIZADA"});
  GuardarXml(Chave(1, 1), ProcNFe(NFCeAssinada(1)));
  InserirMensagemMorta("nfce_mensagemcloud_morta", Chave(1, 1));
  InserirNota({.numero = 2, .chave = Chave(2, 1), .chave_contingencia = Chave(2), .situacao = "AUTORIZADA"});
  GuardarXml(Chave(2, 1), NFCeAssinada(2));
  sefaz_->RegistrarNota(NFCeAssinada(2), 100);
  InserirMensagemMorta("nfce_mensagemcloud_morta", Chave(2), "chaveContingencia");
  servico_->IntegrarTudo();
  EXPECT_THAT(Importadas(), ElementsAre(Chave(1, 1), Chave(2, 1))) << Log();
  EXPECT_EQ(Count("select count(*) as n from nfce_mensagemcloud_morta"), 0) << Log();
  std::vector<std::string> consultadas;
  for (const auto& p : sefaz_->Pedidos(Servico::Consulta)) consultadas.push_back(p.chave);
  EXPECT_THAT(consultadas, ElementsAre(Chave(2)));
  EXPECT_TRUE(app::ProtocoloAutorizado(XmlGuardado(Chave(2, 1))));
  for (const auto& p : nuvem_.ResourceRequests())
    if (p.method == "POST" && p.path == RotaImportacao() &&
        nlohmann::json::parse(p.body)["chaveEletronica"] == Chave(1, 1)) {
      std::string enviado;
      ASSERT_TRUE(base::TryDecodeBase64(nlohmann::json::parse(p.body)["xmlAutorizado"].get<std::string>(), enviado)) << p.body;
      EXPECT_EQ(enviado, XmlGuardado(Chave(1, 1)));
    }

  // The dead letters' mode and the missing notes' mode take the same rows.
  nuvem_.ClearRequests();
  Exec("insert into nfce_mensagemcloud_morta (IdEmpresa, Mensagem) values (?, ?)",
       {db::Value::Str(kIdEmpresaBanco),
        db::Value::Str(nlohmann::json{{"chaveEletronica", Chave(1, 1)}, {"chaveContingencia", Chave(1)},
                                      {"ambiente", "taHomologacao"}}
                           .dump())});
  servico_->MensagensMortas();
  EXPECT_THAT(Importadas(), ElementsAre(Chave(1, 1))) << Log();
  nuvem_.On("GET", RotaNotas(), {200, "[]"});
  EXPECT_EQ(servico_->ConsultarFaltantes(), 2);
  servico_->ImportarFaltantes();
  EXPECT_THAT(Importadas(), ElementsAre(Chave(1, 1), Chave(1, 1), Chave(2, 1))) << Log();
  EXPECT_FALSE(RegistrouParte("não é o desta nota")) << Log();
}

TEST_F(ImportarZelt, MensagensMortasImportsTheNotesOfTheCloudDeadLetters) {
  InserirMensagemMorta("nfce_mensagemcloud_morta", Chave(1));
  Exec("insert into nfce_mensagemcloud_morta (IdEmpresa, Mensagem) values (?, '{\"ambiente\":\"taHomologacao\"}')",
       {db::Value::Str(kIdEmpresaBanco)});  // no key: no note
  GuardarXml(Chave(1), ProcNFe(NFCeAssinada(1)));
  servico_->MensagensMortas();
  EXPECT_TRUE(Registrou("1 notas encontradas em nfce_mensagemcloud_morta; serão processadas todas (o XML será "
                        "consultado na SEFAZ quando faltar).")) << Log();
  EXPECT_THAT(Importadas(), ElementsAre(Chave(1)));
  EXPECT_EQ(Count("select count(*) as n from nfce_mensagemcloud_morta"), 1);
  EXPECT_THAT(sefaz_->Pedidos(), IsEmpty());
}

TEST_F(ImportarZelt, ConsultarFaltantesListsWhatTheCloudLacksAndA409IsAnError) {
  for (int numero : {1, 2}) {
    InserirNota({.numero = numero, .situacao = "AUTORIZADA"});
    GuardarXml(Chave(numero), ProcNFe(NFCeAssinada(numero)));
  }
  InserirNota({.numero = 3, .situacao = "AUTORIZADA", .ambiente = "PRODUCAO"});
  GuardarXml(Chave(3), ProcNFe(NFCeProducao(3)));
  InserirNota({.numero = 4, .situacao = "CANCELADA"});
  // The cloud holds note 2; a key held in either environment counts for both.
  nuvem_.On("GET", RotaNotas(), {200, R"([{"chaveEletronica":")" + Chave(2) + R"(","situacao":"snAutorizada"}])"});

  EXPECT_EQ(servico_->ConsultarFaltantes(), 2);
  EXPECT_TRUE(Registrou("3 notas autorizadas encontradas localmente no período.")) << Log();
  EXPECT_TRUE(Registrou("1 notas encontradas no ZELT (ambiente HOMOLOGACAO)."));
  EXPECT_TRUE(Registrou("1 notas encontradas no ZELT (ambiente PRODUCAO)."));
  EXPECT_TRUE(Registrou("2 nota(s) não encontrada(s) no ZELT (pendente(s) de importação)."));
  std::vector<std::string> ambientes;
  for (const auto& p : nuvem_.ResourceRequests()) {
    EXPECT_THAT(p.query, HasSubstr("dataEmissaoInicio=2024-03-07"));
    ambientes.push_back(p.Header("ambiente"));
  }
  EXPECT_THAT(ambientes, ElementsAre("taHomologacao", "taProducao"));
  EXPECT_THAT(Importadas(), IsEmpty());

  // The window asks, then imports the same notes; here the cloud refuses them.
  nuvem_.On("POST", RotaImportacao(), {409, R"({"message":"Nota já existe"})"});
  servico_->ImportarFaltantes();
  EXPECT_THAT(Importadas(), ElementsAre(Chave(1), Chave(3)));
  EXPECT_TRUE(Registrou("Erro ao processar nota " + Chave(1) + ": Nota já existe"));
  EXPECT_TRUE(Registrou("Erro ao processar nota " + Chave(3) + ": Nota já existe"));
  EXPECT_EQ(servico_->Notas().Count(), 2);  // kept until the next load
}

TEST_F(ImportarZelt, AnEmptyPeriodEndsAtOnce) {
  InserirNota({.numero = 1, .situacao = "AUTORIZADA"});  // no contingency key
  servico_->IntegrarTudo();
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "Executando Command TOstrelServiceImportarNotasZeltCommandCarregarNotas.",
                      "0 notas encontradas em nfce_notaeletronica; serão processadas todas (o XML será consultado na "
                      "SEFAZ quando faltar).",
                      "Processamento concluído."}));
  EXPECT_TRUE(nuvem_.Requests().empty());
}

}  // namespace
}  // namespace tarefas

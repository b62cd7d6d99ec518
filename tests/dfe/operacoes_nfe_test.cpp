// The NF-e component's operations up to the services they drive: the checks before a
// batch is sent, consultation, events completed from the loaded notes, the correction
// letter, invalidation and distribution inputs, schema identification, the printer slot
// and the mail status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "base/system.h"
#include "dfe/componente_nfe.h"
#include "dfe/events/evento_nfe.h"
#include "dfe/nota_fiscal.h"
#include "dfe/webservices/distribuicao_dfe.h"
#include "dfe/webservices/envio_evento.h"
#include "dfe/webservices/inutilizacao.h"
#include "dfe/webservices/webservices.h"
#include "tests/dfe/apoio_notas.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using dfeteste::Amostra;
using dfeteste::MensagemDe;

// Fixture for the component's operations: each test gets its own test NFC-e component and an empty
// list of logged errors.
class Operacoes : public ::testing::Test {
 protected:
  // Every error through the log hook is recorded; with tratar, handled.
  void RegistrarErros(bool tratar) {
    // Every log line sets tratado, not only errors, but only lines starting with "ERRO: " are
    // recorded. With tratar true, a logged error does not stop the operation: the event test below
    // goes on past an unloaded key to the URL look-up.
    t.nfe.SetOnGerarLog([this, tratar](const std::string& linha, bool& tratado) {
      if (linha.starts_with("ERRO: ")) erros.push_back(linha);
      tratado = tratar;
    });
  }
  // Each copy has its declaration cut off after "?>", so the concatenated text loads as that many
  // notes of the same key. An ASSERT_TRUE failure here ends only this helper; the calling test
  // keeps running with the failure recorded.
  void CarregarAmostras(int quantidade) {
    std::string texto;
    const std::string nfe = Amostra("nfce_sem_qrcode.xml");
    for (int i = 0; i < quantidade; ++i) texto += nfe.substr(nfe.find("?>") + 2);
    ASSERT_TRUE(t.Notas().LoadFromString(texto));
  }

  // Notas() is the note list of this component, so the loaded samples are what the operations
  // below act on.
  dfeteste::NFCeDeTeste t;
  std::vector<std::string> erros;
};

// Two limits are checked at different points. The limit of 50 notes is checked before any signing.
// The limit of one NFC-e is checked only after every note has been signed.
TEST_F(Operacoes, EnviarConfereOTamanhoDoLoteAntesDeAssinar) {
  int assinaturas = 0;
  // Signing is stood in for, so that 50 notes cost nothing.
  t.nfe.SetOnAntesDeAssinar([&](std::string& xml, const std::string&, const std::string&, const std::string&,
                                const std::string&, const std::string&) {
    // Counting the hook's calls shows how many notes reached signing.
    ++assinaturas;
    xml += " ";
  });
  // An empty list is refused before any count or signing.
  EXPECT_EQ(MensagemDe([&] { t.nfe.Enviar(1, false, true); }), "ERRO: Nenhuma NF-e adicionada ao Lote");

  CarregarAmostras(51);
  EXPECT_EQ(MensagemDe([&] { t.nfe.Enviar("1", false, true); }),
            "ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: 51");
  // No hook call at 51 notes: the batch was refused before the first note was signed.
  EXPECT_EQ(assinaturas, 0);

  // Exactly 50 are signed and go on to the send, which takes one NFC-e at a time.
  t.Notas().Clear();
  CarregarAmostras(50);
  EXPECT_EQ(MensagemDe([&] { t.nfe.Enviar("1", false, true); }),
            "ERRO: Conjunto de NFC-e transmitidas (máximo de 1 NFC-e) excedido. Quantidade atual: 50");
  // 50 calls: each note was signed once before the NFC-e limit refused the whole batch.
  EXPECT_EQ(assinaturas, 50);
}

// Unlike the other refusals, an invalid key's message has no "ERRO: " prefix.
TEST_F(Operacoes, ConsultarPedeNotaOuChave) {
  EXPECT_EQ(MensagemDe([&] { t.nfe.Consultar(); }), "ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!");
  EXPECT_EQ(MensagemDe([&] { t.nfe.Consultar("NFe123"); }), "Chave \"NFe123\" inválida.");

  // A key empties the list before the consultation, even one that is then refused.
  CarregarAmostras(2);
  // 44 digits after the "NFe" prefix, still refused as invalid; the list is checked afterwards to
  // show it was cleared first.
  const std::string chave = "NFe35240512345678000195650010000001231000001230";
  EXPECT_EQ(MensagemDe([&] { t.nfe.Consultar(chave); }), "Chave \"" + chave + "\" inválida.");
  EXPECT_EQ(t.Notas().Count(), 0);
}

// Both refusals come before anything is sent: an empty note list for cancellation and an empty
// event batch.
TEST_F(Operacoes, ListaVaziaOuLoteDeEventosGrandeDemaisERecusado) {
  EXPECT_EQ(MensagemDe([&] { t.nfe.Cancelamento("Cancelamento de teste da nota"); }),
            "ERRO: Nenhuma Nota Fiscal Eletrônica Informada!");
  EXPECT_EQ(MensagemDe([&] { t.nfe.EnviarEvento(1); }), "ERRO: Nenhum Evento adicionado ao Lote");
  // 21 events is one over the limit of 20 checked below.
  for (int i = 0; i < 21; ++i) t.nfe.EventoNFe().Evento().New();
  EXPECT_EQ(MensagemDe([&] { t.nfe.EnviarEvento(1); }),
            "ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: 21");
}

// The completion runs before the URL look-up fails, so the events can be inspected after the
// raised error. An event without a key takes the single loaded note's key, its emitter CNPJ,
// sequence 1 and the configured environment.
TEST_F(Operacoes, EventosSaoCompletadosComAsNotasCarregadas) {
  CarregarAmostras(1);
  NotaFiscal& nota = t.Notas().Items(0);
  // A protocol number is set so that its copy into the cancellation event's details can be seen.
  nota.NFe().procNFe.nProt = "135240000000001";
  RegistrarErros(true);

  TInfEventoCollection& eventos = t.nfe.EventoNFe().Evento();
  TInfEvento& semChave = eventos.New()->InfEvento;
  semChave.tpEvento = TDUDeTipoEvento::teCancelamento;
  TInfEvento& comChave = eventos.New()->InfEvento;
  comChave.tpEvento = TDUDeTipoEvento::teCCe;
  comChave.chNFe = "NFe" + nota.NumID();
  comChave.CNPJ = "11222333000181";
  comChave.nSeqEvento = 3;
  TInfEvento& outraChave = eventos.New()->InfEvento;
  // This key matches no loaded note, so an error is logged; the registered hook handles it and the
  // send goes on.
  outraChave.chNFe = "35240512345678000195650010000001231000001230";

  // The test table has no event service for the state.
  EXPECT_EQ(MensagemDe([&] { t.nfe.EnviarEvento(7); }),
            "URL para o serviço \"RecepcaoEvento\" não encontrada na sessão \"NFCe_SVRS_H\" no arquivo "
            "\"DUDeNFeServicos\"");

  // The CNPJ checked below is the one inside the loaded key, from its seventh digit on.
  EXPECT_EQ(semChave.chNFe, nota.NumID());
  EXPECT_EQ(semChave.CNPJ, "33657677000156");
  EXPECT_EQ(semChave.nSeqEvento, 1);
  EXPECT_EQ(semChave.tpAmb, TDUDeTipoAmbiente::taHomologacao);
  EXPECT_EQ(semChave.detEvento.nProt, "135240000000001");
  EXPECT_EQ(comChave.CNPJ, "11222333000181");
  EXPECT_EQ(comChave.nSeqEvento, 3);
  // The correction letter, which came with its own key, keeps its CNPJ and sequence and gets no
  // protocol.
  EXPECT_EQ(comChave.detEvento.nProt, "");
  ASSERT_FALSE(erros.empty());
  EXPECT_EQ(erros[0],
            "ERRO: Não existe NFe com a chave [35240512345678000195650010000001231000001230] carregada");
}

// The letter is built with a cancellation type on purpose. The send copies each event over as a
// CCe with type 110110, keeping key, organ, sequence, date and correction, adding the fixed
// conditions-of-use text and using the batch id passed in.
TEST_F(Operacoes, CartaDeCorrecaoCopiaOsEventosComoCCe) {
  RegistrarErros(true);
  TInfEvento& carta = t.nfe.CartaCorrecao().CCe().Evento().New()->InfEvento;
  carta.tpEvento = TDUDeTipoEvento::teCancelamento;
  carta.chNFe = "35240512345678000195650010000001231000001230";
  carta.CNPJ = "12345678000195";
  carta.SetcOrgao(35);
  carta.nSeqEvento = 2;
  carta.versaoEvento = "1.00";
  carta.dhEvento = base::EncodeDateTime(2024, 5, 7, 10, 0, 0);
  carta.detEvento.xCorrecao = "Endereço de entrega: Rua das Flores, 100";

  // The test table has no event service for the state.
  EXPECT_EQ(MensagemDe([&] { t.nfe.EnviarCartaCorrecao(9); }),
            "URL para o serviço \"RecepcaoEvento\" não encontrada na sessão \"NFCe_SVRS_H\" no arquivo "
            "\"DUDeNFeServicos\"");
  // The event list that is sent holds exactly the one copied letter.
  const TInfEventoCollection& enviados = t.nfe.EventoNFe().Evento();
  ASSERT_EQ(enviados.Count(), 1);
  const TInfEvento& e = enviados.Items(0)->InfEvento;
  EXPECT_EQ(e.tpEvento, TDUDeTipoEvento::teCCe);
  EXPECT_EQ(e.chNFe, carta.chNFe);
  EXPECT_EQ(e.cOrgao(), 35);
  EXPECT_EQ(e.nSeqEvento, 2);
  EXPECT_EQ(e.dhEvento, carta.dhEvento);
  EXPECT_EQ(e.detEvento.xCorrecao, carta.detEvento.xCorrecao);
  EXPECT_THAT(e.detEvento.xCondUso(), StartsWith("A Carta de Correcao e disciplinada"));
  EXPECT_EQ(t.nfe.WebServices().EnvEvento().idLote(), 9);
  // The batch of events is written for the stream.
  std::ostringstream xml;
  // Writing works even though the send failed: the copied batch stays in place for the stream.
  EXPECT_TRUE(t.nfe.GravarStream(xml));
  EXPECT_THAT(xml.str(), HasSubstr("<tpEvento>110110</tpEvento>"));
}

// The document loses its punctuation before its check. A reason is trimmed before its length is
// compared with the minimum of 15, so a blank reason counts as missing.
TEST_F(Operacoes, InutilizarConfereDocumentoEJustificativaAntesDeEnviar) {
  EXPECT_EQ(MensagemDe([&] { t.nfe.Inutilizar("11.222.333/0001-00", "Numeração pulada pelo sistema", 24, 1, 5, 9); }),
            "CNPJ: 11222333000100, inválido.");
  EXPECT_EQ(MensagemDe([&] { t.nfe.Inutilizar("11222333000181", "   ", 24, 1, 5, 9); }),
            "Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica");
  EXPECT_EQ(MensagemDe([&] { t.nfe.Inutilizar("11222333000181", "  14 caracteres  ", 24, 1, 5, 9); }),
            "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no minimo 15 "
            "caracteres");
  // A valid CPF and a reason of 15 characters reach the service (which the test table
  // has not for the state).
  EXPECT_EQ(MensagemDe([&] { t.nfe.Inutilizar("123.456.789-09", " 15 caracteres.. ", 24, 1, 5, 9); }),
            "URL para o serviço \"NfeInutilizacao\" não encontrada na sessão \"NFCe_SVRS_H\" no arquivo "
            "\"DUDeNFeServicos\"");
  // The service keeps the inputs of the call that reached it: the CPF as digits only and the
  // reason trimmed. The model is 65 although no argument is 65.
  const TNFeInutilizacao& servico = t.nfe.WebServices().Inutilizacao();
  EXPECT_EQ(servico.CNPJ(), "12345678909");
  EXPECT_EQ(servico.Justificativa(), "15 caracteres..");
  EXPECT_EQ(servico.Modelo(), 65);
  EXPECT_EQ(servico.NumeroFinal(), 9);
}

// NSU is set first so that each form can be seen clearing the fields it does not use. By last NSU,
// NSU and chNFe are emptied; by key, ultNSU is emptied. The inputs are stored before the section
// look-up raises.
TEST_F(Operacoes, DistribuicaoLevaSoOQueCadaFormaRecebe) {
  TDistribuicaoDFe& servico = t.nfe.WebServices().DistribuicaoDFe();
  servico.SetNSU("999");
  // The national distribution is looked up in its NF-e section whatever the model
  // configured (this table has none, so the look-up stops there, before anything is
  // sent).
  const std::string semSecao = "Sessão \"NFe_AN_H\", não encontrada no arquivo \"DUDeNFeServicos\"";
  EXPECT_EQ(MensagemDe([&] { t.nfe.DistribuicaoDFePorUltNSU(35, "11222333000181", "000000000000123"); }), semSecao);
  EXPECT_EQ(servico.cUFAutor(), 35);
  EXPECT_EQ(servico.CNPJCPF(), "11222333000181");
  EXPECT_EQ(servico.ultNSU(), "000000000000123");
  EXPECT_EQ(servico.NSU(), "");
  EXPECT_EQ(servico.chNFe(), "");
  EXPECT_EQ(MensagemDe([&] { t.nfe.DistribuicaoDFePorChaveNFe(35, "11222333000181", "3524"); }), semSecao);
  EXPECT_EQ(servico.ultNSU(), "");
  EXPECT_EQ(servico.chNFe(), "3524");
}

// Spaces around the event type are trimmed before it is matched. A root that is not recognised
// falls back to schNfe.
TEST(IdentificaSchema, PeloMarcadorDoDocumento) {
  TDUDeNFe nfe;
  struct Caso {
    std::string xml;
    TSchemaNFe schema;
  };
  const std::vector<Caso> casos = {
      {"<NFe><infNFe Id=\"x\"/></NFe>", TSchemaNFe::schNfe},
      {"<cancNFe><infCanc/></cancNFe>", TSchemaNFe::schcancNFe},
      {"<inutNFe><infInut/></inutNFe>", TSchemaNFe::schInutNFe},
      {"<evento><infEvento><tpEvento> 110111 </tpEvento></infEvento></evento>", TSchemaNFe::schEnvEventoCancNFe},
      {"<evento><infEvento><tpEvento>210210</tpEvento></infEvento></evento>", TSchemaNFe::schEnvConfRecebto},
      {"<evento><infEvento><tpEvento>110140</tpEvento></infEvento></evento>", TSchemaNFe::schEnvEPEC},
      {"<evento><infEvento><tpEvento>110110</tpEvento></infEvento></evento>", TSchemaNFe::schEnvCCe},
      {"<outro/>", TSchemaNFe::schNfe},
  };
  for (const Caso& caso : casos) EXPECT_EQ(nfe.IdentificaSchema(caso.xml), caso.schema) << caso.xml;
}

// Setting a printer points it back at the component. Replacing it detaches the old one first. The
// component does not keep its printer alive: once the test drops the last shared_ptr, DANFE() is
// null and printing raises again.
TEST(SlotDoDANFE, PrendeSoltaEEsqueceQuemSaiu) {
  TDUDeNFe nfe;
  EXPECT_EQ(MensagemDe([&] { nfe.ImprimirEvento(); }), "Componente DANFE não associado.");
  auto primeiro = std::make_shared<dfeteste::DANFEDeTeste>();
  auto segundo = std::make_shared<dfeteste::DANFEDeTeste>();
  nfe.SetDANFE(primeiro);
  EXPECT_EQ(primeiro->servindo, &nfe);
  // PDF printing of an invalidation is handed to the printer under its own tag.
  nfe.ImprimirInutilizacaoPDF();
  EXPECT_EQ(primeiro->impressos.at(0).first, "INUTILIZACAOPDF");
  nfe.SetDANFE(segundo);
  EXPECT_EQ(primeiro->servindo, nullptr);
  EXPECT_EQ(segundo->servindo, &nfe);
  segundo.reset();
  EXPECT_EQ(nfe.DANFE(), nullptr);
  EXPECT_EQ(MensagemDe([&] { nfe.ImprimirEventoPDF(); }), "Componente DANFE não associado.");
}

// The handler reads Status() at each change. Both the call with no mail component, which raises,
// and the call that succeeds pass through stNFeEmail and back to stIdle.
TEST(EmailDoComponente, StatusDeEmailEnquantoEnviaEOcioDepoisMesmoComFalha) {
  TDUDeNFe nfe;
  std::vector<TStatusDUDeNFe> estados;
  nfe.SetOnStatusChange([&](TDUDeDFe&) { estados.push_back(nfe.Status()); });
  EXPECT_EQ(MensagemDe([&] { nfe.EnviarEmail("a@b.c", "Nota", "corpo"); }), "Componente DUDeMail não associado");
  auto mail = std::make_shared<dfeteste::MailDeTeste>();
  nfe.SetMAIL(mail);
  nfe.EnviarEmail("a@b.c", "Nota", "corpo");
  EXPECT_THAT(estados, ElementsAre(TStatusDUDeNFe::stNFeEmail, TStatusDUDeNFe::stIdle, TStatusDUDeNFe::stNFeEmail,
                                   TStatusDUDeNFe::stIdle));
  EXPECT_EQ(mail->passos.back(), "Enviar");
}

TEST(EmailDaNota, XMLComNomeDaChaveEPDFApagadoQuandoPedido) {
  dfeteste::NFCeDeTeste t;
  auto mail = std::make_shared<dfeteste::MailDeTeste>();
  auto danfe = std::make_shared<dfeteste::DANFEDeTeste>();
  t.nfe.SetMAIL(mail);
  t.nfe.SetDANFE(danfe);
  // The test printer reports this file as the PDF it produced, so the mail can attach it and the
  // test can see it deleted.
  danfe->pdf = t.pasta.Escrever("danfe.pdf", "%PDF").string();
  ASSERT_TRUE(t.Notas().LoadFromString(Amostra("nfce_sem_qrcode.xml")));
  NotaFiscal& nota = t.Notas().Items(0);
  // With these arguments the mail gets the note's XML under its key name, the extra file and the
  // PDF, and the PDF is deleted afterwards.
  nota.EnviarEmail("cliente@loja", "Sua nota", "", true, {}, {"/tmp/extra.txt"}, {}, false);
  const std::string anexo = "Anexo " + nota.NumID() + "-nfe.xml " + nota.XMLOriginal();
  EXPECT_THAT(mail->passos, ::testing::Contains(anexo));
  EXPECT_THAT(mail->passos, ::testing::Contains("Arquivo /tmp/extra.txt"));
  EXPECT_THAT(mail->passos, ::testing::Contains("Arquivo " + danfe->pdf));
  EXPECT_FALSE(std::filesystem::exists(danfe->pdf));
}

}  // namespace

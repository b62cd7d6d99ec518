// The protocol consultation end to end against the fake SEFAZ over TLS: a loaded note
// brought up to date for each answer the tasks rely on (authorised, late, cancelled
// with its event, events, unknown), its files, the digest compared exactly, the
// protocol serialised again rather than edited, and every way the exchange can fail,
// with its message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dfe/webservices/consulta.h"
#include "dfe/webservices/webservices.h"
#include "nfe/proc/nota_do_documento.h"
#include "nfe/util/dfe_util.h"
#include "tests/dfe/events/itens_reforma.h"
#include "tests/dfe/messages/amostras.h"
#include "tests/dfe/webservices/apoio_fake.h"

namespace {

using namespace fakesefaz;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using dfeteste::MensagemDe;

class Consulta : public dfeteste::NoFake {
 protected:
  TNFeConsulta& Servico() { return t.nfe.WebServices().Consulta(); }
};

TEST_F(Consulta, NotaCarregadaRecebeOProtocoloDaResposta) {
  struct Caso {
    const char* nome;
    int situacao;         // RegistrarNota's cStat, 0: the script's answer instead
    Resposta roteiro;
    int cStat;
    bool nfeProc;         // the note's XML becomes its nfeProc
    int eventos;          // procEventoNFe of the answer
    bool protocoloDoEvento;  // Protocolo is the cancellation's, not the authorisation's
  };
  const Caso casos[] = {
      {"autorizada", 100, {}, 100, true, 0, false},
      // Authorised late: the note gets its nfeProc as for 100.
      {"autorizada fora de prazo", 150, {}, 150, true, 0, false},
      {"cancelada com o evento", 0, {.cStat = 101}, 101, true, 1, true},
      {"cancelada fora de prazo", 0, {.cStat = 151}, 151, true, 1, true},
      {"cancelamento fora de prazo", 0, {.cStat = 155}, 155, true, 1, true},
      {"carta de correção e cancelamento",
       0,
       {.cStat = 135, .eventos = {{.tpEvento = "110110", .texto = "Correção do endereço"}, {}}},
       135,
       false,
       2,
       true},
      {"desconhecida", 0, {}, 217, false, 0, false},
  };
  int numero = 500;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string chave = Carregar(++numero);
    if (c.situacao) fake.RegistrarNota(NFeAssinada(), c.situacao);
    // SEFAZ's protocol names the note it authorised by its digest.
    Resposta roteiro = c.roteiro;
    roteiro.digVal = Notas().Items(0).NFe().signature.DigestValue;
    fake.Roteiro({{Servico::Consulta, chave, {{"chNFe", chave}}, c.situacao ? c.roteiro : roteiro}});
    ASSERT_TRUE(t.nfe.Consultar()) << base::Join(log, "\n");

    const NotaFiscal& nota = Notas().Items(0);
    EXPECT_EQ(Servico().cStat(), c.cStat);
    EXPECT_EQ(Servico().NFeChave(), chave);
    EXPECT_EQ(nota.cStat(), c.cStat == 217 ? 0 : c.cStat);
    EXPECT_EQ(Servico().procEventoNFe().Count(), c.eventos);
    if (c.nfeProc) {
      EXPECT_THAT(nfce_teste::ValidarEsquema(nota.XMLOriginal(), "procNFe_v4.00.xsd"), IsEmpty());
      const auto xmlsec1 = Xmlsec1(nota.XMLOriginal(), "infNFe");
      EXPECT_EQ(xmlsec1.codigo, 0) << xmlsec1.saida;
      EXPECT_EQ(nota.NFe().procNFe.nProt, Servico().protNFe().nProt);
    } else {
      EXPECT_THAT(nota.XMLOriginal(), Not(HasSubstr("<nfeProc")));
    }
    if (c.cStat == 217) {
      EXPECT_EQ(Servico().Protocolo(), "");
      EXPECT_EQ(Servico().XMotivo(), "Rejeição: NF-e não consta na base de dados da SEFAZ");
    } else if (c.protocoloDoEvento) {
      const TRetEventoNFe& cancelamento = Servico().procEventoNFe().Items(c.eventos - 1)->RetEventoNFe;
      EXPECT_EQ(Servico().Protocolo(), cancelamento.retEvento.Items(0)->RetInfEvento.nProt);
      EXPECT_NE(Servico().Protocolo(), Servico().protNFe().nProt);
    } else {
      EXPECT_EQ(Servico().Protocolo(), Servico().protNFe().nProt);
      EXPECT_FALSE(Servico().Protocolo().empty());
    }
  }
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

TEST_F(Consulta, CanceladaSalvaANotaOArquivoComEventosECadaEvento) {
  Salvar();
  const std::string chave = Carregar(520);
  fake.RegistrarNota(NFeAssinada(), 100);
  fake.Roteiro({{Servico::Consulta, chave, {}, {.cStat = 101}}});
  ASSERT_TRUE(t.nfe.Consultar("", true));
  const NotaFiscal& nota = Notas().Items(0);
  EXPECT_THAT(nota.NomeArq(), EndsWith(chave + "-nfe.xml"));
  EXPECT_EQ(base::ReadFileBytes(nota.NomeArq()), nota.XMLOriginal());

  // The note with its events: one document, well formed, holding both.
  const std::string& nfeDFe = Servico().RetNFeDFe();
  EXPECT_THAT(nfeDFe, StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFeDFe><procNFe versao=\"4.00\"><NFe"));
  EXPECT_THAT(nfeDFe, AllOf(HasSubstr("</protNFe></procNFe><procEventoNFe"), EndsWith("</procEventoNFe></NFeDFe>")));
  // Each event under its digits alone, valid and with the shop's signature intact.
  const TRetEventoNFe& evento = Servico().procEventoNFe().Items(0)->RetEventoNFe;
  const std::string nomeEvento = evento.InfEvento.id.substr(2) + "-procEventoNFe.xml";
  EXPECT_THAT(Arquivos(), Contains(chave + "-NFeDFe.xml"));
  EXPECT_THAT(Arquivos(), Contains(nomeEvento));
  for (const auto& entrada : std::filesystem::recursive_directory_iterator(t.pasta.Caminho() / "Docs")) {
    if (entrada.path().filename() != nomeEvento) continue;
    const std::string xml = base::ReadFileBytes(entrada.path());
    EXPECT_THAT(nfce_teste::ValidarEsquema(xml, "procEventoNFe_v1.00.xsd"), IsEmpty());
    const auto xmlsec1 = Xmlsec1(xml, "infEvento");
    EXPECT_EQ(xmlsec1.codigo, 0) << xmlsec1.saida;
  }

  // By key with no note loaded: only the events are saved.
  const std::string outra = Carregar(521);
  fake.RegistrarNota(NFeAssinada(), 100);
  fake.Roteiro({{Servico::Consulta, outra, {}, {.cStat = 101}}});
  ASSERT_TRUE(t.nfe.Consultar(outra, true));
  EXPECT_EQ(Notas().Count(), 0);
  EXPECT_EQ(Servico().RetNFeDFe(), "");
  EXPECT_THAT(Arquivos(), Not(Contains(outra + "-NFeDFe.xml")));
  EXPECT_THAT(Arquivos(), Contains(Servico().procEventoNFe().Items(0)->RetEventoNFe.InfEvento.id.substr(2) +
                                   "-procEventoNFe.xml"));
}

// Events of 990 item groups, the most their layouts allow (some 300 KB and 16,000 nodes
// each), written by the program's own writer and signed by the shop, registered at the
// fake SEFAZ: a consultation of a note with 9 of them, then with 20 (of the seven kinds
// the writer fills), is read whole, each event kept with every group, its file written
// and the shop's and SEFAZ's signatures intact; so is the same answer as a gateway
// that indents it gives it.
TEST_F(Consulta, EventosDeNovecentosENoventaItensLidosEGuardados) {
  Salvar();
  const std::string chave = Carregar(585);
  ASSERT_TRUE(t.nfe.Enviar(1, false, true)) << base::Join(log, "\n");
  Notas().Clear();
  TInfEventoCollection& eventos = t.nfe.EventoNFe().Evento();
  // The group element of each kind, as the kinds are listed.
  const std::string grupos[] = {"gCredPres", "gConsumo", "gPerecimento", "gImobilizacao", "gConsumoComb", "gCredito",
                                "itemPedido"};
  const int tipos = static_cast<int>(std::size(itens_reforma::kTipos));
  const auto conferir = [&](int quantos) {
    EXPECT_EQ(Servico().cStat(), 100);
    ASSERT_EQ(Servico().procEventoNFe().Count(), quantos);
    for (int i = 0; i < quantos; ++i) {
      SCOPED_TRACE(i);
      const TRetEventoNFe& evento = Servico().procEventoNFe().Items(i)->RetEventoNFe;
      EXPECT_EQ(evento.InfEvento.tpEvento, itens_reforma::kTipos[i % tipos]);
      EXPECT_EQ(evento.retEvento.Count(), 1);
      std::size_t lidos = 0;
      for (std::size_t p = evento.XML.find("<" + grupos[i % tipos] + " "); p != std::string::npos;
           p = evento.XML.find("<" + grupos[i % tipos] + " ", p + 1))
        ++lidos;
      EXPECT_EQ(lidos, static_cast<std::size_t>(itens_reforma::kMaximoDeGrupos));
    }
  };
  int enviados = 0;
  for (const int quantos : {9, 20}) {
    SCOPED_TRACE(quantos);
    for (; enviados < quantos; ++enviados) {
      eventos.Clear();
      itens_reforma::Preencher(eventos.New()->InfEvento, chave, itens_reforma::kTipos[enviados % tipos],
                               enviados / tipos + 1, itens_reforma::kMaximoDeGrupos);
      ASSERT_TRUE(t.nfe.EnviarEvento(enviados + 1)) << base::Join(log, "\n");
      ASSERT_EQ(eventos.Items(0)->RetInfEvento.cStat, 135);
    }
    ASSERT_TRUE(t.nfe.Consultar(chave, true)) << base::Join(log, "\n");
    conferir(quantos);
  }
  const TRetEventoNFe& ultimo = Servico().procEventoNFe().Items(19)->RetEventoNFe;
  EXPECT_EQ(ultimo.InfEvento.detEvento.gCredito.Count(), itens_reforma::kMaximoDeGrupos);
  EXPECT_THAT(Arquivos(), Contains(ultimo.InfEvento.id.substr(2) + "-procEventoNFe.xml"));
  const auto xmlsec1 = Xmlsec1(ultimo.XML, "infEvento");
  EXPECT_EQ(xmlsec1.codigo, 0) << xmlsec1.saida;
  EXPECT_THAT(fake.Falhas(), IsEmpty());

  // The same answer, each element on a line of its own: a blank text beside each.
  const std::string resposta =
      itens_reforma::Elemento(fake.Pedidos(Servico::Consulta).back().resposta, "retConsSitNFe");
  const std::string indentada = itens_reforma::Indentado(resposta);
  ASSERT_GT(pcnProcNFe::LeituraParaParser(indentada).Nos, 3 * pcnProcNFe::LeituraParaParser(resposta).Nos / 2);
  fake.Roteiro({{Servico::Consulta, chave, {}, {.mensagem = indentada}}});
  ASSERT_TRUE(t.nfe.Consultar(chave, true)) << base::Join(log, "\n");
  conferir(20);
}

// A conciliation of the note's payments (110750) lists up to 100 of them, and the writer
// writes as many: a shop that reconciles 100 cash payments (some 70 bytes each in the
// answer, a record of some 300 read) has the event registered, and every later
// consultation of the note reads it with each payment, and the note is kept up to date.
TEST_F(Consulta, ConciliacaoDeCemPagamentosLidaNasConsultasSeguintes) {
  Salvar();
  const std::string chave = Carregar(589);
  ASSERT_TRUE(t.nfe.Enviar(1, false, true)) << base::Join(log, "\n");
  Notas().Clear();
  TInfEventoCollection& eventos = t.nfe.EventoNFe().Evento();
  eventos.Clear();
  itens_reforma::Preencher(eventos.New()->InfEvento, chave, TDUDeTipoEvento::teConcFinanceira, 1, 100);
  ASSERT_TRUE(t.nfe.EnviarEvento(1)) << base::Join(log, "\n");
  ASSERT_EQ(eventos.Items(0)->RetInfEvento.cStat, 135);
  for (int consulta = 1; consulta <= 2; ++consulta) {
    SCOPED_TRACE(consulta);
    ASSERT_TRUE(t.nfe.Consultar(chave, true)) << base::Join(log, "\n");
    EXPECT_EQ(Servico().cStat(), 100);
    ASSERT_EQ(Servico().procEventoNFe().Count(), 1);
    const TRetEventoNFe& evento = Servico().procEventoNFe().Items(0)->RetEventoNFe;
    EXPECT_EQ(evento.InfEvento.tpEvento, TDUDeTipoEvento::teConcFinanceira);
    const TdetPagCollection& pagos = evento.InfEvento.detEvento.detPag;
    ASSERT_EQ(pagos.Count(), 100);
    for (int i = 0; i < 100; ++i) {
      EXPECT_EQ(pagos.Items(i)->tPag, TpcnFormaPagamento::fpDinheiro);
      EXPECT_EQ(pagos.Items(i)->vPag, base::Currency::FromInt(i + 1));
    }
    EXPECT_EQ(evento.retEvento.Items(0)->RetInfEvento.cStat, 135);
  }
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

// A namespace name is a URI, which holds no "<", no blank and no line end: a name that
// holds one (written as a reference, so the parser reads it) would be declared again, as
// it stands, on the registration SEFAZ signed, and the event kept and written to its
// file would be no XML, or name another namespace read again. The answer is refused,
// saying why, and nothing of it is kept.
TEST_F(Consulta, URIDeNamespaceQueUmURINaoTemERecusado) {
  Salvar();
  const std::string chave = Carregar(587);
  fake.RegistrarNota(NFeAssinada(), 100);
  const std::string protocolo = fake.ProtNFe(chave);
  const std::string evento = fake.ProcEventoNFe(chave);
  // The fake's answer of the note with a registered event, its root declaring the
  // prefix p with that URI.
  const auto resposta = [&](const std::string& uri) {
    return std::string("<retConsSitNFe xmlns=\"") + kNamespaceNFe + "\" xmlns:p=\"" + uri +
           "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>BA-1</verAplic><cStat>135</cStat>"
           "<xMotivo>Evento registrado e vinculado a NF-e</xMotivo><cUF>29</cUF><dhRecbto>"
           "2024-05-07T10:00:00-03:00</dhRecbto><chNFe>" + chave + "</chNFe>" + protocolo + evento +
           "</retConsSitNFe>";
  };
  const struct Caso {
    const char* uri;     // as written
    const char* motivo;  // what it holds, as the refusal says
  } casos[] = {
      {"urn:a&lt;b", "\"<\""},
      {"urn:a&#9;b", "uma tabulação"},
      {"urn:a&#13;b", "um retorno de carro"},
      {"urn:a&#10;b", "uma quebra de linha"},
      {"urn:a&amp;b", "\"&\""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.uri);
    fake.LimparRoteiro();
    fake.Roteiro({{Servico::Consulta, chave, {}, {.mensagem = resposta(c.uri)}}});
    EXPECT_EQ(MensagemDe([&] { t.nfe.Consultar(chave, true); }),
              std::string("Erro ao obter resposta do webservice.\r\nResposta recusada: XML com ") + c.motivo +
                  " no URI de namespace de xmlns:p, o que nenhuma resposta da SEFAZ tem.");
    EXPECT_EQ(Servico().cStat(), 0);
    EXPECT_EQ(Servico().procEventoNFe().Count(), 0);
    EXPECT_THAT(Arquivos(), Not(Contains(EndsWith("-procEventoNFe.xml"))));
  }
  // Under a name a URI holds, the same answer is read and its event kept.
  fake.LimparRoteiro();
  fake.Roteiro({{Servico::Consulta, chave, {}, {.mensagem = resposta("urn:a-b")}}});
  ASSERT_TRUE(t.nfe.Consultar(chave, true)) << base::Join(log, "\n");
  ASSERT_EQ(Servico().procEventoNFe().Count(), 1);
  EXPECT_THAT(Arquivos(), Contains(EndsWith("-procEventoNFe.xml")));
}

TEST_F(Consulta, DigestValueComparadoComoEsta) {
  const std::string chave = Carregar(530);
  const std::string digest = Notas().Items(0).NFe().signature.DigestValue;
  std::string outraCaixa = digest;
  for (char& c : outraCaixa) c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                                             : static_cast<char>(std::toupper(c));
  ASSERT_NE(outraCaixa, digest);
  // Base64 is case-sensitive: the same letters in another case are another digest.
  fake.Roteiro({{Servico::Consulta, chave, {}, {.cStat = 100, .digVal = outraCaixa}}});
  EXPECT_EQ(MensagemDe([&] { t.nfe.Consultar(); }), "DigestValue do documento " + chave + " não confere.");
  EXPECT_THAT(Notas().Items(0).XMLOriginal(), Not(HasSubstr("<nfeProc")));
  // The same digest passes.
  fake.Roteiro({{Servico::Consulta, chave, {}, {.cStat = 100, .digVal = digest}}});
  EXPECT_TRUE(t.nfe.Consultar());
  EXPECT_THAT(Notas().Items(0).XMLOriginal(), HasSubstr("<nfeProc"));
}

TEST_F(Consulta, ProtocoloComApostrofosESerializadoDeNovo) {
  // A protocol written with apostrophes for its quotes and an apostrophe in its text:
  // the nfeProc has double quotes and the text as it was.
  const std::string chave = Carregar(540);
  fake.RegistrarNota(NFeAssinada(), 100);
  std::string protocolo = fake.ProtNFe(chave);
  protocolo = base::ReplaceAll(protocolo, "<protNFe versao=\"4.00\"", "<protNFe versao='4.00'");
  protocolo = base::ReplaceAll(protocolo, "Autorizado o uso da NF-e", "Autorizado o uso (emitente D'Ávila)");
  ASSERT_THAT(protocolo, HasSubstr("versao='4.00'"));
  const std::string mensagem = std::string("<retConsSitNFe xmlns=\"") + kNamespaceNFe +
                               "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>BA-1</verAplic><cStat>100</cStat>"
                               "<xMotivo>Autorizado o uso da NF-e</xMotivo><cUF>29</cUF><dhRecbto>"
                               "2024-05-07T10:00:00-03:00</dhRecbto><chNFe>" + chave + "</chNFe>" + protocolo +
                               "</retConsSitNFe>";
  fake.Roteiro({{Servico::Consulta, chave, {}, {.mensagem = mensagem}}});
  ASSERT_TRUE(t.nfe.Consultar());
  const std::string& proc = Notas().Items(0).XMLOriginal();
  EXPECT_THAT(proc, HasSubstr("<protNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"));
  EXPECT_THAT(proc, HasSubstr("<xMotivo>Autorizado o uso (emitente D'Ávila)</xMotivo>"));
  EXPECT_THAT(nfce_teste::ValidarEsquema(proc, "procNFe_v4.00.xsd"), IsEmpty());
}

// Some SEFAZ states write the answer under a prefix (ns2:) and sign the protocol as
// written, so: the protocol is kept as it came, prefix and namespaces and all, and in
// the nfeProc the note gets both signatures verify (xmlsec1 says so of SEFAZ's, over
// infProt, and of the shop's, over infNFe), the document stays valid, and the note
// counts as authorised.
TEST_F(Consulta, ProtocoloAssinadoComPrefixoMantemAAssinaturaDaSefaz) {
  const std::string chave = Carregar(545);
  fake.RegistrarNota(NFeAssinada(), 100);
  const std::string protocolo = fake.ProtNFe(chave);
  const std::string id = DUDeDFeUtil::LocalizarURIReferencia(protocolo, "infProt");
  ASSERT_FALSE(id.empty());
  // The message under the prefix, the protocol carrying a signature to be made.
  const std::string prefixado = base::ReplaceAll(base::ReplaceAll(protocolo, "</", "\x01"), "<", "<ns2:");
  const std::string modelo =
      std::string("<ns2:retConsSitNFe xmlns:ns2=\"") + kNamespaceNFe +
      "\" versao=\"4.00\"><ns2:tpAmb>2</ns2:tpAmb><ns2:verAplic>BA-1</ns2:verAplic><ns2:cStat>100</ns2:cStat>"
      "<ns2:xMotivo>Autorizado o uso da NF-e</ns2:xMotivo><ns2:cUF>29</ns2:cUF><ns2:dhRecbto>2024-05-07T10:00:00-03:00"
      "</ns2:dhRecbto><ns2:chNFe>" + chave + "</ns2:chNFe>" +
      base::ReplaceAll(base::ReplaceAll(prefixado, "\x01", "</ns2:"), "</ns2:protNFe>",
                       DUDeDFeUtil::MontarModeloAssinatura(id, true, "", dgstSHA1, "", false) + "</ns2:protNFe>") +
      "</ns2:retConsSitNFe>";
  const testpki::Certificado sefaz =
      testpki::Autoridade::Padrao().Emitir(testpki::ECNPJ("SECRETARIA DA FAZENDA DA BAHIA", "13937073000156"));
  const auto saida = t.pasta.Caminho() / "resposta-assinada.xml";
  const auto assinatura = testpki::Executar(
      "xmlsec1", {"--sign", "--privkey-pem",
                  t.pasta.Escrever("sefaz.key", sefaz.ChavePem()).string() + "," +
                      t.pasta.Escrever("sefaz.pem", sefaz.Pem()).string(),
                  "--id-attr:Id", "infProt", "--output", saida.string(), t.pasta.Escrever("modelo.xml", modelo).string()});
  ASSERT_EQ(assinatura.codigo, 0) << assinatura.saida;
  const std::string mensagem = base::ReadFileBytes(saida);
  ASSERT_THAT(mensagem, HasSubstr("<ns2:infProt Id=\"" + id + "\">"));

  fake.Roteiro({{Servico::Consulta, chave, {}, {.mensagem = mensagem}}});
  ASSERT_TRUE(t.nfe.Consultar()) << base::Join(log, "\n");
  const NotaFiscal& nota = Notas().Items(0);
  EXPECT_EQ(nota.cStat(), 100);
  const std::string& proc = nota.XMLOriginal();
  ASSERT_THAT(proc, HasSubstr("<nfeProc"));
  EXPECT_THAT(proc, HasSubstr("<ns2:infProt Id=\"" + id + "\">"));
  EXPECT_THAT(nfce_teste::ValidarEsquema(proc, "procNFe_v4.00.xsd"), IsEmpty());
  const auto doProtocolo = testpki::Executar(
      "xmlsec1", {"--verify", "--insecure", "--id-attr:Id", "infProt", "--node-xpath",
                  "//*[local-name()='protNFe']/*[local-name()='Signature']",
                  t.pasta.Escrever("proc-protocolo.xml", proc).string()});
  EXPECT_EQ(doProtocolo.codigo, 0) << doProtocolo.saida;
  const auto daNota = Xmlsec1(proc, "infNFe");
  EXPECT_EQ(daNota.codigo, 0) << daNota.saida;
  EXPECT_TRUE(pcnProcNFe::NotaDoDocumento(proc).DaNota(chave));
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

TEST_F(Consulta, CadaFalhaDaTrocaChegaComSuaMensagem) {
  const std::string chave = Carregar(550);
  const std::string sem_cStat = std::string("<retConsSitNFe xmlns=\"") + kNamespaceNFe +
                                "\" versao=\"4.00\"><tpAmb>2</tpAmb><xMotivo>sem status</xMotivo></retConsSitNFe>";
  const std::string data_ruim = std::string("<retConsSitNFe xmlns=\"") + kNamespaceNFe +
                                "\" versao=\"4.00\"><tpAmb>2</tpAmb><cStat>217</cStat><xMotivo>x</xMotivo>"
                                "<dhRecbto>ontem</dhRecbto></retConsSitNFe>";
  // Twelve megabytes of elements whose attributes hold 4 KB each, in an event, under
  // every bound of a consultation answer: libxml2 stops at them.
  std::string atributosLongos = amostras::RaizDe(chave, "", "<b a=\"" + std::string(4000, 'v') + "\"/>", 12u << 20);
  atributosLongos.insert(atributosLongos.find("<b "), "<procEventoNFe>");
  atributosLongos.insert(atributosLongos.rfind("</retConsSitNFe>"), "</procEventoNFe>");
  const std::string url = fake.Url(Servico::Consulta, "NFCe", 'H', "BA");
  struct Caso {
    const char* nome;
    Resposta roteiro;
    std::string inicio;  // of the message
    std::string contem;
    bool tempo = false;  // EDUDeDFeExceptionTimeOut
  };
  const Caso casos[] = {
      {"HTTP 500 com falha SOAP",
       {.falha = Falha::Http500, .textoFalha = "Servidor indisponível"},
       "Erro Interno: 0\r\nErro HTTP: 500\r\nURL: " + url + "\r\n",
       "<soap:Text xml:lang=\"pt-BR\">Servidor indisponível</soap:Text>"},
      {"sem o elemento de resultado",
       {.falha = Falha::SemResultado},
       "Erro ao obter resposta do webservice.\r\n<?xml",
       "<soap:Body></soap:Body>"},
      // An answer the reader cannot use fails as an empty one: a status 0 must never
      // read as "SEFAZ does not know this note".
      {"resposta sem cStat", {.mensagem = sem_cStat}, "Erro ao obter resposta do webservice.\r\n<?xml", "sem status"},
      {"resposta ilegível", {.mensagem = data_ruim}, "Erro ao obter resposta do webservice.\r\n<?xml", "ontem"},
      {"resposta que o parser não lê", {.mensagem = atributosLongos},
       "Erro ao obter resposta do webservice.\r\nResposta ilegível: internal error: Huge input lookup\r\n<?xml",
       "bytes da resposta não mostrados]"},
      {"conexão derrubada", {.falha = Falha::QuedaConexao}, "Erro Interno: ", "URL: " + url},
      {"silêncio além do tempo", {.falha = Falha::Silencio}, "Connection Time Out", "", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The silence is waited out for far longer than a loaded machine's TLS handshake
    // takes, so the request surely reaches the fake before the client gives up.
    Conf().WebServices().SetTimeOut(c.tempo ? 20000 : testsrv::kTempoFolgadoMs);
    fake.LimparRoteiro();
    fake.Roteiro({{Servico::Consulta, chave, {}, c.roteiro}});
    bool tempoEsgotado = false;
    std::string mensagem;
    try {
      t.nfe.Consultar();
    } catch (const EDUDeDFeExceptionTimeOut& e) {
      tempoEsgotado = true;
      mensagem = e.Message();
    } catch (const EDUDeDFeException& e) {
      mensagem = e.Message();
    }
    EXPECT_EQ(tempoEsgotado, c.tempo);
    EXPECT_THAT(mensagem, StartsWith(c.inicio));
    EXPECT_THAT(mensagem, HasSubstr(c.contem));
    EXPECT_EQ(Servico().cStat(), 0);
    // Logged before it was raised.
    EXPECT_THAT(log, Contains("ERRO: " + mensagem));
  }
  // The silent fake may still be recording the request the client gave up on.
  EXPECT_TRUE(fake.AguardarPedidos(7));
  EXPECT_EQ(fake.Pedidos(Servico::Consulta).size(), 7u);

  // A handshake without the client certificate is refused before any request.
  fake.LimparRoteiro();
  fake.LimparPedidos();
  Conf().WebServices().SetTimeOut(testsrv::kTempoFolgadoMs);
  Conf().Certificados().SetDadosPFX("");
  const std::string mensagem = MensagemDe([&] { t.nfe.Consultar(); });
  EXPECT_THAT(mensagem, StartsWith("Erro Interno: "));
  EXPECT_THAT(mensagem, HasSubstr("URL: " + url));
  EXPECT_THAT(fake.Pedidos(), IsEmpty());
}

// An answer that would cost far more to read, or to keep, than its size is refused:
// before the parser is given it, one of an element of 100,000 attributes (1.1 MB),
// which would hold the parser for minutes, also where the envelope is parsed
// for a "<!DOCTYPE" (here in a comment); once read, one whose first signed part would
// take a prefix of 1 MB, or an xml:lang of 1 MB, from around it, as each of its 300
// would (300 MB kept of a 1 MB answer). The message raised and logged says why, and
// nothing of the answer is taken for SEFAZ's word.
TEST_F(Consulta, RespostaQueCustariaMuitoMaisQueSeuTamanhoERecusadaComOMotivo) {
  const std::string chave = Carregar(560);
  const auto resposta = [&](const std::string& naRaiz, int eventos) {
    return amostras::RetConsSitCancelada(chave, naRaiz, eventos);
  };
  const std::string cem_mil = amostras::Atributos(100000);
  const std::string mega(1 << 20, 'u');
  const std::string em_volta = "XML com mais de 2048 bytes de declarações de namespace e atributos xml: em volta da "
                               "parte assinada retEvento";
  const std::string atributos = "XML com mais de 256 atributos no elemento retConsSitNFe";
  const struct Caso {
    const char* nome;
    std::string mensagem;
    std::string motivo;
  } casos[] = {
      {"prefixo de 1 MB que nada usa, 300 eventos", resposta(" xmlns:p=\"" + mega + "\"", 300), em_volta},
      {"xml:lang de 1 MB, 300 eventos", resposta(" xml:lang=\"" + mega + "\"", 300), em_volta},
      {"100.000 atributos", resposta(cem_mil, 1), atributos},
      {"100.000 atributos, \"<!DOCTYPE\" num comentário", "<!-- <!DOCTYPE x> -->" + resposta(cem_mil, 1),
       atributos},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    fake.LimparRoteiro();
    fake.Roteiro({{Servico::Consulta, chave, {}, {.mensagem = c.mensagem}}});
    log.clear();
    const std::string mensagem = MensagemDe([&] { t.nfe.Consultar(); });
    EXPECT_EQ(mensagem, "Erro ao obter resposta do webservice.\r\nResposta recusada: " + c.motivo +
                            ", o que nenhuma resposta da SEFAZ tem.");
    EXPECT_THAT(log, Contains("ERRO: " + mensagem));
    EXPECT_EQ(Servico().cStat(), 0);
    EXPECT_EQ(Servico().RetWS(), "");
    EXPECT_EQ(Notas().Items(0).XMLOriginal().find("protNFe"), std::string::npos);
  }
}

}  // namespace

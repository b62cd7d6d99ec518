// An answer that names another note beside the one asked about, against the fake SEFAZ
// over TLS: on the synchronous send, the receipt poll, the consultation (with the note
// loaded and without) and the event, a protocol or registration that carries a second
// infProt, infEvento or key, nested anywhere, or that comes beside another note's, is
// refused whole: no nfeProc, no procEventoNFe, no file and no status that could pass
// for the note's. A receipt answer gives no protocol from a comment, a CDATA section or
// a declaration, and an answer that declares a document type is refused for it. Another
// note's protocol hidden in the note's own is not kept in its nfeProc (a comment, a
// processing instruction) or refuses the answer (a CDATA section, text beside the
// protocol's elements).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "base/system.h"
#include "dfe/events/evento_nfe.h"
#include "dfe/webservices/autorizacao.h"
#include "dfe/webservices/consulta.h"
#include "dfe/webservices/envio_evento.h"
#include "dfe/webservices/webservices.h"
#include "tests/dfe/webservices/apoio_fake.h"

namespace {

using namespace fakesefaz;
using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;
using dfeteste::MensagemDe;

const std::string kNS = kNamespaceNFe;

std::string Cabecalho(int cStat, const std::string& xMotivo) {
  return "<tpAmb>2</tpAmb><verAplic>SVRS202405</verAplic><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" +
         xMotivo + "</xMotivo><cUF>29</cUF><dhRecbto>2024-05-07T10:00:00-03:00</dhRecbto>";
}

std::string RetEnviNFe(const std::string& protocolos) {
  return "<retEnviNFe xmlns=\"" + kNS + "\" versao=\"4.00\">" + Cabecalho(104, "Lote processado") + protocolos +
         "</retEnviNFe>";
}

std::string RetConsReciNFe(const std::string& antes, const std::string& protocolos) {
  return antes + "<retConsReciNFe xmlns=\"" + kNS +
         "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SVRS202405</verAplic><nRec>291000000000001</nRec>"
         "<cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>29</cUF>"
         "<dhRecbto>2024-05-07T10:00:00-03:00</dhRecbto>" +
         protocolos + "</retConsReciNFe>";
}

std::string RetConsSitNFe(int cStat, const std::string& chave, const std::string& resto) {
  return "<retConsSitNFe xmlns=\"" + kNS + "\" versao=\"4.00\">" + Cabecalho(cStat, "Autorizado o uso da NF-e") +
         "<chNFe>" + chave + "</chNFe>" + resto + "</retConsSitNFe>";
}

// The first element of that name in the text from desde on, tags and all.
std::string Elemento(const std::string& texto, const std::string& nome, std::size_t desde = 0) {
  const std::size_t inicio = texto.find("<" + nome, desde);
  const std::size_t fim = texto.find("</" + nome + ">", inicio);
  EXPECT_NE(fim, std::string::npos) << nome;
  return fim == std::string::npos ? std::string() : texto.substr(inicio, fim + nome.size() + 3 - inicio);
}

std::string InfProt(const std::string& protNFe) { return Elemento(protNFe, "infProt"); }

class ProtocoloDeOutraNota : public dfeteste::NoFake {
 protected:
  TWebServices& WS() { return t.nfe.WebServices(); }

  // The note of that number authorised by the fake, and loaded again as it was signed;
  // its key. The fake's protocol of it is SEFAZ's word for it.
  std::string Autorizada(int numero) {
    const std::string chave = Carregar(numero);
    EXPECT_TRUE(t.nfe.Enviar(1, false, true)) << base::Join(log, "\n");
    Carregar(numero);
    return chave;
  }

  // The ways an answer slips another note's protocol into the note's own, given the
  // note's protocol and the other note's.
  struct Adulteracao {
    const char* nome;
    std::string protocolos;  // what the answer holds in place of the note's protocol
  };
  std::vector<Adulteracao> Adulteracoes(const std::string& nosso, const std::string& deOutra,
                                        const std::string& outra) {
    const std::string infOutra = InfProt(deOutra);
    return {
        {"segundo infProt, de outra chave", base::ReplaceAll(nosso, "</infProt>", "</infProt>" + infOutra)},
        {"segunda chNFe no infProt", base::ReplaceAll(nosso, "</chNFe>", "</chNFe><chNFe>" + outra + "</chNFe>")},
        {"chNFe de outra nota fora do infProt",
         base::ReplaceAll(nosso, "</protNFe>", "<adicional><chNFe>" + outra + "</chNFe></adicional></protNFe>")},
        {"infProt de outra nota aninhado no infProt",
         base::ReplaceAll(nosso, "</infProt>", "<adicional>" + infOutra + "</adicional></infProt>")},
        {"protNFe de outra nota ao lado", nosso + deOutra},
    };
  }

  // The note was left as it was loaded: no protocol, no nfeProc in it or in a file.
  void ConferirIntocada() {
    const NotaFiscal& nota = Notas().Items(0);
    EXPECT_EQ(nota.cStat(), 0);
    EXPECT_EQ(nota.NFe().procNFe.nProt, "");
    EXPECT_THAT(nota.XMLOriginal(), Not(HasSubstr("<nfeProc")));
    EXPECT_THAT(Gravados(), Not(Contains(AnyOf(HasSubstr("<nfeProc"), HasSubstr("<NFeDFe")))));
  }

  // The text of every file saved under the scratch folder's documents.
  std::vector<std::string> Gravados() const {
    std::vector<std::string> textos;
    const std::filesystem::path docs = t.pasta.Caminho() / "Docs";
    if (!std::filesystem::exists(docs)) return textos;
    for (const auto& e : std::filesystem::recursive_directory_iterator(docs))
      if (e.is_regular_file()) textos.push_back(base::ReadFileBytes(e.path().string()));
    return textos;
  }
};

TEST_F(ProtocoloDeOutraNota, EnvioSincronoEConsultaDoReciboRecusamOProtocolo) {
  base::ScopedClock fixo(std::make_shared<base::FakeClock>(base::EncodeDateTime(2024, 5, 7, 10, 0, 0)));
  const std::string outra = Autorizada(801);
  const std::string chave = Autorizada(802);
  const std::string nosso = fake.ProtNFe(chave);
  ASSERT_THAT(nosso, HasSubstr("<chNFe>" + chave + "</chNFe>"));
  Salvar();
  for (const bool recibo : {false, true}) {
    for (const Adulteracao& a : Adulteracoes(nosso, fake.ProtNFe(outra), outra)) {
      SCOPED_TRACE(std::string(recibo ? "consulta do recibo: " : "envio síncrono: ") + a.nome);
      Carregar(802);
      fake.LimparRoteiro();
      if (recibo) {
        fake.Roteiro({{Servico::Autorizacao, chave, {}, {.cStat = 103}},
                      {Servico::RetAutorizacao, chave, {}, {.mensagem = RetConsReciNFe("", a.protocolos)}}});
      } else {
        fake.Roteiro({{Servico::Autorizacao, chave, {}, {.mensagem = RetEnviNFe(a.protocolos)}}});
      }
      EXPECT_THAT(MensagemDe([&] { t.nfe.Enviar(3, false, true); }),
                  AnyOf(HasSubstr("outra NF-e"), HasSubstr("(chNFe não confere)")));
      EXPECT_EQ(WS().Enviar().Protocolo(), "");
      EXPECT_LE(WS().Enviar().cStat(), recibo ? 103 : 0);
      EXPECT_EQ(WS().Retorno().cStat(), 0);
      EXPECT_EQ(WS().Retorno().Protocolo(), "");
      ConferirIntocada();
    }
  }
  // The same answers with the note's protocol alone authorise it, on both roads.
  for (const bool recibo : {false, true}) {
    SCOPED_TRACE(recibo);
    Carregar(802);
    fake.LimparRoteiro();
    if (recibo) {
      fake.Roteiro({{Servico::Autorizacao, chave, {}, {.cStat = 103}},
                    {Servico::RetAutorizacao, chave, {}, {.mensagem = RetConsReciNFe("", nosso)}}});
    } else {
      fake.Roteiro({{Servico::Autorizacao, chave, {}, {.mensagem = RetEnviNFe(nosso)}}});
    }
    ASSERT_TRUE(t.nfe.Enviar(3, false, true)) << base::Join(log, "\n");
    EXPECT_EQ(Notas().Items(0).cStat(), 100);
    EXPECT_THAT(nfce_teste::ValidarEsquema(Notas().Items(0).XMLOriginal(), "procNFe_v4.00.xsd"), IsEmpty());
  }
}

TEST_F(ProtocoloDeOutraNota, ConsultaDoReciboNaoTomaProtocoloEscondidoNemDeclarado) {
  // The substring reader took the first "<protNFe" of the text, wherever it stood.
  base::ScopedClock fixo(std::make_shared<base::FakeClock>(base::EncodeDateTime(2024, 5, 7, 10, 0, 0)));
  const std::string chave = Autorizada(811);
  const std::string nosso = fake.ProtNFe(chave);
  struct Caso {
    const char* nome;
    std::string antes, protocolos;
    const char* mensagem;
  };
  const Caso casos[] = {
      {"num comentário", "", "<!--" + nosso + "-->", "Nota(s) não confirmadas"},
      {"numa seção CDATA", "", "<xMsg><![CDATA[" + nosso + "]]></xMsg>", "Nota(s) não confirmadas"},
      {"numa declaração de entidade", "<!DOCTYPE retConsReciNFe [<!ENTITY p '" + nosso + "'>]>", "",
       "declaração de tipo de documento (DOCTYPE)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Carregar(811);
    fake.LimparRoteiro();
    fake.Roteiro({{Servico::Autorizacao, chave, {}, {.cStat = 103}},
                  {Servico::RetAutorizacao, chave, {}, {.mensagem = RetConsReciNFe(c.antes, c.protocolos)}}});
    EXPECT_THAT(MensagemDe([&] { t.nfe.Enviar(4, false, true); }), HasSubstr(c.mensagem));
    EXPECT_EQ(WS().Retorno().NFeRetorno().ProtDFe.Count(), 0);
    ConferirIntocada();
  }
}

TEST_F(ProtocoloDeOutraNota, ConsultaRecusaProtocoloOuEventoDeOutraNota) {
  const std::string outra = Autorizada(821);
  const std::string chave = Autorizada(822);
  const std::string nosso = fake.ProtNFe(chave);
  const std::string eventoDeOutra = fake.ProcEventoNFe(outra);
  const std::string eventoNosso = fake.ProcEventoNFe(chave);
  ASSERT_THAT(eventoNosso, HasSubstr("<chNFe>" + chave + "</chNFe>"));
  struct Caso {
    std::string nome;
    std::string resposta;
  };
  std::vector<Caso> casos;
  for (const Adulteracao& a : Adulteracoes(nosso, fake.ProtNFe(outra), outra))
    casos.push_back({a.nome, RetConsSitNFe(100, chave, a.protocolos)});
  casos.push_back({"cancelamento de outra nota", RetConsSitNFe(101, chave, nosso + eventoDeOutra)});
  // The registration of the note's event names a second note, or holds another's.
  const std::size_t registro = eventoNosso.find("<retEvento");
  const std::string infRegistro = Elemento(eventoNosso, "infEvento", registro);
  ASSERT_THAT(infRegistro, HasSubstr("<chNFe>" + chave + "</chNFe>"));
  const std::string infRegistroDeOutra = Elemento(eventoDeOutra, "infEvento", eventoDeOutra.find("<retEvento"));
  const auto comRegistro = [&](const std::string& inf) {
    return RetConsSitNFe(101, chave, nosso + eventoNosso.substr(0, registro) +
                                         base::ReplaceAll(eventoNosso.substr(registro), infRegistro, inf));
  };
  casos.push_back({"registro do evento com segunda chNFe",
                   comRegistro(base::ReplaceAll(infRegistro, "</chNFe>", "</chNFe><chNFe>" + outra + "</chNFe>"))});
  casos.push_back({"registro do evento com segundo infEvento", comRegistro(infRegistro + infRegistroDeOutra)});

  Salvar();
  for (const bool carregada : {true, false}) {
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(carregada ? "nota carregada: " : "só a chave: ") + c.nome);
      Carregar(822);
      fake.LimparRoteiro();
      fake.Roteiro({{Servico::Consulta, chave, {}, {.mensagem = c.resposta}}});
      const std::string mensagem = MensagemDe([&] { carregada ? t.nfe.Consultar() : t.nfe.Consultar(chave); });
      EXPECT_THAT(mensagem, HasSubstr(chave));
      EXPECT_EQ(WS().Consulta().cStat(), 0);
      EXPECT_EQ(WS().Consulta().Protocolo(), "");
      EXPECT_EQ(WS().Consulta().protNFe().nProt, "");
      EXPECT_EQ(WS().Consulta().procEventoNFe().Count(), 0);
      if (carregada) ConferirIntocada();
    }
  }
  // The note's own protocol and event, alone, are taken.
  fake.LimparRoteiro();
  Carregar(822);
  fake.Roteiro({{Servico::Consulta, chave, {}, {.mensagem = RetConsSitNFe(101, chave, nosso + eventoNosso)}}});
  ASSERT_TRUE(t.nfe.Consultar()) << base::Join(log, "\n");
  EXPECT_EQ(WS().Consulta().cStat(), 101);
  EXPECT_EQ(WS().Consulta().procEventoNFe().Count(), 1);
  EXPECT_THAT(Notas().Items(0).XMLOriginal(), HasSubstr("<nfeProc"));
}

TEST_F(ProtocoloDeOutraNota, EventoRecusaRegistroQueNomeiaOutraNota) {
  const std::string outra = Carregar(831);
  const std::string chave = Autorizada(832);
  Notas().Clear();
  Salvar();
  const std::string infEvento =
      "<infEvento Id=\"ID291240000000001\"><tpAmb>2</tpAmb><verAplic>SVRS202405</verAplic><cOrgao>29</cOrgao>"
      "<cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" +
      chave +
      "</chNFe><tpEvento>110110</tpEvento><xEvento>Carta de Correcao</xEvento><nSeqEvento>1</nSeqEvento>"
      "<dhRegEvento>2024-05-07T10:31:00-03:00</dhRegEvento><nProt>129240000000001</nProt></infEvento>";
  const std::string infOutra = base::ReplaceAll(infEvento, chave, outra);
  const auto resposta = [](const std::string& retEvento) {
    return "<retEnvEvento xmlns=\"" + kNS +
           "\" versao=\"1.00\"><idLote>8</idLote><tpAmb>2</tpAmb><verAplic>SVRS202405</verAplic><cOrgao>29</cOrgao>"
           "<cStat>128</cStat><xMotivo>Lote de Evento Processado</xMotivo><retEvento versao=\"1.00\">" +
           retEvento + "</retEvento></retEnvEvento>";
  };
  struct Caso {
    const char* nome;
    std::string retEvento;
    const char* mensagem = "outra NF-e";
  };
  const Caso casos[] = {
      {"segunda chNFe no infEvento",
       base::ReplaceAll(infEvento, "</chNFe>", "</chNFe><chNFe>" + outra + "</chNFe>")},
      {"segundo infEvento, de outra nota", infEvento + infOutra},
      {"infEvento de outra nota aninhado", base::ReplaceAll(infEvento, "</infEvento>", "<adicional>" + infOutra +
                                                                                           "</adicional></infEvento>")},
      {"retEvento de outra nota ao lado", infEvento + "</retEvento><retEvento versao=\"1.00\">" + infOutra},
      {"infEvento de outra nota numa seção CDATA",
       base::ReplaceAll(infEvento, "</infEvento>", "<![CDATA[" + infOutra + "]]></infEvento>"),
       "Resposta do lote de eventos com texto fora dos seus campos, que nenhuma conferência lê: \"<infEvento"},
  };
  const auto carta = [&] {
    t.nfe.EventoNFe().Evento().Clear();
    TInfEvento& e = t.nfe.EventoNFe().Evento().New()->InfEvento;
    e.CNPJ = dfeteste::kCNPJAmostra;
    e.chNFe = chave;
    e.dhEvento = base::EncodeDateTime(2024, 5, 7, 10, 30, 0);
    e.tpEvento = TDUDeTipoEvento::teCCe;
    e.nSeqEvento = 1;
    e.versaoEvento = "1.00";
    e.detEvento.xCorrecao = "Endereço de entrega: Rua das Flores, 100";
    e.detEvento.SetxCondUso("");
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    carta();
    fake.LimparRoteiro();
    fake.Roteiro({{Servico::Evento, chave, {}, {.mensagem = resposta(c.retEvento)}}});
    EXPECT_THAT(MensagemDe([&] { t.nfe.EnviarEvento(8); }), HasSubstr(c.mensagem));
    EXPECT_EQ(WS().EnvEvento().cStat(), 0);
    const TInfEventoCollectionItem& evento = *t.nfe.EventoNFe().Evento().Items(0);
    EXPECT_EQ(evento.RetInfEvento.cStat, 0);
    EXPECT_EQ(evento.RetInfEvento.nProt, "");
    EXPECT_EQ(evento.RetInfEvento.XML, "");
    EXPECT_THAT(Arquivos(), Not(Contains(HasSubstr("procEventoNFe"))));
  }
  // The registration alone is taken, and its document names the note only.
  carta();
  fake.LimparRoteiro();
  fake.Roteiro({{Servico::Evento, chave, {}, {.mensagem = resposta(infEvento)}}});
  ASSERT_TRUE(t.nfe.EnviarEvento(8)) << base::Join(log, "\n");
  const TInfEventoCollectionItem& evento = *t.nfe.EventoNFe().Evento().Items(0);
  EXPECT_EQ(evento.RetInfEvento.cStat, 135);
  EXPECT_THAT(evento.RetInfEvento.XML, AllOf(HasSubstr(chave), Not(HasSubstr(outra))));
  EXPECT_THAT(Arquivos(), Contains(HasSubstr("procEventoNFe")));
}

// Another note's protocol in a comment or a processing instruction of the note's own
// protocol is read by nothing: on the synchronous send, the receipt poll and the
// consultation the note takes its own protocol, and its nfeProc, in memory and in its
// file, keeps none of it; it names no other note and passes its schema. The same
// protocol in a CDATA section, or as text beside the protocol's elements, would be
// kept as text no check read: the answer is refused, naming it, and the note stays as
// it was.
TEST_F(ProtocoloDeOutraNota, ProtocoloEscondidoNaoEGuardado) {
  base::ScopedClock fixo(std::make_shared<base::FakeClock>(base::EncodeDateTime(2024, 5, 7, 10, 0, 0)));
  const std::string outra = Autorizada(851);
  const std::string chave = Autorizada(852);
  const std::string nosso = fake.ProtNFe(chave);
  const std::string infOutra = InfProt(fake.ProtNFe(outra));
  const auto depoisDoNosso = [&](const std::string& escondido) {
    return base::ReplaceAll(nosso, "</infProt>", "</infProt>" + escondido);
  };
  struct Caso {
    const char* nome;
    std::string protocolo;
    bool aceito;
  };
  const Caso casos[] = {
      {"num comentário", depoisDoNosso("<!--" + infOutra + "-->"), true},
      {"numa instrução de processamento", depoisDoNosso("<?registro " + infOutra + "?>"), true},
      {"numa seção CDATA", depoisDoNosso("<![CDATA[" + infOutra + "]]>"), false},
      {"em texto ao lado do infProt", depoisDoNosso(base::XmlEncode(infOutra)), false},
  };
  Salvar();
  for (const char* caminho : {"envio síncrono", "consulta do recibo", "consulta"}) {
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(caminho) + ": " + c.nome);
      Carregar(852);
      fake.LimparRoteiro();
      const std::string via(caminho);
      std::function<void()> pedir;
      if (via == "consulta") {
        fake.Roteiro({{Servico::Consulta, chave, {}, {.mensagem = RetConsSitNFe(100, chave, c.protocolo)}}});
        pedir = [&] { t.nfe.Consultar(); };
      } else if (via == "consulta do recibo") {
        fake.Roteiro({{Servico::Autorizacao, chave, {}, {.cStat = 103}},
                      {Servico::RetAutorizacao, chave, {}, {.mensagem = RetConsReciNFe("", c.protocolo)}}});
        pedir = [&] { t.nfe.Enviar(5, false, true); };
      } else {
        fake.Roteiro({{Servico::Autorizacao, chave, {}, {.mensagem = RetEnviNFe(c.protocolo)}}});
        pedir = [&] { t.nfe.Enviar(5, false, true); };
      }
      if (!c.aceito) {
        EXPECT_THAT(MensagemDe(pedir), AllOf(HasSubstr("com texto fora dos seus campos"), HasSubstr(chave),
                                             HasSubstr("<infProt Id=\"")));
        ConferirIntocada();
        continue;
      }
      pedir();
      const NotaFiscal& nota = Notas().Items(0);
      EXPECT_EQ(nota.cStat(), 100) << base::Join(log, "\n");
      EXPECT_THAT(nota.XMLOriginal(), AllOf(HasSubstr("<nfeProc"), HasSubstr(InfProt(nosso)), Not(HasSubstr(outra))));
      EXPECT_THAT(nota.NFe().procNFe.XML_prot, Not(HasSubstr(outra)));
      EXPECT_THAT(nfce_teste::ValidarEsquema(nota.XMLOriginal(), "procNFe_v4.00.xsd"), IsEmpty());
      EXPECT_THAT(Gravados(), AllOf(Contains(HasSubstr("<nfeProc")), Each(Not(HasSubstr(outra)))));
    }
  }
}

TEST_F(ProtocoloDeOutraNota, RespostaComDoctypeOuGrandeNaoEEcoadaInteira) {
  const std::string chave = Carregar(841);
  const std::string entidades = "<!DOCTYPE retConsSitNFe [<!ENTITY e \"" + std::string(3000, 'x') + "\">]>";
  const std::string ilegivel = "<retConsSitNFe xmlns=\"" + kNS +
                               "\" versao=\"4.00\"><tpAmb>2</tpAmb><cStat>217</cStat><xMotivo>x</xMotivo><dhRecbto>" +
                               std::string(100000, 'y') + "</dhRecbto></retConsSitNFe>";
  struct Caso {
    const char* nome;
    std::string mensagem;
    std::string motivo;
  };
  const Caso casos[] = {
      {"DOCTYPE na resposta", entidades + RetConsSitNFe(100, chave, "<xObs>&e;</xObs>"),
       "Resposta recusada: traz uma declaração de tipo de documento (DOCTYPE)"},
      {"resposta grande que o leitor recusa", ilegivel, "bytes da resposta não mostrados"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    fake.LimparRoteiro();
    fake.Roteiro({{Servico::Consulta, chave, {}, {.mensagem = c.mensagem}}});
    const std::string mensagem = MensagemDe([&] { t.nfe.Consultar(); });
    EXPECT_THAT(mensagem, StartsWith("Erro ao obter resposta do webservice.\r\n"));
    EXPECT_THAT(mensagem, HasSubstr(c.motivo));
    EXPECT_THAT(mensagem, Not(HasSubstr(std::string(3000, 'x'))));
    EXPECT_LT(mensagem.size(), 2500u);
    EXPECT_EQ(WS().Consulta().cStat(), 0);
  }
}

}  // namespace

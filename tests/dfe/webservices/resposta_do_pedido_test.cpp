// Every SEFAZ answer is checked against the request it answers before anything is taken
// from it: a protocol of another key, from the other environment or from none, without
// nProt or digVal or with another note's digest, in the answer to the send or in the
// receipt poll after it; an invalidation of another state or range, or homologated
// without protocol; an event answered from the other environment, or for another key,
// type or sequence. Each is refused with a message naming what disagreed, the note (or
// the range, or the event) stays as it was, and nothing is left that reads as a result.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/system.h"
#include "dfe/events/evento_nfe.h"
#include "dfe/webservices/autorizacao.h"
#include "dfe/webservices/consulta.h"
#include "dfe/webservices/distribuicao_dfe.h"
#include "dfe/webservices/envio_evento.h"
#include "dfe/webservices/inutilizacao.h"
#include "dfe/webservices/webservices.h"
#include "tests/dfe/webservices/apoio_fake.h"

namespace {

using namespace fakesefaz;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using dfeteste::MensagemDe;

// A protNFe as SEFAZ writes it; an empty field is left out.
struct Prot {
  std::string tpAmb = "2";
  std::string chave{};
  std::string nProt = "129240000000777";
  std::string digVal{};
  std::string cStat = "100";
};

std::string Campo(const std::string& nome, const std::string& valor) {
  return valor.empty() ? "" : "<" + nome + ">" + valor + "</" + nome + ">";
}

std::string ProtNFe(const Prot& p) {
  return "<protNFe versao=\"4.00\"><infProt>" + Campo("tpAmb", p.tpAmb) + "<verAplic>BA-1</verAplic>" +
         Campo("chNFe", p.chave) + "<dhRecbto>2024-05-07T10:00:00-03:00</dhRecbto>" + Campo("nProt", p.nProt) +
         Campo("digVal", p.digVal) + Campo("cStat", p.cStat) +
         "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
}

std::string Raiz(const std::string& nome) {
  return "<" + nome + " xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"4.00\">";
}

std::string RetEnviNFe(const std::string& tpAmb, const std::string& protocolo) {
  return Raiz("retEnviNFe") + Campo("tpAmb", tpAmb) +
         "<verAplic>BA-1</verAplic><cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>29</cUF>"
         "<dhRecbto>2024-05-07T10:00:00-03:00</dhRecbto>" +
         protocolo + "</retEnviNFe>";
}

std::string RetConsReciNFe(const std::string& tpAmb, const std::string& protocolo) {
  return Raiz("retConsReciNFe") + Campo("tpAmb", tpAmb) +
         "<verAplic>BA-1</verAplic><nRec>291000000000001</nRec><cStat>104</cStat>"
         "<xMotivo>Lote processado</xMotivo><cUF>29</cUF><dhRecbto>2024-05-07T10:00:00-03:00</dhRecbto>" +
         protocolo + "</retConsReciNFe>";
}

std::string RetConsSitNFe(const std::string& tpAmb, const std::string& chave, const std::string& protocolo) {
  return Raiz("retConsSitNFe") + "<tpAmb>" + tpAmb +
         "</tpAmb><verAplic>BA-1</verAplic><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"
         "<cUF>29</cUF><dhRecbto>2024-05-07T10:00:00-03:00</dhRecbto>" +
         Campo("chNFe", chave) + protocolo + "</retConsSitNFe>";
}

class RespostaDoPedido : public dfeteste::NoFake {
 protected:
  TWebServices& WS() { return t.nfe.WebServices(); }
  std::string Digest() { return Notas().Items(0).NFe().signature.DigestValue; }
  // Another well-formed digest of the same length.
  std::string OutroDigest() {
    std::string d = Digest();
    d[0] = d[0] == 'A' ? 'B' : 'A';
    return d;
  }
};

// The protocol comes in the answer to the send, or, when the send is answered with a
// receipt (103), in the poll that follows: either way it is held to the note sent, and
// a refused one leaves neither the send nor the poll with a status or protocol that
// could pass for the batch's result; the send's reason says what disagreed.
TEST_F(RespostaDoPedido, ProtocoloQueNaoEDaNotaEnviadaNaoAAutoriza) {
  base::ScopedClock fixo(std::make_shared<base::FakeClock>(base::EncodeDateTime(2024, 5, 7, 10, 0, 0)));
  struct Caso {
    const char* nome;
    std::string tpAmb;  // of the answer
    std::function<std::string(const std::string& chave, const std::string& outra)> protocolo;
    std::string erro;  // with "%c" for the note's key, "%o" for the other one
  };
  const std::vector<Caso> casos = {
      {"protocolo de outra nota", "2",
       [this](const std::string&, const std::string& o) { return ProtNFe({.chave = o, .digVal = Digest()}); },
       "Protocolo da chave %o não pertence ao documento %c (chNFe não confere)."},
      {"resposta do ambiente de produção", "1",
       [this](const std::string& c, const std::string&) {
         return ProtNFe({.tpAmb = "1", .chave = c, .digVal = Digest()});
       },
       "Resposta do ambiente de produção (tpAmb 1) a um pedido do ambiente de homologação (tpAmb 2)."},
      {"resposta sem tpAmb", "",
       [this](const std::string& c, const std::string&) { return ProtNFe({.chave = c, .digVal = Digest()}); },
       "Resposta sem tpAmb a um pedido do ambiente de homologação (tpAmb 2)."},
      {"protocolo do ambiente de produção", "2",
       [this](const std::string& c, const std::string&) {
         return ProtNFe({.tpAmb = "1", .chave = c, .digVal = Digest()});
       },
       "Protocolo do documento %c com tpAmb 1 (produção) para um documento de tpAmb 2 (homologação)."},
      {"protocolo sem tpAmb", "2",
       [this](const std::string& c, const std::string&) {
         return ProtNFe({.tpAmb = "", .chave = c, .digVal = Digest()});
       },
       "Protocolo do documento %c sem tpAmb para um documento de tpAmb 2 (homologação)."},
      {"sem nProt", "2",
       [this](const std::string& c, const std::string&) {
         return ProtNFe({.chave = c, .nProt = "", .digVal = Digest()});
       },
       "Protocolo de autorização do documento %c sem nProt."},
      {"sem digVal", "2", [](const std::string& c, const std::string&) { return ProtNFe({.chave = c}); },
       "Protocolo de autorização do documento %c sem digVal."},
      {"digVal de outro documento", "2",
       [this](const std::string& c, const std::string&) { return ProtNFe({.chave = c, .digVal = OutroDigest()}); },
       "DigestValue do documento %c não confere."},
  };
  // The batch answered at once, or with a receipt whose poll brings the protocol.
  const auto roteiro = [](const std::string& chave, bool recibo, const std::string& tpAmb,
                          const std::string& protocolo) -> std::vector<fakesefaz::Caso> {
    if (!recibo) return {{Servico::Autorizacao, chave, {}, {.mensagem = RetEnviNFe(tpAmb, protocolo)}}};
    return {{Servico::Autorizacao, chave, {}, {.cStat = 103}},
            {Servico::RetAutorizacao, chave, {}, {.mensagem = RetConsReciNFe(tpAmb, protocolo)}}};
  };
  int numero = 1100;
  for (const bool recibo : {false, true}) {
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(c.nome) + (recibo ? ", na consulta do recibo" : ""));
      const std::string outra = Carregar(numero + 500);
      const std::string chave = Carregar(++numero);
      const std::string antes = Notas().Items(0).XMLOriginal();
      fake.Roteiro(roteiro(chave, recibo, c.tpAmb, c.protocolo(chave, outra)));
      const std::string erro = base::ReplaceAll(base::ReplaceAll(c.erro, "%c", chave), "%o", outra);
      EXPECT_EQ(MensagemDe([&] { t.nfe.Enviar(1, false, true); }), erro);
      // Nothing reads as an authorisation: no status, no protocol, the note as it was.
      EXPECT_EQ(WS().Enviar().cStat(), 0);
      EXPECT_EQ(WS().Enviar().xMotivo(), erro);
      EXPECT_EQ(WS().Enviar().Protocolo(), "");
      EXPECT_EQ(WS().Retorno().cStat(), 0);
      EXPECT_EQ(WS().Retorno().Protocolo(), "");
      const NotaFiscal& nota = Notas().Items(0);
      EXPECT_EQ(nota.cStat(), 0);
      EXPECT_EQ(nota.NFe().procNFe.nProt, "");
      EXPECT_FALSE(nota.Confirmada());
      EXPECT_EQ(nota.XMLOriginal(), antes);
      fake.LimparRoteiro();
    }
  }
  // The same forms with the note's own protocol authorise it.
  for (const bool recibo : {false, true}) {
    SCOPED_TRACE(recibo);
    const std::string chave = Carregar(++numero);
    fake.Roteiro(roteiro(chave, recibo, "2", ProtNFe({.chave = chave, .digVal = Digest()})));
    ASSERT_TRUE(t.nfe.Enviar(1, false, true)) << base::Join(log, "\n");
    EXPECT_TRUE(Notas().Items(0).Confirmada());
    EXPECT_EQ(Notas().Items(0).NFe().procNFe.tpAmb, TDUDeTipoAmbiente::taHomologacao);
    EXPECT_THAT(nfce_teste::ValidarEsquema(Notas().Items(0).XMLOriginal(), "procNFe_v4.00.xsd"), IsEmpty());
    fake.LimparRoteiro();
  }
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

TEST_F(RespostaDoPedido, ConsultaQueRespondeOutraChaveOuOutroAmbienteERecusada) {
  const std::string outra = Carregar(1201);
  const std::string digestOutra = Digest();
  const std::string chave = Carregar(1202);
  struct Caso {
    const char* nome;
    std::string mensagem;
    std::string erro;
  };
  const Caso casos[] = {
      {"protocolo de outra nota",
       RetConsSitNFe("2", chave, ProtNFe({.chave = outra, .digVal = digestOutra})),
       "Resposta da consulta com protocolo da chave " + outra + " para a chave consultada " + chave + "."},
      {"resposta sobre outra nota",
       RetConsSitNFe("2", outra, ProtNFe({.chave = outra, .digVal = digestOutra})),
       "Resposta da consulta com chNFe " + outra + " para a chave consultada " + chave + "."},
      {"resposta do ambiente de produção",
       RetConsSitNFe("1", chave, ProtNFe({.tpAmb = "1", .chave = chave, .digVal = Digest()})),
       "Resposta do ambiente de produção (tpAmb 1) a um pedido do ambiente de homologação (tpAmb 2)."},
      {"protocolo do ambiente de produção",
       RetConsSitNFe("2", chave, ProtNFe({.tpAmb = "1", .chave = chave, .digVal = Digest()})),
       "Resposta do ambiente de produção (tpAmb 1) a um pedido do ambiente de homologação (tpAmb 2)."},
      {"sem nProt",
       RetConsSitNFe("2", chave, ProtNFe({.chave = chave, .nProt = "", .digVal = Digest()})),
       "Protocolo de autorização da chave " + chave + " sem nProt."},
      {"sem digVal", RetConsSitNFe("2", chave, ProtNFe({.chave = chave})),
       "Protocolo de autorização da chave " + chave + " sem digVal."},
      {"digVal de outro documento", RetConsSitNFe("2", chave, ProtNFe({.chave = chave, .digVal = OutroDigest()})),
       "DigestValue do documento " + chave + " não confere."},
  };
  const std::string antes = Notas().Items(0).XMLOriginal();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    fake.Roteiro({{Servico::Consulta, chave, {}, {.mensagem = c.mensagem}}});
    // The loaded (stored) note is consulted, and by key with no note loaded.
    EXPECT_EQ(MensagemDe([&] { t.nfe.Consultar(); }), c.erro);
    const NotaFiscal& nota = Notas().Items(0);
    EXPECT_EQ(nota.XMLOriginal(), antes);
    EXPECT_EQ(nota.cStat(), 0);
    EXPECT_FALSE(nota.Confirmada());
    fake.LimparRoteiro();
  }
  // By key alone the other note's protocol is refused as well, with no status taken.
  fake.Roteiro({{Servico::Consulta, chave, {}, {.mensagem = casos[0].mensagem}}});
  EXPECT_EQ(MensagemDe([&] { t.nfe.Consultar(chave, false); }), casos[0].erro);
  EXPECT_EQ(WS().Consulta().cStat(), 0);
  EXPECT_EQ(WS().Consulta().protNFe().nProt, "");
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

TEST_F(RespostaDoPedido, InutilizacaoDeOutraFaixaNaoInutilizaAPedida) {
  // The request: CNPJ 33657677000156, 2024, model 65, series 1, numbers 10 to 12.
  struct Faixa {
    std::string cnpj = "33657677000156", ano = "24", mod = "65", serie = "1", ini = "10", fin = "12", tpAmb = "2",
                cUF = "29", nProt = "129240000000888";
    std::string dentro{}, depois{};  // more inside the infInut, and after it
  };
  const auto resposta = [](const Faixa& f) {
    return Raiz("retInutNFe") + "<infInut Id=\"ID292400000000000000000000000000000000000\">" +
           Campo("tpAmb", f.tpAmb) + "<verAplic>BA-1</verAplic><cStat>102</cStat><xMotivo>Inutilização de número "
           "homologado</xMotivo><cUF>" + f.cUF + "</cUF><ano>" + f.ano + "</ano><CNPJ>" + f.cnpj + "</CNPJ><mod>" +
           f.mod + "</mod><serie>" + f.serie + "</serie><nNFIni>" + f.ini + "</nNFIni><nNFFin>" + f.fin +
           "</nNFFin><dhRecbto>2024-05-07T10:00:00-03:00</dhRecbto>" + Campo("nProt", f.nProt) + f.dentro +
           "</infInut>" + f.depois + "</retInutNFe>";
  };
  const std::string inicio = "Resposta da inutilização não confere com o pedido: ";
  const std::string repetida =
      "Resposta da inutilização com mais de um infInut, ou com um campo da faixa repetido ou fora dele.";
  struct Caso {
    const char* nome;
    Faixa faixa;
    std::string erro;
  };
  const Caso casos[] = {
      {"outra série", {.serie = "2"}, inicio + "serie 2 (pedido 1)."},
      {"outra faixa", {.ini = "10", .fin = "13"}, inicio + "nNFFin 13 (pedido 12)."},
      {"outro ano", {.ano = "23"}, inicio + "ano 23 (pedido 24)."},
      {"outro modelo", {.mod = "55"}, inicio + "mod 55 (pedido 65)."},
      {"outro CNPJ", {.cnpj = "11222333000181"}, inicio + "CNPJ 11222333000181 (pedido 33657677000156)."},
      {"outro ambiente", {.tpAmb = "1"},
       "Resposta do ambiente de produção (tpAmb 1) a um pedido do ambiente de homologação (tpAmb 2)."},
      {"sem ambiente", {.tpAmb = ""}, "Resposta sem tpAmb a um pedido do ambiente de homologação (tpAmb 2)."},
      {"outro estado", {.cUF = "35"}, inicio + "cUF 35 (pedido 29)."},
      {"homologada sem protocolo", {.nProt = ""}, "Resposta da inutilização homologada (102) sem nProt."},
      // The range read is the first of each; the document would keep the answer whole.
      {"segundo nNFFin", {.dentro = "<nNFFin>20</nNFFin>"}, repetida},
      {"segundo infInut, de outra faixa",
       {.depois = "<infInut><ano>24</ano><nNFIni>13</nNFIni><nNFFin>20</nNFFin></infInut>"}, repetida},
      {"campo da faixa fora do infInut", {.depois = "<x><serie>2</serie></x>"}, repetida},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    fake.Roteiro({{Servico::Inutilizacao, "", {}, {.mensagem = resposta(c.faixa)}}});
    EXPECT_EQ(MensagemDe([&] {
                t.nfe.Inutilizar("33.657.677/0001-56", "Numeração pulada por falha no sistema", 24, 1, 10, 12);
              }),
              c.erro);
    const TNFeInutilizacao& s = WS().Inutilizacao();
    EXPECT_EQ(s.cStat(), 0);
    EXPECT_EQ(s.Protocolo(), "");
    EXPECT_EQ(s.XML_ProcInutNFe(), "");
    fake.LimparRoteiro();
  }
  // The request's own range, written with a four-digit year, is accepted.
  fake.Roteiro({{Servico::Inutilizacao, "", {}, {.mensagem = resposta({.ano = "2024"})}}});
  EXPECT_TRUE(t.nfe.Inutilizar("33657677000156", "Numeração pulada por falha no sistema", 2024, 1, 10, 12))
      << base::Join(log, "\n");
  EXPECT_EQ(WS().Inutilizacao().cStat(), 102);
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

// A cancellation (110111, sequence 1) answered with the retEvento of another event:
// another type, another sequence, another key, or from the other environment or none.
// It is not this event's answer: the event records nothing and gets no
// procEventoNFe.
TEST_F(RespostaDoPedido, EventoSoTomaARespostaDoProprioEvento) {
  const std::string outra = Carregar(1551);
  const std::string chave = Carregar(1501);
  ASSERT_TRUE(t.nfe.Enviar(1, false, true)) << base::Join(log, "\n");
  Salvar();
  struct RetEvento {
    std::string tpAmbLote = "2", tpAmb = "2", chave{}, tpEvento = "110111", nSeqEvento = "1", cStat = "135";
  };
  const auto retEnvEvento = [&](const RetEvento& r) {
    return "<retEnvEvento xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"1.00\"><idLote>1</idLote>" +
           Campo("tpAmb", r.tpAmbLote) + "<verAplic>BA-1</verAplic><cOrgao>29</cOrgao><cStat>128</cStat>"
           "<xMotivo>Lote de evento processado</xMotivo><retEvento versao=\"1.00\"><infEvento>" +
           Campo("tpAmb", r.tpAmb) + "<verAplic>BA-1</verAplic><cOrgao>29</cOrgao><cStat>" + r.cStat +
           "</cStat><xMotivo>Motivo " + r.cStat + "</xMotivo>" + Campo("chNFe", r.chave.empty() ? chave : r.chave) +
           Campo("tpEvento", r.tpEvento) + Campo("nSeqEvento", r.nSeqEvento) +
           "<dhRegEvento>2024-05-07T10:00:00-03:00</dhRegEvento><nProt>129240000000999</nProt></infEvento>"
           "</retEvento></retEnvEvento>";
  };
  // The cancellation of the note, as the next batch.
  const auto cancelamento = [&] {
    TInfEventoCollection eventos;
    TInfEvento& e = eventos.New()->InfEvento;
    e.CNPJ = Notas().Items(0).NFe().Emit.CNPJCPF;
    e.chNFe = chave;
    e.dhEvento = base::EncodeDateTime(2024, 5, 7, 10, 30, 0);
    e.tpEvento = TDUDeTipoEvento::teCancelamento;
    e.detEvento.xJust = "Cancelamento por erro de digitação";
    t.nfe.EventoNFe().SetEvento(std::move(eventos));
  };
  const std::string semResposta =
      "Resposta do lote de eventos sem retEvento do evento 110111 nSeqEvento 1 da chave " + chave + "; ";
  const std::string daProducao =
      "Resposta do ambiente de produção (tpAmb 1) a um pedido do ambiente de homologação (tpAmb 2).";
  const std::string semAmbiente = "Resposta sem tpAmb a um pedido do ambiente de homologação (tpAmb 2).";
  struct Caso {
    const char* nome;
    RetEvento resposta;
    std::string erro;
  };
  const Caso casos[] = {
      {"outro tipo", {.tpEvento = "110110"}, semResposta + "recebido retEvento com tpEvento 110110."},
      {"outra sequência", {.nSeqEvento = "2"}, semResposta + "recebido retEvento com nSeqEvento 2."},
      {"outra chave", {.chave = outra}, semResposta + "recebido retEvento com chNFe " + outra + "."},
      {"registro sem tipo nem sequência", {.tpEvento = "", .nSeqEvento = ""},
       semResposta + "recebido retEvento com tpEvento (ausente ou desconhecido), nSeqEvento 0."},
      {"lote do ambiente de produção", {.tpAmbLote = "1", .tpAmb = "1"}, daProducao},
      {"evento do ambiente de produção", {.tpAmb = "1"}, daProducao},
      {"lote sem ambiente", {.tpAmbLote = ""}, semAmbiente},
      {"evento sem ambiente", {.tpAmb = ""}, semAmbiente},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    fake.Roteiro({{Servico::Evento, chave, {}, {.mensagem = retEnvEvento(c.resposta)}}});
    cancelamento();
    EXPECT_EQ(MensagemDe([&] { t.nfe.EnviarEvento(1); }), c.erro);
    EXPECT_EQ(WS().EnvEvento().cStat(), 0);
    ASSERT_EQ(t.nfe.EventoNFe().Evento().Count(), 1);
    const TRetInfEvento& registro = t.nfe.EventoNFe().Evento().Items(0)->RetInfEvento;
    EXPECT_EQ(registro.cStat, 0);
    EXPECT_EQ(registro.nProt, "");
    EXPECT_EQ(registro.XML, "");
    for (const std::string& arquivo : Arquivos())
      EXPECT_FALSE(base::EndsStr("-procEventoNFe.xml", arquivo)) << arquivo;
    fake.LimparRoteiro();
  }
  // A refusal may leave type and sequence out: it is the event's answer all the same.
  fake.Roteiro({{Servico::Evento, chave, {}, {.mensagem = retEnvEvento({.tpEvento = "", .nSeqEvento = "",
                                                                            .cStat = "573"})}}});
  cancelamento();
  ASSERT_TRUE(t.nfe.EnviarEvento(1)) << base::Join(log, "\n");
  EXPECT_EQ(t.nfe.EventoNFe().Evento().Items(0)->RetInfEvento.cStat, 573);
  EXPECT_EQ(t.nfe.EventoNFe().Evento().Items(0)->RetInfEvento.XML, "");
  // And the event's own registration is recorded with its procEventoNFe.
  fake.LimparRoteiro();
  fake.Roteiro({{Servico::Evento, chave, {}, {.mensagem = retEnvEvento({})}}});
  cancelamento();
  ASSERT_TRUE(t.nfe.EnviarEvento(1)) << base::Join(log, "\n");
  EXPECT_EQ(t.nfe.EventoNFe().Evento().Items(0)->RetInfEvento.cStat, 135);
  EXPECT_THAT(t.nfe.EventoNFe().Evento().Items(0)->RetInfEvento.XML, HasSubstr("<procEventoNFe"));
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

// In production, where a lenient read takes an absent tpAmb, an answer that names no
// environment is refused all the same, whatever the service.
TEST_F(RespostaDoPedido, RespostaSemAmbienteNaoEDaProducao) {
  Conf().WebServices().SetAmbiente(TDUDeTipoAmbiente::taProducao);
  const std::string chave = Carregar(1601);
  const std::string digest = Digest();
  Notas().Clear();
  const std::string erro = "Resposta sem tpAmb a um pedido do ambiente de produção (tpAmb 1).";
  struct Caso {
    const char* nome;
    Servico servico;
    std::string mensagem;
    std::string erro;
    std::function<void()> pedir;
  };
  const Caso casos[] = {
      {"consulta", Servico::Consulta, RetConsSitNFe("", chave, ProtNFe({.tpAmb = "1", .chave = chave,
                                                                          .digVal = digest})),
       erro, [&] { t.nfe.Consultar(chave, false); }},
      {"protocolo da consulta", Servico::Consulta, RetConsSitNFe("1", chave, ProtNFe({.tpAmb = "", .chave = chave,
                                                                                       .digVal = digest})),
       erro, [&] { t.nfe.Consultar(chave, false); }},
      {"inutilização", Servico::Inutilizacao,
       Raiz("retInutNFe") + "<infInut><verAplic>BA-1</verAplic><cStat>102</cStat><xMotivo>Inutilização de número "
       "homologado</xMotivo><cUF>29</cUF><ano>24</ano><CNPJ>33657677000156</CNPJ><mod>65</mod><serie>1</serie>"
       "<nNFIni>10</nNFIni><nNFFin>12</nNFFin><dhRecbto>2024-05-07T10:00:00-03:00</dhRecbto><nProt>"
       "129240000000888</nProt></infInut></retInutNFe>",
       erro, [&] { t.nfe.Inutilizar("33657677000156", "Numeração pulada por falha no sistema", 24, 1, 10, 12); }},
      {"distribuição", Servico::Distribuicao,
       "<retDistDFeInt xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"1.01\"><verAplic>1.0</verAplic>"
       "<cStat>137</cStat><xMotivo>Nenhum documento localizado</xMotivo><dhResp>2024-05-07T10:00:00-03:00</dhResp>"
       "<ultNSU>000000000000010</ultNSU><maxNSU>000000000000010</maxNSU></retDistDFeInt>",
       erro, [&] { t.nfe.DistribuicaoDFePorUltNSU(29, "33657677000156", "10"); }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    fake.Roteiro({{c.servico, "", {}, {.mensagem = c.mensagem}}});
    EXPECT_EQ(MensagemDe(c.pedir), c.erro);
    fake.LimparRoteiro();
  }
  EXPECT_EQ(WS().Consulta().cStat(), 0);
  EXPECT_EQ(WS().Inutilizacao().cStat(), 0);
  EXPECT_EQ(WS().Inutilizacao().Protocolo(), "");
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

// What a request was sent for is never shown as what an answer said: an answer that is
// refused leaves the service's answer header as empty as before the request, in its
// fields and in the description of the answer the log receives.
TEST_F(RespostaDoPedido, RespostaRecusadaNaoDeixaOPedidoNoCabecalho) {
  const std::string chave = Carregar(1701);
  const std::string digest = Digest();
  Notas().Clear();
  struct Caso {
    const char* nome;
    Servico servico;
    std::string mensagem;
    std::function<void()> pedir;
    std::function<int()> cUF;
  };
  const Caso casos[] = {
      {"consulta", Servico::Consulta,
       RetConsSitNFe("1", chave, ProtNFe({.tpAmb = "1", .chave = chave, .digVal = digest})),
       [&] { t.nfe.Consultar(chave, false); }, [&] { return WS().Consulta().cUF(); }},
      {"inutilização", Servico::Inutilizacao,
       Raiz("retInutNFe") + "<infInut><tpAmb>1</tpAmb><verAplic>BA-1</verAplic><cStat>102</cStat><xMotivo>"
       "Inutilização de número homologado</xMotivo><cUF>29</cUF><ano>24</ano><CNPJ>33657677000156</CNPJ><mod>65"
       "</mod><serie>1</serie><nNFIni>10</nNFIni><nNFFin>12</nNFFin><dhRecbto>2024-05-07T10:00:00-03:00</dhRecbto>"
       "<nProt>129240000000888</nProt></infInut></retInutNFe>",
       [&] { t.nfe.Inutilizar("33657677000156", "Numeração pulada por falha no sistema", 24, 1, 10, 12); },
       [&] { return WS().Inutilizacao().cUF(); }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    log.clear();
    fake.Roteiro({{c.servico, "", {}, {.mensagem = c.mensagem}}});
    EXPECT_EQ(MensagemDe(c.pedir),
              "Resposta do ambiente de produção (tpAmb 1) a um pedido do ambiente de homologação (tpAmb 2).");
    EXPECT_EQ(c.cUF(), 0);
    std::string descricao;
    for (const std::string& linha : log)
      if (linha.rfind("Versão Layout:", 0) == 0) descricao = linha;
    EXPECT_THAT(descricao, HasSubstr("\r\nAmbiente:  \r\n"));
    EXPECT_THAT(descricao, HasSubstr("\r\nUF:  \r\n"));
    fake.LimparRoteiro();
  }
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

}  // namespace

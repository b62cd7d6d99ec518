// Every SEFAZ answer is checked against the request it answers before anything is taken
// from it: a protocol of another key, from the other environment, without nProt or
// digVal or with another note's digest; an invalidation of another range; an event
// answered from the other environment. Each is refused with a message naming what
// disagreed, and the note (or the range) stays as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "dfe/events/evento_nfe.h"
#include "dfe/webservices/autorizacao.h"
#include "dfe/webservices/consulta.h"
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
  return Raiz("retEnviNFe") + "<tpAmb>" + tpAmb +
         "</tpAmb><verAplic>BA-1</verAplic><cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>29</cUF>"
         "<dhRecbto>2024-05-07T10:00:00-03:00</dhRecbto>" +
         protocolo + "</retEnviNFe>";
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

TEST_F(RespostaDoPedido, ProtocoloQueNaoEDaNotaEnviadaNaoAAutoriza) {
  struct Caso {
    const char* nome;
    std::function<std::string(const std::string& chave, const std::string& outra)> mensagem;
    std::string erro;  // with "%c" for the note's key
  };
  const std::vector<Caso> casos = {
      {"resposta do ambiente de produção",
       [this](const std::string& c, const std::string&) {
         return RetEnviNFe("1", ProtNFe({.tpAmb = "1", .chave = c, .digVal = Digest()}));
       },
       "Resposta do ambiente de produção (tpAmb 1) a um pedido do ambiente de homologação (tpAmb 2)."},
      {"protocolo do ambiente de produção",
       [this](const std::string& c, const std::string&) {
         return RetEnviNFe("2", ProtNFe({.tpAmb = "1", .chave = c, .digVal = Digest()}));
       },
       "Protocolo do documento %c com tpAmb 1 (produção) para um documento de tpAmb 2 (homologação)."},
      {"sem nProt",
       [this](const std::string& c, const std::string&) {
         return RetEnviNFe("2", ProtNFe({.chave = c, .nProt = "", .digVal = Digest()}));
       },
       "Protocolo de autorização do documento %c sem nProt."},
      {"sem digVal",
       [](const std::string& c, const std::string&) { return RetEnviNFe("2", ProtNFe({.chave = c})); },
       "Protocolo de autorização do documento %c sem digVal."},
      {"digVal de outro documento",
       [this](const std::string& c, const std::string&) {
         return RetEnviNFe("2", ProtNFe({.chave = c, .digVal = OutroDigest()}));
       },
       "DigestValue do documento %c não confere."},
  };
  int numero = 1100;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string chave = Carregar(++numero);
    const std::string antes = Notas().Items(0).XMLOriginal();
    fake.Roteiro({{Servico::Autorizacao, chave, {}, {.mensagem = c.mensagem(chave, "")}}});
    EXPECT_EQ(MensagemDe([&] { t.nfe.Enviar(1, false, true); }), base::ReplaceAll(c.erro, "%c", chave));
    // Nothing reads as an authorisation: no status, no protocol, the note as it was.
    EXPECT_EQ(WS().Enviar().cStat(), 0);
    EXPECT_EQ(WS().Enviar().Protocolo(), "");
    const NotaFiscal& nota = Notas().Items(0);
    EXPECT_EQ(nota.cStat(), 0);
    EXPECT_EQ(nota.NFe().procNFe.nProt, "");
    EXPECT_FALSE(nota.Confirmada());
    EXPECT_EQ(nota.XMLOriginal(), antes);
  }
  // The same form with the note's own protocol authorises it.
  const std::string chave = Carregar(1199);
  fake.Roteiro({{Servico::Autorizacao, chave, {}, {.mensagem = RetEnviNFe("2", ProtNFe({.chave = chave, .digVal = Digest()}))}}});
  ASSERT_TRUE(t.nfe.Enviar(1, false, true)) << base::Join(log, "\n");
  EXPECT_TRUE(Notas().Items(0).Confirmada());
  EXPECT_EQ(Notas().Items(0).NFe().procNFe.tpAmb, TDUDeTipoAmbiente::taHomologacao);
  EXPECT_THAT(nfce_teste::ValidarEsquema(Notas().Items(0).XMLOriginal(), "procNFe_v4.00.xsd"), IsEmpty());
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
    std::string cnpj = "33657677000156", ano = "24", mod = "65", serie = "1", ini = "10", fin = "12", tpAmb = "2";
  };
  const auto resposta = [](const Faixa& f) {
    return Raiz("retInutNFe") + "<infInut Id=\"ID292400000000000000000000000000000000000\"><tpAmb>" + f.tpAmb +
           "</tpAmb><verAplic>BA-1</verAplic><cStat>102</cStat><xMotivo>Inutilização de número homologado"
           "</xMotivo><cUF>29</cUF><ano>" + f.ano + "</ano><CNPJ>" + f.cnpj + "</CNPJ><mod>" + f.mod +
           "</mod><serie>" + f.serie + "</serie><nNFIni>" + f.ini + "</nNFIni><nNFFin>" + f.fin +
           "</nNFFin><dhRecbto>2024-05-07T10:00:00-03:00</dhRecbto><nProt>129240000000888</nProt></infInut>"
           "</retInutNFe>";
  };
  const std::string inicio = "Resposta da inutilização não confere com o pedido: ";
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

TEST_F(RespostaDoPedido, EventoRespondidoPeloOutroAmbienteNaoERegistrado) {
  const std::string chave = Carregar(1301);
  ASSERT_TRUE(t.nfe.Enviar(1, false, true)) << base::Join(log, "\n");
  const auto retEnvEvento = [&](const std::string& tpAmbLote, const std::string& tpAmbEvento) {
    return "<retEnvEvento xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"1.00\"><idLote>1</idLote><tpAmb>" +
           tpAmbLote + "</tpAmb><verAplic>BA-1</verAplic><cOrgao>29</cOrgao><cStat>128</cStat><xMotivo>Lote de "
           "evento processado</xMotivo><retEvento versao=\"1.00\"><infEvento><tpAmb>" + tpAmbEvento +
           "</tpAmb><verAplic>BA-1</verAplic><cOrgao>29</cOrgao><cStat>135</cStat><xMotivo>Evento registrado e "
           "vinculado a NF-e</xMotivo><chNFe>" + chave + "</chNFe><tpEvento>110111</tpEvento><xEvento>"
           "Cancelamento</xEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>2024-05-07T10:00:00-03:00</dhRegEvento>"
           "<nProt>129240000000999</nProt></infEvento></retEvento></retEnvEvento>";
  };
  const std::string erro =
      "Resposta do ambiente de produção (tpAmb 1) a um pedido do ambiente de homologação (tpAmb 2).";
  for (const auto& [lote, evento] : {std::pair<std::string, std::string>{"1", "1"}, {"2", "1"}}) {
    SCOPED_TRACE("lote " + lote + ", evento " + evento);
    fake.Roteiro({{Servico::Evento, chave, {}, {.mensagem = retEnvEvento(lote, evento)}}});
    TInfEventoCollection eventos;
    TInfEvento& e = eventos.New()->InfEvento;
    e.CNPJ = Notas().Items(0).NFe().Emit.CNPJCPF;
    e.chNFe = chave;
    e.dhEvento = base::EncodeDateTime(2024, 5, 7, 10, 30, 0);
    e.tpEvento = TDUDeTipoEvento::teCancelamento;
    e.detEvento.xJust = "Cancelamento por erro de digitação";
    t.nfe.EventoNFe().SetEvento(std::move(eventos));
    EXPECT_EQ(MensagemDe([&] { t.nfe.EnviarEvento(1); }), erro);
    EXPECT_EQ(WS().EnvEvento().cStat(), 0);
    ASSERT_GT(t.nfe.EventoNFe().Evento().Count(), 0);
    EXPECT_EQ(t.nfe.EventoNFe().Evento().Items(0)->RetInfEvento.nProt, "");
    fake.LimparRoteiro();
  }
}

}  // namespace

// The SOAP base on its own: the answer-element extractor, the envelope's encoding, the
// SOAP action "*", the missing steps of a service, and the fiscal integrator's branch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/base64.h"
#include "dfe/webservices/envio_webservice.h"
#include "dfe/webservices/status_servico.h"
#include "dfe/webservices/webservices.h"
#include "tests/dfe/apoio_sefaz.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing::StartsWith;
using dfeteste::EnvelopeResposta;
using dfeteste::MensagemDe;
using dfeteste::RetConsStatServ;

// SepararDados returns the content of the first listed name that is present, with the surrounding
// white space trimmed: the first case gives "<x/>" from " <x/> ". It returns an empty string when
// no listed element is present, or when that element is unclosed, self-closing or empty.
TEST(SepararDados, PrimeiroElementoDaListaPresenteNaResposta) {
  // Each case holds a text, one or two names in priority order, and the content expected back.
  struct Caso {
    std::string texto;
    std::vector<std::string_view> nomes;
    std::string conteudo;
  };
  const std::vector<Caso> casos = {
      {"<a><nfeResultMsg> <x/> </nfeResultMsg></a>", {"nfeResultMsg"}, "<x/>"},
      // With any prefix, any case, attributes and line breaks.
      {"<s:Body><ns2:NFERESULTMSG\n xmlns:ns2=\"u\">ok</ns2:NFERESULTMSG></s:Body>", {"nfeResultMsg"}, "ok"},
      // The first name of the list that is present wins, not the first in the text.
      {"<b>1</b><a>2</a>", {"a", "b"}, "2"},
      {"<b>1</b>", {"a", "b"}, "1"},
      // Only whole names: nfeResultMsgZip is not nfeResultMsg.
      {"<nfeResultMsgZip>z</nfeResultMsgZip>", {"nfeResultMsg"}, ""},
      {"<nfeResultMsgZip>z</nfeResultMsgZip><nfeResultMsg>m</nfeResultMsg>", {"nfeResultMsg"}, "m"},
      // Elements of the same name inside are counted.
      {"<r><r>i</r>o</r>", {"r"}, "<r>i</r>o"},
      // A prefix in the name is ignored.
      {"<env:Body><ret>x</ret></env:Body>", {"soap:Body"}, "<ret>x</ret>"},
      // What a parser reads as text is text: an element in a comment, a CDATA section or
      // a processing instruction is none, and its end tag ends nothing.
      {"<!-- <nfeResultMsg>c</nfeResultMsg> --><nfeResultMsg>m</nfeResultMsg>", {"nfeResultMsg"}, "m"},
      {"<x><![CDATA[<nfeResultMsg>c</nfeResultMsg>]]></x><nfeResultMsg>m</nfeResultMsg>", {"nfeResultMsg"}, "m"},
      {"<?pi <nfeResultMsg>c</nfeResultMsg> ?><nfeResultMsg>m</nfeResultMsg>", {"nfeResultMsg"}, "m"},
      {"<nfeResultMsg>a<!-- </nfeResultMsg> -->b</nfeResultMsg>", {"nfeResultMsg"}, "a<!-- </nfeResultMsg> -->b"},
      {"<!-- <nfeResultMsg>c</nfeResultMsg>", {"nfeResultMsg"}, ""},
      {"<a>não fecha", {"a"}, ""},
      {"<a/>", {"a"}, ""},
      {"", {"a"}, ""},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.texto);
    std::string resultado;
    // Every case holds one or two names, and these branches pass exactly those names in list
    // order. The {"a", "b"} cases rely on that order to check which name has priority.
    if (caso.nomes.size() == 1) {
      resultado = DUDeWebService::SepararDados(caso.texto, {caso.nomes[0]});
    } else {
      resultado = DUDeWebService::SepararDados(caso.texto, {caso.nomes[0], caso.nomes[1]});
    }
    EXPECT_EQ(resultado, caso.conteudo);
  }
}

// The free-form send with the envelope and the action caught by the transport hook.
class EnvioLivre : public ::testing::Test {
 protected:
  // The hook replaces the network. It records the envelope, URL and action that the service hands
  // over, then answers with a fixed SOAP 1.2 envelope whose Body holds <resultado>ok</resultado>.
  // The tests compare the service's outputs against these recorded fields.
  EnvioLivre() {
    sefaz.nfe.SetOnTransmit([this](const std::string& dados, const std::string& url, const std::string& acao,
                                   const std::string&, std::string& resposta, int& http, int&) {
      enviado = dados;
      urlEnviada = url;
      acaoEnviada = acao;
      resposta = "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
                 "<resultado>ok</resultado></soap:Body></soap:Envelope>";
      // The internal-error argument is left untouched here.
      // TransporteDoGanchoQueFalhaEErroAoTransmitir shows that setting it to 1 alone makes the
      // send fail.
      http = 200;
    });
  }
  TNFeEnvioWebService& Servico() { return sefaz.nfe.WebServices().EnvioWebService(); }
  // Each call sets all three inputs again before Executar. The URL is only recorded, since the
  // hook answers in place of any server at that address.
  bool Enviar(const std::string& xml, const std::string& acao = "urn:acao-do-chamador") {
    Servico().SetXMLEnvio(xml);
    Servico().SetURLEnvio("https://127.0.0.1:9/livre");
    Servico().SetSoapActionEnvio(acao);
    return Servico().Executar();
  }

  dfeteste::SefazLocal sefaz;
  std::string enviado, urlEnviada, acaoEnviada;
};

// The action passes through unchanged and also becomes the namespace of the nfeDadosMsg wrapper.
// Versao is read from the root's versao attribute ("2.00"), and RetWS is only the Body's content.
// The component is back to stIdle afterwards.
TEST_F(EnvioLivre, UsaAAcaoDadaEDevolveOCorpoSoap) {
  ASSERT_TRUE(Enviar("<consCad versao=\"2.00\"><x/></consCad>"));
  EXPECT_EQ(acaoEnviada, "urn:acao-do-chamador");
  EXPECT_EQ(urlEnviada, "https://127.0.0.1:9/livre");
  EXPECT_EQ(Servico().Versao(), "2.00");
  EXPECT_THAT(enviado, HasSubstr("<nfeDadosMsg xmlns=\"urn:acao-do-chamador\"><consCad versao=\"2.00\"><x/>"));
  EXPECT_EQ(Servico().RetWS(), "<resultado>ok</resultado>");
  EXPECT_EQ(sefaz.nfe.Status(), TStatusDUDeNFe::stIdle);
}

// "*" means no action at all, so both the transport and SoapAction see an empty string.
TEST_F(EnvioLivre, AcaoAsteriscoVaiSemAcao) {
  ASSERT_TRUE(Enviar("<x/>", "*"));
  EXPECT_EQ(acaoEnviada, "");
  EXPECT_EQ(Servico().SoapAction(), "");
}

TEST_F(EnvioLivre, CodificacaoDoEnvelope) {
  const std::string declaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  struct Caso {
    std::string nome;
    std::string xml;
    std::string noEnvelope;
    bool comDeclaracao;
  };
  const std::vector<Caso> casos = {
      // UTF-8 text stays byte for byte: never encoded a second time.
      {"UTF-8", "<m>Maçã ação</m>", "<m>Maçã ação</m>", true},
      // Bytes that are no UTF-8 are read as Windows-1252, once.
      {"Windows-1252", "<m>Ma\xE7\xE3</m>", "<m>Maçã</m>", true},
      // A signed message is sent as it is, without a declaration.
      {"assinado", "<m>Ma\xE7\xE3<Signature/></m>", "<m>Ma\xE7\xE3<Signature/></m>", false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    ASSERT_TRUE(Enviar(caso.xml));
    EXPECT_THAT(enviado, HasSubstr(caso.noEnvelope));
    // Only the unsigned cases start with the XML declaration. The signed one goes out without it.
    EXPECT_EQ(enviado.starts_with(declaracao), caso.comDeclaracao);
    // EnvelopeSoap keeps exactly the bytes the transport received, in every case.
    EXPECT_EQ(Servico().EnvelopeSoap(), enviado);
  }
}

// The replacement hook sets only the internal error to 1 and leaves the answer and HTTP status as
// they came. That is enough for the send to raise "Erro ao Transmitir".
TEST_F(EnvioLivre, TransporteDoGanchoQueFalhaEErroAoTransmitir) {
  sefaz.nfe.SetOnTransmit([](const std::string&, const std::string&, const std::string&, const std::string&,
                             std::string&, int&, int& interno) { interno = 1; });
  EXPECT_EQ(MensagemDe([&] { Enviar("<x/>"); }), "Erro ao Transmitir");
}

// A service that defines nothing of its own.
class ServicoIncompleto : public TDFeWebService {
 public:
  using TDFeWebService::TDFeWebService;
  // This is the only override, and its name is the one every "não implementado" and "não definido"
  // message below ends with.
  std::string ClassName() const override { return "TServicoIncompleto"; }
};

// With a TDUDeNFe owner, each missing step is logged and Executar goes on. The log therefore shows
// all eight errors in this order, and Executar returns false. With a null owner, the first missing
// step is raised instead.
TEST(ServicoBase, PassosQueFaltamDizemOQueFalta) {
  TDUDeNFe nfe;
  std::vector<std::string> erros;
  // Only lines starting with "ERRO: " are kept, so any other log line cannot disturb the
  // ElementsAre match.
  nfe.SetOnGerarLog([&](const std::string& linha, bool& tratado) {
    if (linha.starts_with("ERRO: ")) erros.push_back(linha);
    tratado = true;
  });
  ServicoIncompleto servico(&nfe);
  EXPECT_FALSE(servico.Executar());
  EXPECT_THAT(erros, ElementsAre("ERRO: DefinirURL não implementado para: TServicoIncompleto",
                                 "ERRO: URL não definida para: TServicoIncompleto",
                                 "ERRO: DefinirServicoEAction não implementado para: TServicoIncompleto",
                                 "ERRO: Servico não definido para: TServicoIncompleto",
                                 "ERRO: SoapAction não definido para: TServicoIncompleto",
                                 "ERRO: DefinirDadosMsg não implementado para: TServicoIncompleto",
                                 "ERRO: GerarVersaoDadosSoap não implementado para: TServicoIncompleto",
                                 // The send itself, without a certificate.
                                 "ERRO: DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !"));
  // The raised message carries no "ERRO: " prefix, unlike the logged lines above.
  ServicoIncompleto semDono(nullptr);
  EXPECT_EQ(MensagemDe([&] { semDono.Executar(); }), "DefinirURL não implementado para: TServicoIncompleto");
}

// ---- the fiscal integrator

class IntegradorDeTeste : public IDUDeIntegrador {
 public:
  // Limpar clears only the parameters, so componente and metodo keep whatever was set last.
  void Limpar() override { parametros.clear(); }
  void SetNomeComponente(const std::string& nome) override { componente = nome; }
  void SetParametro(const std::string& nome, const std::string& valor) override {
    parametros.emplace_back(nome, valor);
  }
  void SetMetodo(const std::string& nome, bool homologacao) override {
    metodo = nome;
    emHomologacao = homologacao;
  }
  // The bool is ignored. Each call returns the same canned vector until a test changes it, and
  // envios counts the calls.
  std::vector<std::string> Enviar(bool) override {
    ++envios;
    return resposta;
  }

  std::string componente, metodo;
  bool emHomologacao = false;
  int envios = 0;
  std::vector<std::pair<std::string, std::string>> parametros;
  std::vector<std::string> resposta;
};

// With model NFCe and an integrator attached, the status query goes through the integrator rather
// than HTTP. The empty request list at the end checks that the local server is never hit.
TEST(Integrador, NFCeVaiPeloIntegradorComSeusParametros) {
  dfeteste::SefazLocal sefaz;
  sefaz.nfe.Configuracoes().Geral().SetModeloDF(TpcnModeloDF::moNFCe);
  auto integrador = std::make_shared<IntegradorDeTeste>();
  sefaz.nfe.SetIntegrador(integrador);
  TNFeStatusServico& servico = sefaz.nfe.WebServices().StatusServico();

  const std::string resposta = EnvelopeResposta("nfeResultMsg", RetConsStatServ(107));
  // The answer has seven entries. Index 6 carries the SOAP envelope in Base64, and index 2 is left
  // empty.
  integrador->resposta = {"0", "1", "", "3", "4", "5", base::EncodeBase64(resposta)};
  ASSERT_TRUE(servico.Executar());
  EXPECT_EQ(servico.RetornoWS(), resposta);
  EXPECT_EQ(integrador->componente, "NFCE");
  EXPECT_EQ(integrador->metodo, "NfeStatusServico2Soap12");
  EXPECT_TRUE(integrador->emHomologacao);
  // Exactly four parameters arrive, in this order; the third one is not checked. The fourth,
  // "dados", decodes to the same envelope that EnvelopeSoap reports.
  ASSERT_EQ(integrador->parametros.size(), 4u);
  EXPECT_THAT(integrador->parametros[0], Pair("versaoDados", "4.00"));
  EXPECT_THAT(integrador->parametros[1], Pair("cUF", "35"));
  EXPECT_THAT(integrador->parametros[3].first, "dados");
  EXPECT_EQ(base::DecodeBase64(integrador->parametros[3].second), servico.EnvelopeSoap());
  EXPECT_TRUE(sefaz.servidor.Requisicoes().empty());

  // An answer not in Base64 is taken as it is.
  integrador->resposta[6] = resposta;
  // The same envelope, now given unencoded at index 6, is still accepted.
  EXPECT_TRUE(servico.Executar());

  struct Caso {
    std::vector<std::string> resposta;
    std::string mensagem;
  };
  // Answers of two or six entries are both rejected as invalid. The three-entry answer instead
  // surfaces its third entry as the raised message.
  for (const Caso& caso : {Caso{{"0", "1"}, "Resposta do Integrador inválida"},
                           Caso{{"0", "1", "2", "3", "4", "5"}, "Resposta do Integrador inválida"},
                           Caso{{"0", "1", "Falha no integrador"}, "Falha no integrador"}}) {
    integrador->resposta = caso.resposta;
    EXPECT_EQ(MensagemDe([&] { servico.Executar(); }), caso.mensagem);
  }
}

// For NFe, left at SefazLocal's default model, an attached integrator is skipped. The single
// request reaches the local server, and envios stays at zero.
TEST(Integrador, NFeNuncaVaiPeloIntegrador) {
  dfeteste::SefazLocal sefaz;
  sefaz.servidor.Rota("POST", "/NFe/NfeStatusServico_4.00",
                      dfeteste::Soap(EnvelopeResposta("nfeResultMsg", RetConsStatServ(107))));
  auto integrador = std::make_shared<IntegradorDeTeste>();
  sefaz.nfe.SetIntegrador(integrador);
  ASSERT_TRUE(sefaz.nfe.WebServices().StatusServico().Executar());
  EXPECT_EQ(integrador->envios, 0);
  EXPECT_EQ(sefaz.servidor.Requisicoes().size(), 1u);
  // Attached again after the send.
  EXPECT_EQ(sefaz.nfe.Integrador(), integrador);
}

}  // namespace

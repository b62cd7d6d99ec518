// The SOAP base and the status service over TLS against the local server that demands
// the shop's certificate: the request as it arrives, the answer fields, the saved files,
// the failures with their messages, the bounded retry, the certificate's validity and
// the reception-time correction of the SVRS servers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "base/files.h"
#include "base/system.h"
#include "dfe/webservices/status_servico.h"
#include "dfe/webservices/webservices.h"
#include "support/esquema.h"
#include "tests/dfe/apoio_sefaz.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using dfeteste::EnvelopeResposta;
using dfeteste::MensagemDe;
using dfeteste::RetConsStatServ;
using dfeteste::Soap;

// The status paths for layouts 4.00 and 3.10 on the local server.
const std::string kCaminho40 = "/NFe/NfeStatusServico_4.00";
const std::string kCaminho310 = "/NFe/NfeStatusServico_3.10";

class StatusServico : public ::testing::Test {
 protected:
  // By default the 4.00 path answers 107. Tests that need something else replace this route.
  StatusServico() { sefaz.servidor.Rota("POST", kCaminho40, Soap(EnvelopeResposta("nfeResultMsg", RetConsStatServ(107)))); }

  TNFeStatusServico& Servico() { return sefaz.nfe.WebServices().StatusServico(); }
  // Returns a copy of the requests the server has recorded so far.
  std::vector<testsrv::Requisicao> Pedidos() const { return sefaz.servidor.Requisicoes(); }

  dfeteste::SefazLocal sefaz;
};

TEST_F(StatusServico, ConsultaDeStatusDePontaAPontaSobreTLS) {
  std::vector<TStatusDUDeNFe> estados;
  // Records the component's status on every change. The expected sequence is the status service,
  // then idle.
  sefaz.nfe.SetOnStatusChange([&](TDUDeDFe&) { estados.push_back(sefaz.nfe.Status()); });
  int codigoTransmitido = 0;
  // Receives the HTTP code of the completed send.
  sefaz.nfe.SetOnTransmitted([&](const std::string&, int codigo) { codigoTransmitido = codigo; });

  ASSERT_TRUE(Servico().Executar());

  const auto pedidos = Pedidos();
  ASSERT_EQ(pedidos.size(), 1u);
  const testsrv::Requisicao& p = pedidos[0];
  EXPECT_EQ(p.caminho, kCaminho40);
  // The server saw the client certificate, whose subject contains ssltest::kRazao.
  EXPECT_THAT(p.certificadoCliente, HasSubstr(ssltest::kRazao));
  EXPECT_EQ(p.Cabecalho("Content-Type"), "application/soap+xml; charset=utf-8");
  EXPECT_EQ(p.Cabecalho("SOAPAction"),
            "\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF\"");
  // 4.00: no SOAP header; the body element in the service's namespace.
  EXPECT_EQ(p.corpo,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
            "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsg "
            "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">" +
                Servico().DadosMsg() + "</nfeDadosMsg></soap12:Body></soap12:Envelope>");
  // An empty list means the sent data passed the consStatServ 4.00 schema.
  EXPECT_EQ(nfce_teste::ValidarEsquema(Servico().DadosMsg(), "consStatServ_v4.00.xsd"), std::vector<std::string>{});
  // cUF 35 comes from the configured UF, which the log below shows as SP.
  EXPECT_THAT(Servico().DadosMsg(), HasSubstr("<tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ>"));

  EXPECT_EQ(Servico().cStat(), 107);
  EXPECT_EQ(Servico().xMotivo(), "Serviço em Operação");
  EXPECT_EQ(Servico().verAplic(), "SP_NFE_PL009_V4");
  EXPECT_EQ(Servico().cUF(), 35);
  EXPECT_EQ(Servico().tpAmb(), TDUDeTipoAmbiente::taHomologacao);
  EXPECT_EQ(Servico().dhRecbto(), base::EncodeDateTime(2024, 5, 7, 10, 20, 30));
  EXPECT_EQ(Servico().TMed(), 1);
  // Msg is xMotivo, then CRLF, then xObs. xObs is empty here, and the mean-time test shows it set
  // to "x".
  EXPECT_EQ(Servico().Msg(), "Serviço em Operação\r\n");
  EXPECT_EQ(Servico().VersaoServico(), "4.00");

  EXPECT_THAT(estados, ElementsAre(TStatusDUDeNFe::stNFeStatusServico, TStatusDUDeNFe::stIdle));
  EXPECT_EQ(codigoTransmitido, 200);
  EXPECT_TRUE(sefaz.Registrou("Inicio TNFeStatusServico"));
  // The log holds the answer's fields in this exact text, including the trailing spaces.
  EXPECT_TRUE(sefaz.Registrou("Versão Layout: 4.00 \r\nAmbiente: 2\r\nVersão Aplicativo: SP_NFE_PL009_V4 \r\n"
                              "Status Código: 107\r\nStatus Descrição: Serviço em Operação\r\nUF: SP\r\n"
                              "Recebimento: 07/05/2024 10:20:30\r\nTempo Médio: 1\r\nRetorno: \r\nObservação: \r\n"));
}

// OnVisualizar is called only when Visualizar is on and the OnGerarLog handler did not mark the
// text as handled.
TEST_F(StatusServico, VisualizarMostraSoODesfechoQueOLogNaoTratou) {
  std::vector<std::string> mostrados;
  sefaz.nfe.SetOnVisualizar([&](const std::string& texto) { mostrados.push_back(texto); });
  ASSERT_TRUE(Servico().Executar());
  EXPECT_TRUE(mostrados.empty());
  sefaz.nfe.Configuracoes().WebServices().SetVisualizar(true);
  ASSERT_TRUE(Servico().Executar());
  ASSERT_EQ(mostrados.size(), 1u);
  EXPECT_THAT(mostrados[0], StartsWith("Versão Layout: 4.00 \r\n"));
  sefaz.nfe.SetOnGerarLog([](const std::string&, bool& tratado) { tratado = true; });
  ASSERT_TRUE(Servico().Executar());
  // The log handler set tratado, so nothing new was shown and the count stays at one.
  EXPECT_EQ(mostrados.size(), 1u);
}

TEST_F(StatusServico, LeiauteAnteriorLevaCabecalhoComUFEVersao) {
  // The 3.10 answer uses its own result element, nfeStatusServicoNF2Result.
  sefaz.servidor.Rota("POST", kCaminho310, Soap(EnvelopeResposta("nfeStatusServicoNF2Result", RetConsStatServ(107))));
  sefaz.nfe.Configuracoes().Geral().SetVersaoDF(TpcnVersaoDF::ve310);
  ASSERT_TRUE(Servico().Executar());
  const auto pedidos = Pedidos();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].caminho, kCaminho310);
  // In 3.10 the SOAPAction is the bare service name, and the request carries a header with cUF and
  // versaoDados.
  EXPECT_EQ(pedidos[0].Cabecalho("SOAPAction"), "\"http://www.portalfiscal.inf.br/nfe/wsdl/NfeStatusServico2\"");
  EXPECT_THAT(pedidos[0].corpo,
              HasSubstr("<soap12:Header><nfeCabecMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
                        "NfeStatusServico2\"><cUF>35</cUF><versaoDados>3.10</versaoDados></nfeCabecMsg>"
                        "</soap12:Header>"));
  // The header element is back for the next call.
  EXPECT_EQ(Servico().HeaderElement(), "nfeCabecMsg");
}

TEST_F(StatusServico, ArquivosDaTrocaNaoSeSobrescrevemNoMesmoSegundo) {
  // The fixed clock puts two exchanges in the same second, which forces the name clash this test
  // checks.
  base::ScopedClock relogio(std::make_shared<base::FakeClock>(base::EncodeDateTime(2024, 5, 7, 10, 20, 30)));
  TConfiguracoesNFe& conf = sefaz.nfe.Configuracoes();
  const fs::path pasta = conf.Arquivos().PathSalvar();
  ASSERT_TRUE(Servico().Executar());
  // With both Salvar flags off, not even the folder is created.
  EXPECT_FALSE(fs::exists(pasta));

  // The Geral flag saves the plain request and answer, and the WebServices flag saves their SOAP
  // envelopes. The other tests show each flag alone producing only its own files.
  conf.Geral().SetSalvar(true);
  conf.WebServices().SetSalvar(true);
  ASSERT_TRUE(Servico().Executar());
  ASSERT_TRUE(Servico().Executar());
  std::set<std::string> nomes;
  for (const auto& entrada : fs::directory_iterator(pasta)) nomes.insert(entrada.path().filename().string());
  // The second exchange in the same second gets a "-2" suffix instead of overwriting the first.
  EXPECT_EQ(nomes, (std::set<std::string>{"20240507102030-ped-sta.xml", "20240507102030-ped-sta-soap.xml",
                                         "20240507102030-sta.xml", "20240507102030-sta-soap.xml",
                                         "20240507102030-ped-sta-2.xml", "20240507102030-ped-sta-soap-2.xml",
                                         "20240507102030-sta-2.xml", "20240507102030-sta-soap-2.xml"}));
  // The request file is the XML declaration plus DadosMsg. The answer file is the declaration plus
  // the unwrapped retConsStatServ. The SOAP file is the envelope as received.
  EXPECT_EQ(base::ReadFileBytes(pasta / "20240507102030-ped-sta.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Servico().DadosMsg());
  EXPECT_EQ(base::ReadFileBytes(pasta / "20240507102030-sta.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + RetConsStatServ(107));
  EXPECT_EQ(base::ReadFileBytes(pasta / "20240507102030-sta-soap.xml"),
            EnvelopeResposta("nfeResultMsg", RetConsStatServ(107)));
}

// A service whose file prefix comes from an answer (as a receipt or a key does).
class StatusComPrefixo : public TNFeStatusServico {
 public:
  using TNFeStatusServico::TNFeStatusServico;
  // A test sets the prefix before Executar, and PrefixoNomeArquivo returns it unchanged.
  std::string prefixo;

 protected:
  std::string PrefixoNomeArquivo() override { return prefixo; }
};

TEST_F(StatusServico, PrefixoVindoDeForaSoDaLetrasENumerosAoNome) {
  sefaz.nfe.Configuracoes().Geral().SetSalvar(true);
  StatusComPrefixo servico(&sefaz.nfe);
  // The prefix "../../fora/35 24-05" becomes "fora352405": dots, slashes, the space and the dash
  // are dropped. The file therefore lands inside the save folder.
  servico.prefixo = "../../fora/35 24-05";
  ASSERT_TRUE(servico.Executar());
  const fs::path pasta = sefaz.nfe.Configuracoes().Arquivos().PathSalvar();
  EXPECT_TRUE(fs::exists(pasta / "fora352405-ped-sta.xml"));
  EXPECT_TRUE(fs::exists(pasta / "fora352405-sta.xml"));
  // No "fora" folder appears two levels up.
  EXPECT_FALSE(fs::exists(pasta.parent_path().parent_path() / "fora"));
}

TEST_F(StatusServico, FalhasDaTrocaComSuasMensagens) {
  struct Caso {
    std::string nome;
    testsrv::Resposta resposta;
    std::string mensagem;
  };
  // When the result element is missing, the message quotes the whole answer after the generic
  // text.
  const std::string semResultado = EnvelopeResposta("outroElemento", RetConsStatServ(107));
  // tpAmb 7 makes the reader refuse the result.
  const std::string ilegivel = EnvelopeResposta("nfeResultMsg", "<retConsStatServ><tpAmb>7</tpAmb></retConsStatServ>");
  const std::string fault =
      "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><soap:Fault><soap:Code>"
      "<soap:Value>soap:Receiver</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang=\"pt\">Falha interna"
      "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>";
  const std::vector<Caso> casos = {
      {"resposta sem o elemento do resultado", Soap(semResultado),
       "Erro ao obter resposta do webservice.\r\n" + semResultado},
      // A status that could not be read is no status 0 from SEFAZ.
      {"resultado que o leitor recusa", Soap(ilegivel), "Erro ao obter resposta do webservice.\r\n" + ilegivel},
      {"resposta vazia", Soap(""), "Erro ao obter resposta do webservice."},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    sefaz.servidor.Rota("POST", kCaminho40, caso.resposta);
    EXPECT_EQ(MensagemDe([&] { Servico().Executar(); }), caso.mensagem);
    // After each failure cStat reads 0, not a value left from an earlier call.
    EXPECT_EQ(Servico().cStat(), 0);
  }

  // A SOAP fault with status 500 yields a message holding both the HTTP code and the fault's text.
  sefaz.servidor.Rota("POST", kCaminho40, Soap(fault, 500));
  const std::string erro500 = MensagemDe([&] { Servico().Executar(); });
  EXPECT_THAT(erro500, HasSubstr("Erro HTTP: 500"));
  EXPECT_THAT(erro500, HasSubstr("Falha interna"));

  // A status other than 107 is an answer, not a failure: False, the fields filled.
  sefaz.servidor.Rota("POST", kCaminho40, Soap(EnvelopeResposta("nfeResultMsg", RetConsStatServ(108))));
  // 108 is a valid answer that is not 107, so the result is false rather than an exception.
  EXPECT_FALSE(Servico().Executar());
  EXPECT_EQ(Servico().cStat(), 108);
}

TEST_F(StatusServico, OLogQueTrataOErroDeixaOServicoResponderFalso) {
  sefaz.servidor.Rota("POST", kCaminho40, Soap(EnvelopeResposta("outroElemento", "")));
  // The handler marks only "ERRO: " lines as handled. This turns the raised failure into a false
  // return while the line is still logged.
  sefaz.nfe.SetOnGerarLog([&](const std::string& linha, bool& tratado) {
    sefaz.log.push_back(linha);
    tratado = linha.starts_with("ERRO: ");
  });
  EXPECT_FALSE(Servico().Executar());
  EXPECT_TRUE(sefaz.Registrou("ERRO: Erro ao obter resposta do webservice."));
}

TEST_F(StatusServico, ServidorMudoEsgotaOTempo) {
  testsrv::ServidorMudo mudo;
  // Points SP's 4.00 status entry at a server that never answers, with a 300 ms time-out.
  sefaz.nfe.Configuracoes().WebServices().SetParams({"[NFe_SP_H]", "NfeStatusServico_4.00=" + mudo.Url("/status")});
  sefaz.nfe.CarregarTabelaServicos(false);
  sefaz.nfe.Configuracoes().WebServices().SetTimeOut(300);
  int tentativas = 0;
  sefaz.nfe.SetOnTransmitError([&](int, int interno, const std::string&, const std::string&, const std::string&,
                                   bool& retentar, bool&) {
    ++tentativas;
    // The handler sees internal code 10060. Its retry request is ignored: the count below stays at
    // one, and a time-out exception is raised.
    EXPECT_EQ(interno, 10060);
    retentar = true;  // a time-out is never repeated
  });
  try {
    Servico().Executar();
    ADD_FAILURE() << "nothing was raised";
  } catch (const EDUDeDFeExceptionTimeOut& e) {
    EXPECT_EQ(e.Message(), "Connection Time Out");
  }
  EXPECT_EQ(tentativas, 1);
}

TEST_F(StatusServico, SemCertificadoDoClienteOuSemConfiarNoServidorNaoHaTroca) {
  struct Caso {
    std::string nome;
    std::function<void(TConfiguracoesNFe&)> ajustar;
  };
  const std::vector<Caso> casos = {
      {"sem certificado do cliente", [](TConfiguracoesNFe& c) { c.Certificados().SetDadosPFX(""); }},
      {"autoridade do servidor desconhecida", [](TConfiguracoesNFe& c) { c.WebServices().SetArquivoCA(""); }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // Each case gets its own server and component, so one broken setting does not reach the next
    // case.
    dfeteste::SefazLocal outra;
    outra.servidor.Rota("POST", kCaminho40, Soap(EnvelopeResposta("nfeResultMsg", RetConsStatServ(107))));
    caso.ajustar(outra.nfe.Configuracoes());
    EXPECT_THROW(outra.nfe.WebServices().StatusServico().Executar(), EDUDeDFeException);
    // The exception comes before any request reaches the server.
    EXPECT_TRUE(outra.servidor.Requisicoes().empty());
  }
}

TEST_F(StatusServico, NovaTentativaPedidaPeloTratadorTemLimiteEPausa) {
  auto relogio = std::make_shared<base::FakeClock>(base::EncodeDateTime(2024, 5, 7, 10, 0, 0));
  base::ScopedClock instalado(relogio);
  // Every request answers 503, and the handler always asks for a retry, so only the attempt limit
  // stops the loop.
  sefaz.servidor.Rota("POST", kCaminho40, Soap("<erro/>", 503));
  sefaz.nfe.Configuracoes().WebServices().SetIntervaloTentativas(2500);
  int chamadas = 0;
  sefaz.nfe.SetOnTransmitError([&](int http, int, const std::string& url, const std::string& dados,
                                   const std::string& acao, bool& retentar, bool&) {
    ++chamadas;
    EXPECT_EQ(http, 503);
    EXPECT_EQ(url, sefaz.servidor.Url(kCaminho40));
    EXPECT_THAT(dados, HasSubstr("<consStatServ"));
    EXPECT_THAT(acao, HasSubstr("nfeStatusServicoNF"));
    retentar = true;
  });
  EXPECT_THAT(MensagemDe([&] { Servico().Executar(); }), HasSubstr("Erro HTTP: 503"));
  // Exactly kTentativasDeEnvio requests are sent, with one handler call each.
  EXPECT_EQ(Pedidos().size(), static_cast<std::size_t>(TDFeWebService::kTentativasDeEnvio));
  EXPECT_EQ(chamadas, TDFeWebService::kTentativasDeEnvio);
  // A pause between attempts, none after the last.
  EXPECT_NEAR((relogio->Now() - base::EncodeDateTime(2024, 5, 7, 10, 0, 0)) * 86400.0,
              2.5 * (TDFeWebService::kTentativasDeEnvio - 1), 1e-3);

  // One failure, then an answer: the repeated send succeeds.
  sefaz.servidor.Limpar();
  int pedido = 0;
  // The first request gets 503 and the second gets 107, so the retry is what makes the call
  // succeed.
  sefaz.servidor.Rota("POST", kCaminho40, [&](const testsrv::Requisicao&) {
    return ++pedido == 1 ? Soap("<erro/>", 503) : Soap(EnvelopeResposta("nfeResultMsg", RetConsStatServ(107)));
  });
  EXPECT_TRUE(Servico().Executar());
  EXPECT_EQ(pedido, 2);
}

TEST_F(StatusServico, FalhaTratadaPeloTratadorViraRespostaVazia) {
  sefaz.servidor.Rota("POST", kCaminho40, Soap("<erro/>", 500));
  sefaz.nfe.SetOnTransmitError(
      [](int, int, const std::string&, const std::string&, const std::string&, bool&, bool& tratado) {
        // When the handler marks the failure as handled, an empty answer follows, and with it the
        // generic message with nothing after it.
        tratado = true;
      });
  EXPECT_EQ(MensagemDe([&] { Servico().Executar(); }), "Erro ao obter resposta do webservice.");
}

TEST_F(StatusServico, CertificadoVencidoNaoEnvia) {
  const base::TDateTime vencimento = sefaz.nfe.SSL().CertDataVenc();
  // The clock is set one day past the certificate's expiry, which blocks the send before any
  // request is made.
  base::ScopedClock relogio(std::make_shared<base::FakeClock>(vencimento + 1));
  EXPECT_EQ(MensagemDe([&] { Servico().Executar(); }),
            "Data de Validade do Certificado já expirou: " + base::FormatDateTime("dd/mm/yyyy", vencimento));
  EXPECT_TRUE(Pedidos().empty());
  // With the validity check off, the same certificate sends.
  sefaz.nfe.Configuracoes().Certificados().SetVerificarValidade(false);
  EXPECT_TRUE(Servico().Executar());
}

TEST_F(StatusServico, RespostaQueNaoSeTrataAindaFicaNoLogENoArquivo) {
  base::ScopedClock relogio(std::make_shared<base::FakeClock>(base::EncodeDateTime(2024, 5, 7, 10, 20, 30)));
  const std::string resposta = EnvelopeResposta("outroElemento", "<x/>");
  sefaz.servidor.Rota("POST", kCaminho40, Soap(resposta));
  // Only the WebServices flag is set, so only the SOAP answer file is written, and it is written
  // before the answer is refused.
  sefaz.nfe.Configuracoes().WebServices().SetSalvar(true);
  EXPECT_THAT(MensagemDe([&] { Servico().Executar(); }), StartsWith("Erro ao obter resposta do webservice."));
  EXPECT_EQ(base::ReadFileBytes(fs::path(sefaz.nfe.Configuracoes().Arquivos().PathSalvar()) /
                                "20240507102030-sta-soap.xml"),
            resposta);
  // The log still gets the answer's field summary.
  EXPECT_TRUE(sefaz.Registrou("Versão Layout:"));
}

TEST_F(StatusServico, AjustaOTempoDeEsperaPelaMedia) {
  // The answer carries tMed 3 and xObs "x".
  sefaz.servidor.Rota("POST", kCaminho40, Soap(EnvelopeResposta("nfeResultMsg", RetConsStatServ(107, "", 3, "x"))));
  sefaz.nfe.Configuracoes().WebServices().SetAguardarConsultaRet(500);
  ASSERT_TRUE(Servico().Executar());
  // The wait stays at 500 until adjustment is switched on.
  EXPECT_EQ(sefaz.nfe.Configuracoes().WebServices().AguardarConsultaRet(), 500u);
  EXPECT_EQ(Servico().Msg(), "Serviço em Operação\r\nx");
  sefaz.nfe.Configuracoes().WebServices().SetAjustaAguardaConsultaRet(true);
  ASSERT_TRUE(Servico().Executar());
  // With adjustment on, the wait becomes tMed in milliseconds: 3 × 1000 = 3000.
  EXPECT_EQ(sefaz.nfe.Configuracoes().WebServices().AguardarConsultaRet(), 3000u);
}

// ---- the SVRS reception time, through the component's own transport hook

TEST(StatusServicoSVRS, HoraDeRecebimentoAdiantadaDoSVRSECorrigida) {
  dfeteste::SefazLocal sefaz;
  // SP is routed to the SVRS homologation address and PR to its own. OnTransmit answers without
  // any network, so only the URL differs between the two calls.
  sefaz.nfe.Configuracoes().WebServices().SetParams(
      {"[NFe_SP_H]", "NfeStatusServico_4.00=https://nfe-homologacao.svrs.rs.gov.br/ws/NfeStatusServico4.asmx",
       "[NFe_PR_H]", "NfeStatusServico_4.00=https://homologacao.nfe.sefa.pr.gov.br/nfe/NFeStatusServico4"});
  sefaz.nfe.CarregarTabelaServicos(false);
  base::ScopedClock relogio(std::make_shared<base::FakeClock>(base::EncodeDateTime(2024, 5, 7, 10, 0, 0)));
  // The answer an hour ahead of the local clock.
  sefaz.nfe.SetOnTransmit([](const std::string&, const std::string&, const std::string&, const std::string&,
                             std::string& resposta, int& http, int&) {
    // The answer is timestamped 11:00 -03:00 while the fake clock reads 10:00.
    resposta = EnvelopeResposta("nfeResultMsg", RetConsStatServ(107, "2024-05-07T11:00:00-03:00"));
    http = 200;
  });
  TNFeStatusServico& servico = sefaz.nfe.WebServices().StatusServico();
  ASSERT_TRUE(servico.Executar());
  // Through the SVRS address dhRecbto comes back as 10:00, the local clock's time.
  EXPECT_NEAR(servico.dhRecbto(), base::EncodeDateTime(2024, 5, 7, 10, 0, 0), 1e-9);
  sefaz.nfe.Configuracoes().WebServices().SetUF("PR");
  ASSERT_TRUE(servico.Executar());
  // Through PR's address, 11:00 is kept as received.
  EXPECT_EQ(servico.dhRecbto(), base::EncodeDateTime(2024, 5, 7, 11, 0, 0));
}

TEST(StatusServicoSVRS, HorarioDeVeraoPorEstadoEData) {
  struct Caso {
    int cUF;
    base::TDateTime data;
    bool verao;
  };
  // For 35, summer time runs from the 2017-10-15 start to the 2018-02-18 end, and from 2018-11-04
  // to 2019-02-17. There is none in 2024. Code 29 has none, while code 43 does in December 2015.
  const std::vector<Caso> casos = {
      {35, base::EncodeDate(2017, 10, 15), true},  {35, base::EncodeDate(2017, 10, 14), false},
      {35, base::EncodeDate(2018, 1, 10), true},   {35, base::EncodeDate(2018, 2, 18), false},
      {35, base::EncodeDate(2018, 10, 21), false}, {35, base::EncodeDate(2018, 11, 4), true},
      {35, base::EncodeDate(2019, 2, 16), true},   {35, base::EncodeDate(2019, 2, 17), false},
      {35, base::EncodeDate(2012, 2, 25), true},   {35, base::EncodeDate(2012, 2, 26), false},
      {35, base::EncodeDate(2024, 1, 10), false},  {29, base::EncodeDate(2018, 1, 10), false},
      {43, base::EncodeDate(2015, 12, 25), true},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(DUDeWebService::HorarioDeVeraoNaUF(caso.cUF, caso.data), caso.verao)
        << caso.cUF << " " << base::FormatDateTime("yyyy-mm-dd", caso.data);
  }
}

}  // namespace

// An answer larger than any its service gives is refused before anything reads it,
// saying which bound it passed: in bytes, as the transport receives it (it stops there)
// or as OnTransmit hands it over, and in what a parser would make nodes of (a few
// hundred kilobytes of empty elements hold twenty times their size once parsed). The
// same answer at the bound is read; an error status whose body passes the bounds is
// no answer of the service, and is not parsed as one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dfe/webservices/distribuicao_dfe.h"
#include "dfe/webservices/status_servico.h"
#include "dfe/webservices/webservices.h"
#include "tests/dfe/apoio_sefaz.h"
#include "tests/dfe/webservices/apoio_fake.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using dfeteste::EnvelopeResposta;
using dfeteste::MensagemDe;
using dfeteste::RetConsStatServ;
using dfeteste::Soap;

const std::string kCaminho = "/NFe/NfeStatusServico_4.00";
constexpr std::size_t kMiB = 1024 * 1024;

std::string Recusada(const std::string& motivo) {
  return "Erro ao obter resposta do webservice.\r\nResposta recusada: " + motivo +
         ", o que nenhuma resposta da SEFAZ a este serviço tem.";
}

// A status answer (107) of exactly `bytes` bytes, its observation filling it out.
std::string StatusDe(std::size_t bytes) {
  const auto status = [](const std::string& xObs) {
    return EnvelopeResposta("nfeResultMsg", RetConsStatServ(107, "2024-05-07T10:20:30-03:00", 1, xObs));
  };
  return status(std::string(bytes - status("x").size() + 1, 'x'));
}

// A status answer (107) holding, beside its fields, that many empty elements.
std::string StatusComVazios(int elementos) {
  std::string vazios;
  for (int i = 0; i < elementos; ++i) vazios += "<y/>";
  return EnvelopeResposta("nfeResultMsg", base::ReplaceAll(RetConsStatServ(107), "<tMed>", vazios + "<tMed>"));
}

TEST(RespostaMaxima, UmaRespostaMaiorQueQualquerUmaDoServicoERecusadaAntesDeLidaDizendoPorque) {
  const std::string falha =
      "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><soap:Fault><soap:Code>"
      "<soap:Value>soap:Receiver</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang=\"pt\">Falha interna"
      "</soap:Text></soap:Reason>";
  std::string vazios;
  for (int i = 0; i < 17000; ++i) vazios += "<y/>";
  const struct Caso {
    const char* nome;
    std::string corpo;
    bool gancho;         // handed over by OnTransmit, not received by the transport
    std::string motivo;  // empty: read
  } casos[] = {
      {"1 MiB, o que o serviço de status responde no máximo", StatusDe(kMiB), false, ""},
      {"1 MiB e 1 byte", StatusDe(kMiB + 1), false, "XML com mais de 1048576 bytes"},
      {"1 MiB e 1 byte, pelo OnTransmit", StatusDe(kMiB + 1), true, "XML com mais de 1048576 bytes"},
      {"1 MiB, pelo OnTransmit", StatusDe(kMiB), true, ""},
      {"16.300 elementos vazios", StatusComVazios(16300), false, ""},
      {"17.000 elementos vazios (68 KB)", StatusComVazios(17000), false,
       "XML com mais de 16384 elementos, atributos e textos"},
      {"17.000 elementos vazios, pelo OnTransmit", StatusComVazios(17000), true,
       "XML com mais de 16384 elementos, atributos e textos"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    dfeteste::SefazLocal sefaz;
    sefaz.servidor.Rota("POST", kCaminho, Soap(c.corpo));
    if (c.gancho)
      sefaz.nfe.SetOnTransmit([&](const std::string&, const std::string&, const std::string&, const std::string&,
                                  std::string& resposta, int& http, int&) {
        resposta = c.corpo;
        http = 200;
      });
    TNFeStatusServico& servico = sefaz.nfe.WebServices().StatusServico();
    if (c.motivo.empty()) {
      EXPECT_TRUE(servico.Executar());
      EXPECT_EQ(servico.cStat(), 107);
      continue;
    }
    const std::string mensagem = MensagemDe([&] { servico.Executar(); });
    EXPECT_EQ(mensagem, Recusada(c.motivo));
    EXPECT_THAT(sefaz.log, Contains("ERRO: " + mensagem));
    EXPECT_EQ(servico.cStat(), 0);
    EXPECT_EQ(servico.RetWS(), "");
    // The transport stops receiving an answer past the bytes of any of the service's,
    // and keeps none of it.
    if (!c.gancho && c.motivo.ends_with("bytes")) {
      EXPECT_TRUE(sefaz.nfe.SSL().SSLHttpClass().DataResp().empty());
    }
  }

  // An error status is shown whole, whatever its size; but a SOAP fault past the
  // service's bounds is no answer of the service.
  for (const std::string& corpo : {falha + vazios + "</soap:Fault></soap:Body></soap:Envelope>",
                                   falha + "<!--" + std::string(kMiB, 'x') + "--></soap:Fault></soap:Body>"
                                           "</soap:Envelope>"}) {
    dfeteste::SefazLocal sefaz;
    sefaz.servidor.Rota("POST", kCaminho, Soap(corpo, 500));
    bool indisponivel = false;
    std::string mensagem;
    try {
      sefaz.nfe.WebServices().StatusServico().Executar();
    } catch (const EDUDeDFeExceptionServicoIndisponivel& e) {
      indisponivel = true;
      mensagem = e.Message();
    } catch (const EDUDeDFeException& e) {
      mensagem = e.Message();
    }
    EXPECT_TRUE(indisponivel) << mensagem;
    EXPECT_THAT(mensagem, HasSubstr("Erro HTTP: 500"));
    EXPECT_THAT(mensagem, HasSubstr("Falha interna"));
    EXPECT_TRUE(sefaz.nfe.SSL().SSLHttpClass().DataResp() == corpo);
  }
}

class RespostaMaximaDaDistribuicao : public dfeteste::NoFake {};

// A distribution page carries at most 50 documents, each compressed in one text: some
// hundred nodes. One of 5,000 empty elements besides its fields is refused unread.
TEST_F(RespostaMaximaDaDistribuicao, UmaPaginaDeMaisNosQueQualquerUmaERecusadaAntesDeLida) {
  const auto pagina = [](int vazios) {
    std::string texto = std::string("<retDistDFeInt xmlns=\"") + fakesefaz::kNamespaceNFe +
                        "\" versao=\"1.01\"><tpAmb>2</tpAmb><verAplic>1.0.0</verAplic><cStat>137</cStat>"
                        "<xMotivo>Nenhum documento localizado</xMotivo><dhResp>2024-05-10T14:30:00-03:00</dhResp>"
                        "<ultNSU>000000000000007</ultNSU><maxNSU>000000000000007</maxNSU>";
    for (int i = 0; i < vazios; ++i) texto += "<y/>";
    return texto + "</retDistDFeInt>";
  };
  fake.Roteiro({{fakesefaz::Servico::Distribuicao, "", {}, {.mensagem = pagina(4000)}},
                {fakesefaz::Servico::Distribuicao, "", {}, {.mensagem = pagina(5000)}}});
  EXPECT_TRUE(t.nfe.DistribuicaoDFePorUltNSU(29, "33657677000156", "7"));
  EXPECT_EQ(t.nfe.WebServices().DistribuicaoDFe().retDistDFeInt().cStat, 137);
  EXPECT_EQ(MensagemDe([&] { t.nfe.DistribuicaoDFePorUltNSU(29, "33657677000156", "7"); }),
            Recusada("XML com mais de 4096 elementos, atributos e textos"));
}

}  // namespace

// What a failed exchange shows of the answer that came, over TLS against the local
// server: a page that is no SOAP answer (a proxy's or a captive portal's HTML, with a
// document type or not) shows its start, an answer that declares a document type is
// refused for it, "<!DOCTYPE" written in a comment or a CDATA section is only text,
// and an HTTP error of megabytes is cut in the message and the log but kept whole by
// the transport.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dfe/webservices/status_servico.h"
#include "dfe/webservices/webservices.h"
#include "tests/dfe/apoio_sefaz.h"

namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using dfeteste::EnvelopeResposta;
using dfeteste::MensagemDe;
using dfeteste::RetConsStatServ;
using dfeteste::Soap;

const std::string kCaminho = "/NFe/NfeStatusServico_4.00";
const std::string kRecusada = "Resposta recusada: traz uma declaração de tipo de documento (DOCTYPE)";
const std::string kSemResposta = "Erro ao obter resposta do webservice.\r\n";

class TrechoDaResposta : public ::testing::Test {
 protected:
  TNFeStatusServico& Servico() { return sefaz.nfe.WebServices().StatusServico(); }

  // The message of the status query that got this body, logged as it was raised.
  std::string Falha(const std::string& corpo, int status = 200) {
    sefaz.servidor.Rota("POST", kCaminho, Soap(corpo, status));
    const std::string mensagem = MensagemDe([&] { Servico().Executar(); });
    EXPECT_THAT(sefaz.log, Contains("ERRO: " + mensagem));
    EXPECT_EQ(Servico().cStat(), 0);
    return mensagem;
  }

  dfeteste::SefazLocal sefaz;
};

// An nginx error page and a portal's page, as a proxy in the way answers: no answer of
// SEFAZ's, so what they say is shown, whatever case their document type is written in
// and whether or not the page is well-formed XML.
TEST_F(TrechoDaResposta, PaginaQueNaoEXmlMostraOQueDiz) {
  const std::string nginx =
      "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad Gateway</h1>"
      "</center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
  const std::string portal =
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n<html><head><meta charset=\"utf-8\">"
      "<title>Acesso à rede</title></head><body><p>502 Bad Gateway: entre com seu usuário&nbsp;para navegar.</p>"
      "</body></html>";
  const std::string longa = "<!DOCTYPE html>\r\n" + nginx + "<!-- " + std::string(5000, '-') + " -->";
  // Well formed: XML but for its document type, and still no answer of SEFAZ's.
  const std::string bemFormada =
      "<!DOCTYPE html>\r\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta charset=\"utf-8\"/><title>Acesso à "
      "rede</title></head><body><p>502 Bad Gateway: entre com seu usuário para navegar.</p></body></html>";
  for (const std::string& pagina :
       {"<!DOCTYPE html>\r\n" + nginx, "<!doctype html>\r\n" + nginx, portal, longa, bemFormada}) {
    SCOPED_TRACE(pagina.substr(0, 40));
    const std::string mensagem = Falha(pagina);
    EXPECT_THAT(mensagem, StartsWith(kSemResposta + pagina.substr(0, 40)));
    EXPECT_THAT(mensagem, AllOf(HasSubstr("502 Bad Gateway"), Not(HasSubstr(kRecusada))));
    EXPECT_LT(mensagem.size(), kSemResposta.size() + 2100);
  }
}

TEST_F(TrechoDaResposta, DoctypeEmComentarioOuCDATAESoTexto) {
  const std::string resultado = "nfeResultMsg";
  const std::string envelope = EnvelopeResposta(resultado, RetConsStatServ(107));
  const std::size_t aposDeclaracao = envelope.find("?>") + 2;
  const std::string casos[] = {
      envelope.substr(0, aposDeclaracao) + "<!-- <!DOCTYPE html> -->" + envelope.substr(aposDeclaracao),
      EnvelopeResposta(resultado, "<!-- <!DOCTYPE retConsStatServ [<!ENTITY e 'x'>]> -->" + RetConsStatServ(107)),
      EnvelopeResposta(resultado, RetConsStatServ(107, "2024-05-07T10:20:30-03:00", 1,
                                                  "<![CDATA[<!DOCTYPE html><p>aviso</p>]]>")),
  };
  for (const std::string& corpo : casos) {
    SCOPED_TRACE(corpo);
    sefaz.servidor.Rota("POST", kCaminho, Soap(corpo));
    EXPECT_TRUE(Servico().Executar());
    EXPECT_EQ(Servico().cStat(), 107);
  }
  EXPECT_EQ(Servico().xObs(), "<!DOCTYPE html><p>aviso</p>");
}

// Where the parser finds a document type, the answer is refused for it; one that
// holds, in an entity's text, an answer element is never read from it.
TEST_F(TrechoDaResposta, TipoDeDocumentoDeclaradoERecusado) {
  const std::string resultado = "nfeResultMsg";
  const std::string escondida = "<!DOCTYPE r [<!ENTITY e '" + EnvelopeResposta(resultado, RetConsStatServ(107)) + "'>]>";
  for (const std::string& corpo : {
           "<!DOCTYPE soap:Envelope>" + EnvelopeResposta(resultado, RetConsStatServ(107)),
           "<?xml version=\"1.0\"?><!-- antes --><!DOCTYPE Envelope SYSTEM \"x.dtd\">" +
               EnvelopeResposta(resultado, RetConsStatServ(107)).substr(EnvelopeResposta("", "").find("?>") + 2),
           EnvelopeResposta(resultado, "<!DOCTYPE retConsStatServ>" + RetConsStatServ(107)),
           escondida + EnvelopeResposta(resultado, RetConsStatServ(108)),
       }) {
    SCOPED_TRACE(corpo);
    EXPECT_THAT(Falha(corpo), AllOf(StartsWith(kSemResposta), HasSubstr(kRecusada)));
  }
  // Text before it: no XML, and the answer in the declaration is not taken.
  const std::string mensagem = Falha("lixo" + escondida);
  EXPECT_THAT(mensagem, AllOf(StartsWith(kSemResposta + "lixo"), Not(HasSubstr(kRecusada))));
}

// The error body stays whole where the transport keeps what it received; the message
// and the log line show its start, as for any other answer.
TEST_F(TrechoDaResposta, ErroHttpDeCincoMegasECortadoOndeEMostrado) {
  const std::string falha = EnvelopeResposta(
      "soap:Fault", "<soap:Reason><soap:Text xml:lang=\"pt\">Falha interna</soap:Text></soap:Reason>");
  const std::string corpo = falha + "<!--" + std::string(5 * 1024 * 1024, 'x') + "-->";
  const std::string mensagem = Falha(corpo, 500);
  EXPECT_THAT(mensagem, StartsWith("Erro Interno: 0\r\nErro HTTP: 500\r\nURL: " + sefaz.servidor.Url(kCaminho)));
  EXPECT_THAT(mensagem, AllOf(HasSubstr("Falha interna"), HasSubstr("bytes da resposta não mostrados]")));
  EXPECT_LT(mensagem.size(), 2300u);
  for (const std::string& linha : sefaz.log) EXPECT_LT(linha.size(), 2400u);
  EXPECT_EQ(sefaz.nfe.SSL().SSLHttpClass().DataResp(), corpo);
}

}  // namespace

// A part of SEFAZ's answer that SEFAZ signed (a note's protocol, an event's
// registration, an invalidation), signed where it stood: inside an answer whose root
// declares xmlns:xsi and xmlns:xsd, as some states' servers write every answer. Each
// service keeps the part in the document it makes (the note's nfeProc, the event's
// procEventoNFe, the ProcInutNFe), where both signatures in it must verify: SEFAZ's and
// the shop's beside it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "base/datetime.h"
#include "base/system.h"
#include "dfe/webservices/consulta.h"
#include "dfe/webservices/inutilizacao.h"
#include "dfe/webservices/webservices.h"
#include "dfe_ssl/dfe_ssl.h"
#include "dfe_ssl/libxml2/xmlsign.h"
#include "nfe/util/dfe_util.h"
#include "tests/dfe/webservices/apoio_fake.h"

namespace {

using namespace fakesefaz;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* kXsiXsd =
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";

// The answer message in an envelope the fake sent: its root element whole.
std::string MensagemDoEnvelope(const std::string& envelope, const std::string& raiz) {
  const std::size_t inicio = envelope.find("<" + raiz + " ");
  const std::size_t fim = envelope.rfind("</" + raiz + ">");
  if (inicio == std::string::npos || fim == std::string::npos) return {};
  return envelope.substr(inicio, fim + raiz.size() + 3 - inicio);
}

class AssinaturaDaSefaz : public dfeteste::NoFake {
 protected:
  // The message with naRaiz on its root (and noProcEvento on each procEventoNFe), and
  // the element assinado (protNFe, retEvento, retInutNFe) signed by SEFAZ's certificate
  // over its part, as it stands there.
  std::string AssinadaPelaSefaz(std::string mensagem, const std::string& assinado, const std::string& parte,
                                const std::string& naRaiz, const std::string& noProcEvento) {
    const std::size_t fimRaiz = mensagem.find(" versao=");
    EXPECT_NE(fimRaiz, std::string::npos) << mensagem;
    mensagem.insert(fimRaiz, naRaiz);
    if (!noProcEvento.empty()) {
      EXPECT_NE(mensagem.find("<procEventoNFe "), std::string::npos) << mensagem;
      mensagem = base::ReplaceAll(mensagem, "<procEventoNFe ", "<procEventoNFe" + noProcEvento + " ");
    }
    const std::size_t elemento = mensagem.find("<" + assinado + " ");
    const std::size_t id = mensagem.find("<" + parte + " Id=\"", elemento);
    const std::size_t fim = mensagem.find("</" + assinado + ">", elemento);
    EXPECT_TRUE(elemento != std::string::npos && id != std::string::npos && fim != std::string::npos) << mensagem;
    const std::size_t valor = id + parte.size() + 6;
    const std::string uri = mensagem.substr(valor, mensagem.find('"', valor) - valor);
    mensagem.insert(fim, DUDeDFeUtil::MontarModeloAssinatura(uri, true, "", dgstSHA1, "", false));

    const auto saida = t.pasta.Caminho() / "assinada.xml";
    const auto assinatura = testpki::Executar(
        "xmlsec1", {"--sign", "--privkey-pem",
                    t.pasta.Escrever("sefaz.key", sefaz.ChavePem()).string() + "," +
                        t.pasta.Escrever("sefaz.pem", sefaz.Pem()).string(),
                    "--id-attr:Id", parte, "--node-xpath", Assinatura(assinado), "--output", saida.string(),
                    t.pasta.Escrever("modelo.xml", mensagem).string()});
    EXPECT_EQ(assinatura.codigo, 0) << assinatura.saida;
    return base::ReadFileBytes(saida);
  }

  static std::string Assinatura(const std::string& assinado) {
    return "//*[local-name()='" + assinado + "']/*[local-name()='Signature']";
  }

  const testpki::Certificado sefaz =
      testpki::Autoridade::Padrao().Emitir(testpki::ECNPJ("SECRETARIA DA FAZENDA DA BAHIA", "13937073000156"));
};

TEST_F(AssinaturaDaSefaz, AParteAssinadaSobXsiEXsdVerificaNoDocumentoGuardado) {
  base::ScopedClock fixo(std::make_shared<base::FakeClock>(base::EncodeDateTime(2024, 5, 7, 10, 0, 0)));
  Conf().WebServices().SetAguardarConsultaRet(1000);
  struct Linha {
    const char* nome;
    std::vector<std::pair<Servico, std::string>> respostas;  // each service's answer root, in request order
    const char* assinado;
    const char* parte;
    std::function<Resposta()> primeira;        // the script of the first exchange
    std::function<bool()> executar;            // the exchange, on the loaded note
    std::function<std::string()> guardado;     // the document that keeps the part
    std::string naRaiz;                        // on the answer's root
    std::string noProcEvento;                  // on each procEventoNFe of the answer
  };
  const auto digest = [this] { return Notas().Items(0).NFe().signature.DigestValue; };
  const auto nfeProc = [this] { return Notas().Items(0).XMLOriginal(); };
  const auto procEvento = [this] {
    const auto& eventos = t.nfe.WebServices().Consulta().procEventoNFe();
    return eventos.Count() == 1 ? eventos.Items(0)->RetEventoNFe.XML : std::string();
  };
  const std::string lang = " xml:lang=\"pt-BR\"";
  const std::string space = " xml:space=\"preserve\"";
  const Linha casos[] = {
      {"consulta", {{Servico::Consulta, "retConsSitNFe"}}, "protNFe", "infProt",
       [&] { return Resposta{.cStat = 100, .digVal = digest()}; }, [this] { return t.nfe.Consultar(); }, nfeProc, kXsiXsd, ""},
      {"autorização síncrona", {{Servico::Autorizacao, "retEnviNFe"}}, "protNFe", "infProt",
       [] { return Resposta{}; }, [this] { return t.nfe.Enviar(7, false, true); }, nfeProc, kXsiXsd, ""},
      {"consulta do recibo",
       {{Servico::Autorizacao, "retEnviNFe"}, {Servico::RetAutorizacao, "retConsReciNFe"}},
       "protNFe", "infProt", [] { return Resposta{.cStat = 103}; }, [this] { return t.nfe.Enviar(8, false, true); },
       nfeProc, kXsiXsd, ""},
      {"registro do evento na consulta", {{Servico::Consulta, "retConsSitNFe"}}, "retEvento", "infEvento",
       [&] { return Resposta{.cStat = 101, .digVal = digest()}; }, [this] { return t.nfe.Consultar(); }, procEvento,
       kXsiXsd, ""},
      {"inutilização", {{Servico::Inutilizacao, "retInutNFe"}}, "retInutNFe", "infInut", [] { return Resposta{}; },
       [this] { return t.nfe.Inutilizar("33657677000156", "Numeração pulada por falha no sistema", 24, 1, 10, 12); },
       [this] { return t.nfe.WebServices().Inutilizacao().XML_ProcInutNFe(); }, kXsiXsd, ""},
      // The apex of a signed part renders the xml: attributes of its ancestors.
      {"consulta, raiz com xml:lang", {{Servico::Consulta, "retConsSitNFe"}}, "protNFe", "infProt",
       [&] { return Resposta{.cStat = 100, .digVal = digest()}; }, [this] { return t.nfe.Consultar(); }, nfeProc,
       kXsiXsd + lang, ""},
      {"registro do evento, raiz com xml:lang e xml:space", {{Servico::Consulta, "retConsSitNFe"}}, "retEvento",
       "infEvento", [&] { return Resposta{.cStat = 101, .digVal = digest()}; }, [this] { return t.nfe.Consultar(); },
       procEvento, lang + space, ""},
      // As a serialiser writes it: the shop's event beside was signed without them.
      {"registro do evento, procEventoNFe com xmlns:xsi e xmlns:xsd", {{Servico::Consulta, "retConsSitNFe"}},
       "retEvento", "infEvento", [&] { return Resposta{.cStat = 101, .digVal = digest()}; },
       [this] { return t.nfe.Consultar(); }, procEvento, "", kXsiXsd},
  };
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  ssl.SetSSLXmlSignLib(xsLibXml2);
  auto& verificador = dynamic_cast<TDFeSSLXmlSignLibXml2&>(ssl.SSLXmlSignClass());
  int numero = 700;
  for (const Linha& c : casos) {
    SCOPED_TRACE(c.nome);
    // The fake's own answers first; then the same answers, the part signed where it
    // stands, for the same note (the same key and digest) again.
    Carregar(++numero);
    fake.LimparRoteiro();
    fake.LimparPedidos();
    fake.Roteiro({{c.respostas.front().first, "", {}, c.primeira()}});
    ASSERT_TRUE(c.executar()) << base::Join(log, "\n");
    std::vector<Caso> roteiro;
    for (const auto& [servico, raiz] : c.respostas) {
      for (const Pedido& p : fake.Pedidos(servico)) {
        std::string mensagem = MensagemDoEnvelope(p.resposta, raiz);
        ASSERT_FALSE(mensagem.empty()) << p.resposta;
        if (mensagem.find("<" + std::string(c.assinado) + " ") != std::string::npos)
          mensagem = AssinadaPelaSefaz(mensagem, c.assinado, c.parte, c.naRaiz, c.noProcEvento);
        roteiro.push_back({servico, "", {}, {.mensagem = mensagem}});
      }
    }
    Carregar(numero);
    fake.LimparRoteiro();
    fake.Roteiro(roteiro);
    ASSERT_TRUE(c.executar()) << base::Join(log, "\n");

    const std::string guardado = c.guardado();
    ASSERT_THAT(guardado, HasSubstr("<" + std::string(c.parte) + " Id="));
    const auto xmlsec1 = testpki::Executar(
        "xmlsec1", {"--verify", "--insecure", "--id-attr:Id", c.parte, "--node-xpath", Assinatura(c.assinado),
                    t.pasta.Escrever("guardado.xml", guardado).string()});
    EXPECT_EQ(xmlsec1.codigo, 0) << xmlsec1.saida << guardado;
    // The program's own verifier: SEFAZ's signature and the shop's beside it.
    std::string motivo;
    int assinaturas = 0;
    EXPECT_TRUE(verificador.VerificarTodasAssinaturas(guardado, motivo, assinaturas)) << motivo;
    EXPECT_EQ(assinaturas, 2);
    EXPECT_THAT(fake.Falhas(), IsEmpty());
  }
}

}  // namespace

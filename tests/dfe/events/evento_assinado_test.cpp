// An event batch as the writer makes it, signed by the front's libxml2 signer with a
// certificate of the test authority: valid against the schemas and accepted by the
// xmlsec1 command and by our verifier; altered after signing, refused by both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dfe_ssl/dfe_ssl.h"
#include "support/pki.h"
#include "tests/dfe/events/apoio_eventos.h"

namespace {

using namespace apoio_eventos;

class EventoAssinado : public EventosTest {};

TEST_F(EventoAssinado, OLoteDoEscritorAssinadoConfereNoXmlsec1) {
  TEventoNFe w;
  w.idLote = 7;
  w.Versao = "1.00";
  TInfEventoCollectionItem* e = NovoEvento(w, TDUDeTipoEvento::teCCe);
  e->signature.Clear();  // the writer leaves the Signature to the signer
  e->InfEvento.detEvento.xCorrecao = "Endereço do destinatário: Rua das Flores, 100";
  e->InfEvento.detEvento.SetxCondUso("");  // the condition of use the schema demands
  ASSERT_TRUE(w.GerarXml());

  const std::string senha = "evento";
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  ssl.SetSSLXmlSignLib(xsLibXml2);
  ssl.SetDadosPFX(testpki::Pkcs12(testpki::Autoridade::Padrao().Emitir(testpki::ECNPJ("EMITENTE DE TESTE", kCNPJ)),
                                  senha));
  ssl.SetSenha(senha);
  const std::string assinado = ssl.Assinar(w.XmlEnvio, "evento", "infEvento");
  EXPECT_EQ(ErrosDoLote(assinado, "e110110_v1.00.xsd"), "");

  testpki::PastaTemporaria pasta;
  auto xmlsec1 = [&](const std::string& xml) {
    return testpki::Executar("xmlsec1", {"--verify", "--insecure", "--id-attr:Id", "infEvento",
                                         pasta.Escrever("lote.xml", xml).string()});
  };
  const auto aceito = xmlsec1(assinado);
  EXPECT_EQ(aceito.codigo, 0) << aceito.saida;
  std::string mensagem;
  EXPECT_TRUE(ssl.VerificarAssinatura(assinado, mensagem, "infEvento")) << mensagem;

  std::string alterado = assinado;
  alterado.replace(alterado.find("Rua das Flores"), 3, "Av.");
  EXPECT_NE(xmlsec1(alterado).codigo, 0);
  EXPECT_FALSE(ssl.VerificarAssinatura(alterado, mensagem, "infEvento"));
  EXPECT_EQ(mensagem, "DigestValue não confere. Conteúdo de \"infEvento\" foi alterado");
}

}  // namespace

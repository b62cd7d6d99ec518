// A SEFAZ answer is read through the system's one XML parse: one that declares a
// document type is refused whole, and the entities it declares never reach a field.
#include <gtest/gtest.h>

#include <string>

#include "dfe/messages/respostas.h"

namespace {

TEST(RespostaComDoctype, ERecusadaSemExpandirEntidades) {
  // One level of entities, which libxml2's own guard lets through: the xMotivo read
  // from it would be ten times the text (deeper levels multiply it again).
  const std::string entidades =
      "<!DOCTYPE retConsStatServ [<!ENTITY a \"Servico em Operacao \"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>";
  auto resposta = [](const std::string& xMotivo) {
    return "<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
           "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>107</cStat><xMotivo>" +
           xMotivo + "</xMotivo><cUF>35</cUF><dhRecbto>2024-05-10T14:30:00-03:00</dhRecbto></retConsStatServ>";
  };

  TRetConsStatServ recusada("");
  recusada.XmlRetorno = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + entidades + resposta("&b;");
  EXPECT_FALSE(recusada.LerXml());
  EXPECT_EQ(recusada.cStat, 0);
  EXPECT_EQ(recusada.xMotivo, "");

  TRetConsStatServ lida("");
  lida.XmlRetorno = resposta("Servico em Operacao");
  ASSERT_TRUE(lida.LerXml());
  EXPECT_EQ(lida.cStat, 107);
  EXPECT_EQ(lida.xMotivo, "Servico em Operacao");
}

}  // namespace

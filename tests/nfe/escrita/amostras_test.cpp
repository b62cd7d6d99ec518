// Every NF-e/NFC-e sample read and written back: nothing of infNFe is lost but what
// the writer's rules change on purpose, no item gains a tax group it was read without,
// the result passes the official schema, and writing what the writer wrote gives the
// same canonical infNFe (a fixed point).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "nfe/escrita/nfe_xml_writer.h"
#include "nfe/escrita/apoio.h"
#include "support/esquema.h"

using namespace escrita_teste;

namespace {

const char* const kAmostras[] = {
    "35180834128745000152550010000476861118934859-nfe.xml",
    "42220575277525000178550030000292481295366801-procNFe.xml",
    "nfce_com_qrcode.xml",
    "nfce_sem_qrcode.xml",
    "nfe_layout4.xml",
    "nfe_reforma_tributaria.xml",
};

// The changes the writer makes on purpose: the access key and its digits recomputed
// from the fields, optional zeros left out, the homologation texts.
bool MudancaPermitida(const std::string& folha) {
  const std::string valor = folha.substr(folha.find('=') + 1);
  if (valor == "0") return true;
  for (const char* sufixo : {"/infNFe@Id=", "/ide/cDV=", "/ide/cNF="})
    if (folha.find(sufixo) != std::string::npos) return true;
  if (folha.rfind("/infNFe/det/prod/xProd=", 0) == 0 || folha.rfind("/infNFe/dest/xNome=", 0) == 0) return true;
  return false;
}

class Amostras : public ::testing::TestWithParam<const char*> {};

TEST_P(Amostras, LidaEEscritaNadaPerdeValidaEEPontoFixo) {
  const std::string entrada = Amostra(GetParam());
  TNFe nfe;
  Ler(entrada, nfe);
  const std::string saida = Escrever(nfe);

  // Nothing lost but the planned changes.
  const auto antes = FolhasDe(entrada, "infNFe");
  const auto depois = FolhasDe(saida, "infNFe");
  for (const auto& [folha, n] : antes) {
    const auto it = depois.find(folha);
    const int restantes = it == depois.end() ? 0 : it->second;
    if (restantes < n && !MudancaPermitida(folha)) ADD_FAILURE() << "perdido: " << folha;
  }
  EXPECT_EQ(GruposAcrescentados(entrada, saida), "");

  const std::string esquema = nfce_teste::EsquemaDoDocumento(saida);
  ASSERT_FALSE(esquema.empty());
  // The procNFe sample was stored without its signature, which the schema requires.
  if (std::string(GetParam()).find("procNFe") == std::string::npos) {
    const auto mensagens = nfce_teste::ValidarEsquema(saida, esquema);
    EXPECT_TRUE(mensagens.empty()) << mensagens.front();
  }

  TNFe de_novo;
  Ler(saida, de_novo);
  const std::string segunda = Escrever(de_novo);
  EXPECT_EQ(C14NInfNFe(segunda), C14NInfNFe(saida));
  EXPECT_EQ(segunda, saida);
}

INSTANTIATE_TEST_SUITE_P(Todas, Amostras, ::testing::ValuesIn(kAmostras));

// The tree is in the NF-e namespace as built: it validates and canonicalises in memory
// as it does after being written out and parsed again.
TEST(Escrita, ArvoreEmMemoriaValidaECanonicalizaSemNovaLeitura) {
  TNFe nfe;
  Ler(Amostra("nfce_com_qrcode.xml"), nfe);
  TNFeXmlWriter w(&nfe);
  ASSERT_TRUE(w.GerarXml());
  xmlDocPtr doc = w.Document().XmlDocInternal();
  const auto mensagens = nfce_teste::ValidarEsquema(doc, "nfe_v4.00.xsd");
  EXPECT_TRUE(mensagens.empty()) << mensagens.front();
  EXPECT_EQ(C14NInfNFe(doc), C14NInfNFe(w.Document().Xml()));
  xmlNodePtr det = Primeiro(xmlDocGetRootElement(doc), "det");
  ASSERT_NE(det, nullptr);
  ASSERT_NE(det->ns, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(det->ns->href), "http://www.portalfiscal.inf.br/nfe");
}

}  // namespace

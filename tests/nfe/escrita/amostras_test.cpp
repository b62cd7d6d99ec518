// Every NF-e/NFC-e sample read and written back: nothing of infNFe is lost but what
// the writer's rules change on purpose, the result passes the official schema, and
// writing what the writer wrote gives the same canonical infNFe (a fixed point).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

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

// A number as a number: "1.50", "1.5" and "01.500" are all "1.5".
std::string Normalizar(const std::string& v) {
  static const std::regex numero(R"(-?\d+(\.\d+)?)");
  if (!std::regex_match(v, numero) || v.size() > 30) return v;
  std::string s = v;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  const bool neg = s[0] == '-';
  std::string digitos = neg ? s.substr(1) : s;
  while (digitos.size() > 1 && digitos[0] == '0' && digitos[1] != '.') digitos.erase(0, 1);
  return (neg && digitos != "0" ? "-" : "") + digitos;
}

// Every element value and attribute of infNFe as "path=value", with a count.
void Folhas(xmlNodePtr no, const std::string& caminho, std::map<std::string, int>& saida) {
  const std::string p = caminho + "/" + reinterpret_cast<const char*>(no->name);
  for (xmlAttrPtr a = no->properties; a; a = a->next) {
    xmlChar* v = xmlNodeListGetString(no->doc, a->children, 1);
    ++saida[p + "@" + reinterpret_cast<const char*>(a->name) + "=" + (v ? reinterpret_cast<const char*>(v) : "")];
    xmlFree(v);
  }
  bool tem_filho = false;
  for (xmlNodePtr c = no->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    tem_filho = true;
    Folhas(c, p, saida);
  }
  if (!tem_filho) {
    std::string t = Texto(no);
    t.erase(0, t.find_first_not_of(" \t\r\n"));
    t.erase(t.find_last_not_of(" \t\r\n") + 1);
    ++saida[p + "=" + Normalizar(t)];
  }
}

std::map<std::string, int> FolhasInfNFe(const std::string& xml) {
  xmlDocPtr doc = nfe_xml::ParseMemory(xml);
  std::map<std::string, int> saida;
  Folhas(Primeiro(xmlDocGetRootElement(doc), "infNFe"), "", saida);
  xmlFreeDoc(doc);
  return saida;
}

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
  const auto antes = FolhasInfNFe(entrada);
  const auto depois = FolhasInfNFe(saida);
  for (const auto& [folha, n] : antes) {
    const auto it = depois.find(folha);
    const int restantes = it == depois.end() ? 0 : it->second;
    if (restantes < n && !MudancaPermitida(folha)) ADD_FAILURE() << "perdido: " << folha;
  }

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

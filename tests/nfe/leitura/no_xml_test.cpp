#include "nfe/leitura/no_xml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/files.h"
#include "nfe/xml/arvore_libxml2.h"
#include "nfe/xml/xml_parse.h"

namespace {

using teste_xml::Elementos;
using Doc = teste_xml::DocLibXml2;

// Every name a group holds, absent names and prefixed ones, asked of every element
// forwards, backwards and again: the index gives what the scan of the children gives.
void ConfereComAVarredura(xmlDocPtr doc) {
  std::vector<xmlNodePtr> elementos;
  Elementos(doc->children, elementos);
  std::set<std::string> nomes{"ausente", "", "x", "ds:Signature", "Signature"};
  for (xmlNodePtr e : elementos) {
    std::string nome = reinterpret_cast<const char*>(e->name);
    if (e->ns && e->ns->prefix) nome = std::string(reinterpret_cast<const char*>(e->ns->prefix)) + ":" + nome;
    nomes.insert(nome);
  }
  std::vector<std::string> ordem(nomes.begin(), nomes.end());
  // Without an index, first: the answers of the scan.
  std::vector<xmlNodePtr> esperado;
  for (xmlNodePtr pai : elementos)
    for (const std::string& n : ordem) esperado.push_back(nfe_leitura::Filho(pai, n));
  nfe_leitura::Indice indice(doc);
  for (int volta = 0; volta < 2; ++volta) {
    std::size_t k = 0;
    for (xmlNodePtr pai : elementos)
      for (const std::string& n : ordem) ASSERT_EQ(nfe_leitura::Filho(pai, n), esperado[k++]) << n;
    // Backwards, so that the cursor of each group passes every answer.
    k = esperado.size();
    for (auto p = elementos.rbegin(); p != elementos.rend(); ++p)
      for (auto n = ordem.rbegin(); n != ordem.rend(); ++n) ASSERT_EQ(nfe_leitura::Filho(*p, *n), esperado[--k]) << *n;
  }
}

TEST(NoXmlIndice, AnswersAsTheScanOfTheChildren) {
  nfe_xml::EnsureLibXml();
  const char* casos[] = {
      // Repeated names (the first in document order answers), names that share a key.
      "<r><a>1</a><b/><a>2</a><c/><ab/><ba/><a>3</a><xy/><yx/><aa/><bb/></r>",
      // A group with a prefixed child is searched by scanning.
      "<r xmlns:ds=\"urn:ds\"><a/><ds:Signature/><Signature/></r>",
      "<r><g><x/><y/><x/></g><g><y/></g><z><g/></z></r>",
  };
  for (const char* xml : casos) {
    Doc d(xml);
    ConfereComAVarredura(d.doc);
  }
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(NFCE_TEST_DATA_DIR) / "samples")) {
    Doc d(base::ReadFileBytes(e.path()));
    ConfereComAVarredura(d.doc);
  }
}

TEST(NoXmlIndice, MarksItsDocumentWhileItLives) {
  Doc d("<r><a/></r>");
  {
    nfe_leitura::Indice indice(d.doc);
    EXPECT_EQ(d.doc->_private, &indice);
    EXPECT_THROW(nfe_leitura::Indice outro(d.doc), std::logic_error);
  }
  EXPECT_EQ(d.doc->_private, nullptr);
}

}  // namespace

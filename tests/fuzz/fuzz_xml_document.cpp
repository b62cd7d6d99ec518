// fuzz-seeds: tests/data/samples/*.xml tests/fuzz/seeds/xml/*
// fuzz-dict: xml.dict
// The XML document layer as the readers use it: parse, walk every list, read every
// field with every type, look children up by name (only elements are found); a
// document that parsed serialises, with the default options (through libxml2) and
// without indentation (written directly), into one that parses and declares the same
// namespaces.
#include <libxml/tree.h>

#include <string>
#include <vector>

#include "fuzz.h"
#include "nfe/xml/xml_document.h"
#include "nfe/xmlbase/xml_base.h"

namespace {

constexpr int kTipos = 27;  // the 26 field types and one outside them

// What a run does is bounded, so that large documents do not slow every run down.
struct Limites {
  int folhas = 64;       // leaves read with every type
  int isolados = 4;      // elements taken on their own
};

void Ler(TDUDeXmlNode* node, int profundidade, bool standalone, Limites& limites) {
  if (profundidade > 64) return;
  (void)node->Name();
  (void)node->LocalName();
  (void)node->NodeType();
  (void)node->Content();
  for (TDUDeXmlAttribute* a : node->Attributes()) {
    (void)a->Name();
    (void)DUDeXmlBase::ObterConteudoAtributo(a);
  }
  for (TDUDeXmlNamespace* ns : node->Namespaces()) {
    (void)ns->Prefixo();
    (void)ns->Content();
  }
  TDUDeXMLNodeList& filhos = node->Childrens();
  bool folha = true;
  for (TDUDeXmlNode* c : filhos) folha = folha && c->NodeType() != ntElement;
  if (node->NodeType() == ntElement && folha && limites.folhas-- > 0) {
    for (int t = 0; t < kTipos; ++t)
      fuzz::Quietly([&] { (void)DUDeXmlBase::ObterConteudoTag(node, static_cast<TDUDeTipoCampo>(t)); });
    fuzz::Quietly([&] { (void)node->AsInteger(); });
    fuzz::Quietly([&] { (void)node->AsDouble(); });
    fuzz::Quietly([&] { (void)node->AsDateTime("yyyy-mm-dd\"T\"hh:nn:ss"); });
  }
  if (node->NodeType() == ntElement) {
    (void)DUDeXmlBase::LerCNPJCPF(node);
    TSignature assinatura;
    DUDeXmlBase::LerSignature(node, assinatura);
    if (filhos.Count() > 0) {
      const TDUDeXmlNode* primeiro = filhos.FindAnyNs(filhos[0]->LocalName());
      FUZZ_CHECK(!primeiro || primeiro->NodeType() == ntElement);
      for (const TDUDeXmlNode* achado : filhos.FindAll(filhos[filhos.Count() - 1]->Name()))
        FUZZ_CHECK(achado->NodeType() == ntElement);
    }
    if (standalone && profundidade < 3 && limites.isolados-- > 0) {
      // An element taken on its own still means what it meant in the document.
      TDUDeXmlDocument sozinho;
      const std::string outer = node->OuterXml();
      FUZZ_CHECK(fuzz::Quietly([&] { sozinho.LoadFromXml(outer); }));
    }
  }
  TDUDeXmlNode* c = nullptr;
  while (node->GetNextChild(c)) Ler(c, profundidade + 1, standalone, limites);
}

// Each element's namespace declarations, prefix and URI, in document order.
void Declaracoes(const TDUDeXmlNode* no, std::vector<std::string>& todas, int profundidade) {
  if (!no || no->NodeType() != ntElement || profundidade > 64) return;
  for (const TDUDeXmlNamespace* ns : no->Namespaces()) todas.push_back(ns->Prefixo() + '\0' + ns->Content());
  for (const TDUDeXmlNode* filho : no->Childrens()) Declaracoes(filho, todas, profundidade + 1);
}

std::vector<std::string> Declaracoes(const TDUDeXmlDocument& doc) {
  std::vector<std::string> todas;
  Declaracoes(doc.Root(), todas, 0);
  return todas;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TDUDeXmlDocument doc;
  if (!fuzz::Quietly([&] { doc.LoadFromXml(fuzz::Text(data, size)); })) return 0;
  // Entities declared in a DTD mean nothing outside it.
  const bool standalone = doc.XmlDocInternal()->intSubset == nullptr;
  Limites limites;
  Ler(doc.Root(), 0, standalone, limites);
  if (standalone) {
    const std::vector<std::string> declaradas = Declaracoes(doc);
    for (const TDUDeXmlSaveOptions opcoes : {doc.SaveOptions(), XML_SAVE_NO_DECL | XML_SAVE_AS_XML}) {
      doc.SetSaveOptions(opcoes);
      const std::string xml = doc.Xml();
      TDUDeXmlDocument outra;
      FUZZ_CHECK(fuzz::Quietly([&] { outra.LoadFromXml(xml); }));
      FUZZ_CHECK(Declaracoes(outra) == declaradas);
    }
  }
  return 0;
}

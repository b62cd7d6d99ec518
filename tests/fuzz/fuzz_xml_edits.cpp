// fuzz-seeds: tests/data/samples/*.xml tests/fuzz/seeds/xml/*
// fuzz-dict: xml.dict
// Edits through the XML document layer: the first bytes choose edits (moves within a
// document and to another one, a descendant made root, removals, attributes, text,
// namespaces, imports), the rest is the document. Both documents stay valid objects
// and serialise into text that parses.
#include <array>
#include <memory>
#include <vector>

#include "fuzz.h"
#include "nfe/xml/xml_document.h"

namespace {

// Element and attribute names, picked by a byte modulo the array size. Two of them carry a prefix,
// so a name can land on an element where that prefix is declared or where it is not.
constexpr std::array<const char*, 6> kNomes = {"NFe", "infNFe", "ds:Signature", "det", "x", "p:q"};
// Texts with markup characters, CDATA openers and closers, a lone "]]>", non-ASCII letters and the
// empty string. Each of them must still serialise into text that parses.
constexpr std::array<const char*, 7> kTextos = {"a&b<c>",          "<![CDATA[x]]>", "obs <![CDATA[y]]> fim",
                                                "Ação", "", "]]>", "<![CDATA[a]]>b<![CDATA[c]]>"};
// Fragments for ImportXml. The last one is not well-formed, so that import can raise; Quietly
// swallows the raise.
constexpr std::array<const char*, 4> kFragmentos = {"<a/><b>1</b>", "texto<c x=\"1\"/>", "<d xmlns=\"urn:d\"><e/></d>",
                                                    "<quebrado"};

// Pre-order walk into one shared list, capped at 64 nodes and depth 32. Both documents fill the
// same list, so a first document of 64 or more nodes leaves no slot for the second one's nodes.
void Coletar(TDUDeXmlNode* node, std::vector<TDUDeXmlNode*>& out, int profundidade) {
  if (!node || out.size() >= 64 || profundidade > 32) return;
  out.push_back(node);
  for (TDUDeXmlNode* c : node->Childrens()) Coletar(c, out, profundidade + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  // Eight edits of three bytes each: the kind, the index of node a, and the index of node b. The
  // third byte is reused as k.
  std::array<std::uint8_t, 24> ops{};
  for (auto& op : ops) op = in.Byte();
  auto doc = std::make_unique<TDUDeXmlDocument>();
  if (!fuzz::Quietly([&] { doc->LoadFromXml(in.Rest()); })) return 0;
  // The round-trip check at the end runs only for documents without an internal DTD subset.
  const bool standalone = doc->XmlDocInternal()->intSubset == nullptr;
  // A second document with its own namespaced root. It is the target of moves across documents,
  // and a source of nodes for the edits.
  TDUDeXmlDocument outro("lote", "http://www.portalfiscal.inf.br/nfe");

  // With 24 bytes, i takes the values 0, 3, …, 21, which gives eight rounds.
  for (std::size_t i = 0; i + 2 < ops.size(); i += 3) {
    std::vector<TDUDeXmlNode*> nos;
    // The list is rebuilt every round, because the last edit may have moved, removed or created
    // nodes.
    Coletar(doc->Root(), nos, 0);
    Coletar(outro.Root(), nos, 0);
    // The list is empty only when neither document has a root left.
    if (nos.empty()) break;
    TDUDeXmlNode* a = nos[ops[i + 1] % nos.size()];
    TDUDeXmlNode* b = nos[ops[i + 2] % nos.size()];
    // k is the same byte as b's index, so the chosen node and the chosen table entry move
    // together. For example, k = 13 picks kNomes[1] "infNFe" and kTextos[6].
    const std::size_t k = ops[i + 2];
    switch (ops[i] % 12) {
      case 0:
        // Node a may belong to the other document, in which case this moves a node across
        // documents. Only elements may become a root.
        if (a->NodeType() == ntElement) doc->SetRoot(a);
        break;
      case 1:
        if (outro.Root()) fuzz::Quietly([&] { outro.Root()->AppendChild(a); });
        break;
      case 2:
        // Nodes a and b may be the same node, or one may be the other's ancestor. Quietly absorbs
        // any raise; the only requirement left is that the final text parses.
        fuzz::Quietly([&] { a->AppendChild(b); });
        break;
      case 3:
        // This is not wrapped in Quietly, so a raise while removing a child ends the run as a
        // failure.
        if (a->Childrens().Count() > 0) a->Childrens().Remove(a->Childrens()[static_cast<int>(k % a->Childrens().Count())]);
        break;
      case 4:
        fuzz::Quietly([&] { a->SetAttribute(kNomes[k % kNomes.size()], kTextos[k % kTextos.size()]); });
        break;
      case 5:
        fuzz::Quietly([&] { a->SetContent(kTextos[k % kTextos.size()]); });
        break;
      case 6:
        fuzz::Quietly([&] { a->AddChild(kNomes[k % kNomes.size()]); });
        break;
      case 7:
        // k % 2 picks the URI and k % 3 picks the prefix. For example, k = 3 sets "urn:x" as the
        // default namespace with an empty prefix.
        fuzz::Quietly([&] { a->SetNamespace(k % 2 ? "urn:x" : "http://www.w3.org/2000/09/xmldsig#", k % 3 ? "ds" : ""); });
        break;
      case 8:
        // Removes the first declaration even if the element or its children still use that prefix.
        if (a->Namespaces().Count() > 0) a->Namespaces().Remove(a->Namespaces()[0]);
        break;
      case 9:
        fuzz::Quietly([&] { a->ImportXml(kFragmentos[k % kFragmentos.size()]); });
        break;
      case 10:
        if (a->Attributes().Count() > 0) {
          TDUDeXmlAttribute* at = a->Attributes()[static_cast<int>(k % a->Attributes().Count())];
          // Odd k renames the attribute; even k removes it.
          if (k % 2) {
            fuzz::Quietly([&] { at->SetName(kNomes[k % kNomes.size()]); });
          } else {
            a->Attributes().Remove(at);
          }
        }
        break;
      case 11:
        fuzz::Quietly([&] {
          // Left unattached: the document deletes it.
          doc->CreateElement(kNomes[k % kNomes.size()])->SetText(kTextos[k % kTextos.size()]);
        });
        break;
    }
  }
  if (standalone) {
    for (TDUDeXmlDocument* d : {doc.get(), &outro}) {
      // A document whose root was moved away or replaced may have none; there is nothing to
      // serialise then.
      if (!d->Root()) continue;
      const std::string xml = d->Xml();
      TDUDeXmlDocument again;
      const bool parses = fuzz::Quietly([&] { again.LoadFromXml(xml); });
      // The failing text is printed before the check, so the input that broke it can be read from
      // the log.
      if (!parses) std::fprintf(stderr, "does not parse:\n%s\n", xml.c_str());
      FUZZ_CHECK(parses);
    }
  }
  // Nodes moved from the first document now live in the second one. Serialising after this reset
  // exercises exactly that case.
  doc.reset();  // the other document must not lean on anything of the first
  if (outro.Root()) (void)outro.Xml();
  return 0;
}

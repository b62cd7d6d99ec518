#include "nfe/xml/xml_document.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <istream>
#include <iterator>
#include <mutex>
#include <ostream>

#include "base/files.h"
#include "base/text.h"
#include "nfe/xml/xml_parse.h"
#include "nfe/xml/xml_serialize.h"

namespace {

const xmlChar* ParaXmlChar(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

std::string FromXml(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

// Text handed to libxml2 must be UTF-8; bytes that are not are taken as Windows-1252.
std::string ToUtf8(std::string_view s) { return base::IsValidUtf8(s) ? std::string(s) : base::DecodeUtf8OrCp1252(s); }

// Text read back from libxml2, freed here.
std::string TakeXmlString(xmlChar* s) {
  if (!s) return {};
  const std::string_view text(reinterpret_cast<const char*>(s));
  std::string out = base::IsValidUtf8(text) ? std::string(text) : base::DecodeUtf8OrCp1252(text);
  xmlFree(s);
  return out;
}

bool CanBeChild(xmlElementType type) {
  switch (type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
      return true;
    default:
      return false;
  }
}

// The strings of a subtree that lie in the dictionary of the document it leaves are
// taken into the dictionary of the one it joins (or copied when that has none): the
// old dictionary dies with its document, and libxml2 frees a string that is not in a
// document's dictionary as its own.
void TakeStrings(xmlNodePtr node, xmlDictPtr from, xmlDictPtr to) {
  if (!from || from == to) return;
  auto name = [&](const xmlChar*& s) {
    if (s && xmlDictOwns(from, s) == 1) s = to ? xmlDictLookup(to, s, -1) : xmlStrdup(s);
  };
  auto content = [&](xmlChar*& s) {
    if (s && xmlDictOwns(from, s) == 1) s = xmlStrdup(s);
  };
  for (; node; node = node->next) {
    name(node->name);
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE || node->type == XML_COMMENT_NODE ||
        node->type == XML_PI_NODE)
      content(node->content);
    if (node->type == XML_ELEMENT_NODE) {
      for (xmlAttrPtr a = node->properties; a; a = a->next) {
        name(a->name);
        TakeStrings(a->children, from, to);
      }
      TakeStrings(node->children, from, to);
    }
  }
}

void TakeSubtreeStrings(xmlNodePtr tree, xmlDictPtr from, xmlDictPtr to) {
  if (!from || from == to) return;
  xmlNodePtr next = tree->next;
  tree->next = nullptr;
  TakeStrings(tree, from, to);
  tree->next = next;
}

bool SameText(const xmlChar* a, const xmlChar* b) {
  return xmlStrEqual(a ? a : reinterpret_cast<const xmlChar*>(""), b ? b : reinterpret_cast<const xmlChar*>(""));
}

xmlNsPtr DeclarationOf(xmlNodePtr element, const xmlChar* prefix) {
  for (xmlNsPtr d = element->nsDef; d; d = d->next) {
    if (SameText(d->prefix, prefix) && (prefix != nullptr) == (d->prefix != nullptr)) return d;
  }
  return nullptr;
}

// The declarations a subtree uses but does not make itself: the namespaces of its
// elements and attributes declared on the elements above it. Each is listed once.
void UsedFromAbove(xmlNodePtr element, std::vector<xmlNodePtr>& path, std::vector<xmlNsPtr>& out) {
  path.push_back(element);
  auto declaredInside = [&](xmlNsPtr ns) {
    for (xmlNodePtr e : path) {
      for (xmlNsPtr d = e->nsDef; d; d = d->next)
        if (d == ns) return true;
    }
    return false;
  };
  auto note = [&](xmlNsPtr ns) {
    if (!ns || declaredInside(ns)) return;
    for (xmlNsPtr o : out)
      if (o == ns) return;
    out.push_back(ns);
  };
  note(element->ns);
  for (xmlAttrPtr a = element->properties; a; a = a->next) note(a->ns);
  for (xmlNodePtr c = element->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) UsedFromAbove(c, path, out);
  }
  path.pop_back();
}

// Points every use of from in the subtree at to.
void Repoint(xmlNodePtr element, xmlNsPtr from, xmlNsPtr to) {
  if (element->ns == from) element->ns = to;
  for (xmlAttrPtr a = element->properties; a; a = a->next) {
    if (a->ns == from) a->ns = to;
  }
  for (xmlNodePtr c = element->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) Repoint(c, from, to);
  }
}

// The default namespace an element without a namespace of its own takes from the
// text above it (elements built by this layer name their namespace only by
// declaring it); nullptr when there is none.
xmlNsPtr InheritedDefault(xmlDocPtr doc, xmlNodePtr parent) {
  if (!parent || parent->type != XML_ELEMENT_NODE) return nullptr;
  xmlNsPtr ns = xmlSearchNs(doc, parent, nullptr);
  return ns && ns->href && ns->href[0] != '\0' ? ns : nullptr;
}

// Before tree leaves its place for newParent (nullptr: the root) in doc: every
// namespace it uses from above is found in scope there under the same prefix and
// URI, or declared on tree itself with the same prefix. A default namespace stays a
// default namespace (libxml2's own reconciliation invents a "default" prefix, which
// changes the canonical form of a signed element); the "xml" prefix maps to the
// declaration every document keeps. Run while the old ancestors are still alive.
void KeepNamespacesForMove(xmlNodePtr tree, xmlDocPtr doc, xmlNodePtr newParent) {
  if (tree->type != XML_ELEMENT_NODE) return;
  // An element that inherited the default namespace as text keeps it.
  if (!tree->ns && !DeclarationOf(tree, nullptr)) {
    xmlNsPtr before = InheritedDefault(tree->doc, tree->parent);
    xmlNsPtr after = InheritedDefault(doc, newParent);
    if (before && !(after && SameText(before->href, after->href))) xmlNewNs(tree, before->href, nullptr);
  }
  std::vector<xmlNodePtr> path;
  std::vector<xmlNsPtr> used;
  UsedFromAbove(tree, path, used);
  for (xmlNsPtr ns : used) {
    xmlNsPtr target = nullptr;
    if (ns->prefix && xmlStrEqual(ns->prefix, reinterpret_cast<const xmlChar*>("xml"))) {
      target = xmlSearchNs(doc, tree, ns->prefix);
    } else if (xmlNsPtr own = DeclarationOf(tree, ns->prefix)) {
      // tree declares the prefix itself: a different URI there would capture the
      // use, so it gets a declaration of its own prefix below.
      if (SameText(own->href, ns->href)) target = own;
    } else {
      xmlNsPtr there = newParent ? xmlSearchNs(doc, newParent, ns->prefix) : nullptr;
      target = there && SameText(there->href, ns->href) ? there : xmlNewNs(tree, ns->href, ns->prefix);
    }
    for (int i = 0; !target && i < 1000; ++i) {
      const std::string prefix = "ns" + std::to_string(i);
      const xmlChar* p = reinterpret_cast<const xmlChar*>(prefix.c_str());
      if (!DeclarationOf(tree, p) && !(newParent && xmlSearchNs(doc, newParent, p))) target = xmlNewNs(tree, ns->href, p);
    }
    if (!target) throw EDUDeXmlException("Erro ao adicionar namespace");
    Repoint(tree, ns, target);
  }
}

// Makes the unlinked subtree cur part of doc, its strings included.
void TakeIntoDocument(xmlNodePtr cur, xmlDocPtr doc) {
  if (cur->doc == doc) return;
  TakeSubtreeStrings(cur, cur->doc ? cur->doc->dict : nullptr, doc->dict);
  xmlSetTreeDoc(cur, doc);
}

// Links cur (linked or not, of this document or another), whose namespaces
// KeepNamespacesForMove has settled, after the last child of parent, or as the root
// of doc when parent is nullptr.
void LinkNode(xmlDocPtr doc, xmlNodePtr parent, xmlNodePtr cur) {
  xmlUnlinkNode(cur);
  TakeIntoDocument(cur, doc);
  if (!parent) {
    xmlDocSetRootElement(doc, cur);
    return;
  }
  // Linked by hand: xmlAddChild merges a text node into a neighbouring one and frees
  // it, which would leave the object that owns cur with a freed node.
  cur->parent = parent;
  cur->next = nullptr;
  cur->prev = parent->last;
  if (parent->last) {
    parent->last->next = cur;
  } else {
    parent->children = cur;
  }
  parent->last = cur;
}

void MoveNode(xmlDocPtr doc, xmlNodePtr parent, xmlNodePtr cur) {
  KeepNamespacesForMove(cur, doc, parent);
  LinkNode(doc, parent, cur);
}

// Serialises the node (a document node: the whole document) into memory as UTF-8.
std::string SaveToMemory(int options, xmlNodePtr node) {
  xmlResetLastError();
  std::string out;
  if (!nfe_xml::AppendSerialized(out, node, options))
    throw EDUDeXmlException(nfe_xml::LastErrorMessage(xmlGetLastError(), "Não foi possível gerar o XML."));
  return out;
}

// Every node (and attribute) of the subtree that points at ns is pointed at the
// declaration of the same prefix now in scope, or at none.
void ForgetNamespace(xmlDocPtr doc, xmlNodePtr node, xmlNsPtr ns) {
  if (!node) return;
  if (node->type == XML_ELEMENT_NODE) {
    if (node->ns == ns) node->ns = xmlSearchNs(doc, node, ns->prefix);
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
      if (a->ns == ns) a->ns = xmlSearchNs(doc, node, ns->prefix);
    }
    for (xmlNodePtr c = node->children; c; c = c->next) ForgetNamespace(doc, c, ns);
  }
}

}  // namespace

// ---------------------------------------------------------------- lists

namespace {

// The child elements whose qualified (or local) name equals name, in document order;
// only the first one when first is set. A processing instruction carries its target
// as its name, and text, comments and CDATA sections names of their own ("text",
// "comment"): none of them is the element of that name.
std::vector<TDUDeXmlNode*> Matching(const std::vector<TDUDeXmlNode*>& items, std::string_view name, bool local,
                                    bool first) {
  std::vector<TDUDeXmlNode*> out;
  for (TDUDeXmlNode* n : items) {
    if (n->NodeType() != ntElement) continue;
    if (local ? n->LocalNameView() != name : !n->NameEquals(name)) continue;
    out.push_back(n);
    if (first) break;
  }
  return out;
}

TDUDeXmlNode* FirstOf(const std::vector<TDUDeXmlNode*>& found) { return found.empty() ? nullptr : found.front(); }

}  // namespace

TDUDeXmlNode* TDUDeXMLNodeList::Find(std::string_view name) const { return FirstOf(Matching(FItems, name, false, true)); }

std::vector<TDUDeXmlNode*> TDUDeXMLNodeList::FindAll(std::string_view name) const {
  return Matching(FItems, name, false, false);
}

TDUDeXmlNode* TDUDeXMLNodeList::FindAnyNs(std::string_view name) const {
  return FirstOf(Matching(FItems, name, true, true));
}

std::vector<TDUDeXmlNode*> TDUDeXMLNodeList::FindAllAnyNs(std::string_view name) const {
  return Matching(FItems, name, true, false);
}

TDUDeXmlAttribute* TDUDeXMLAttributeList::GetItem(std::string_view name) const {
  for (TDUDeXmlAttribute* a : FItems) {
    if (a->Name() == name) return a;
  }
  return nullptr;
}

TDUDeXmlNamespace* TDUDeXMLNamespaceList::Add(std::string_view uri, std::string_view prefixo) {
  TDUDeXmlNamespace* ns = FParent->DeclareNamespace(uri, prefixo);
  xmlSetNs(FParent->FXmlNode, ns->xmlNsInternal);
  return ns;
}

// ---------------------------------------------------------------- document

TDUDeXmlDocument::TDUDeXmlDocument(std::string_view nome, std::string_view uri, std::string_view prefixo) {
  nfe_xml::EnsureLibXml();
  xmlDocInternal = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  if (!xmlDocInternal) throw EDUDeXmlException("Memória insuficiente para criar o documento XML.");
  // Names of the elements made here go through a dictionary, as a parsed document's do.
  xmlDocInternal->dict = xmlDictCreate();
  if (!nome.empty()) {
    TDUDeXmlNode* root = CreateElement(nome, uri, prefixo);
    SetRoot(root);
  }
}

TDUDeXmlDocument::~TDUDeXmlDocument() {
  // Unattached elements die with the libxml2 document they were made in.
  std::unordered_set<TDUDeXmlNode*> unattached;
  unattached.swap(FUnattached);
  for (TDUDeXmlNode* n : unattached) {
    n->FXmlDoc = nullptr;
    delete n;
  }
  if (xmlRootElement) {
    TDUDeXmlNode* root = xmlRootElement;
    xmlRootElement = nullptr;
    root->DropMirror();
    root->FXmlDoc = nullptr;
    delete root;
  }
  xmlFreeDoc(xmlDocInternal);
}

void TDUDeXmlDocument::SetRoot(TDUDeXmlNode* no) {
  if (no == xmlRootElement) return;
  if (!no) {
    Clear();
    return;
  }
  if (!no->FXmlNode || no->FXmlNode->type != XML_ELEMENT_NODE)
    throw EDUDeXmlException("Somente um elemento pode ser a raiz do documento.");
  // A tree built in place as this document's root only gets its object: nothing moves,
  // so nothing it uses from its namespaces changes (and a whole note is not walked).
  if (!xmlRootElement && !no->FParentObject && no->FXmlDoc == this &&
      no->FXmlNode->parent == reinterpret_cast<xmlNodePtr>(xmlDocInternal) &&
      xmlDocGetRootElement(xmlDocInternal) == no->FXmlNode) {
    no->Detach();
    xmlRootElement = no;
    return;
  }
  // Take the element out of where it stands first: it may lie inside the old root,
  // whose declarations it may use and which goes away below.
  no->Detach();
  xmlNodePtr node = no->FXmlNode;
  KeepNamespacesForMove(node, xmlDocInternal, nullptr);
  xmlUnlinkNode(node);
  Clear();
  LinkNode(xmlDocInternal, nullptr, node);
  no->SetDocumentRecursive(this);
  xmlRootElement = no;
}

std::string TDUDeXmlDocument::Name() const { return FromXml(reinterpret_cast<const xmlChar*>(xmlDocInternal->name)); }

std::string TDUDeXmlDocument::Xml() const {
  return SaveToMemory(FSaveOptions, reinterpret_cast<xmlNodePtr>(xmlDocInternal));
}

TDUDeXmlNode* TDUDeXmlDocument::CreateElement(std::string_view nome, std::string_view uri,
                                              std::string_view prefixo) {
  if (nome.empty()) throw EDUDeXmlException("O nome do nó não pode ser vazio.");
  xmlNodePtr node = xmlNewDocNode(xmlDocInternal, nullptr, ParaXmlChar(ToUtf8(nome)), nullptr);
  if (!node) throw EDUDeXmlException("Não foi possível criar o elemento.");
  auto* object = new TDUDeXmlNode(this, node);
  if (!uri.empty()) {
    try {
      object->SetNamespace(uri, prefixo);
    } catch (...) {
      delete object;
      throw;
    }
  }
  return object;
}

TDUDeXmlNode* TDUDeXmlDocument::CreateCDATA(std::string_view conteudo) {
  const std::string text = ToUtf8(conteudo);
  if (text.size() > static_cast<std::size_t>(INT_MAX)) throw EDUDeXmlException("Conteúdo grande demais.");
  xmlNodePtr node = xmlNewCDataBlock(xmlDocInternal, ParaXmlChar(text), static_cast<int>(text.size()));
  if (!node) throw EDUDeXmlException("Não foi possível criar o nó CDATA.");
  return new TDUDeXmlNode(this, node);
}

void TDUDeXmlDocument::Clear() {
  if (!xmlRootElement) return;
  TDUDeXmlNode* root = xmlRootElement;
  xmlRootElement = nullptr;
  delete root;
}

void TDUDeXmlDocument::SaveToFile(const std::filesystem::path& arquivo) const {
  const std::string bytes = Xml();
  try {
    base::WriteFileAtomic(arquivo, bytes);
  } catch (const base::Exception& e) {
    throw EDUDeXmlException(e.Message());
  }
}

void TDUDeXmlDocument::SaveToStream(std::ostream& saida) const {
  const std::string bytes = Xml();
  saida.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TDUDeXmlDocument::LoadFromXml(std::string_view xml, bool semIndentacao) {
  ReplaceDocument(nfe_xml::ParseMemory(xml, semIndentacao));
}

void TDUDeXmlDocument::LoadFromFile(const std::filesystem::path& arquivo) {
  ReplaceDocument(nfe_xml::ParseFile(arquivo));
}

void TDUDeXmlDocument::LoadFromStream(std::istream& entrada) {
  const std::string bytes((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
  LoadFromXml(bytes);
}

void TDUDeXmlDocument::ReplaceDocument(xmlDocPtr parsed) {
  xmlNodePtr root = xmlDocGetRootElement(parsed);
  if (!root) {
    xmlFreeDoc(parsed);
    throw EDUDeXmlException("Documento XML sem elemento raiz.");
  }
  // Elements made earlier and not yet attached move to the new document, so they stay
  // valid when the old one is freed.
  for (TDUDeXmlNode* n : FUnattached) {
    KeepNamespacesForMove(n->FXmlNode, parsed, nullptr);
    TakeIntoDocument(n->FXmlNode, parsed);
  }
  if (xmlRootElement) {
    TDUDeXmlNode* old = xmlRootElement;
    xmlRootElement = nullptr;
    old->DropMirror();  // the old nodes go with the old libxml2 document
    delete old;
  }
  xmlFreeDoc(xmlDocInternal);
  xmlDocInternal = parsed;
  xmlRootElement = new TDUDeXmlNode(this, root);
}

// ---------------------------------------------------------------- node

TDUDeXmlNode::TDUDeXmlNode(TDUDeXmlDocument* xmlDoc, xmlNodePtr xmlNode) : FXmlNode(xmlNode), FXmlDoc(xmlDoc) {
  if (!xmlDoc) throw EDUDeXmlException("XmlDocument não pode ser nulo.");
  if (!xmlNode) throw EDUDeXmlException("XmlNode não pode ser nulo.");
  if (!xmlNode->parent) FXmlDoc->FUnattached.insert(this);
}

TDUDeXmlNode::Listas& TDUDeXmlNode::L() const {
  // Only elements have lists of their own: an entity reference's children are the
  // entity declaration, which the document owns.
  if (!FListas)
    FListas = std::make_unique<Listas>(const_cast<TDUDeXmlNode*>(this), !FXmlNode || FXmlNode->type != XML_ELEMENT_NODE);
  return *FListas;
}

// A block of node objects made together. Under AddressSanitizer the slot of a
// deleted object is poisoned, so that a use after delete is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define NFCE_XML_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NFCE_XML_ASAN 1
#endif
#endif
#ifdef NFCE_XML_ASAN
#include <sanitizer/asan_interface.h>
#define NFCE_XML_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define NFCE_XML_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define NFCE_XML_POISON(p, n) ((void)(p), (void)(n))
#define NFCE_XML_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

struct TDUDeXmlNode::Bloco {
  std::atomic<std::size_t> vivos;
  std::size_t tamanho;
  static constexpr std::size_t kInicio = (sizeof(std::atomic<std::size_t>) + sizeof(std::size_t) +
                                          alignof(TDUDeXmlNode) - 1) /
                                         alignof(TDUDeXmlNode) * alignof(TDUDeXmlNode);
  static std::size_t Bytes(std::size_t n) { return kInicio + n * sizeof(TDUDeXmlNode); }
  void* Slot(std::size_t i) { return reinterpret_cast<unsigned char*>(this) + kInicio + i * sizeof(TDUDeXmlNode); }
};

void TDUDeXmlNode::operator delete(TDUDeXmlNode* node, std::destroying_delete_t) {
  Bloco* bloco = node->FBloco;
  node->~TDUDeXmlNode();
  if (!bloco) {
    ::operator delete(static_cast<void*>(node));
    return;
  }
  NFCE_XML_POISON(node, sizeof(TDUDeXmlNode));
  if (bloco->vivos.fetch_sub(1) == 1) {
    NFCE_XML_UNPOISON(bloco, Bloco::Bytes(bloco->tamanho));
    bloco->~Bloco();
    ::operator delete(static_cast<void*>(bloco));
  }
}

void TDUDeXmlNode::MirrorChildren() const {
  Listas& l = L();
  if (l.FChildrenMirrored) return;
  l.FChildrenMirrored = true;
  if (!FXmlNode) return;
  auto* self = const_cast<TDUDeXmlNode*>(this);
  std::size_t count = 0;
  for (xmlNodePtr c = FXmlNode->children; c; c = c->next) ++count;
  if (count == 0) return;
  l.FNodeList.FItems.reserve(count);
  // Blocks stay under a kilobyte: glibc sweeps all its small free chunks together
  // before every larger allocation.
  constexpr std::size_t kPorBloco = (960 - Bloco::kInicio) / sizeof(TDUDeXmlNode);
  static_assert(kPorBloco >= 2);
  Bloco* bloco = nullptr;
  std::size_t i = 0;
  for (xmlNodePtr c = FXmlNode->children; c; c = c->next, ++i, --count) {
    if (i % kPorBloco == 0) {
      const std::size_t n = std::min(count, kPorBloco);
      bloco = n > 1 ? new (::operator new(Bloco::Bytes(n))) Bloco{{n}, n} : nullptr;
    }
    TDUDeXmlNode* child =
        bloco ? new (bloco->Slot(i % kPorBloco)) TDUDeXmlNode(FXmlDoc, c) : new TDUDeXmlNode(FXmlDoc, c);
    child->FBloco = bloco;
    child->FParentObject = self;
    l.FNodeList.FItems.push_back(child);
  }
}

void TDUDeXmlNode::MirrorAttributes() const {
  Listas& l = L();
  if (l.FAttributesMirrored) return;
  l.FAttributesMirrored = true;
  if (!FXmlNode) return;
  auto* self = const_cast<TDUDeXmlNode*>(this);
  for (xmlAttrPtr a = FXmlNode->properties; a; a = a->next)
    l.FAttributeList.FItems.push_back(new TDUDeXmlAttribute(self, a));
}

void TDUDeXmlNode::MirrorNamespaces() const {
  Listas& l = L();
  if (l.FNamespacesMirrored) return;
  l.FNamespacesMirrored = true;
  if (!FXmlNode) return;
  auto* self = const_cast<TDUDeXmlNode*>(this);
  for (xmlNsPtr ns = FXmlNode->nsDef; ns; ns = ns->next)
    l.FNamespaceList.FItems.push_back(new TDUDeXmlNamespace(self, ns));
}

TDUDeXmlNode::~TDUDeXmlNode() {
  xmlNodePtr node = FXmlNode;
  if (node) Detach();
  DropMirror();
  if (node) {
    xmlUnlinkNode(node);
    xmlFreeNode(node);
  }
}

void TDUDeXmlNode::DropMirror() {
  if (!FListas) {
    FXmlNode = nullptr;
    return;
  }
  std::vector<TDUDeXmlNode*> children;
  children.swap(FListas->FNodeList.FItems);
  for (TDUDeXmlNode* c : children) {
    c->FXmlNode = nullptr;
    c->FParentObject = nullptr;
    delete c;
  }
  std::vector<TDUDeXmlAttribute*> attributes;
  attributes.swap(FListas->FAttributeList.FItems);
  for (TDUDeXmlAttribute* a : attributes) {
    a->xmlAttInternal = nullptr;
    delete a;
  }
  std::vector<TDUDeXmlNamespace*> namespaces;
  namespaces.swap(FListas->FNamespaceList.FItems);
  for (TDUDeXmlNamespace* ns : namespaces) {
    ns->xmlNsInternal = nullptr;
    delete ns;
  }
  FXmlNode = nullptr;
  FListas->FChildrenMirrored = FListas->FAttributesMirrored = FListas->FNamespacesMirrored = true;
}

void TDUDeXmlNode::Detach() {
  if (FParentObject) {
    FParentObject->L().FNodeList.Release(this);
    FParentObject = nullptr;
  } else if (FXmlDoc) {
    if (FXmlDoc->xmlRootElement == this) FXmlDoc->xmlRootElement = nullptr;
    FXmlDoc->FUnattached.erase(this);
  }
}

void TDUDeXmlNode::SetDocumentRecursive(TDUDeXmlDocument* doc) {
  FXmlDoc = doc;
  if (FListas) {
    for (TDUDeXmlNode* c : FListas->FNodeList.FItems) c->SetDocumentRecursive(doc);
  }
}

std::string TDUDeXmlNode::Name() const {
  std::string name = FromXml(FXmlNode->name);
  if (FXmlNode->type == XML_ELEMENT_NODE && FXmlNode->ns && FXmlNode->ns->prefix)
    return FromXml(FXmlNode->ns->prefix) + ":" + name;
  return name;
}

void TDUDeXmlNode::SetName(std::string_view nome) {
  if (nome.empty()) throw EDUDeXmlException("O nome do nó não pode ser vazio.");
  xmlNodeSetName(FXmlNode, ParaXmlChar(ToUtf8(nome)));
}

std::string TDUDeXmlNode::LocalName() const { return std::string(LocalNameView()); }

std::string_view TDUDeXmlNode::LocalNameView() const {
  const std::string_view name = FXmlNode->name ? reinterpret_cast<const char*>(FXmlNode->name) : "";
  // A prefix held by the namespace is not part of the libxml2 name; one written into
  // the name (as "ds:Signature" made by CreateElement) is.
  if (FXmlNode->type == XML_ELEMENT_NODE && FXmlNode->ns && FXmlNode->ns->prefix) return name;
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool TDUDeXmlNode::NameEquals(std::string_view nome) const {
  const std::string_view name = FXmlNode->name ? reinterpret_cast<const char*>(FXmlNode->name) : "";
  if (FXmlNode->type != XML_ELEMENT_NODE || !FXmlNode->ns || !FXmlNode->ns->prefix) return name == nome;
  const std::string_view prefix = reinterpret_cast<const char*>(FXmlNode->ns->prefix);
  return nome.size() == prefix.size() + 1 + name.size() && nome.substr(0, prefix.size()) == prefix &&
         nome[prefix.size()] == ':' && nome.substr(prefix.size() + 1) == name;
}

std::string TDUDeXmlNode::Content() const { return TakeXmlString(xmlNodeGetContent(FXmlNode)); }

void TDUDeXmlNode::SetContent(std::string_view conteudo) {
  // libxml2 points an unexpanded reference's content at its declaration's text, which
  // the document owns: adding to it would free that text under the declaration.
  if (FXmlNode->type == XML_ENTITY_REF_NODE) throw EDUDeXmlException("Uma referência a entidade não recebe conteúdo.");
  static constexpr std::string_view kCDataStart = "<![CDATA[";
  static constexpr std::string_view kCDataEnd = "]]>";
  // Only a value that is one whole section: free text that merely holds "<![CDATA["
  // is text, every character of it kept.
  if (conteudo.size() >= kCDataStart.size() + kCDataEnd.size() && conteudo.substr(0, kCDataStart.size()) == kCDataStart &&
      conteudo.substr(conteudo.size() - kCDataEnd.size()) == kCDataEnd) {
    const std::string_view inner =
        conteudo.substr(kCDataStart.size(), conteudo.size() - kCDataStart.size() - kCDataEnd.size());
    if (inner.find(kCDataEnd) == std::string_view::npos) {
      AppendChild(FXmlDoc->CreateCDATA(inner));
      return;
    }
  }
  if (FXmlNode->type == XML_ELEMENT_NODE) {
    AppendTextNode(conteudo);
  } else {
    const std::string text = ToUtf8(conteudo);
    xmlNodeAddContent(FXmlNode, ParaXmlChar(text));
  }
}

void TDUDeXmlNode::AppendTextNode(std::string_view text) {
  xmlNodePtr last = FXmlNode->last;
  if (last && last->type == XML_TEXT_NODE) {
    // Adjacent text is kept in one node, as libxml2 itself would.
    xmlNodeAddContent(last, ParaXmlChar(ToUtf8(text)));
    return;
  }
  xmlNodePtr node = xmlNewDocText(FXmlNode->doc, ParaXmlChar(ToUtf8(text)));
  if (!node) throw EDUDeXmlException("Não foi possível criar o texto.");
  AppendChild(new TDUDeXmlNode(FXmlDoc, node));
}

std::string TDUDeXmlNode::OuterXml() const {
  // The declarations the node uses from above are put on it for the dump only.
  std::vector<xmlNsPtr> used;
  if (FXmlNode->type == XML_ELEMENT_NODE) {
    std::vector<xmlNodePtr> path;
    UsedFromAbove(FXmlNode, path, used);
    if (!FXmlNode->ns && !DeclarationOf(FXmlNode, nullptr)) {
      if (xmlNsPtr inherited = InheritedDefault(FXmlNode->doc, FXmlNode->parent)) used.push_back(inherited);
    }
  }
  xmlNsPtr added = nullptr;
  xmlNsPtr* tail = &added;
  for (xmlNsPtr ns : used) {
    if (ns->prefix && xmlStrEqual(ns->prefix, reinterpret_cast<const xmlChar*>("xml"))) continue;
    if (DeclarationOf(FXmlNode, ns->prefix)) continue;
    bool twice = false;
    for (xmlNsPtr a = added; a; a = a->next) twice = twice || (SameText(a->prefix, ns->prefix) && (a->prefix != nullptr) == (ns->prefix != nullptr));
    if (twice) continue;
    xmlNsPtr copy = xmlNewNs(nullptr, ns->href, ns->prefix);
    if (!copy) break;
    *tail = copy;
    tail = &copy->next;
  }
  xmlNsPtr own = FXmlNode->type == XML_ELEMENT_NODE ? FXmlNode->nsDef : nullptr;
  if (added) {
    *tail = own;
    FXmlNode->nsDef = added;
  }
  auto restore = [&] {
    if (!added) return;
    FXmlNode->nsDef = own;
    *tail = nullptr;
    xmlFreeNsList(added);
  };
  std::string out;
  try {
    out = SaveToMemory(0, FXmlNode);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return out;
}

std::string TDUDeXmlNode::InnerXml() const {
  MirrorChildren();
  std::string out;
  for (const TDUDeXmlNode* c : L().FNodeList.FItems) out += c->OuterXml();
  return out;
}

TDUDeXmlNodeType TDUDeXmlNode::NodeType() const {
  const int type = static_cast<int>(FXmlNode->type);
  if (type < 1 || type > 21) return ntUnknown;
  return static_cast<TDUDeXmlNodeType>(type);
}

void TDUDeXmlNode::AppendChild(TDUDeXmlNode* no) {
  if (!no || !no->FXmlNode) return;
  if (FXmlNode->type != XML_ELEMENT_NODE)
    throw EDUDeXmlException("Somente um elemento pode receber nós filhos.");
  if (!CanBeChild(no->FXmlNode->type))
    throw EDUDeXmlException("Este tipo de nó não pode ser filho de um elemento.");
  for (xmlNodePtr p = FXmlNode; p; p = p->parent) {
    if (p == no->FXmlNode) throw EDUDeXmlException("Um nó não pode ser anexado a si mesmo nem a um descendente.");
  }
  MirrorChildren();
  no->Detach();
  MoveNode(FXmlNode->doc, FXmlNode, no->FXmlNode);
  no->SetDocumentRecursive(FXmlDoc);
  no->FParentObject = this;
  L().FNodeList.FItems.push_back(no);
}

TDUDeXmlNode* TDUDeXmlNode::AddChild(std::string_view nome, std::string_view uri, std::string_view prefixo) {
  TDUDeXmlNode* child = FXmlDoc->CreateElement(nome, uri, prefixo);
  try {
    AppendChild(child);
  } catch (...) {
    delete child;
    throw;
  }
  return child;
}

void TDUDeXmlNode::ImportXml(std::string_view xml) {
  if (xml.empty()) return;
  // Checked before anything is copied: the copies would have nowhere to go.
  if (FXmlNode->type != XML_ELEMENT_NODE) throw EDUDeXmlException("Somente um elemento pode receber nós filhos.");
  std::string wrapped = "<a>";
  wrapped += xml;
  wrapped += "</a>";
  xmlDocPtr temp = nfe_xml::ParseMemory(wrapped);
  std::vector<xmlNodePtr> copies;
  xmlNodePtr wrapper = xmlDocGetRootElement(temp);
  for (xmlNodePtr c = wrapper ? wrapper->children : nullptr; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    xmlNodePtr copy = xmlDocCopyNode(c, FXmlNode->doc, 1);
    if (!copy) {
      for (xmlNodePtr n : copies) xmlFreeNode(n);
      xmlFreeDoc(temp);
      throw EDUDeXmlException("Não foi possível importar o XML.");
    }
    copies.push_back(copy);
  }
  xmlFreeDoc(temp);
  std::size_t appended = 0;
  try {
    for (; appended < copies.size(); ++appended) {
      auto* object = new TDUDeXmlNode(FXmlDoc, copies[appended]);
      try {
        AppendChild(object);
      } catch (...) {
        delete object;
        ++appended;
        throw;
      }
    }
  } catch (...) {
    for (std::size_t i = appended; i < copies.size(); ++i) xmlFreeNode(copies[i]);
    throw;
  }
}

void TDUDeXmlNode::SetAttribute(std::string_view nome, std::string_view conteudo) {
  if (nome.empty()) throw EDUDeXmlException("O nome do atributo não pode ser vazio.");
  MirrorAttributes();
  // An attribute written with that name already, prefix included, gets the value:
  // libxml2 would add a second one when the prefix was declared after the first.
  const std::string name = ToUtf8(nome);
  xmlAttrPtr attr = nullptr;
  for (xmlAttrPtr a = FXmlNode->properties; a && !attr; a = a->next) {
    const std::string written = a->ns && a->ns->prefix ? FromXml(a->ns->prefix) + ":" + FromXml(a->name) : FromXml(a->name);
    if (written == name) attr = xmlSetNsProp(FXmlNode, a->ns, a->name, ParaXmlChar(ToUtf8(conteudo)));
  }
  if (!attr) attr = xmlSetProp(FXmlNode, ParaXmlChar(name), ParaXmlChar(ToUtf8(conteudo)));
  if (!attr) throw EDUDeXmlException("Erro ao adicionar atributo");
  // Setting an existing attribute replaces its value: it keeps its one object.
  for (TDUDeXmlAttribute* a : L().FAttributeList.FItems) {
    if (a->xmlAttInternal == attr) return;
  }
  L().FAttributeList.FItems.push_back(new TDUDeXmlAttribute(this, attr));
}

TDUDeXmlNamespace* TDUDeXmlNode::DeclareNamespace(std::string_view uri, std::string_view prefixo) {
  if (base::Trim(uri).empty()) throw EDUDeXmlException("Erro Namespace não pode ser vazio ou nulo");
  MirrorNamespaces();
  const std::string prefix = base::Trim(prefixo);
  const std::string href = ToUtf8(uri);
  xmlNsPtr ns = xmlNewNs(FXmlNode, ParaXmlChar(href), prefix.empty() ? nullptr : ParaXmlChar(ToUtf8(prefix)));
  if (!ns) throw EDUDeXmlException("Erro ao adicionar namespace");
  auto* object = new TDUDeXmlNamespace(this, ns);
  L().FNamespaceList.FItems.push_back(object);
  return object;
}

void TDUDeXmlNode::SetNamespace(std::string_view uri, std::string_view prefixo) { DeclareNamespace(uri, prefixo); }

void TDUDeXmlNode::SetText(std::string_view conteudo) {
  MirrorChildren();
  for (TDUDeXmlNode* c : L().FNodeList.FItems) {
    if (c->FXmlNode->type == XML_TEXT_NODE) {
      L().FNodeList.Remove(c);
      break;
    }
  }
  xmlNodePtr node = xmlNewDocText(FXmlNode->doc, ParaXmlChar(ToUtf8(conteudo)));
  if (!node) throw EDUDeXmlException("Não foi possível criar o texto.");
  AppendChild(new TDUDeXmlNode(FXmlDoc, node));
}

bool TDUDeXmlNode::GetNextChild(TDUDeXmlNode*& no) {
  MirrorChildren();
  const bool ok = L().FChildEnumerator.MoveNext();
  no = ok ? L().FChildEnumerator.Current() : nullptr;
  return ok;
}

bool TDUDeXmlNode::GetNextAttribute(TDUDeXmlAttribute*& atributo) {
  MirrorAttributes();
  const bool ok = L().FAttributeEnumerator.MoveNext();
  atributo = ok ? L().FAttributeEnumerator.Current() : nullptr;
  return ok;
}

bool TDUDeXmlNode::GetNextNamespace(TDUDeXmlNamespace*& declaracao) {
  MirrorNamespaces();
  const bool ok = L().FNamespaceEnumerator.MoveNext();
  declaracao = ok ? L().FNamespaceEnumerator.Current() : nullptr;
  return ok;
}

int TDUDeXmlNode::AsInteger() const { return base::StrToInt(Content()); }

double TDUDeXmlNode::AsDouble() const { return base::StrToFloat(Content()); }

base::TDateTime TDUDeXmlNode::AsDateTime(std::string_view format) const { return base::ParseDateTime(Content(), format); }

base::TDateTime TDUDeXmlNode::AsDate(std::string_view format) const { return base::ParseDateTime(Content(), format); }

base::TDateTime TDUDeXmlNode::AsTime(std::string_view format) const { return base::ParseDateTime(Content(), format); }

// ---------------------------------------------------------------- attribute

TDUDeXmlAttribute::~TDUDeXmlAttribute() {
  if (!xmlAttInternal) return;
  FParentNode->L().FAttributeList.Release(this);
  xmlRemoveProp(xmlAttInternal);
}

std::string TDUDeXmlAttribute::Name() const {
  std::string name = FromXml(xmlAttInternal->name);
  if (xmlAttInternal->ns && xmlAttInternal->ns->prefix) return FromXml(xmlAttInternal->ns->prefix) + ":" + name;
  return name;
}

void TDUDeXmlAttribute::SetName(std::string_view nome) {
  if (nome.empty()) throw EDUDeXmlException("O nome do atributo não pode ser vazio.");
  if (nome == Name()) return;
  TDUDeXMLAttributeList& list = FParentNode->L().FAttributeList;
  // Two attributes of one name would make the element ill-formed.
  if (list.GetItem(nome) || xmlHasProp(FParentNode->FXmlNode, ParaXmlChar(ToUtf8(nome))))
    throw EDUDeXmlException("Erro ao adicionar atributo");
  const std::string value = Content();
  xmlAttrPtr renamed = xmlSetProp(FParentNode->FXmlNode, ParaXmlChar(ToUtf8(nome)), ParaXmlChar(value));
  if (!renamed) throw EDUDeXmlException("Erro ao adicionar atributo");
  xmlRemoveProp(xmlAttInternal);
  xmlAttInternal = renamed;
  // The new attribute stands last on the element; so does its object.
  list.Release(this);
  list.FItems.push_back(this);
}

std::string TDUDeXmlAttribute::Content() const {
  return TakeXmlString(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(xmlAttInternal)));
}

void TDUDeXmlAttribute::SetContent(std::string_view conteudo) {
  if (!xmlSetNsProp(FParentNode->FXmlNode, xmlAttInternal->ns, xmlAttInternal->name, ParaXmlChar(ToUtf8(conteudo))))
    throw EDUDeXmlException("Erro ao adicionar atributo");
}

// ---------------------------------------------------------------- namespace

TDUDeXmlNamespace::~TDUDeXmlNamespace() {
  if (!xmlNsInternal) return;
  FParentNode->L().FNamespaceList.Release(this);
  xmlNodePtr element = FParentNode->FXmlNode;
  if (element->nsDef == xmlNsInternal) {
    element->nsDef = xmlNsInternal->next;
  } else {
    for (xmlNsPtr p = element->nsDef; p; p = p->next) {
      if (p->next == xmlNsInternal) {
        p->next = xmlNsInternal->next;
        break;
      }
    }
  }
  xmlNsInternal->next = nullptr;
  // Nothing may keep pointing at the freed declaration.
  ForgetNamespace(element->doc, element, xmlNsInternal);
  xmlFreeNs(xmlNsInternal);
}

std::string TDUDeXmlNamespace::Prefixo() const { return FromXml(xmlNsInternal->prefix); }

std::string TDUDeXmlNamespace::Content() const { return TakeXmlString(xmlStrdup(xmlNsInternal->href)); }

// The declaration is changed in place, so the nodes that use it keep a valid one.
void TDUDeXmlNamespace::SetPrefixo(std::string_view prefixo) {
  const std::string prefix = ToUtf8(base::Trim(prefixo));
  for (xmlNsPtr p = FParentNode->FXmlNode->nsDef; p; p = p->next) {
    if (p == xmlNsInternal) continue;
    const std::string other = FromXml(p->prefix);
    if (other == prefix) throw EDUDeXmlException("Erro ao adicionar namespace");
  }
  if (prefix == "xml") throw EDUDeXmlException("Erro ao adicionar namespace");
  if (xmlNsInternal->prefix) xmlFree(const_cast<xmlChar*>(xmlNsInternal->prefix));
  xmlNsInternal->prefix = prefix.empty() ? nullptr : xmlStrdup(ParaXmlChar(prefix));
}

void TDUDeXmlNamespace::SetContent(std::string_view uri) {
  if (base::Trim(uri).empty()) throw EDUDeXmlException("Erro Namespace não pode ser vazio ou nulo");
  if (xmlNsInternal->href) xmlFree(const_cast<xmlChar*>(xmlNsInternal->href));
  xmlNsInternal->href = xmlStrdup(ParaXmlChar(ToUtf8(uri)));
}

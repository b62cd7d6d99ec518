#include "nfe/xml/xml_document.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <istream>
#include <iterator>
#include <mutex>
#include <ostream>

#include "base/files.h"
#include "base/text.h"
#include "nfe/xml/xml_parse.h"

namespace {

const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

std::string FromXml(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

// Text handed to libxml2 must be UTF-8; bytes that are not are taken as Windows-1252.
std::string ToUtf8(std::string_view s) { return base::IsValidUtf8(s) ? std::string(s) : base::DecodeUtf8OrCp1252(s); }

// Text read back from libxml2, freed here.
std::string TakeXmlString(xmlChar* s) {
  if (!s) return {};
  std::string out(reinterpret_cast<const char*>(s));
  xmlFree(s);
  return base::DecodeUtf8OrCp1252(out);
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

// Links cur as the last child of parent. xmlAddChild is not used because it merges a
// text node into a neighbouring one and frees it, which would leave the object that
// owns cur with a freed node.
void LinkLastChild(xmlNodePtr parent, xmlNodePtr cur) {
  const bool wasLinked = cur->parent != nullptr;
  const bool otherDoc = cur->doc != parent->doc;
  xmlUnlinkNode(cur);
  if (otherDoc) xmlSetTreeDoc(cur, parent->doc);
  cur->parent = parent;
  cur->next = nullptr;
  cur->prev = parent->last;
  if (parent->last) {
    parent->last->next = cur;
  } else {
    parent->children = cur;
  }
  parent->last = cur;
  // A moved subtree may refer to namespace declarations of its former ancestors, or
  // of its former document (the "xml" prefix), which may be freed later: declare what
  // it uses where it now stands.
  if ((wasLinked || otherDoc) && cur->type == XML_ELEMENT_NODE) xmlReconciliateNs(parent->doc, cur);
}

// Serialises into memory as UTF-8; writer is xmlSaveDoc or xmlSaveTree.
template <typename Fn>
std::string SaveToMemory(int options, Fn write) {
  xmlBufferPtr buffer = xmlBufferCreate();
  if (!buffer) throw EDUDeXmlException("Memória insuficiente para gerar o XML.");
  xmlResetLastError();
  xmlSaveCtxtPtr ctxt = xmlSaveToBuffer(buffer, "UTF-8", options);
  if (!ctxt) {
    xmlBufferFree(buffer);
    throw EDUDeXmlException(nfe_xml::LastErrorMessage(xmlGetLastError(), "Não foi possível gerar o XML."));
  }
  const long written = write(ctxt);
  const int closed = xmlSaveClose(ctxt);
  if (written < 0 || closed < 0) {
    xmlBufferFree(buffer);
    throw EDUDeXmlException(nfe_xml::LastErrorMessage(xmlGetLastError(), "Não foi possível gerar o XML."));
  }
  std::string out(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                  static_cast<std::size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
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

// The children whose qualified (or local) name equals name, in document order; only
// the first one when first is set.
std::vector<TDUDeXmlNode*> Matching(const std::vector<TDUDeXmlNode*>& items, std::string_view name, bool local,
                                    bool first) {
  std::vector<TDUDeXmlNode*> out;
  for (TDUDeXmlNode* n : items) {
    if ((local ? n->LocalName() : n->Name()) != name) continue;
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

TDUDeXmlNamespace* TDUDeXMLNamespaceList::Add(std::string_view ANamespace, std::string_view APrefix) {
  TDUDeXmlNamespace* ns = FParent->DeclareNamespace(ANamespace, APrefix);
  xmlSetNs(FParent->FXmlNode, ns->xmlNsInternal);
  return ns;
}

// ---------------------------------------------------------------- document

TDUDeXmlDocument::TDUDeXmlDocument(std::string_view AName, std::string_view ANamespace, std::string_view APrefix) {
  nfe_xml::EnsureLibXml();
  xmlDocInternal = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  if (!xmlDocInternal) throw EDUDeXmlException("Memória insuficiente para criar o documento XML.");
  if (!AName.empty()) {
    TDUDeXmlNode* root = CreateElement(AName, ANamespace, APrefix);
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

void TDUDeXmlDocument::SetRoot(TDUDeXmlNode* ANode) {
  if (ANode == xmlRootElement) return;
  if (ANode) {
    if (!ANode->FXmlNode || ANode->FXmlNode->type != XML_ELEMENT_NODE)
      throw EDUDeXmlException("Somente um elemento pode ser a raiz do documento.");
    // Take the element out of where it stands first: it may lie inside the old root.
    ANode->Detach();
    const bool wasLinked = ANode->FXmlNode->parent != nullptr;
    const bool otherDoc = ANode->FXmlNode->doc != xmlDocInternal;
    xmlUnlinkNode(ANode->FXmlNode);
    Clear();
    xmlDocSetRootElement(xmlDocInternal, ANode->FXmlNode);
    if (wasLinked || otherDoc) xmlReconciliateNs(xmlDocInternal, ANode->FXmlNode);
    ANode->SetDocumentRecursive(this);
    xmlRootElement = ANode;
  } else {
    Clear();
  }
}

std::string TDUDeXmlDocument::Name() const { return FromXml(reinterpret_cast<const xmlChar*>(xmlDocInternal->name)); }

std::string TDUDeXmlDocument::Xml() const {
  return SaveToMemory(FSaveOptions, [this](xmlSaveCtxtPtr ctxt) { return xmlSaveDoc(ctxt, xmlDocInternal); });
}

TDUDeXmlNode* TDUDeXmlDocument::CreateElement(std::string_view AName, std::string_view ANamespace,
                                              std::string_view APrefix) {
  if (AName.empty()) throw EDUDeXmlException("O nome do nó não pode ser vazio.");
  xmlNodePtr node = xmlNewDocNode(xmlDocInternal, nullptr, X(ToUtf8(AName)), nullptr);
  if (!node) throw EDUDeXmlException("Não foi possível criar o elemento.");
  auto* object = new TDUDeXmlNode(this, node);
  if (!ANamespace.empty()) {
    try {
      object->SetNamespace(ANamespace, APrefix);
    } catch (...) {
      delete object;
      throw;
    }
  }
  return object;
}

TDUDeXmlNode* TDUDeXmlDocument::CreateCDATA(std::string_view AContent) {
  const std::string text = ToUtf8(AContent);
  if (text.size() > static_cast<std::size_t>(INT_MAX)) throw EDUDeXmlException("Conteúdo grande demais.");
  xmlNodePtr node = xmlNewCDataBlock(xmlDocInternal, X(text), static_cast<int>(text.size()));
  if (!node) throw EDUDeXmlException("Não foi possível criar o nó CDATA.");
  return new TDUDeXmlNode(this, node);
}

void TDUDeXmlDocument::Clear() {
  if (!xmlRootElement) return;
  TDUDeXmlNode* root = xmlRootElement;
  xmlRootElement = nullptr;
  delete root;
}

void TDUDeXmlDocument::SaveToFile(const std::filesystem::path& AFilename) const {
  const std::string bytes = Xml();
  try {
    base::WriteFileAtomic(AFilename, bytes);
  } catch (const base::Exception& e) {
    throw EDUDeXmlException(e.Message());
  }
}

void TDUDeXmlDocument::SaveToStream(std::ostream& AStream) const {
  const std::string bytes = Xml();
  AStream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TDUDeXmlDocument::LoadFromXml(std::string_view AXmlDocument) {
  ReplaceDocument(nfe_xml::ParseMemory(AXmlDocument));
}

void TDUDeXmlDocument::LoadFromFile(const std::filesystem::path& AFilename) {
  ReplaceDocument(nfe_xml::ParseFile(AFilename));
}

void TDUDeXmlDocument::LoadFromStream(std::istream& AStream) {
  const std::string bytes((std::istreambuf_iterator<char>(AStream)), std::istreambuf_iterator<char>());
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
    xmlSetTreeDoc(n->FXmlNode, parsed);
    if (n->FXmlNode->type == XML_ELEMENT_NODE) xmlReconciliateNs(parsed, n->FXmlNode);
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
  try {
    // Only elements have children of their own: an entity reference's children are
    // the entity declaration, which the document owns.
    if (xmlNode->type == XML_ELEMENT_NODE) {
      for (xmlNsPtr ns = xmlNode->nsDef; ns; ns = ns->next)
        FNamespaceList.FItems.push_back(new TDUDeXmlNamespace(this, ns));
      for (xmlAttrPtr a = xmlNode->properties; a; a = a->next)
        FAttributeList.FItems.push_back(new TDUDeXmlAttribute(this, a));
      for (xmlNodePtr c = xmlNode->children; c; c = c->next) {
        auto* child = new TDUDeXmlNode(xmlDoc, c);
        child->FParentObject = this;
        FNodeList.FItems.push_back(child);
      }
    }
  } catch (...) {
    DropMirror();
    throw;
  }
  if (!xmlNode->parent) FXmlDoc->FUnattached.insert(this);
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
  std::vector<TDUDeXmlNode*> children;
  children.swap(FNodeList.FItems);
  for (TDUDeXmlNode* c : children) {
    c->FXmlNode = nullptr;
    c->FParentObject = nullptr;
    delete c;
  }
  std::vector<TDUDeXmlAttribute*> attributes;
  attributes.swap(FAttributeList.FItems);
  for (TDUDeXmlAttribute* a : attributes) {
    a->xmlAttInternal = nullptr;
    delete a;
  }
  std::vector<TDUDeXmlNamespace*> namespaces;
  namespaces.swap(FNamespaceList.FItems);
  for (TDUDeXmlNamespace* ns : namespaces) {
    ns->xmlNsInternal = nullptr;
    delete ns;
  }
  FXmlNode = nullptr;
}

void TDUDeXmlNode::Detach() {
  if (FParentObject) {
    FParentObject->FNodeList.Release(this);
    FParentObject = nullptr;
  } else if (FXmlDoc) {
    if (FXmlDoc->xmlRootElement == this) FXmlDoc->xmlRootElement = nullptr;
    FXmlDoc->FUnattached.erase(this);
  }
}

void TDUDeXmlNode::SetDocumentRecursive(TDUDeXmlDocument* doc) {
  FXmlDoc = doc;
  for (TDUDeXmlNode* c : FNodeList.FItems) c->SetDocumentRecursive(doc);
}

std::string TDUDeXmlNode::Name() const {
  std::string name = FromXml(FXmlNode->name);
  if (FXmlNode->type == XML_ELEMENT_NODE && FXmlNode->ns && FXmlNode->ns->prefix)
    return FromXml(FXmlNode->ns->prefix) + ":" + name;
  return name;
}

void TDUDeXmlNode::SetName(std::string_view AName) {
  if (AName.empty()) throw EDUDeXmlException("O nome do nó não pode ser vazio.");
  xmlNodeSetName(FXmlNode, X(ToUtf8(AName)));
}

std::string TDUDeXmlNode::LocalName() const {
  std::string name = Name();
  const std::size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string TDUDeXmlNode::Content() const { return TakeXmlString(xmlNodeGetContent(FXmlNode)); }

void TDUDeXmlNode::SetContent(std::string_view AContent) {
  static constexpr std::string_view kCDataStart = "<![CDATA[";
  const std::size_t start = AContent.find(kCDataStart);
  if (start != std::string_view::npos) {
    std::string_view rest = AContent.substr(start + kCDataStart.size());
    const std::size_t end = rest.find("]]>");
    if (end != std::string_view::npos) rest = rest.substr(0, end);
    AppendChild(FXmlDoc->CreateCDATA(rest));
    return;
  }
  if (FXmlNode->type == XML_ELEMENT_NODE) {
    AppendTextNode(AContent);
  } else {
    const std::string text = ToUtf8(AContent);
    xmlNodeAddContent(FXmlNode, X(text));
  }
}

void TDUDeXmlNode::AppendTextNode(std::string_view text) {
  xmlNodePtr last = FXmlNode->last;
  if (last && last->type == XML_TEXT_NODE) {
    // Adjacent text is kept in one node, as libxml2 itself would.
    xmlNodeAddContent(last, X(ToUtf8(text)));
    return;
  }
  xmlNodePtr node = xmlNewDocText(FXmlNode->doc, X(ToUtf8(text)));
  if (!node) throw EDUDeXmlException("Não foi possível criar o texto.");
  AppendChild(new TDUDeXmlNode(FXmlDoc, node));
}

std::string TDUDeXmlNode::OuterXml() const {
  return SaveToMemory(0, [this](xmlSaveCtxtPtr ctxt) { return xmlSaveTree(ctxt, FXmlNode); });
}

std::string TDUDeXmlNode::InnerXml() const {
  std::string out;
  for (const TDUDeXmlNode* c : FNodeList.FItems) out += c->OuterXml();
  return out;
}

TDUDeXmlNodeType TDUDeXmlNode::NodeType() const {
  const int type = static_cast<int>(FXmlNode->type);
  if (type < 1 || type > 21) return ntUnknown;
  return static_cast<TDUDeXmlNodeType>(type);
}

void TDUDeXmlNode::AppendChild(TDUDeXmlNode* ANode) {
  if (!ANode || !ANode->FXmlNode) return;
  if (FXmlNode->type != XML_ELEMENT_NODE)
    throw EDUDeXmlException("Somente um elemento pode receber nós filhos.");
  if (!CanBeChild(ANode->FXmlNode->type))
    throw EDUDeXmlException("Este tipo de nó não pode ser filho de um elemento.");
  for (xmlNodePtr p = FXmlNode; p; p = p->parent) {
    if (p == ANode->FXmlNode) throw EDUDeXmlException("Um nó não pode ser anexado a si mesmo nem a um descendente.");
  }
  ANode->Detach();
  LinkLastChild(FXmlNode, ANode->FXmlNode);
  ANode->SetDocumentRecursive(FXmlDoc);
  ANode->FParentObject = this;
  FNodeList.FItems.push_back(ANode);
}

TDUDeXmlNode* TDUDeXmlNode::AddChild(std::string_view AName, std::string_view ANamespace, std::string_view APrefix) {
  TDUDeXmlNode* child = FXmlDoc->CreateElement(AName, ANamespace, APrefix);
  try {
    AppendChild(child);
  } catch (...) {
    delete child;
    throw;
  }
  return child;
}

void TDUDeXmlNode::ImportXml(std::string_view AXmlString) {
  if (AXmlString.empty()) return;
  std::string wrapped = "<a>";
  wrapped += AXmlString;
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
  for (xmlNodePtr copy : copies) AppendChild(new TDUDeXmlNode(FXmlDoc, copy));
}

void TDUDeXmlNode::SetAttribute(std::string_view AName, std::string_view AContent) {
  if (AName.empty()) throw EDUDeXmlException("O nome do atributo não pode ser vazio.");
  xmlAttrPtr attr = xmlSetProp(FXmlNode, X(ToUtf8(AName)), X(ToUtf8(AContent)));
  if (!attr) throw EDUDeXmlException("Erro ao adicionar atributo");
  // Setting an existing attribute replaces its value: it keeps its one object.
  for (TDUDeXmlAttribute* a : FAttributeList.FItems) {
    if (a->xmlAttInternal == attr) return;
  }
  FAttributeList.FItems.push_back(new TDUDeXmlAttribute(this, attr));
}

TDUDeXmlNamespace* TDUDeXmlNode::DeclareNamespace(std::string_view AHref, std::string_view APrefix) {
  if (base::Trim(AHref).empty()) throw EDUDeXmlException("Erro Namespace não pode ser vazio ou nulo");
  const std::string prefix = base::Trim(APrefix);
  const std::string href = ToUtf8(AHref);
  xmlNsPtr ns = xmlNewNs(FXmlNode, X(href), prefix.empty() ? nullptr : X(ToUtf8(prefix)));
  if (!ns) throw EDUDeXmlException("Erro ao adicionar namespace");
  auto* object = new TDUDeXmlNamespace(this, ns);
  FNamespaceList.FItems.push_back(object);
  return object;
}

void TDUDeXmlNode::SetNamespace(std::string_view AHref, std::string_view APrefix) { DeclareNamespace(AHref, APrefix); }

void TDUDeXmlNode::SetText(std::string_view AContent) {
  for (TDUDeXmlNode* c : FNodeList.FItems) {
    if (c->FXmlNode->type == XML_TEXT_NODE) {
      FNodeList.Remove(c);
      break;
    }
  }
  xmlNodePtr node = xmlNewDocText(FXmlNode->doc, X(ToUtf8(AContent)));
  if (!node) throw EDUDeXmlException("Não foi possível criar o texto.");
  AppendChild(new TDUDeXmlNode(FXmlDoc, node));
}

bool TDUDeXmlNode::GetNextChild(TDUDeXmlNode*& ANode) {
  const bool ok = FChildEnumerator.MoveNext();
  ANode = ok ? FChildEnumerator.Current() : nullptr;
  return ok;
}

bool TDUDeXmlNode::GetNextAttribute(TDUDeXmlAttribute*& AAttribute) {
  const bool ok = FAttributeEnumerator.MoveNext();
  AAttribute = ok ? FAttributeEnumerator.Current() : nullptr;
  return ok;
}

bool TDUDeXmlNode::GetNextNamespace(TDUDeXmlNamespace*& ANamespace) {
  const bool ok = FNamespaceEnumerator.MoveNext();
  ANamespace = ok ? FNamespaceEnumerator.Current() : nullptr;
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
  FParentNode->FAttributeList.Release(this);
  xmlRemoveProp(xmlAttInternal);
}

std::string TDUDeXmlAttribute::Name() const {
  std::string name = FromXml(xmlAttInternal->name);
  if (xmlAttInternal->ns && xmlAttInternal->ns->prefix) return FromXml(xmlAttInternal->ns->prefix) + ":" + name;
  return name;
}

void TDUDeXmlAttribute::SetName(std::string_view AName) {
  if (AName.empty()) throw EDUDeXmlException("O nome do atributo não pode ser vazio.");
  if (AName == Name()) return;
  TDUDeXMLAttributeList& list = FParentNode->FAttributeList;
  // Two attributes of one name would make the element ill-formed.
  if (list.GetItem(AName) || xmlHasProp(FParentNode->FXmlNode, X(ToUtf8(AName))))
    throw EDUDeXmlException("Erro ao adicionar atributo");
  const std::string value = Content();
  xmlAttrPtr renamed = xmlSetProp(FParentNode->FXmlNode, X(ToUtf8(AName)), X(value));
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

void TDUDeXmlAttribute::SetContent(std::string_view AContent) {
  if (!xmlSetNsProp(FParentNode->FXmlNode, xmlAttInternal->ns, xmlAttInternal->name, X(ToUtf8(AContent))))
    throw EDUDeXmlException("Erro ao adicionar atributo");
}

// ---------------------------------------------------------------- namespace

TDUDeXmlNamespace::~TDUDeXmlNamespace() {
  if (!xmlNsInternal) return;
  FParentNode->FNamespaceList.Release(this);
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
void TDUDeXmlNamespace::SetPrefixo(std::string_view APrefix) {
  const std::string prefix = ToUtf8(base::Trim(APrefix));
  for (xmlNsPtr p = FParentNode->FXmlNode->nsDef; p; p = p->next) {
    if (p == xmlNsInternal) continue;
    const std::string other = FromXml(p->prefix);
    if (other == prefix) throw EDUDeXmlException("Erro ao adicionar namespace");
  }
  if (prefix == "xml") throw EDUDeXmlException("Erro ao adicionar namespace");
  if (xmlNsInternal->prefix) xmlFree(const_cast<xmlChar*>(xmlNsInternal->prefix));
  xmlNsInternal->prefix = prefix.empty() ? nullptr : xmlStrdup(X(prefix));
}

void TDUDeXmlNamespace::SetContent(std::string_view AHref) {
  if (base::Trim(AHref).empty()) throw EDUDeXmlException("Erro Namespace não pode ser vazio ou nulo");
  if (xmlNsInternal->href) xmlFree(const_cast<xmlChar*>(xmlNsInternal->href));
  xmlNsInternal->href = xmlStrdup(X(ToUtf8(AHref)));
}

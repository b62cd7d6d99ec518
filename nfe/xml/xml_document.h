#pragma once
// A small object layer over a libxml2 tree. The document owns one libxml2 document;
// every node object owns its libxml2 node and mirrors its children, its attributes
// and the namespaces it declares. The mirror is made when a caller first reaches a
// list (a reader that looks up a few fields never pays for the rest of the tree), and
// from then on every change made through the layer keeps both trees in step, so a
// libxml2 node is never owned by two objects.
//
// Names go through the libxml2 document's dictionary (one copy of "det" for every
// item); a node moved to another document has its strings taken into that one's.
//
// Ownership: a node object appended to a node belongs to that node's child list; the
// root object belongs to the document; an element made by CreateElement and never
// attached belongs to the caller, who deletes it (the document deletes whatever is
// left of those when it is destroyed).
//
// Parsing never reads files or the network on behalf of the document: no external
// entity, DTD or network access, whatever libxml2's process-wide defaults say.
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/datetime.h"
#include "base/exceptions.h"

class TDUDeXmlDocument;
class TDUDeXmlNode;
class TDUDeXmlAttribute;
class TDUDeXmlNamespace;

// Node kinds; ordinals 1 to 21 equal libxml2's node type numbers.
enum TDUDeXmlNodeType {
  ntUnknown,
  ntElement,
  ntAttribute,
  ntText,
  ntCData,
  ntEntityRef,
  ntEntity,
  ntProcessingInstr,
  ntComment,
  ntDocument,
  ntDocType,
  ntDocFragment,
  ntNotation,
  ntHtmlDocument,
  ntDtd,
  ntElementDeclaration,
  ntAttributeDeclaration,
  ntEntityDeclaration,
  ntNamespaceDeclaration,
  ntXIncludeStart,
  ntXIncludeEnd,
  ntDocbDocument
};

// A set of libxml2 save flags (XML_SAVE_FORMAT, XML_SAVE_NO_DECL, XML_SAVE_NO_EMPTY,
// XML_SAVE_NO_XHTML, XML_SAVE_XHTML, XML_SAVE_AS_XML, XML_SAVE_AS_HTML,
// XML_SAVE_WSNONSIG), combined with |.
using TDUDeXmlSaveOptions = int;

// Walks a list one item at a time; after the last item MoveNext answers false once
// and starts again from the first.
template <typename T>
class TDUDeXmlListEnumerator {
 public:
  explicit TDUDeXmlListEnumerator(const std::vector<T*>* items) : FList(items) {}
  bool MoveNext() {
    if (FIndex < static_cast<int>(FList->size()) - 1) {
      ++FIndex;
      return true;
    }
    FIndex = -1;
    return false;
  }
  T* Current() const {
    return FIndex >= 0 && FIndex < static_cast<int>(FList->size()) ? (*FList)[static_cast<std::size_t>(FIndex)]
                                                                    : nullptr;
  }

 private:
  const std::vector<T*>* FList;
  int FIndex = -1;
};

// Owning list of the objects of one kind below a node.
template <typename T>
class TDUDeXmlList {
 public:
  using Enumerator = TDUDeXmlListEnumerator<T>;

  explicit TDUDeXmlList(TDUDeXmlNode* parent) : FParent(parent) {}
  TDUDeXmlList(const TDUDeXmlList&) = delete;
  TDUDeXmlList& operator=(const TDUDeXmlList&) = delete;

  TDUDeXmlNode* Parent() const { return FParent; }
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises base::EArgumentOutOfRangeException outside 0 .. Count - 1.
  T* GetItem(int index) const {
    if (index < 0 || index >= Count()) throw base::EArgumentOutOfRangeException();
    return FItems[static_cast<std::size_t>(index)];
  }
  T* operator[](int index) const { return GetItem(index); }
  // A new enumerator, owned by the caller.
  Enumerator* GetEnumerator() const { return new Enumerator(&FItems); }
  // Destroys the item, with what its destructor does to the tree, and takes it out.
  void Remove(T* item) {
    if (!Release(item)) throw EDUDeXmlException("Item não se encontra na lista.");
    delete item;
  }

  typename std::vector<T*>::const_iterator begin() const { return FItems.begin(); }
  typename std::vector<T*>::const_iterator end() const { return FItems.end(); }

 protected:
  friend class TDUDeXmlNode;
  friend class TDUDeXmlAttribute;
  friend class TDUDeXmlNamespace;
  friend class TDUDeXmlDocument;

  // Takes the item out without destroying it.
  bool Release(T* item) {
    for (auto it = FItems.begin(); it != FItems.end(); ++it) {
      if (*it == item) {
        FItems.erase(it);
        return true;
      }
    }
    return false;
  }

  TDUDeXmlNode* FParent;
  std::vector<T*> FItems;
};

class TDUDeXMLNodeList : public TDUDeXmlList<TDUDeXmlNode> {
 public:
  using TDUDeXmlList::TDUDeXmlList;
  // The child elements of that name: a processing instruction, a comment, a text or a
  // CDATA section is never found, whatever it is named or holds.
  // Compare the qualified name exactly.
  TDUDeXmlNode* Find(std::string_view name) const;
  std::vector<TDUDeXmlNode*> FindAll(std::string_view name) const;
  // Compare the local name only, whatever the prefix.
  TDUDeXmlNode* FindAnyNs(std::string_view name) const;
  std::vector<TDUDeXmlNode*> FindAllAnyNs(std::string_view name) const;
};

class TDUDeXMLAttributeList : public TDUDeXmlList<TDUDeXmlAttribute> {
 public:
  using TDUDeXmlList::TDUDeXmlList;
  using TDUDeXmlList::GetItem;
  // The first attribute of that name, else nullptr.
  TDUDeXmlAttribute* GetItem(std::string_view name) const;
};

class TDUDeXMLNamespaceList : public TDUDeXmlList<TDUDeXmlNamespace> {
 public:
  using TDUDeXmlList::TDUDeXmlList;
  // Declares the namespace on the parent element and makes it the element's own.
  TDUDeXmlNamespace* Add(std::string_view uri, std::string_view prefixo);
};

using TDUDeXmlNodeArray = std::vector<TDUDeXmlNode*>;
using TDUDeXMLNodeListEnumerator = TDUDeXmlListEnumerator<TDUDeXmlNode>;
using TDUDeXMLAttributeListEnumerator = TDUDeXmlListEnumerator<TDUDeXmlAttribute>;
using TDUDeXMLNamespaceListEnumerator = TDUDeXmlListEnumerator<TDUDeXmlNamespace>;

class TDUDeXmlDocument {
 public:
  // With a name, the document gets a root element of that name and, with a
  // namespace, that namespace declared on it.
  explicit TDUDeXmlDocument(std::string_view nome = "", std::string_view uri = "",
                            std::string_view prefixo = "");
  ~TDUDeXmlDocument();
  TDUDeXmlDocument(const TDUDeXmlDocument&) = delete;
  TDUDeXmlDocument& operator=(const TDUDeXmlDocument&) = delete;

  // The libxml2 document, for the layers that sign or validate it.
  xmlDocPtr XmlDocInternal() const { return xmlDocInternal; }

  TDUDeXmlNode* Root() const { return xmlRootElement; }
  // Frees the current root (and its tree) and makes the element the root; the element
  // leaves the list or document that held it, and the namespaces it used from above
  // are declared on it. nullptr leaves the document without root.
  void SetRoot(TDUDeXmlNode* no);

  TDUDeXmlSaveOptions SaveOptions() const { return FSaveOptions; }
  void SetSaveOptions(TDUDeXmlSaveOptions options) { FSaveOptions = options; }

  std::string Name() const;
  // The document serialised as UTF-8 with SaveOptions.
  std::string Xml() const;

  // A new unattached element (or CDATA node) of this document, owned by the caller
  // until it is appended or made the root.
  TDUDeXmlNode* CreateElement(std::string_view nome, std::string_view uri = "",
                              std::string_view prefixo = "");
  TDUDeXmlNode* CreateCDATA(std::string_view conteudo);

  void Clear();

  // Written through a temporary file, so a failure never leaves half a file.
  void SaveToFile(const std::filesystem::path& arquivo) const;
  void SaveToStream(std::ostream& saida) const;

  // A text that does not parse, or has no root element, raises EDUDeXmlException and
  // leaves the document as it was. With semIndentacao, blank text that only lays
  // out elements makes no node (see nfe_xml::ParseMemory).
  void LoadFromXml(std::string_view xml, bool semIndentacao = false);
  void LoadFromFile(const std::filesystem::path& arquivo);
  void LoadFromStream(std::istream& entrada);

 private:
  friend class TDUDeXmlNode;

  void ReplaceDocument(xmlDocPtr parsed);

  xmlDocPtr xmlDocInternal = nullptr;
  TDUDeXmlNode* xmlRootElement = nullptr;
  TDUDeXmlSaveOptions FSaveOptions = XML_SAVE_FORMAT | XML_SAVE_AS_XML;
  // Node objects of this document that belong to no list and are not the root.
  std::unordered_set<TDUDeXmlNode*> FUnattached;
};

class TDUDeXmlNode {
 public:
  // Mirrors an existing libxml2 node that no other node object owns (the object takes
  // it over); both arguments are required.
  TDUDeXmlNode(TDUDeXmlDocument* xmlDoc, xmlNodePtr xmlNode);
  ~TDUDeXmlNode();
  TDUDeXmlNode(const TDUDeXmlNode&) = delete;
  TDUDeXmlNode& operator=(const TDUDeXmlNode&) = delete;
  // The children a list mirrors at once share one block of memory, given back when
  // the last of them is deleted (wherever each has moved by then).
  static void* operator new(std::size_t size) { return ::operator new(size); }
  static void* operator new(std::size_t, void* place) noexcept { return place; }
  // For a constructor that throws: the memory goes back as it came.
  static void operator delete(void* p) noexcept { ::operator delete(p); }
  static void operator delete(void*, void*) noexcept {}
  static void operator delete(TDUDeXmlNode* node, std::destroying_delete_t);

  xmlNodePtr XmlNodeInternal() const { return FXmlNode; }
  TDUDeXmlDocument* Document() const { return FXmlDoc; }
  TDUDeXMLNamespaceList& Namespaces() {
    MirrorNamespaces();
    return L().FNamespaceList;
  }
  TDUDeXMLNodeList& Childrens() {
    MirrorChildren();
    return L().FNodeList;
  }
  TDUDeXMLAttributeList& Attributes() {
    MirrorAttributes();
    return L().FAttributeList;
  }
  const TDUDeXMLNamespaceList& Namespaces() const {
    MirrorNamespaces();
    return L().FNamespaceList;
  }
  const TDUDeXMLNodeList& Childrens() const {
    MirrorChildren();
    return L().FNodeList;
  }
  const TDUDeXMLAttributeList& Attributes() const {
    MirrorAttributes();
    return L().FAttributeList;
  }

  // A flag kept for typed readers; the node does not use it.
  bool FloatIsIntString() const { return FFloatIsIntString; }
  void SetFloatIsIntString(bool value) { FFloatIsIntString = value; }

  // Qualified name as written.
  std::string Name() const;
  void SetName(std::string_view nome);
  std::string LocalName() const;
  // The same without a copy, for lookups; valid while the node keeps its name.
  std::string_view LocalNameView() const;
  // Whether Name() equals the text, without building it.
  bool NameEquals(std::string_view nome) const;
  // Text of the node and everything below it.
  std::string Content() const;
  // Adds to the content: a value that is one whole "<![CDATA[...]]>" section adds a
  // CDATA child, anything else plain character data (escaped on output, never read
  // as markup or entities), a value that merely holds such a section included.
  void SetContent(std::string_view conteudo);
  // The node with its own tags. Namespaces it uses that are declared above it are
  // declared on it, so the text means what the node means where it stands.
  std::string OuterXml() const;
  std::string InnerXml() const;
  TDUDeXmlNodeType NodeType() const;

  // Appends the node as the last child; nullptr is ignored. A node that belongs to
  // another list or document is moved here; the namespaces it used from above keep
  // their prefix (a default one stays default): found in scope here or declared on it.
  void AppendChild(TDUDeXmlNode* no);
  TDUDeXmlNode* AddChild(std::string_view nome, std::string_view uri = "", std::string_view prefixo = "");
  // Appends copies of the elements of an XML fragment.
  void ImportXml(std::string_view xml);
  // Adds the attribute or replaces its value.
  void SetAttribute(std::string_view nome, std::string_view conteudo);
  // Declares a namespace (default when the prefix is blank) without changing the
  // element's own name or namespace.
  void SetNamespace(std::string_view uri, std::string_view prefixo = "");
  // Replaces the first text child by a new one.
  void SetText(std::string_view conteudo);

  bool GetNextChild(TDUDeXmlNode*& no);
  bool GetNextAttribute(TDUDeXmlAttribute*& atributo);
  bool GetNextNamespace(TDUDeXmlNamespace*& declaracao);

  std::string AsString() const { return Content(); }
  int AsInteger() const;
  double AsDouble() const;
  base::TDateTime AsDateTime(std::string_view format) const;
  base::TDateTime AsDate(std::string_view format) const;
  base::TDateTime AsTime(std::string_view format) const;

 private:
  friend class TDUDeXmlDocument;
  friend class TDUDeXMLNamespaceList;
  friend class TDUDeXmlAttribute;
  friend class TDUDeXmlNamespace;

  // The lists are filled from the libxml2 node the first time they are needed.
  void MirrorChildren() const;
  void MirrorAttributes() const;
  void MirrorNamespaces() const;
  // Deletes every object below this one without touching the libxml2 tree.
  void DropMirror();
  // Takes the object away from whatever owns it (a list, the document's root slot,
  // the unattached set) without destroying it.
  void Detach();
  void SetDocumentRecursive(TDUDeXmlDocument* doc);
  void AppendTextNode(std::string_view text);
  TDUDeXmlNamespace* DeclareNamespace(std::string_view uri, std::string_view prefixo);

  struct Bloco;

  xmlNodePtr FXmlNode;
  TDUDeXmlDocument* FXmlDoc;
  TDUDeXmlNode* FParentObject = nullptr;
  Bloco* FBloco = nullptr;  // the block the object lives in; nullptr: its own allocation
  // The lists and their enumerators, made the first time any of them is needed:
  // most nodes a reader passes (text, leaves) never need them.
  struct Listas {
    Listas(TDUDeXmlNode* node, bool espelhadas)
        : FNamespaceList(node),
          FNodeList(node),
          FAttributeList(node),
          FChildrenMirrored(espelhadas),
          FAttributesMirrored(espelhadas),
          FNamespacesMirrored(espelhadas) {}
    TDUDeXMLNamespaceList FNamespaceList;
    TDUDeXMLNodeList FNodeList;
    TDUDeXMLAttributeList FAttributeList;
    TDUDeXMLNamespaceListEnumerator FNamespaceEnumerator{&FNamespaceList.FItems};
    TDUDeXMLNodeListEnumerator FChildEnumerator{&FNodeList.FItems};
    TDUDeXMLAttributeListEnumerator FAttributeEnumerator{&FAttributeList.FItems};
    bool FChildrenMirrored;
    bool FAttributesMirrored;
    bool FNamespacesMirrored;
  };
  Listas& L() const;

  mutable std::unique_ptr<Listas> FListas;
  bool FFloatIsIntString = false;
};

class TDUDeXmlAttribute {
 public:
  TDUDeXmlAttribute(TDUDeXmlNode* parent, xmlAttrPtr attr) : FParentNode(parent), xmlAttInternal(attr) {}
  // Removes the attribute from its element.
  ~TDUDeXmlAttribute();
  TDUDeXmlAttribute(const TDUDeXmlAttribute&) = delete;
  TDUDeXmlAttribute& operator=(const TDUDeXmlAttribute&) = delete;

  TDUDeXmlNode* Node() const { return FParentNode; }
  xmlAttrPtr XmlAttrInternal() const { return xmlAttInternal; }
  std::string Name() const;
  // Renames the attribute, keeping its value; a name another attribute of the
  // element already has is refused.
  void SetName(std::string_view nome);
  std::string Content() const;
  void SetContent(std::string_view conteudo);

 private:
  friend class TDUDeXmlNode;
  TDUDeXmlNode* FParentNode;
  xmlAttrPtr xmlAttInternal;
};

class TDUDeXmlNamespace {
 public:
  TDUDeXmlNamespace(TDUDeXmlNode* parent, xmlNsPtr ns) : FParentNode(parent), xmlNsInternal(ns) {}
  // Takes the declaration off its element and frees it.
  ~TDUDeXmlNamespace();
  TDUDeXmlNamespace(const TDUDeXmlNamespace&) = delete;
  TDUDeXmlNamespace& operator=(const TDUDeXmlNamespace&) = delete;

  TDUDeXmlNode* Node() const { return FParentNode; }
  xmlNsPtr XmlNsInternal() const { return xmlNsInternal; }
  std::string Prefixo() const;
  void SetPrefixo(std::string_view prefixo);
  std::string Content() const;
  void SetContent(std::string_view uri);

 private:
  friend class TDUDeXmlNode;
  friend class TDUDeXMLNamespaceList;
  TDUDeXmlNode* FParentNode;
  xmlNsPtr xmlNsInternal;
};

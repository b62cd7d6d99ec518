#include "dfe/messages/leitura.h"

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/exceptions.h"
#include "base/text.h"
#include "dfe_ssl/libxml2/arvore.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/xml/xml_document.h"
#include "nfe/xmlbase/conteudo.h"
#include "nfe/xmlbase/xml_base.h"

namespace DFeLeitura {

namespace {

Variant Tipado(const TDUDeXmlNode* pai, std::string_view nome, TDUDeTipoCampo tipo) {
  return DUDeXmlBase::ObterConteudoTag(Filho(pai, nome), tipo);
}

const xmlChar* X(std::string_view s) { return reinterpret_cast<const xmlChar*>(s.data()); }

constexpr std::string_view kNamespaceXmlDsig = "http://www.w3.org/2000/09/xmldsig#";

bool NamespaceNFe(const xmlNs* ns) {
  return ns && ns->href && xmlStrcmp(ns->href, X(kNamespaceNFe)) == 0;
}

// An element that carries a signature (protNFe, retEvento, retInutNFe, an event or a
// note the shop signed): its signed part is canonicalised with the names and the
// namespaces in scope it was signed with, so none of them may change.
bool Assinado(const xmlNode* no) {
  for (const xmlNode* n = no->children; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, X("Signature")) == 0 && n->ns && n->ns->href &&
        xmlStrcmp(n->ns->href, X(kNamespaceXmlDsig)) == 0)
      return true;
  }
  return false;
}

void DeclaradosEm(xmlNodePtr no, std::vector<const xmlNs*>& declarados) {
  for (xmlNsPtr ns = no->nsDef; ns; ns = ns->next) declarados.push_back(ns);
  for (xmlNodePtr n = no->children; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE) DeclaradosEm(n, declarados);
}

// The namespace as the signed element declares it for itself, declared there on first
// use.
xmlNsPtr DeclaradoNoAssinado(xmlNodePtr assinado, const xmlNs* de_fora) {
  for (xmlNsPtr ns = assinado->nsDef; ns; ns = ns->next)
    if (xmlStrEqual(ns->prefix, de_fora->prefix)) return ns;
  xmlNsPtr ns = xmlNewNs(assinado, de_fora->href, de_fora->prefix);
  if (!ns) throw EDUDeXmlException("Memória insuficiente para copiar o elemento.");
  return ns;
}

void RedeclararNoAssinado(xmlNodePtr assinado, xmlNodePtr no, const std::vector<const xmlNs*>& declarados) {
  // The xml prefix (xml:lang) is declared by XML itself, never on an element.
  const auto de_fora = [&](const xmlNs* ns) {
    return ns && !xmlStrEqual(ns->prefix, X("xml")) &&
           std::find(declarados.begin(), declarados.end(), ns) == declarados.end();
  };
  if (de_fora(no->ns)) no->ns = DeclaradoNoAssinado(assinado, no->ns);
  for (xmlAttrPtr a = no->properties; a; a = a->next)
    if (de_fora(a->ns)) a->ns = DeclaradoNoAssinado(assinado, a->ns);
  for (xmlNodePtr n = no->children; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE) RedeclararNoAssinado(assinado, n, declarados);
}

bool DeclaradoEm(const xmlNode* no, const xmlChar* prefixo) {
  for (const xmlNs* ns = no->nsDef; ns; ns = ns->next)
    if (xmlStrEqual(ns->prefix, prefixo)) return true;
  return false;
}

// Every namespace in scope where the element stands in the answer, declared on its
// copy: the canonical form of a signature over its part renders each of them, used or
// not (an answer root's xmlns:xsi and xmlns:xsd among them).
void DeclararEscopo(xmlNodePtr copia, const xmlNode* original) {
  struct Liberar {
    void operator()(xmlNsPtr* lista) const { xmlFree(lista); }
  };
  const std::unique_ptr<xmlNsPtr, Liberar> escopo(xmlGetNsList(original->doc, original));
  for (xmlNsPtr* ns = escopo.get(); ns && *ns; ++ns) {
    // The xml prefix and its namespace are XML's own, never declared on an element.
    if (xmlStrEqual((*ns)->prefix, X("xml")) || xmlStrEqual((*ns)->href, XML_XML_NAMESPACE) ||
        DeclaradoEm(copia, (*ns)->prefix))
      continue;
    if (!xmlNewNs(copia, (*ns)->href, (*ns)->prefix))
      throw EDUDeXmlException("Memória insuficiente para copiar o elemento.");
  }
}

// Keeps a signed element as it came, so that where it is put (a processed document
// that declares the NF-e namespace as its default) its signed part has the namespaces
// in scope it was signed with, and its signature verifies. A part SEFAZ signed (protNFe,
// retEvento, retInutNFe ...) was signed in the answer: it gets every namespace in scope
// there (original is the element in the answer, not its copy). A document the shop
// signed was signed apart: it gets the namespaces it uses from its ancestors. Either
// way, when no default namespace is declared on it then, the default one is undeclared
// on it (xmlns=""). Its names keep their prefixes: the normalisation below passes it
// by.
void ConservarAssinados(xmlNodePtr no, const xmlNode* original) {
  for (; no; no = no->next) {
    if (no->type != XML_ELEMENT_NODE) continue;
    // The copy's elements are the answer's, in the same order: comments, processing
    // instructions and CDATA sections alone were taken out or turned into text.
    while (original && original->type != XML_ELEMENT_NODE) original = original->next;
    const xmlNode* este = original && xmlStrEqual(original->name, no->name) ? original : nullptr;
    if (original) original = original->next;
    if (!Assinado(no)) {
      ConservarAssinados(no->children, este ? este->children : nullptr);
      continue;
    }
    // A document the shop signed may come back inside an answer that declares
    // namespaces the shop never had in scope when it signed it.
    if (este && !DUDeLibXml2::AssinadoPelaLoja(no)) DeclararEscopo(no, este);
    std::vector<const xmlNs*> declarados;
    DeclaradosEm(no, declarados);
    RedeclararNoAssinado(no, no, declarados);
    if (!DeclaradoEm(no, nullptr) && !xmlNewNs(no, X(""), nullptr))
      throw EDUDeXmlException("Memória insuficiente para copiar o elemento.");
  }
}

// Points every prefixed element of the NF-e namespace at the default declaration.
void TrocarPrefixo(xmlNodePtr no, xmlNsPtr padrao) {
  for (xmlNodePtr n = no; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE || Assinado(n)) continue;
    if (n->ns && n->ns->prefix && NamespaceNFe(n->ns)) n->ns = padrao;
    TrocarPrefixo(n->children, padrao);
  }
}

bool UsadoPorAtributo(xmlNodePtr no, const xmlNs* ns) {
  for (xmlNodePtr n = no; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    for (xmlAttrPtr a = n->properties; a; a = a->next)
      if (a->ns == ns) return true;
    if (UsadoPorAtributo(n->children, ns)) return true;
  }
  return false;
}

// Drops the prefixed declarations of the NF-e namespace that nothing uses any more; a
// signed element keeps its own.
void RemoverDeclaracoesSemUso(xmlNodePtr raiz, xmlNodePtr no) {
  for (xmlNodePtr n = no; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE || Assinado(n)) continue;
    xmlNsPtr* elo = &n->nsDef;
    while (*elo) {
      xmlNsPtr ns = *elo;
      if (ns->prefix && NamespaceNFe(ns) && !UsadoPorAtributo(raiz, ns)) {
        *elo = ns->next;
        ns->next = nullptr;
        xmlFreeNs(ns);
      } else {
        elo = &ns->next;
      }
    }
    RemoverDeclaracoesSemUso(raiz, n->children);
  }
}

struct Uso {
  bool nfe_prefixado = false;   // an element of the NF-e namespace written with a prefix
  bool sem_namespace = false;   // an element in no namespace at all
};

void Examinar(xmlNodePtr no, Uso& uso) {
  for (xmlNodePtr n = no; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE || Assinado(n)) continue;
    if (!n->ns) uso.sem_namespace = true;
    else if (n->ns->prefix && NamespaceNFe(n->ns)) uso.nfe_prefixado = true;
    Examinar(n->children, uso);
  }
}

void NormalizarNamespaceNFe(xmlNodePtr raiz) {
  Uso uso;
  Examinar(raiz, uso);
  if (!uso.nfe_prefixado) return;
  xmlNsPtr padrao = nullptr;
  for (xmlNsPtr ns = raiz->nsDef; ns; ns = ns->next) {
    if (ns->prefix) continue;
    // Another default namespace already on the element: prefixes stay as they are.
    if (!NamespaceNFe(ns)) return;
    padrao = ns;
  }
  if (!padrao) {
    // A new default declaration would pull the elements in no namespace into it.
    if (uso.sem_namespace) return;
    padrao = xmlNewNs(raiz, X(kNamespaceNFe), nullptr);
    if (!padrao) return;
  }
  TrocarPrefixo(raiz, padrao);
  RemoverDeclaracoesSemUso(raiz, raiz);
}

bool SoBrancos(const xmlChar* texto) {
  for (const xmlChar* c = texto; c && *c; ++c)
    if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') return false;
  return true;
}

// Takes out of the copy what no reader reads, nor any check of an answer: comments and
// processing instructions. Kept, another note's protocol could ride in one into a
// document that the checks passed. A CDATA section is read as text, and is kept as
// that text, escaped, where no reader of the stored text can take it for elements.
void SemComentarios(xmlNodePtr elemento) {
  for (xmlNodePtr n = elemento->children; n;) {
    xmlNodePtr proximo = n->next;
    if (n->type == XML_COMMENT_NODE || n->type == XML_PI_NODE) {
      xmlUnlinkNode(n);
      xmlFreeNode(n);
    } else if (n->type == XML_CDATA_SECTION_NODE) {
      xmlNodePtr texto = xmlNewDocText(n->doc, n->content);
      if (!texto) throw EDUDeXmlException("Memória insuficiente para copiar o elemento.");
      xmlReplaceNode(n, texto);
      xmlFreeNode(n);
    } else if (n->type == XML_ELEMENT_NODE) {
      SemComentarios(n);
    }
    n = proximo;
  }
}

const xmlNode* TextoAoLado(const xmlNode* elemento) {
  bool comElementos = false;
  const xmlNode* texto = nullptr;
  for (const xmlNode* n = elemento->children; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) {
      comElementos = true;
      if (const xmlNode* achado = TextoAoLado(n)) return achado;
    } else if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) && !texto && !SoBrancos(n->content)) {
      texto = n;
    }
  }
  return comElementos ? texto : nullptr;
}

}  // namespace

void Carregar(TDUDeXmlDocument& documento, std::string_view texto) { documento.LoadFromXml(texto); }

TDUDeXmlNode* Filho(const TDUDeXmlNode* pai, std::string_view nome) {
  return pai ? pai->Childrens().FindAnyNs(nome) : nullptr;
}

std::vector<TDUDeXmlNode*> Filhos(const TDUDeXmlNode* pai, std::string_view nome) {
  return pai ? pai->Childrens().FindAllAnyNs(nome) : std::vector<TDUDeXmlNode*>();
}

std::string Texto(const TDUDeXmlNode* pai, std::string_view nome) {
  return Tipado(pai, nome, TDUDeTipoCampo::tcStr).AsString();
}

int Inteiro(const TDUDeXmlNode* pai, std::string_view nome) {
  return Tipado(pai, nome, TDUDeTipoCampo::tcInt).AsInteger();
}

std::int64_t Inteiro64(const TDUDeXmlNode* pai, std::string_view nome) {
  return Tipado(pai, nome, TDUDeTipoCampo::tcInt64).AsInt64();
}

double Decimal(const TDUDeXmlNode* pai, std::string_view nome) {
  return Tipado(pai, nome, TDUDeTipoCampo::tcDe10).AsDouble();
}

base::Currency Moeda(const TDUDeXmlNode* pai, std::string_view nome) {
  // Money keeps its written digits: a plain decimal text goes straight to Currency.
  const std::string texto = Texto(pai, nome);
  base::Currency valor;
  if (base::Currency::TryParse(texto, valor)) return valor;
  return base::Currency::FromDouble(DUDeXmlBase::LerDecimal(texto, 4, false));
}

base::TDateTime DataHora(const TDUDeXmlNode* pai, std::string_view nome) {
  return Tipado(pai, nome, TDUDeTipoCampo::tcDatHor).AsDateTime();
}

base::TDateTime Data(const TDUDeXmlNode* pai, std::string_view nome) {
  return Tipado(pai, nome, TDUDeTipoCampo::tcDat).AsDateTime();
}

std::string Atributo(const TDUDeXmlNode* no, std::string_view nome) {
  return no ? DUDeXmlBase::ObterConteudoAtributo(no->Attributes().GetItem(nome)) : std::string();
}

std::string CNPJCPF(const TDUDeXmlNode* pai) {
  std::string documento = Texto(pai, "CNPJ");
  if (documento.empty()) documento = Texto(pai, "CPF");
  return documento;
}

TDUDeTipoAmbiente AmbienteLeniente(std::string_view codigo) {
  bool ok = false;
  return pcnConversao::StrToTpAmb(codigo, ok);
}

TDUDeTipoAmbiente AmbienteEstrito(std::string_view codigo) {
  return DUDeDFe::Conversao::StrToTipoAmbiente(codigo);
}

bool AmbienteInformado(std::string_view codigo) { return codigo == "1" || codigo == "2"; }

std::string TextoElemento(const TDUDeXmlNode* no) {
  if (!no || !no->XmlNodeInternal()) return {};
  using Documento = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;
  Documento doc(xmlNewDoc(X("1.0")), xmlFreeDoc);
  if (!doc) throw EDUDeXmlException("Memória insuficiente para copiar o elemento.");
  // Copying into a new document declares on the copy every namespace it inherited.
  xmlNodePtr copia = xmlDocCopyNode(no->XmlNodeInternal(), doc.get(), 1);
  if (!copia) throw EDUDeXmlException("Não foi possível copiar o elemento " + no->Name() + ".");
  xmlDocSetRootElement(doc.get(), copia);
  SemComentarios(copia);
  ConservarAssinados(copia, no->XmlNodeInternal());
  NormalizarNamespaceNFe(copia);

  using Buffer = std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)>;
  Buffer buffer(xmlBufferCreate(), xmlBufferFree);
  if (!buffer) throw EDUDeXmlException("Memória insuficiente para gerar o XML.");
  xmlSaveCtxtPtr ctxt = xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_AS_XML);
  if (!ctxt) throw EDUDeXmlException("Não foi possível gerar o XML do elemento.");
  const long escrito = xmlSaveTree(ctxt, copia);
  if (xmlSaveClose(ctxt) < 0 || escrito < 0) throw EDUDeXmlException("Não foi possível gerar o XML do elemento.");
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

std::string TextoForaDosCampos(const TDUDeXmlNode* no) {
  const xmlNode* texto = no && no->XmlNodeInternal() ? TextoAoLado(no->XmlNodeInternal()) : nullptr;
  if (!texto) return {};
  const std::string trecho = base::Trim(reinterpret_cast<const char*>(texto->content));
  return base::Utf8Length(trecho) > 60 ? base::Utf8Copy(trecho, 1, 60) + "…" : trecho;
}

std::string ComDeclaracao(std::string_view texto) {
  const std::string_view sem_bom = base::StripUtf8Bom(texto);
  std::size_t i = 0;
  while (i < sem_bom.size() && static_cast<unsigned char>(sem_bom[i]) <= ' ') ++i;
  if (sem_bom.substr(i).starts_with("<?xml")) return std::string(sem_bom.substr(i));
  return std::string(kDeclaracaoXML) + std::string(sem_bom.substr(i));
}

std::string ParteNomeArquivo(std::string_view texto) { return base::SomenteLetrasNumeros(texto); }

}  // namespace DFeLeitura

#include "dfe/messages/leitura.h"

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/exceptions.h"
#include "base/text.h"
#include "dfe_ssl/libxml2/arvore.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/proc/nota_do_documento.h"
#include "nfe/xml/xml_document.h"
#include "nfe/xml/xml_serialize.h"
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

bool DeclaradoEm(const xmlNode* no, const xmlChar* prefixo) {
  for (const xmlNs* ns = no->nsDef; ns; ns = ns->next)
    if (xmlStrEqual(ns->prefix, prefixo)) return true;
  return false;
}

void Sem(bool ok) {
  if (!ok) throw EDUDeXmlException("Memória insuficiente para copiar o elemento.");
}

// SEFAZ declares a handful of namespaces around what it signs (the NF-e one, xsi, xsd:
// a few hundred bytes) and no xml: attribute, and an element kept takes a few from
// around it. Each part kept carries its own copy of what it takes, so an answer with
// more is refused: one unused prefix of a 1 MB URI, or a 1 MB xml:lang, around 300
// events made 300 MB of the 1 MB answer.
constexpr int kMaximoHerdadoPorParte = 64;
constexpr std::size_t kMaximoDeBytesHerdadosPorParte = 2048;

std::size_t Tamanho(const xmlChar* texto) { return texto ? static_cast<std::size_t>(xmlStrlen(texto)) : 0; }

// A namespace declaration, or an xml: attribute, that an element hands down to what it
// holds, with its size: its names and value, and as written (` xmlns:p="..."`,
// ` xml:lang="..."`).
struct Herdado {
  const xmlNs* ns = nullptr;
  const xmlAttr* atributo = nullptr;
  std::size_t bytes = 0;
  std::size_t escritos = 0;
};

Herdado DeclaracaoHerdada(const xmlNs* ns) {
  const std::size_t bytes = Tamanho(ns->prefix) + Tamanho(ns->href);
  return {ns, nullptr, bytes, bytes + 10};
}

Herdado AtributoHerdado(const xmlAttr* a) {
  std::size_t bytes = Tamanho(a->name);
  for (const xmlNode* n = a->children; n; n = n->next) bytes += Tamanho(n->content);
  return {nullptr, a, bytes, bytes + 8};
}

bool AtributoXml(const xmlAttr* a) { return a->ns && xmlStrEqual(a->ns->href, XML_XML_NAMESPACE); }

// What an element and those above it hand down in the answer: its own declarations
// and xml: attributes, as written (the declarations first), then, through `acima`,
// what the nearest element above that hands down anything does. An element that hands
// down nothing of its own shares its parent's.
struct Heranca {
  std::vector<Herdado> proprios;
  const Heranca* acima = nullptr;
};

}  // namespace

// What the parts of one answer may take together, past the answer's own size: as much
// as 32 parts at their own bound, so that a short answer of a few parts is bounded by
// each part's bound alone.
constexpr std::size_t kFolgaDasPartes = 32 * kMaximoDeBytesHerdadosPorParte;

struct TPartesGuardadas::Estado {
  explicit Estado(std::size_t tamanho) : maximo(tamanho + kFolgaDasPartes), restante(maximo) {}

  // What the element hands down to what it holds, given what its parent does.
  const Heranca* Abaixo(const xmlNode* elemento, const Heranca* doPai) {
    Heranca proprio;
    ++examinados;
    for (const xmlNs* ns = elemento->nsDef; ns; ns = ns->next, ++examinados)
      proprio.proprios.push_back(DeclaracaoHerdada(ns));
    for (const xmlAttr* a = elemento->properties; a; a = a->next, ++examinados)
      if (AtributoXml(a)) proprio.proprios.push_back(AtributoHerdado(a));
    if (proprio.proprios.empty()) return doPai;
    proprio.acima = doPai;
    return &herancas.emplace_back(std::move(proprio));
  }

  // What the elements above the element, in the answer, hand down to it: each element
  // looked at once, whichever of the parts below it ask.
  const Heranca* Acima(const xmlNode* elemento) {
    std::vector<const xmlNode*> caminho;
    const Heranca* heranca = nullptr;
    for (const xmlNode* pai = elemento->parent; pai && pai->type == XML_ELEMENT_NODE; pai = pai->parent) {
      if (const auto achado = porElemento.find(pai); achado != porElemento.end()) {
        heranca = achado->second;
        break;
      }
      caminho.push_back(pai);
    }
    for (auto pai = caminho.rbegin(); pai != caminho.rend(); ++pai)
      heranca = porElemento[*pai] = Abaixo(*pai, heranca);
    return heranca;
  }

  // What one more declaration or attribute, declared again on a part kept, adds to what
  // the parts of the answer take together.
  void Guardar(std::size_t escritos) {
    if (escritos > restante)
      throw EDUDeRespostaRecusada("XML com mais de " + std::to_string(maximo) +
                                  " bytes de declarações de namespace e atributos xml: em volta das partes guardadas, "
                                  "somadas");
    restante -= escritos;
  }

  // The elements looked at are those of one document: the next part is another.
  void Esquecer() {
    porElemento.clear();
    herancas.clear();
  }

  const std::size_t maximo;
  std::size_t restante;
  std::size_t examinados = 0;
  std::deque<Heranca> herancas;
  std::unordered_map<const xmlNode*, const Heranca*> porElemento;
};

TPartesGuardadas::TPartesGuardadas(std::size_t tamanhoDaResposta)
    : FEstado(std::make_unique<Estado>(tamanhoDaResposta)) {}

TPartesGuardadas::~TPartesGuardadas() = default;

std::size_t TPartesGuardadas::Examinados() const { return FEstado->examinados; }

namespace {

using Estado = TPartesGuardadas::Estado;

std::string Nome(const xmlNode* no) { return no->name ? reinterpret_cast<const char*>(no->name) : std::string(); }

// What one element kept, or one part signed inside it, takes from around it in the
// answer, counted against the bounds above; `onde` and the element's name name it in
// the refusal.
class Cota {
 public:
  Cota(const char* onde, const xmlNode* elemento) : onde_(onde), elemento_(elemento) {}

  void Somar(const Herdado& herdado) {
    if (++itens_ > kMaximoHerdadoPorParte)
      throw EDUDeRespostaRecusada("XML com mais de " + std::to_string(kMaximoHerdadoPorParte) +
                                  " declarações de namespace e atributos xml: em volta " + Onde());
    bytes_ += herdado.bytes;
    if (bytes_ > kMaximoDeBytesHerdadosPorParte)
      throw EDUDeRespostaRecusada("XML com mais de " + std::to_string(kMaximoDeBytesHerdadosPorParte) +
                                  " bytes de declarações de namespace e atributos xml: em volta " + Onde());
  }

 private:
  std::string Onde() const { return onde_ + Nome(elemento_); }

  const char* onde_;
  const xmlNode* elemento_;
  int itens_ = 0;
  std::size_t bytes_ = 0;
};

// Points every name inside a signed element that takes its namespace from outside the
// element at a declaration on the element itself, declared there on first use: kept
// anywhere, its names read the same. Each declaration made counts against the part's
// cota, and against what the parts of the answer take together.
class Redeclaracao {
 public:
  Redeclaracao(xmlNodePtr assinado, Cota& cota, Estado& estado) : assinado_(assinado), cota_(cota), estado_(estado) {
    Declarados(assinado);
    for (xmlNsPtr ns = assinado->nsDef; ns; ns = ns->next) proprios_.try_emplace(Chave(ns->prefix), ns);
  }

  void Em(xmlNodePtr no) {
    if (DeFora(no->ns)) no->ns = NoAssinado(no->ns);
    for (xmlAttrPtr a = no->properties; a; a = a->next)
      if (DeFora(a->ns)) a->ns = NoAssinado(a->ns);
    for (xmlNodePtr n = no->children; n; n = n->next)
      if (n->type == XML_ELEMENT_NODE) Em(n);
  }

 private:
  // A default declaration and a prefixed one never share a key.
  static std::string Chave(const xmlChar* prefixo) {
    return prefixo ? ":" + std::string(reinterpret_cast<const char*>(prefixo)) : std::string();
  }

  void Declarados(xmlNodePtr no) {
    for (xmlNsPtr ns = no->nsDef; ns; ns = ns->next) dentro_.insert(ns);
    for (xmlNodePtr n = no->children; n; n = n->next)
      if (n->type == XML_ELEMENT_NODE) Declarados(n);
  }

  // The xml prefix (xml:lang) is declared by XML itself, never on an element.
  bool DeFora(const xmlNs* ns) const {
    return ns && !xmlStrEqual(ns->prefix, X("xml")) && !dentro_.contains(ns);
  }

  xmlNsPtr NoAssinado(const xmlNs* de_fora) {
    auto [trazido, novo] = trazidos_.try_emplace(de_fora, nullptr);
    if (!novo) return trazido->second;
    auto [proprio, declarar] = proprios_.try_emplace(Chave(de_fora->prefix), nullptr);
    if (declarar) {
      const Herdado herdado = DeclaracaoHerdada(de_fora);
      cota_.Somar(herdado);
      estado_.Guardar(herdado.escritos);
      proprio->second = xmlNewNs(assinado_, de_fora->href, de_fora->prefix);
      Sem(proprio->second != nullptr);
      dentro_.insert(proprio->second);
    }
    return trazido->second = proprio->second;
  }

  xmlNodePtr assinado_;
  Cota& cota_;
  Estado& estado_;
  std::unordered_set<const xmlNs*> dentro_;
  std::unordered_map<std::string, xmlNsPtr> proprios_;
  std::unordered_map<const xmlNs*, xmlNsPtr> trazidos_;
};

// What a part SEFAZ signed inherits where it stands in the answer, nearest first: the
// namespaces in scope, and the xml: attributes (xml:lang, xml:space) of its ancestors,
// which the canonical form of its signed part renders as its own. Each declaration and
// attribute written on an ancestor counts against its cota, shadowed or not; the cota
// stops the walk before it passes its bound, so a part looks at a handful.
struct HerdadoPelaParte {
  std::vector<const xmlNs*> namespaces;
  std::vector<const xmlAttr*> atributos;
};

HerdadoPelaParte HerdadoNaResposta(const Heranca* acima, Cota& cota) {
  HerdadoPelaParte heranca;
  for (const Heranca* h = acima; h; h = h->acima) {
    for (const Herdado& herdado : h->proprios) {
      cota.Somar(herdado);
      if (const xmlNs* ns = herdado.ns) {
        // The xml prefix and its namespace are XML's own, never declared on an element.
        if (xmlStrEqual(ns->prefix, X("xml")) || xmlStrEqual(ns->href, XML_XML_NAMESPACE)) continue;
        const auto mesmo = [ns](const xmlNs* n) { return xmlStrEqual(n->prefix, ns->prefix); };
        if (std::none_of(heranca.namespaces.begin(), heranca.namespaces.end(), mesmo))
          heranca.namespaces.push_back(ns);
      } else {
        const xmlAttr* a = herdado.atributo;
        const auto mesmo = [a](const xmlAttr* n) { return xmlStrEqual(n->name, a->name); };
        if (std::none_of(heranca.atributos.begin(), heranca.atributos.end(), mesmo)) heranca.atributos.push_back(a);
      }
    }
  }
  return heranca;
}

// What the part inherited in the answer, declared on its copy where the copy has none
// of its own: the canonical form of a signature over the part renders every namespace
// in scope, used or not (an answer root's xmlns:xsi and xmlns:xsd among them), and the
// xml: attributes of its ancestors on its apex. What it declares counts against what
// the parts of the answer take together.
void DeclararHeranca(xmlNodePtr copia, const HerdadoPelaParte& heranca, Estado& estado) {
  for (const xmlNs* ns : heranca.namespaces) {
    if (DeclaradoEm(copia, ns->prefix)) continue;
    estado.Guardar(DeclaracaoHerdada(ns).escritos);
    Sem(xmlNewNs(copia, ns->href, ns->prefix) != nullptr);
  }
  if (heranca.atributos.empty()) return;
  xmlNsPtr xml = xmlSearchNsByHref(copia->doc, copia, XML_XML_NAMESPACE);
  Sem(xml != nullptr);
  for (const xmlAttr* a : heranca.atributos) {
    if (xmlHasNsProp(copia, a->name, XML_XML_NAMESPACE)) continue;
    estado.Guardar(AtributoHerdado(a).escritos);
    struct Liberar {
      void operator()(xmlChar* texto) const { xmlFree(texto); }
    };
    const std::unique_ptr<xmlChar, Liberar> valor(xmlNodeListGetString(a->doc, a->children, 1));
    Sem(xmlSetNsProp(copia, xml, a->name, valor ? valor.get() : X("")) != nullptr);
  }
}

// Keeps a signed element as it came, so that where it is put (a processed document
// that declares the NF-e namespace as its default) its signed part has the namespaces
// in scope it was signed with, and its signature verifies. A part SEFAZ signed (protNFe,
// retEvento, retInutNFe ...) was signed in the answer: it gets every namespace in scope
// there, and the xml: attributes of its ancestors (original is the element in the
// answer, not its copy; `acima` what the elements above it there hand down). A document
// the shop signed was signed apart: it gets the namespaces it uses from its ancestors.
// Either way, when no default namespace is declared on it then, the default one is
// undeclared on it (xmlns=""). Its names keep their prefixes: the normalisation below
// passes it by.
void ConservarAssinados(xmlNodePtr no, const xmlNode* original, const Heranca* acima, Estado& estado) {
  for (; no; no = no->next) {
    if (no->type != XML_ELEMENT_NODE) continue;
    // The copy's elements are the answer's, in the same order: comments, processing
    // instructions and CDATA sections alone were taken out or turned into text.
    while (original && original->type != XML_ELEMENT_NODE) original = original->next;
    const xmlNode* este = original && xmlStrEqual(original->name, no->name) ? original : nullptr;
    if (original) original = original->next;
    if (!Assinado(no)) {
      if (este) ConservarAssinados(no->children, este->children, estado.Abaixo(este, acima), estado);
      else ConservarAssinados(no->children, nullptr, nullptr, estado);
      continue;
    }
    // A document the shop signed may come back inside an answer that declares
    // namespaces the shop never had in scope when it signed it.
    Cota cota("da parte assinada ", no);
    if (este && !DUDeLibXml2::AssinadoPelaLoja(no)) DeclararHeranca(no, HerdadoNaResposta(acima, cota), estado);
    Redeclaracao(no, cota, estado).Em(no);
    if (!DeclaradoEm(no, nullptr)) Sem(xmlNewNs(no, X(""), nullptr) != nullptr);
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

void UsadosPorAtributos(xmlNodePtr no, std::unordered_set<const xmlNs*>& usados) {
  for (xmlNodePtr n = no; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    for (xmlAttrPtr a = n->properties; a; a = a->next) usados.insert(a->ns);
    UsadosPorAtributos(n->children, usados);
  }
}

// Takes out of the element the namespace declarations that sobra tells.
template <class Sobra>
void RetirarDeclaracoes(xmlNodePtr elemento, Sobra sobra) {
  xmlNsPtr* elo = &elemento->nsDef;
  while (*elo) {
    xmlNsPtr ns = *elo;
    if (sobra(ns)) {
      *elo = ns->next;
      ns->next = nullptr;
      xmlFreeNs(ns);
    } else {
      elo = &ns->next;
    }
  }
}

// Drops the prefixed declarations of the NF-e namespace that nothing uses any more; a
// signed element keeps its own.
void RemoverDeclaracoesSemUso(xmlNodePtr no, const std::unordered_set<const xmlNs*>& usados) {
  for (xmlNodePtr n = no; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE || Assinado(n)) continue;
    RetirarDeclaracoes(n, [&](const xmlNs* ns) { return ns->prefix && NamespaceNFe(ns) && !usados.contains(ns); });
    RemoverDeclaracoesSemUso(n->children, usados);
  }
}

// The namespaces the names outside the signed elements use (inside one, every name
// uses a declaration of its own, ConservarAssinados saw to that).
void UsadosForaDosAssinados(xmlNodePtr no, std::unordered_set<const xmlNs*>& usados) {
  for (xmlNodePtr n = no; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE || Assinado(n)) continue;
    usados.insert(n->ns);
    for (xmlAttrPtr a = n->properties; a; a = a->next) usados.insert(a->ns);
    UsadosForaDosAssinados(n->children, usados);
  }
}

// A document the shop signed was signed on its own: the canonical form of its signed
// part renders every namespace in scope where it is kept and the xml: attributes of
// its ancestors, and none of them may be there. So the elements kept around it declare
// only the namespaces their own names use, and carry no xml: attribute; a part SEFAZ
// signed beside it has its own, from the answer. Whether no, or an element beside it,
// holds such a document.
bool EmVoltaDaLoja(xmlNodePtr no, const std::unordered_set<const xmlNs*>& usados) {
  bool loja = false;
  for (xmlNodePtr n = no; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (Assinado(n)) {
      loja = loja || DUDeLibXml2::AssinadoPelaLoja(n);
      continue;
    }
    if (!EmVoltaDaLoja(n->children, usados)) continue;
    loja = true;
    RetirarDeclaracoes(n, [&](const xmlNs* ns) { return !usados.contains(ns); });
    for (xmlAttrPtr a = n->properties; a;) {
      xmlAttrPtr proximo = a->next;
      if (AtributoXml(a)) xmlRemoveProp(a);
      a = proximo;
    }
  }
  return loja;
}

void SoODaLojaEmVolta(xmlNodePtr raiz) {
  std::unordered_set<const xmlNs*> usados;
  UsadosForaDosAssinados(raiz, usados);
  EmVoltaDaLoja(raiz, usados);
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
  std::unordered_set<const xmlNs*> usados;
  UsadosPorAtributos(raiz, usados);
  RemoverDeclaracoesSemUso(raiz, usados);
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

// A name as written: its prefix, a colon, its local part.
std::size_t TamanhoDe(const xmlNs* ns, const xmlChar* nome) {
  return (ns && ns->prefix ? Tamanho(ns->prefix) + 1 : 0) + Tamanho(nome);
}

// About how long the element is once written: its names, declarations, attributes and
// texts, as they stand (what escaping adds to a text is left to the text's growth).
std::size_t TamanhoEscrito(const xmlNode* raiz) {
  std::size_t bytes = 0;
  for (const xmlNode* no = raiz; no;) {
    if (no->type == XML_ELEMENT_NODE) {
      bytes += 2 * TamanhoDe(no->ns, no->name) + 5;
      for (const xmlNs* ns = no->nsDef; ns; ns = ns->next) bytes += Tamanho(ns->prefix) + Tamanho(ns->href) + 10;
      for (const xmlAttr* a = no->properties; a; a = a->next) {
        bytes += TamanhoDe(a->ns, a->name) + 4;
        for (const xmlNode* t = a->children; t; t = t->next) bytes += Tamanho(t->content);
      }
      if (no->children) {
        no = no->children;
        continue;
      }
    } else {
      bytes += Tamanho(no->content);
    }
    while (no != raiz && !no->next) no = no->parent;
    no = no == raiz ? nullptr : no->next;
  }
  return bytes;
}

// The declarations the copy of an element got from around it in the answer (those
// its names use), which the copy's root carries beside its own, count against its
// cota, and against what the parts of the answer take together.
void ContarTrazidos(const xmlNode* copia, const xmlNode* original, Estado& estado) {
  Cota cota("do elemento ", original);
  for (const xmlNs* ns = copia->nsDef; ns; ns = ns->next) {
    if (DeclaradoEm(original, ns->prefix)) continue;
    const Herdado herdado = DeclaracaoHerdada(ns);
    cota.Somar(herdado);
    estado.Guardar(herdado.escritos);
  }
}

}  // namespace

namespace {

// What the rule's pass says of a text, as a reader acts on it.
void ConferirLeitura(const pcnProcNFe::TLeituraParaParser& leitura) {
  switch (leitura.Veredito) {
    case pcnProcNFe::TLeituraParaParser::TVeredito::Legivel:
      return;
    case pcnProcNFe::TLeituraParaParser::TVeredito::Excede:
    case pcnProcNFe::TLeituraParaParser::TVeredito::Recusado:
      throw EDUDeRespostaRecusada(leitura.Motivo);
    case pcnProcNFe::TLeituraParaParser::TVeredito::Ilegivel:
      throw EDUDeXmlException(leitura.Motivo);
  }
}

std::string NosDemais(std::size_t maximo, const std::string& onde) {
  return "XML com mais de " + std::to_string(maximo) + " elementos, atributos e textos" +
         (onde.empty() ? "" : " " + onde);
}

// The answer without its parts, the first one left as an empty element of its name.
// A text read into UTF-8 is given without its declaration, which named another
// encoding.
std::string SemAsPartes(std::string_view lido, const pcnProcNFe::TPartesDoTexto& p) {
  std::size_t tamanho = lido.size();
  for (const auto& parte : p.Partes) tamanho -= parte.Fim - parte.Inicio;
  std::string texto;
  texto.reserve(tamanho + 64);
  std::size_t de = p.Convertido.empty() ? 0 : p.FimDaDeclaracao;
  for (const auto& parte : p.Partes) {
    texto.append(lido.substr(de, parte.Inicio - de));
    if (&parte == &p.Partes.front()) texto.append("<").append(parte.Local.Em(lido)).append("/>");
    de = parte.Fim;
  }
  texto.append(lido.substr(de));
  return texto;
}

}  // namespace

void Carregar(TDUDeXmlDocument& documento, std::string_view texto, std::size_t maximoDeNos) {
  const pcnProcNFe::TLeituraParaParser leitura = pcnProcNFe::LeituraParaParser(texto);
  ConferirLeitura(leitura);
  if (maximoDeNos && leitura.Nos > maximoDeNos) throw EDUDeRespostaRecusada(NosDemais(maximoDeNos, ""));
  documento.LoadFromXml(texto);
}

bool LerRespostaPorPartes(TCabecalhoResposta& resposta, std::string_view texto,
                          std::initializer_list<std::string_view> nomes, const TMaximosPorParte& maximos,
                          const std::function<bool(const TDUDeXmlNode* raiz)>& lerRaiz,
                          const std::function<void(const TDUDeXmlNode* raiz, const TDUDeXmlNode* parte,
                                                   TPartesGuardadas& partes)>& lerParte) {
  resposta.Recusa.clear();
  resposta.Ilegivel.clear();
  if (texto.empty()) return false;
  // A document of the answer that does not parse leaves the parser's reason, as the
  // whole would.
  const auto carregar = [&resposta](TDUDeXmlDocument& documento, std::string_view xml) {
    try {
      Carregar(documento, xml);
      return true;
    } catch (const EDUDeRespostaRecusada&) {
      throw;
    } catch (const std::exception& e) {
      resposta.Ilegivel = e.what();
      return false;
    }
  };
  try {
    const pcnProcNFe::TPartesDoTexto p = pcnProcNFe::PartesDoTexto(texto, nomes, maximos.Partes);
    try {
      ConferirLeitura(p.Leitura);
    } catch (const EDUDeRespostaRecusada&) {
      throw;
    } catch (const std::exception& e) {
      resposta.Ilegivel = e.what();
      return false;
    }
    const std::string_view lido = p.Lido(texto);
    std::string elementos;
    for (const std::string_view nome : nomes) elementos += (elementos.empty() ? "" : ", ") + std::string(nome);
    if (p.Partes.size() > maximos.Partes)
      throw EDUDeRespostaRecusada("XML com mais de " + std::to_string(maximos.Partes) + " elementos " + elementos);
    std::size_t nosDasPartes = 0;
    for (const auto& parte : p.Partes) {
      if (parte.Nos > maximos.NosPorParte)
        throw EDUDeRespostaRecusada(
            NosDemais(maximos.NosPorParte, "num elemento " + std::string(parte.Local.Em(lido))));
      nosDasPartes += parte.Nos;
    }
    if (p.Leitura.Nos - nosDasPartes > maximos.NosForaDasPartes)
      throw EDUDeRespostaRecusada(NosDemais(maximos.NosForaDasPartes, "fora dos elementos " + elementos));
    {
      TDUDeXmlDocument documento;
      if (!carregar(documento, SemAsPartes(lido, p))) return false;
      if (!lerRaiz(documento.Root())) return false;
    }
    // Each part under the root as it opens, with what the root hands down to it; a text
    // read into UTF-8 is given without its declaration, and one that declares how its
    // bytes are read keeps it.
    const std::string_view declaracao =
        p.Convertido.empty() ? lido.substr(0, p.FimDaDeclaracao) : std::string_view();
    std::string abertura = "<" + std::string(p.Raiz.Em(lido));
    for (const auto& herdado : p.HerdadoDaRaiz) abertura.append(" ").append(herdado.Em(lido));
    abertura += ">";
    const std::string fechamento = "</" + std::string(p.Raiz.Em(lido)) + ">";
    TPartesGuardadas partes(texto.size());
    TPartesGuardadas::Estado& estado = partes.Interno();
    for (const auto& parte : p.Partes) {
      TDUDeXmlDocument documento;
      {
        std::string xml;
        xml.reserve(declaracao.size() + abertura.size() + (parte.Fim - parte.Inicio) + fechamento.size());
        xml.append(declaracao).append(abertura).append(lido.substr(parte.Inicio, parte.Fim - parte.Inicio));
        xml.append(fechamento);
        if (!carregar(documento, xml)) return false;
      }
      const TDUDeXmlNode* raiz = documento.Root();
      const TDUDeXmlNode* elemento = nullptr;
      for (const TDUDeXmlNode* filho : raiz->Childrens())
        if (filho->NodeType() == ntElement) elemento = filho;
      if (!elemento) return false;
      lerParte(raiz, elemento, partes);
      estado.Esquecer();
      // Each part's copy of the root's declarations was parsed with it: together they
      // may take no more than the parts may keep of them (a part's own bounds on what
      // it keeps of them are told first).
      estado.Guardar(abertura.size() - p.Raiz.Tamanho - 2);
    }
    return true;
  } catch (const EDUDeRespostaRecusada& e) {
    resposta.Recusa = e.what();
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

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

std::string TextoElemento(const TDUDeXmlNode* no, TPartesGuardadas& partes) {
  if (!no || !no->XmlNodeInternal()) return {};
  using Documento = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;
  Documento doc(xmlNewDoc(X("1.0")), xmlFreeDoc);
  if (!doc) throw EDUDeXmlException("Memória insuficiente para copiar o elemento.");
  // Copying into a new document declares on the copy every namespace it inherited
  // and uses.
  xmlNodePtr copia = xmlDocCopyNode(no->XmlNodeInternal(), doc.get(), 1);
  if (!copia) throw EDUDeXmlException("Não foi possível copiar o elemento " + no->Name() + ".");
  xmlDocSetRootElement(doc.get(), copia);
  Estado& estado = partes.Interno();
  ContarTrazidos(copia, no->XmlNodeInternal(), estado);
  SemComentarios(copia);
  ConservarAssinados(copia, no->XmlNodeInternal(), estado.Acima(no->XmlNodeInternal()), estado);
  SoODaLojaEmVolta(copia);
  NormalizarNamespaceNFe(copia);

  // Written straight into the text, which grows by doubling: a buffer grown to each
  // piece's exact size copied the whole of it for every piece.
  std::string texto;
  // Its room made at once: grown by doubling, the text of a long element would hold up
  // to twice its length, and three times while it grows.
  texto.reserve(TamanhoEscrito(copia));
  if (!nfe_xml::AppendSerialized(texto, copia, XML_SAVE_AS_XML))
    throw EDUDeXmlException("Não foi possível gerar o XML do elemento.");
  return texto;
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

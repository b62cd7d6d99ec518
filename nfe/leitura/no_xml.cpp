/*
 * Finds child elements, their text and their attributes in a libxml2 tree. Filho looks a name up
 * through the Indice stored in the document's _private pointer when there is one, and otherwise
 * walks the children in order. For each parent, the Indice keeps the first child of each name, a
 * 128-bit key filter and a cursor that resumes after the last hit. VistaFilho and TextoFilho trim
 * the text of the child found, and Atributo reads attributes that have no namespace.
 */
#include "nfe/leitura/no_xml.h"

#include <cstring>
#include <stdexcept>

#include "base/text.h"

namespace nfe_leitura {
namespace {

std::string_view Vista(const xmlChar* texto) {
  return texto ? std::string_view(reinterpret_cast<const char*>(texto)) : std::string_view();
}

bool TextoOuCData(xmlNodePtr no) { return no->type == XML_TEXT_NODE || no->type == XML_CDATA_SECTION_NODE; }

// Compared in place, stopping at the first different character: a reader makes
// thousands of these comparisons per document, most of them misses.
bool MesmoTexto(const xmlChar* texto, std::string_view nome) {
  if (!texto) return nome.empty();
  const char* t = reinterpret_cast<const char*>(texto);
  if (nome.empty()) return t[0] == '\0';
  return t[0] == nome[0] && std::strncmp(t, nome.data(), nome.size()) == 0 && t[nome.size()] == '\0';
}

}  // namespace

bool NomeLocal(xmlNodePtr no, std::string_view nome) { return no && MesmoTexto(no->name, nome); }

bool NomeQualificado(xmlNodePtr no, std::string_view nome) {
  if (!no) return false;
  const std::string_view prefixo = no->ns ? Vista(no->ns->prefix) : std::string_view();
  if (prefixo.empty()) return MesmoTexto(no->name, nome);
  // With a prefix, the name must be exactly prefix, colon, local name: a node with prefix ds and
  // name Signature matches only "ds:Signature".
  return nome.size() == prefixo.size() + 1 + Vista(no->name).size() && nome.substr(0, prefixo.size()) == prefixo &&
         nome[prefixo.size()] == ':' && nome.substr(prefixo.size() + 1) == Vista(no->name);
}

namespace {

xmlNodePtr BuscarFilho(xmlNodePtr pai, std::string_view nome) {
  for (xmlNodePtr c = pai->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && NomeQualificado(c, nome)) return c;
  return nullptr;
}

// The bit of a name in a group's key set: its length and its first and last characters.
unsigned Chave(const char* nome, std::size_t tamanho) {
  // For "ide": 3*37 + 'i' (105)*7 + 'e' (101) = 947, and 947 & 127 = 51, which is bit 51 of the
  // first word.
  return (static_cast<unsigned>(tamanho) * 37u + static_cast<unsigned char>(nome[0]) * 7u +
          static_cast<unsigned char>(nome[tamanho - 1])) &
         127u;
}

bool TemChave(const std::array<std::uint64_t, 2>& chaves, unsigned chave) {
  return (chaves[chave >> 6] >> (chave & 63u)) & 1u;
}

}  // namespace

Indice::Indice(xmlDocPtr doc) : FDoc(doc) {
  if (!FDoc) return;
  // Only one Indice may mark a document at a time. The destructor clears the mark, so Filho then
  // falls back to the linear walk.
  if (FDoc->_private) throw std::logic_error("documento XML já marcado");
  FDoc->_private = this;
}

Indice::~Indice() {
  if (FDoc) FDoc->_private = nullptr;
}

Indice::Grupo& Indice::GrupoDe(xmlNodePtr pai) {
  if (FUltimo && FUltimo->pai == pai) return *FUltimo;
  for (Grupo& g : FGrupos) {
    if (g.pai == pai) {
      FUltimo = &g;
      return g;
    }
  }
  // A parent not yet held takes the slot FProximo points to, cycling through the fixed set of
  // groups. A parent whose slot was reused is indexed again on its next lookup.
  Grupo& g = FGrupos[FProximo];
  FUltimo = &g;
  FProximo = (FProximo + 1) % FGrupos.size();
  g.pai = pai;
  g.chaves = {};
  g.filhos.clear();
  g.cursor = 0;
  g.indexado = true;
  for (xmlNodePtr c = pai->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    // One prefixed or unnamed child sends the whole group to the linear walk, which also handles
    // qualified names.
    if ((c->ns && c->ns->prefix) || !c->name || c->name[0] == '\0') {
      g.indexado = false;
      return g;
    }
    const char* nome = reinterpret_cast<const char*>(c->name);
    const std::size_t tamanho = std::strlen(nome);
    const unsigned chave = Chave(nome, tamanho);
    // The list is scanned for a repeated name only when the key bit is already set. A repeat is
    // dropped, so each entry is the first child with its name, as the linear walk would return.
    if (TemChave(g.chaves, chave)) {
      bool repetido = false;
      for (const Entrada& e : g.filhos)
        repetido = repetido || (e.tamanho == tamanho && std::memcmp(e.nome, nome, tamanho) == 0);
      if (repetido) continue;
    }
    g.chaves[chave >> 6] |= std::uint64_t{1} << (chave & 63u);
    g.filhos.push_back({nome, tamanho, c});
  }
  return g;
}

xmlNodePtr Indice::Filho(xmlNodePtr pai, std::string_view nome) {
  // Chave reads the last character, so an empty name cannot be keyed.
  if (nome.empty()) return BuscarFilho(pai, nome);
  Grupo& g = GrupoDe(pai);
  if (!g.indexado) return BuscarFilho(pai, nome);
  // A clear bit proves the name is absent; a set bit may be a collision and is checked below.
  if (!TemChave(g.chaves, Chave(nome.data(), nome.size()))) return nullptr;
  const std::size_t n = g.filhos.size();
  // The search starts just after the last hit, so children read in document order are each found
  // at the first comparison.
  for (std::size_t k = 0, i = g.cursor; k < n; ++k, ++i) {
    if (i >= n) i = 0;
    const Entrada& e = g.filhos[i];
    if (e.tamanho == nome.size() && std::memcmp(e.nome, nome.data(), nome.size()) == 0) {
      g.cursor = i + 1;
      return e.no;
    }
  }
  return nullptr;
}

xmlNodePtr Filho(xmlNodePtr pai, std::string_view nome) {
  if (!pai) return nullptr;
  if (pai->doc && pai->doc->_private) return static_cast<Indice*>(pai->doc->_private)->Filho(pai, nome);
  return BuscarFilho(pai, nome);
}

xmlNodePtr FilhoQualquerPrefixo(xmlNodePtr pai, std::string_view nome) {
  if (!pai) return nullptr;
  for (xmlNodePtr c = pai->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && NomeLocal(c, nome)) return c;
  return nullptr;
}

xmlNodePtr FilhoNoNamespace(xmlNodePtr pai, std::string_view nome, std::string_view ns) {
  if (!pai) return nullptr;
  for (xmlNodePtr c = pai->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE || !NomeLocal(c, nome)) continue;
    // An element with no namespace counts as an empty URI, so an empty ns finds only those
    // elements.
    const std::string_view do_filho = c->ns ? Vista(c->ns->href) : std::string_view();
    if (do_filho == ns) return c;
  }
  return nullptr;
}

std::string Conteudo(xmlNodePtr no) {
  if (!no || !no->children) return {};
  // The common case, one run of text, is read in place.
  if (!no->children->next && TextoOuCData(no->children)) return std::string(Vista(no->children->content));
  // With several children, xmlNodeGetContent joins the text of all descendants.
  xmlChar* texto = xmlNodeGetContent(no);
  std::string resultado(Vista(texto));
  xmlFree(texto);
  return resultado;
}

// The view points into the node's own text or into reserva, so it stays valid only while both do.
// Text spread over several children is first gathered into reserva.
std::string_view VistaFilho(xmlNodePtr pai, std::string_view nome, std::string& reserva) {
  const xmlNodePtr no = Filho(pai, nome);
  if (!no || !no->children) return {};
  std::string_view texto;
  if (!no->children->next && TextoOuCData(no->children)) {
    texto = Vista(no->children->content);
  } else {
    reserva = Conteudo(no);
    texto = reserva;
  }
  return base::TrimmedView(texto);
}

std::string TextoFilho(xmlNodePtr pai, std::string_view nome) {
  std::string reserva;
  return std::string(VistaFilho(pai, nome, reserva));
}

bool Atributo(xmlNodePtr no, std::string_view nome, std::string& valor) {
  if (!no || no->type != XML_ELEMENT_NODE) return false;
  for (xmlAttrPtr a = no->properties; a; a = a->next) {
    // Namespaced attributes are skipped and the first matching one wins. When none is found, valor
    // is left untouched.
    if (a->ns || Vista(a->name) != nome) continue;
    if (a->children && !a->children->next && a->children->type == XML_TEXT_NODE) {
      valor = std::string(Vista(a->children->content));
    } else {
      // Entity references or several text runs are joined by xmlNodeListGetString.
      xmlChar* texto = xmlNodeListGetString(no->doc, a->children, 1);
      valor = std::string(Vista(texto));
      xmlFree(texto);
    }
    return true;
  }
  return false;
}

}  // namespace nfe_leitura

#pragma once
// Read-only walking of a parsed libxml2 tree for the document readers: children
// found by qualified name or by local name, element text and attribute values. It
// makes no object per node and copies no name, so a reader that looks up a few
// hundred fields pays for the text it keeps and little else.
#include <libxml/tree.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nfe_leitura {

// While it lives, the lookups by qualified name (Filho, TextoFilho, VistaFilho) in the
// document it was made for go through an index of each parent's child elements, made
// the first time that parent is searched: a reader asks a group for every field the
// layout allows, most of them absent, and a scan of the children per question was
// most of its cost. The answers are those of the scan. The document must not change
// while the index lives; it is marked in the document's _private slot, which must be
// free.
class Indice {
 public:
  explicit Indice(xmlDocPtr doc);
  ~Indice();
  Indice(const Indice&) = delete;
  Indice& operator=(const Indice&) = delete;

  // The first child element of pai whose name is nome.
  xmlNodePtr Filho(xmlNodePtr pai, std::string_view nome);

 private:
  struct Entrada {
    const char* nome;
    std::size_t tamanho;
    xmlNodePtr no;
  };
  struct Grupo {
    xmlNodePtr pai = nullptr;
    // One bit per name key present: most absent names are turned away here.
    std::array<std::uint64_t, 2> chaves{};
    // False when a child's name carries a prefix: those are compared by the scan.
    bool indexado = false;
    // Only the first child of each name, in document order.
    std::vector<Entrada> filhos;
    // Where the last name was found: the fields of a group are asked in their order.
    std::size_t cursor = 0;
  };
  Grupo& GrupoDe(xmlNodePtr pai);

  xmlDocPtr FDoc;
  std::array<Grupo, 8> FGrupos;
  std::size_t FProximo = 0;
  Grupo* FUltimo = nullptr;
};

// The element's qualified name (prefix, ":" and local name) equals nome.
bool NomeQualificado(xmlNodePtr no, std::string_view nome);
// The element's local name equals nome, whatever its prefix.
bool NomeLocal(xmlNodePtr no, std::string_view nome);

// The first child element of that qualified name (Filho) or local name
// (FilhoQualquerPrefixo); nullptr for a null parent or when there is none.
xmlNodePtr Filho(xmlNodePtr pai, std::string_view nome);
xmlNodePtr FilhoQualquerPrefixo(xmlNodePtr pai, std::string_view nome);
// The first child element of that local name in the namespace ns (an empty ns: in
// none), whatever prefix it was written with. Unlike FilhoQualquerPrefixo, an element
// of another vocabulary that happens to share the name is never taken.
xmlNodePtr FilhoNoNamespace(xmlNodePtr pai, std::string_view nome, std::string_view ns);

// Calls f for every child element of that name, in document order. The first is
// found as Filho finds it (an index turns an absent name away at once).
template <class F>
void ParaCadaFilho(xmlNodePtr pai, std::string_view nome, F&& f) {
  for (xmlNodePtr c = Filho(pai, nome); c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && NomeQualificado(c, nome)) f(c);
}
template <class F>
void ParaCadaFilhoQualquerPrefixo(xmlNodePtr pai, std::string_view nome, F&& f) {
  if (!pai) return;
  for (xmlNodePtr c = pai->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && NomeLocal(c, nome)) f(c);
}

// The text of the element and of everything below it, as written (not trimmed);
// empty for nullptr.
std::string Conteudo(xmlNodePtr no);
// The trimmed text of the child of that qualified name; empty when it is absent.
std::string TextoFilho(xmlNodePtr pai, std::string_view nome);

// The same text, trimmed, without copying it when the element holds one run of
// text; otherwise it is gathered into `reserva`, which must outlive the view.
std::string_view VistaFilho(xmlNodePtr pai, std::string_view nome, std::string& reserva);

// The value of the element's attribute of that name (without namespace). The first
// form tells whether the attribute exists; the value is given as written.
bool Atributo(xmlNodePtr no, std::string_view nome, std::string& valor);

}  // namespace nfe_leitura

#pragma once
// Read-only walking of a parsed libxml2 tree for the document readers: children
// found by qualified name or by local name, element text and attribute values. It
// makes no object per node and copies no name, so a reader that looks up a few
// hundred fields pays for the text it keeps and little else.
#include <libxml/tree.h>

#include <string>
#include <string_view>

namespace nfe_leitura {

// The element's qualified name (prefix, ":" and local name) equals nome.
bool NomeQualificado(xmlNodePtr no, std::string_view nome);
// The element's local name equals nome, whatever its prefix.
bool NomeLocal(xmlNodePtr no, std::string_view nome);

// The first child element of that qualified name (Filho) or local name
// (FilhoQualquerPrefixo); nullptr for a null parent or when there is none.
xmlNodePtr Filho(xmlNodePtr pai, std::string_view nome);
xmlNodePtr FilhoQualquerPrefixo(xmlNodePtr pai, std::string_view nome);

// Calls f for every child element of that name, in document order.
template <class F>
void ParaCadaFilho(xmlNodePtr pai, std::string_view nome, F&& f) {
  if (!pai) return;
  for (xmlNodePtr c = pai->children; c; c = c->next)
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

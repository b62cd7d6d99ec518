#include "nfe/leitura/no_xml.h"

#include <cstring>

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
  return nome.size() == prefixo.size() + 1 + Vista(no->name).size() && nome.substr(0, prefixo.size()) == prefixo &&
         nome[prefixo.size()] == ':' && nome.substr(prefixo.size() + 1) == Vista(no->name);
}

xmlNodePtr Filho(xmlNodePtr pai, std::string_view nome) {
  if (!pai) return nullptr;
  for (xmlNodePtr c = pai->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && NomeQualificado(c, nome)) return c;
  return nullptr;
}

xmlNodePtr FilhoQualquerPrefixo(xmlNodePtr pai, std::string_view nome) {
  if (!pai) return nullptr;
  for (xmlNodePtr c = pai->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && NomeLocal(c, nome)) return c;
  return nullptr;
}

std::string Conteudo(xmlNodePtr no) {
  if (!no || !no->children) return {};
  // The common case, one run of text, is read in place.
  if (!no->children->next && TextoOuCData(no->children)) return std::string(Vista(no->children->content));
  xmlChar* texto = xmlNodeGetContent(no);
  std::string resultado(Vista(texto));
  xmlFree(texto);
  return resultado;
}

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
    if (a->ns || Vista(a->name) != nome) continue;
    if (a->children && !a->children->next && a->children->type == XML_TEXT_NODE) {
      valor = std::string(Vista(a->children->content));
    } else {
      xmlChar* texto = xmlNodeListGetString(no->doc, a->children, 1);
      valor = std::string(Vista(texto));
      xmlFree(texto);
    }
    return true;
  }
  return false;
}

}  // namespace nfe_leitura

#pragma once
// The libxml2 tree work of the XML signer: parsing with the system's safe parser,
// finding elements and signatures, canonicalising an element where it stands and
// serialising with options passed per call. Nothing here changes libxml2's
// process-wide settings.
#include <libxml/c14n.h>
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace DUDeLibXml2 {

struct LiberarDoc {
  void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, LiberarDoc>;

// The text followed by " --> code - message" of libxml2's last error of this thread,
// or the text alone when there is none.
std::string ComErroLibXml(const std::string& texto);
std::string ComErroLibXml(const std::string& texto, const xmlError* erro);
// The same from an error's code (0: none) and message.
std::string ComErroLibXml(const std::string& texto, int codigo, std::string_view mensagem);

// Parses the bytes; a failure raises EDUDeDFeException with the message given,
// followed by libxml2's error.
DocPtr Interpretar(std::string_view texto, const std::string& mensagemFalha);

// The local name after any "prefix:".
std::string NomeLocal(std::string_view nome);

// The element itself when the trimmed name is empty or it matches, else the first
// matching descendant in document order. A match has exactly that local name and,
// when a namespace is given, exactly that namespace.
xmlNodePtr BuscarElemento(xmlNodePtr inicio, std::string_view nome, const char* namespaceUri = nullptr);
// An element of exactly that local name and, when given, exactly that namespace.
bool EhElemento(xmlNodePtr no, std::string_view nome, const char* namespaceUri = nullptr);
// One of the documents the shop signs (NFe, evento, inutNFe, cancNFe), on its own and
// before any answer holds it; SEFAZ's answers (protNFe, retEvento, retInutNFe ...) are
// signed by SEFAZ, where they stand in the answer, or not at all.
bool AssinadoPelaLoja(xmlNodePtr no);
// The first matching child element.
xmlNodePtr FilhoElemento(xmlNodePtr pai, std::string_view nome, const char* namespaceUri);
bool EhAssinatura(xmlNodePtr no);

// What a visit of PercorrerElementos asks next.
enum class Passo { Entrar, Pular, Parar };

// Visits the elements of the subtree in document order: visita says whether to go into
// the element's children, past them, or to stop. No recursion, and only through
// elements (an entity reference's children belong to its declaration).
template <typename Visita>
void PercorrerElementos(xmlNodePtr raiz, Visita visita) {
  for (xmlNodePtr no = raiz; no;) {
    if (no->type == XML_ELEMENT_NODE) {
      const Passo passo = visita(no);
      if (passo == Passo::Parar) return;
      if (passo == Passo::Entrar && no->children) {
        no = no->children;
        continue;
      }
    }
    while (no != raiz && !no->next) no = no->parent;
    if (no == raiz) return;
    no = no->next;
  }
}

// The value of the attribute without namespace; empty when absent.
std::string Atributo(xmlNodePtr no, const char* nome);
std::string Conteudo(xmlNodePtr no);

// The element (nullptr: the whole document) canonicalised in its document, so the
// namespaces and xml:* attributes it inherits count as they do for any verifier;
// excluido (when given) and everything below it are left out (the enveloped-signature
// transform). Raises "Erro ao aplicar transformação C14N" on failure or empty output.
// tamanhoPrevisto only reserves room for the result. prefixosInclusivos: the prefixes
// an exclusive canonicalisation treats as the inclusive one does ("#default" for the
// default namespace); the other modes ignore them.
std::string Canonicalizar(xmlDocPtr doc, xmlNodePtr elemento, xmlNodePtr excluido, xmlC14NMode modo,
                          bool comComentarios = false, std::size_t tamanhoPrevisto = 0,
                          const std::vector<std::string>& prefixosInclusivos = {});

// One node serialised as UTF-8 with the save options given (libxml2's globals
// untouched), appended to destino or returned.
void AnexarSerializacao(std::string& destino, xmlNodePtr no, int opcoesSave);
std::string SerializarNo(xmlNodePtr no, int opcoesSave);

}  // namespace DUDeLibXml2

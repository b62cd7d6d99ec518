#include "dfe_ssl/libxml2/arvore.h"

#include <libxml/globals.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "base/exceptions.h"
#include "base/text.h"
#include "nfe/xml/xml_parse.h"
#include "nfe/xml/xml_serialize.h"
#include "nfe/xmlbase/signature_ids.h"

namespace DUDeLibXml2 {
namespace {

const char* Texto(const xmlChar* c) { return reinterpret_cast<const char*>(c); }

struct Recorte {
  xmlNodePtr elemento;
  xmlNodePtr excluido;
  const std::vector<xmlNodePtr>* ancestrais;  // with the tree pruned to the element's path
};

// A node is visible when it lies in the element and not in the excluded one. For a
// namespace or an attribute libxml2 passes the element that carries it.
int Visivel(void* dados, xmlNodePtr no, xmlNodePtr pai) {
  const auto* r = static_cast<const Recorte*>(dados);
  xmlNodePtr n = (no->type == XML_NAMESPACE_DECL || no->type == XML_ATTRIBUTE_NODE) ? pai : no;
  // In a tree pruned to the element's path, whatever is not an ancestor is in the element.
  if (!r->excluido && r->ancestrais) return std::find(r->ancestrais->begin(), r->ancestrais->end(), n) == r->ancestrais->end();
  for (; n; n = n->parent) {
    if (n == r->excluido) return 0;
    if (n == r->elemento) return 1;
  }
  return r->elemento == nullptr ? 1 : 0;
}

// For the time of one canonicalisation, every ancestor of the element (the document
// included) holds only the child on the way to it. libxml2 walks the whole tree and
// asks about each node; the ancestors' namespaces and attributes, all that counts
// from outside the element, stay where they are. The links are put back whole.
class SoOCaminho {
 public:
  explicit SoOCaminho(xmlNodePtr elemento) {
    for (xmlNodePtr filho = elemento; filho && filho->parent; filho = filho->parent)
      FPodados.push_back({filho->parent, filho->parent->children, filho->parent->last, filho, filho->prev, filho->next});
    for (const Poda& p : FPodados) {
      FAncestrais.push_back(p.pai);
      p.pai->children = p.pai->last = p.filho;
      p.filho->prev = p.filho->next = nullptr;
    }
  }
  ~SoOCaminho() {
    for (auto it = FPodados.rbegin(); it != FPodados.rend(); ++it) {
      it->pai->children = it->primeiro;
      it->pai->last = it->ultimo;
      it->filho->prev = it->anterior;
      it->filho->next = it->seguinte;
    }
  }
  SoOCaminho(const SoOCaminho&) = delete;
  SoOCaminho& operator=(const SoOCaminho&) = delete;

  // The element's ancestors, the document node included.
  const std::vector<xmlNodePtr>& Ancestrais() const { return FAncestrais; }

 private:
  struct Poda {
    xmlNodePtr pai, primeiro, ultimo, filho, anterior, seguinte;
  };
  std::vector<Poda> FPodados;
  std::vector<xmlNodePtr> FAncestrais;
};

// Canonicalisation reports its errors through this thread's handler, which by default
// prints them; for one call they are only recorded (xmlGetLastError still has them).
class SemImprimirErros {
 public:
  SemImprimirErros() : FAnterior(xmlStructuredError), FContexto(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(nullptr, &Ignorar);
  }
  ~SemImprimirErros() { xmlSetStructuredErrorFunc(FContexto, FAnterior); }
  SemImprimirErros(const SemImprimirErros&) = delete;
  SemImprimirErros& operator=(const SemImprimirErros&) = delete;

 private:
  static void Ignorar(void*, xmlErrorPtr) {}
  xmlStructuredErrorFunc FAnterior;
  void* FContexto;
};

// libxml2 output written straight into a string, without a buffer of its own to grow
// and copy.
int AnexarEmString(void* destino, const char* dados, int tamanho) {
  static_cast<std::string*>(destino)->append(dados, static_cast<std::size_t>(tamanho));
  return tamanho;
}

}  // namespace

bool EhElemento(xmlNodePtr no, std::string_view nome, const char* namespaceUri) {
  if (!no || no->type != XML_ELEMENT_NODE || !no->name || nome != Texto(no->name)) return false;
  if (!namespaceUri) return true;
  return no->ns && no->ns->href && std::strcmp(Texto(no->ns->href), namespaceUri) == 0;
}

bool AssinadoPelaLoja(xmlNodePtr no) {
  for (const char* documento : {"NFe", "evento", "inutNFe", "cancNFe"})
    if (EhElemento(no, documento)) return true;
  return false;
}

std::string ComErroLibXml(const std::string& texto, int codigo, std::string_view mensagem) {
  if (codigo == XML_ERR_OK) return texto;
  std::string resultado = texto + " --> " + std::to_string(codigo);
  if (!mensagem.empty()) resultado += " - " + std::string(mensagem);
  return resultado;
}

std::string ComErroLibXml(const std::string& texto, const xmlError* erro) {
  if (!erro) return texto;
  return ComErroLibXml(texto, erro->code, erro->message ? erro->message : "");
}

std::string ComErroLibXml(const std::string& texto) { return ComErroLibXml(texto, xmlGetLastError()); }

DocPtr Interpretar(std::string_view texto, const std::string& mensagemFalha) {
  xmlResetLastError();
  try {
    return DocPtr(nfe_xml::ParseMemory(texto));
  } catch (const EDUDeXmlException& e) {
    const xmlError* erro = xmlGetLastError();
    if (erro && erro->code != XML_ERR_OK) throw EDUDeDFeException(ComErroLibXml(mensagemFalha, erro));
    throw EDUDeDFeException(mensagemFalha + " - " + e.Message());
  }
}

std::string NomeLocal(std::string_view nome) {
  const std::size_t p = nome.find(':');
  return std::string(p == std::string_view::npos ? nome : nome.substr(p + 1));
}

xmlNodePtr BuscarElemento(xmlNodePtr inicio, std::string_view nome, const char* namespaceUri) {
  if (!inicio) return nullptr;
  if (base::TrimmedView(nome).empty()) return inicio;
  xmlNodePtr achado = nullptr;
  PercorrerElementos(inicio, [&](xmlNodePtr no) {
    if (!EhElemento(no, nome, namespaceUri)) return Passo::Entrar;
    achado = no;
    return Passo::Parar;
  });
  return achado;
}

xmlNodePtr FilhoElemento(xmlNodePtr pai, std::string_view nome, const char* namespaceUri) {
  if (!pai) return nullptr;
  for (xmlNodePtr no = pai->children; no; no = no->next)
    if (EhElemento(no, nome, namespaceUri)) return no;
  return nullptr;
}

bool EhAssinatura(xmlNodePtr no) {
  static const std::string ns(xmldsig::kNamespace);
  return EhElemento(no, "Signature", ns.c_str());
}

std::string Atributo(xmlNodePtr no, const char* nome) {
  if (!no) return "";
  xmlChar* valor = xmlGetNoNsProp(no, reinterpret_cast<const xmlChar*>(nome));
  if (!valor) return "";
  std::string resultado = Texto(valor);
  xmlFree(valor);
  return resultado;
}

std::string Conteudo(xmlNodePtr no) {
  if (!no) return "";
  xmlChar* valor = xmlNodeGetContent(no);
  if (!valor) return "";
  std::string resultado = Texto(valor);
  xmlFree(valor);
  return resultado;
}

std::string Canonicalizar(xmlDocPtr doc, xmlNodePtr elemento, xmlNodePtr excluido, xmlC14NMode modo,
                          bool comComentarios, std::size_t tamanhoPrevisto,
                          const std::vector<std::string>& prefixosInclusivos) {
  const char* falha = "Erro ao aplicar transformação C14N";
  std::string resultado;
  resultado.reserve(tamanhoPrevisto);
  xmlOutputBufferPtr saida = xmlOutputBufferCreateIO(AnexarEmString, nullptr, &resultado, nullptr);
  if (!saida) throw EDUDeDFeException(falha);
  Recorte recorte{elemento, excluido, nullptr};
  SemImprimirErros semImprimir;
  const bool inteiro = elemento == nullptr && excluido == nullptr;
  int rc = 0;
  {
    std::optional<SoOCaminho> caminho;
    if (elemento) {
      caminho.emplace(elemento);
      recorte.ancestrais = &caminho->Ancestrais();
    }
    std::vector<xmlChar*> prefixos;
    for (const std::string& p : prefixosInclusivos)
      prefixos.push_back(reinterpret_cast<xmlChar*>(const_cast<char*>(p.c_str())));
    prefixos.push_back(nullptr);
    rc = xmlC14NExecute(doc, inteiro ? nullptr : Visivel, inteiro ? nullptr : &recorte, modo,
                        prefixosInclusivos.empty() ? nullptr : prefixos.data(), comComentarios ? 1 : 0, saida);
  }
  if (xmlOutputBufferClose(saida) < 0) rc = -1;
  if (rc < 0 || resultado.empty()) throw EDUDeDFeException(falha);
  return resultado;
}

void AnexarSerializacao(std::string& destino, xmlNodePtr no, int opcoesSave) {
  if (!nfe_xml::AppendSerialized(destino, no, opcoesSave))
    throw EDUDeDFeException("Memória insuficiente para serializar o XML");
}

std::string SerializarNo(xmlNodePtr no, int opcoesSave) {
  std::string resultado;
  AnexarSerializacao(resultado, no, opcoesSave);
  return resultado;
}

}  // namespace DUDeLibXml2

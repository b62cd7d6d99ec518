#include "nfe/xml/xml_serialize.h"

#include <libxml/globals.h>
#include <libxml/xmlsave.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nfe_xml {
namespace {

const char* ParaChar(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// The options written here; any other (indentation, HTML, XHTML) goes to libxml2.
constexpr int kOpcoesDiretas = XML_SAVE_NO_DECL | XML_SAVE_NO_EMPTY | XML_SAVE_NO_XHTML | XML_SAVE_AS_XML;

// Bytes that end a run of text that is copied as it is.
using Tabela = std::array<bool, 256>;

constexpr Tabela TabelaDe(const char* especiais, bool naoAscii) {
  Tabela t{};
  t[0] = true;
  for (const char* c = especiais; *c; ++c) t[static_cast<unsigned char>(*c)] = true;
  if (naoAscii)
    for (int i = 0x80; i < 0x100; ++i) t[static_cast<std::size_t>(i)] = true;
  return t;
}

// Text content: what libxml2 escapes when it writes UTF-8.
constexpr Tabela kTexto = TabelaDe("<>&\r", false);
// Attribute values; the second table when the document has no declared encoding,
// where libxml2 writes characters beyond ASCII as references (left to it).
constexpr Tabela kAtributo = TabelaDe("<>&\"\r\n\t", false);
constexpr Tabela kAtributoSemCodificacao = TabelaDe("<>&\"\r\n\t", true);

struct Contexto {
  std::string& out;
  bool semVazio;      // <a></a> rather than <a/>
  xmlDocPtr emDump;  // the document being written whole: its encoding counts as declared
};

// The name of an element or attribute as written: with its namespace's prefix.
void Nome(std::string& out, xmlNsPtr ns, const xmlChar* nome) {
  if (ns && ns->prefix) {
    out.append(ParaChar(ns->prefix));
    out += ':';
  }
  out.append(ParaChar(nome));
}

void Nome(std::string& out, xmlNodePtr no) { Nome(out, no->ns, no->name); }

void Texto(std::string& out, const xmlChar* texto) {
  const auto* p = reinterpret_cast<const unsigned char*>(texto);
  for (;;) {
    const unsigned char* inicio = p;
    while (!kTexto[*p]) ++p;
    out.append(reinterpret_cast<const char*>(inicio), static_cast<std::size_t>(p - inicio));
    switch (*p) {
      case '\0': return;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case '&': out.append("&amp;"); break;
      default: out.append("&#13;"); break;
    }
    ++p;
  }
}

// False for text libxml2 would write differently (characters beyond ASCII in a
// document without a declared encoding).
bool TextoAtributo(std::string& out, const xmlChar* texto, bool codificado) {
  const Tabela& tabela = codificado ? kAtributo : kAtributoSemCodificacao;
  const auto* p = reinterpret_cast<const unsigned char*>(texto);
  for (;;) {
    const unsigned char* inicio = p;
    while (!tabela[*p]) ++p;
    out.append(reinterpret_cast<const char*>(inicio), static_cast<std::size_t>(p - inicio));
    switch (*p) {
      case '\0': return true;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case '&': out.append("&amp;"); break;
      case '"': out.append("&quot;"); break;
      case '\r': out.append("&#13;"); break;
      case '\n': out.append("&#10;"); break;
      case '\t': out.append("&#9;"); break;
      default:
        // A last byte beyond ASCII is copied by libxml2 too; any other is a reference.
        if (p[1] != '\0') return false;
        out += static_cast<char>(*p);
        break;
    }
    ++p;
  }
}

bool Atributo(const Contexto& c, xmlAttrPtr a) {
  if (!a->name) return false;
  c.out += ' ';
  Nome(c.out, a->ns, a->name);
  c.out.append("=\"");
  const bool codificado = a->doc && (a->doc == c.emDump || a->doc->encoding);
  for (xmlNodePtr t = a->children; t; t = t->next) {
    if (t->type != XML_TEXT_NODE) return false;
    if (t->content && !TextoAtributo(c.out, t->content, codificado)) return false;
  }
  c.out += '"';
  return true;
}

// libxml2's parser holds a '&' of a namespace URI as "&#38;", which it writes back as it
// is; any other '&' is the character itself.
constexpr std::string_view kEComercial = "&#38;";

// Whether a namespace URI must be written escaped: libxml2 writes one as it is, so a
// '<' or a '&' of its own in it would be no XML, and a tab or a line end would be read
// back as a blank.
bool EscaparEndereco(const xmlChar* href) {
  for (const char* p = std::strpbrk(ParaChar(href), "<&\t\n\r"); p; p = std::strpbrk(p + 1, "<&\t\n\r"))
    if (*p != '&' || std::string_view(p).substr(0, kEComercial.size()) != kEComercial) return true;
  return false;
}

// The URI as an attribute's value, escaped as attribute text is, a '&' that libxml2
// holds as "&#38;" written so.
void EnderecoEscapado(std::string& out, const xmlChar* href) {
  for (std::string_view resto = ParaChar(href);;) {
    const std::size_t e = resto.find(kEComercial);
    const std::string trecho(resto.substr(0, e));
    TextoAtributo(out, reinterpret_cast<const xmlChar*>(trecho.c_str()), true);
    if (e == std::string_view::npos) return;
    out.append(kEComercial);
    resto.remove_prefix(e + kEComercial.size());
  }
}

bool Declaracoes(const Contexto& c, xmlNsPtr ns) {
  for (; ns; ns = ns->next) {
    if (ns->type != XML_LOCAL_NAMESPACE || !ns->href) continue;
    if (ns->prefix && std::strcmp(ParaChar(ns->prefix), "xml") == 0) continue;
    const bool escapar = EscaparEndereco(ns->href);
    // An address with a quote (and nothing to escape) is quoted otherwise by libxml2.
    if (!escapar && std::strchr(ParaChar(ns->href), '"')) return false;
    if (ns->prefix) {
      c.out.append(" xmlns:");
      c.out.append(ParaChar(ns->prefix));
    } else {
      c.out.append(" xmlns");
    }
    c.out.append("=\"");
    if (escapar) {
      EnderecoEscapado(c.out, ns->href);
    } else {
      c.out.append(ParaChar(ns->href));
    }
    c.out += '"';
  }
  return true;
}

// For libxml2's serialiser, which writes a namespace URI as it is: while it writes, each
// URI of the tree that must be escaped is replaced by its escaped text, so what it
// writes is the URI as Declaracoes writes it, and reads back as the URI. The tree gets
// its URIs back when the object goes.
class EnderecosEscapados {
 public:
  explicit EnderecosEscapados(xmlNodePtr raiz) {
    if (raiz->type != XML_DOCUMENT_NODE && raiz->type != XML_ELEMENT_NODE) return;
    for (xmlNodePtr cur = raiz->type == XML_DOCUMENT_NODE ? raiz->children : raiz; cur;) {
      if (cur->type == XML_ELEMENT_NODE) {
        for (xmlNsPtr ns = cur->nsDef; ns; ns = ns->next) {
          if (!ns->href || !EscaparEndereco(ns->href)) continue;
          std::string escapado;
          EnderecoEscapado(escapado, ns->href);
          FTrocados.emplace_back(ns, ns->href);
          ns->href = xmlStrdup(reinterpret_cast<const xmlChar*>(escapado.c_str()));
        }
        if (cur->children) {
          cur = cur->children;
          continue;
        }
      }
      // The next node in document order, inside what is written.
      while (cur != raiz && !cur->next) cur = cur->parent;
      cur = cur == raiz ? nullptr : cur->next;
    }
  }
  ~EnderecosEscapados() {
    for (const auto& [ns, original] : FTrocados) {
      xmlFree(const_cast<xmlChar*>(ns->href));
      ns->href = original;
    }
  }
  EnderecosEscapados(const EnderecosEscapados&) = delete;
  EnderecosEscapados& operator=(const EnderecosEscapados&) = delete;

 private:
  std::vector<std::pair<xmlNsPtr, const xmlChar*>> FTrocados;
};

// The node and everything below it, walked without recursion as libxml2 does.
bool SerializarNo(const Contexto& c, xmlNodePtr raiz) {
  std::string& out = c.out;
  for (xmlNodePtr cur = raiz;;) {
    switch (cur->type) {
      case XML_ELEMENT_NODE:
        if (!cur->name) return false;
        out += '<';
        Nome(out, cur);
        if (!Declaracoes(c, cur->nsDef)) return false;
        for (xmlAttrPtr a = cur->properties; a; a = a->next)
          if (!Atributo(c, a)) return false;
        if (cur->children) {
          if (cur->children->parent != cur) return false;
          out += '>';
          cur = cur->children;
          continue;
        }
        if (c.semVazio) {
          out.append("></");
          Nome(out, cur);
          out += '>';
        } else {
          out.append("/>");
        }
        break;
      case XML_TEXT_NODE:
        // Text marked to be written unescaped ("textnoenc") is left to libxml2.
        if (cur->name && std::strcmp(ParaChar(cur->name), "textnoenc") == 0) return false;
        if (cur->content) Texto(out, cur->content);
        break;
      case XML_CDATA_SECTION_NODE: {
        if (!cur->content || cur->content[0] == '\0') {
          out.append("<![CDATA[]]>");
          break;
        }
        // A "]]>" inside ends one section after its "]]" and starts the next.
        const char* inicio = ParaChar(cur->content);
        const char* fim = inicio;
        for (; *fim; ++fim) {
          if (fim[0] == ']' && fim[1] == ']' && fim[2] == '>') {
            fim += 2;
            out.append("<![CDATA[");
            out.append(inicio, static_cast<std::size_t>(fim - inicio));
            out.append("]]>");
            inicio = fim;
          }
        }
        if (inicio != fim) {
          out.append("<![CDATA[");
          out.append(inicio);
          out.append("]]>");
        }
        break;
      }
      case XML_COMMENT_NODE:
        if (!cur->content) return false;
        out.append("<!--");
        out.append(ParaChar(cur->content));
        out.append("-->");
        break;
      default:
        return false;
    }
    // On to the next node, closing the elements left on the way up.
    for (;;) {
      if (cur == raiz) return true;
      if (cur->next) {
        if (cur->next->parent != cur->parent) return false;
        cur = cur->next;
        break;
      }
      cur = cur->parent;
      if (!cur) return false;
      out.append("</");
      Nome(out, cur);
      out += '>';
    }
  }
}

bool Documento(Contexto& c, xmlDocPtr doc, int opcoes) {
  if (doc->type != XML_DOCUMENT_NODE) return false;
  // A DTD may make the document XHTML, which libxml2 writes its own way.
  if (xmlGetIntSubset(doc)) return false;
  if (!(opcoes & XML_SAVE_NO_DECL)) {
    if (doc->version && std::strchr(ParaChar(doc->version), '"')) return false;
    c.out.append("<?xml version=\"");
    c.out.append(doc->version ? ParaChar(doc->version) : "1.0");
    c.out.append("\" encoding=\"UTF-8\"");
    if (doc->standalone == 0) c.out.append(" standalone=\"no\"");
    if (doc->standalone == 1) c.out.append(" standalone=\"yes\"");
    c.out.append("?>\n");
  }
  c.emDump = doc;
  for (xmlNodePtr filho = doc->children; filho; filho = filho->next) {
    if (!SerializarNo(c, filho)) return false;
    c.out += '\n';
  }
  return true;
}

int Escrever(void* destino, const char* dados, int tamanho) {
  static_cast<std::string*>(destino)->append(dados, static_cast<std::size_t>(tamanho));
  return tamanho;
}

}  // namespace

bool AppendSerializedDirect(std::string& out, xmlNodePtr node, int options) {
  if (!node || (options & ~kOpcoesDiretas) != 0) return false;
  // libxml2 adds this option from its process-wide setting.
  if (xmlSaveNoEmptyTags) options |= XML_SAVE_NO_EMPTY;
  const std::size_t tamanho = out.size();
  Contexto c{out, (options & XML_SAVE_NO_EMPTY) != 0, nullptr};
  bool ok = false;
  switch (node->type) {
    case XML_DOCUMENT_NODE:
      ok = Documento(c, reinterpret_cast<xmlDocPtr>(node), options);
      break;
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
      ok = (!node->doc || node->doc->type != XML_HTML_DOCUMENT_NODE) && SerializarNo(c, node);
      break;
    default:  // a namespace declaration has no doc field to look at, among others
      break;
  }
  if (!ok) out.resize(tamanho);
  return ok;
}

bool AppendSerialized(std::string& out, xmlNodePtr node, int options) {
  if (!node) return false;
  if (AppendSerializedDirect(out, node, options)) return true;
  const EnderecosEscapados enderecos(node);
  xmlSaveCtxtPtr ctxt = xmlSaveToIO(Escrever, nullptr, &out, "UTF-8", options);
  if (!ctxt) return false;
  const long escrito = node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE
                           ? xmlSaveDoc(ctxt, reinterpret_cast<xmlDocPtr>(node))
                           : xmlSaveTree(ctxt, node);
  const int fechado = xmlSaveClose(ctxt);
  return escrito >= 0 && fechado >= 0;
}

}  // namespace nfe_xml

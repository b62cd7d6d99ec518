// fuzz-seeds: tests/data/samples/*.xml tests/fuzz/seeds/nota_do_documento/* tests/fuzz/seeds/protocolo_autorizado/*
// fuzz-dict: xml.dict
// The rule of whose note a document is, read in one streaming pass, against the same
// rule applied to the tree libxml2 builds of the same text, whatever encoding it
// declares: wherever libxml2 reads a text, the pass reads it too and gives the same
// verdict and key, or, where the two decode its bytes apart, refuses it as unreadable
// or names the same note. A name libxml2 reads with a prefix it could not resolve is
// no name to the rule, nor is a text it reads one with an element of more than 256
// attributes or under more than 256 namespace declarations in scope, both counted as
// written (libxml2's tree drops some declarations it reads: xmlns:xml, an empty
// prefix's). And the protocol check of the SEFAZ paths, read by the same pass, against
// the tree form it replaced.
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <vector>

#include "base/text.h"
#include "base/text_file.h"
#include "fuzz.h"
#include "nfe/proc/nota_do_documento.h"
#include "nfe/proc/proc_nfe.h"
#include "nfe/xml/xml_document.h"
#include "nfe/xml/xml_parse.h"

namespace {

using TLeitura = pcnProcNFe::TNotaDoDocumento::TLeitura;

std::string Qualificado(const xmlNode* n) {
  const std::string nome = reinterpret_cast<const char*>(n->name);
  return n->ns && n->ns->prefix ? reinterpret_cast<const char*>(n->ns->prefix) + (":" + nome) : nome;
}
std::string Local(const std::string& qualificado) {
  const std::size_t p = qualificado.rfind(':');
  return p == std::string::npos ? qualificado : qualificado.substr(p + 1);
}
std::string Conteudo(const xmlNode* n) {
  xmlChar* c = xmlNodeGetContent(n);
  std::string texto = c ? reinterpret_cast<const char*>(c) : "";
  xmlFree(c);
  return texto;
}

bool Marcado(std::string_view s) {
  static const char* const kNomes[] = {"NFe",       "infNFe",    "nfeProc",   "procNFe",       "protNFe",
                                       "infProt",   "chNFe",     "infCanc",   "retCancNFe",    "evento",
                                       "infEvento", "retEvento", "procEventoNFe", "inutNFe",   "infInut",
                                       "retInutNFe", "ProcInutNFe", "procInutNFe"};
  for (std::size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i + 1)) {
    std::size_t j = i + 1;
    if (j < s.size() && s[j] == '/') ++j;
    const std::size_t inicio = j;
    while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == ':' ||
                            s[j] == '-' || s[j] == '.' || static_cast<unsigned char>(s[j]) >= 0x80))
      ++j;
    const std::string local = Local(std::string(s.substr(inicio, j - inicio)));
    for (const char* nome : kNomes)
      if (local == nome) return true;
  }
  return false;
}

bool NomeComDoisPontos(const xmlChar* nome) {
  return nome && std::string_view(reinterpret_cast<const char*>(nome)).find(':') != std::string_view::npos;
}

// The rule on the tree, as the header tells it.
struct Regra {
  int nfes = 0, infnfes = 0, infprots = 0, chaves = 0;
  bool infnfe_fora = false, chave_fora = false, escopo_recusado = false, oculto = false, prefixada = false;
  std::vector<std::string> ids, lidas;
  bool nomes_comuns = true;
  // A name libxml2 kept whole, colon and all: a prefix it could not resolve, or no
  // qualified name at all.
  bool fora_do_namespace = false;
  // Past the rule's bounds (Escritos): libxml2 reads it, the rule refuses it.
  bool demais = false;

  static void Contar(const xmlNode* n, const std::string& grupo, int& grupos, int& campos, bool& fora) {
    for (; n; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
      const std::string local = Local(Qualificado(n));
      if (local == grupo) ++grupos;
      if (local == "chNFe") {
        ++campos;
        if (Local(Qualificado(n->parent)) != grupo) fora = true;
      }
      Contar(n->children, grupo, grupos, campos, fora);
    }
  }
  void Escopo(const xmlNode* raiz, const std::string& grupo) {
    int grupos = 0, campos = 0;
    bool fora = false;
    Contar(raiz->children, grupo, grupos, campos, fora);
    if (grupos != 1 || campos > 1 || fora) escopo_recusado = true;
  }

  void Visitar(const xmlNode* n, int nfes_abertas) {
    for (; n; n = n->next) {
      if (n->type == XML_PI_NODE && NomeComDoisPontos(n->name)) fora_do_namespace = true;
      if (n->type == XML_COMMENT_NODE || n->type == XML_CDATA_SECTION_NODE || n->type == XML_PI_NODE) {
        std::string texto = n->content ? reinterpret_cast<const char*>(n->content) : "";
        if (n->type == XML_PI_NODE) texto = std::string(reinterpret_cast<const char*>(n->name)) + " " + texto;
        if (Marcado(texto)) oculto = true;
        continue;
      }
      if (n->type != XML_ELEMENT_NODE) continue;
      if (NomeComDoisPontos(n->name)) fora_do_namespace = true;
      for (const xmlAttr* a = n->properties; a; a = a->next)
        if (NomeComDoisPontos(a->name)) fora_do_namespace = true;
      const bool com_prefixo = n->ns && n->ns->prefix;
      const std::string qualificado = Qualificado(n);
      if (std::count(qualificado.begin(), qualificado.end(), ':') > 1 || qualificado.front() == ':' ||
          qualificado.back() == ':')
        nomes_comuns = false;
      const std::string local = Local(qualificado);
      const std::string pai = n->parent && n->parent->type == XML_ELEMENT_NODE ? Local(Qualificado(n->parent)) : "";
      if (local == "protNFe") Escopo(n, "infProt");
      if (local == "retEvento") Escopo(n, "infEvento");
      if (local == "retCancNFe") Escopo(n, "infCanc");
      int abertas = nfes_abertas;
      if (local == "NFe") {
        ++nfes;
        ++abertas;
        if (com_prefixo) prefixada = true;
      } else if (local == "infNFe") {
        ++infnfes;
        if (pai != "NFe") infnfe_fora = true;
        if (com_prefixo) prefixada = true;
        if (ids.size() < 2) {
          std::string id;
          for (const xmlAttr* a = n->properties; a; a = a->next) {
            if (a->ns || std::string(reinterpret_cast<const char*>(a->name)) != "Id") continue;
            id = Conteudo(reinterpret_cast<const xmlNode*>(a));
            id = base::StartsStr("NFe", id) ? id.substr(3) : std::string();
            break;
          }
          ids.push_back(id);
        }
      } else if (local == "infProt") {
        ++infprots;
      } else if (local == "chNFe" && nfes_abertas == 0) {
        ++chaves;
        if (pai != "infProt") chave_fora = true;
        std::string chave = base::Trim(Conteudo(n));
        if (lidas.size() < 2 && (lidas.empty() || lidas.front() != chave)) lidas.push_back(chave);
      }
      Visitar(n->children, abertas);
    }
  }

  std::optional<std::pair<TLeitura, std::string>> Veredito() const {
    if (fora_do_namespace || demais) return std::pair{TLeitura::Ilegivel, std::string()};
    if (!nomes_comuns) return std::nullopt;
    const std::string chave = ids.empty() ? "" : base::Trim(ids.front());
    const auto recusada = std::pair{TLeitura::Recusada, chave};
    const std::string protocolo = lidas.empty() ? "" : lidas.front();
    if (oculto) return recusada;
    if (nfes == 0 && infnfes == 0) return escopo_recusado ? recusada : std::pair{TLeitura::SemNota, chave};
    if (nfes > 1 || infnfes > 1 || nfes == 0 || infnfe_fora || infnfes == 0 || prefixada || chave.empty() ||
        chave != ids.front())
      return recusada;
    if (infprots > 1 || chaves > 1 || chave_fora || (infprots == 1 && chaves == 0)) return recusada;
    if (chaves == 1 && protocolo != chave) return recusada;
    if (escopo_recusado) return recusada;
    return std::pair{TLeitura::Nota, chave};
  }
};

bool Branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether a text libxml2 read whole (so its markup is well-formed) goes past the
// rule's bounds, counted as the rule counts, on the text as written: an element of
// more than 256 attributes, namespace declarations among them, or more than 256
// declarations (xmlns, xmlns:...) written on it and the elements around it.
bool Escritos(std::string_view s) {
  std::vector<std::size_t> abertos;  // the declarations of each open element
  std::size_t em_escopo = 0;
  const auto pular = [&s](std::size_t i, std::string_view fim) {
    const std::size_t f = s.find(fim, i);
    return f == std::string_view::npos ? s.size() : f + fim.size();
  };
  for (std::size_t i = s.find('<'); i < s.size(); i = s.find('<', i)) {
    const std::string_view resto = s.substr(i);
    if (resto.starts_with("<!--")) {
      i = pular(i + 4, "-->");
    } else if (resto.starts_with("<![CDATA[")) {
      i = pular(i + 9, "]]>");
    } else if (resto.starts_with("<?")) {
      i = pular(i + 2, "?>");
    } else if (resto.starts_with("</")) {
      if (!abertos.empty()) {
        em_escopo -= abertos.back();
        abertos.pop_back();
      }
      i = pular(i, ">");
    } else {
      std::size_t j = i + 1, atributos = 0, declaracoes = 0;
      while (j < s.size() && !Branco(s[j]) && s[j] != '>' && s[j] != '/') ++j;
      bool vazio = false;
      while (j < s.size()) {
        while (j < s.size() && Branco(s[j])) ++j;
        if (j >= s.size() || s[j] == '>' || s[j] == '/') {
          vazio = j < s.size() && s[j] == '/';
          j = pular(j, ">");
          break;
        }
        const std::size_t nome = j;
        while (j < s.size() && !Branco(s[j]) && s[j] != '=') ++j;
        const std::string_view atributo = s.substr(nome, j - nome);
        ++atributos;
        if (atributo == "xmlns" || atributo.starts_with("xmlns:")) ++declaracoes;
        const std::size_t aspas = s.find_first_of("\"'", j);
        if (aspas == std::string_view::npos) return false;
        const std::size_t fecha = s.find(s[aspas], aspas + 1);
        if (fecha == std::string_view::npos) return false;
        j = fecha + 1;
      }
      em_escopo += declaracoes;
      if (atributos > 256 || em_escopo > 256) return true;
      if (vazio)
        em_escopo -= declaracoes;
      else
        abertos.push_back(declaracoes);
      i = j;
    }
  }
  return false;
}

// The protocol check as the SEFAZ paths made it on a tree.
bool ProtocoloNaArvore(const std::string& protocolo, const std::string& chave) {
  TDUDeXmlDocument documento;
  documento.LoadFromXml("<p>" + protocolo + "</p>");
  const TDUDeXmlNode* inf = pcnProcNFe::GrupoUnico(documento.Root(), "infProt", {"chNFe"});
  const TDUDeXmlNode* no_chave = inf ? inf->Childrens().FindAnyNs("chNFe") : nullptr;
  return no_chave && base::Trim(no_chave->Content()) == chave;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string xml(fuzz::Text(data, size));
  pcnProcNFe::TNotaDoDocumento lida;
  FUZZ_CHECK(fuzz::Quietly([&] { lida = pcnProcNFe::NotaDoDocumento(xml); }));
  FUZZ_CHECK(lida.Leitura != TLeitura::Nota || (!lida.Chave.empty() && lida.DaNota(lida.Chave)));
  FUZZ_CHECK(lida.Chave.empty() || xml.find("infNFe") != std::string::npos || !base::IsValidUtf8(xml));

  // The same text as libxml2 reads it. Both read the same characters but where the
  // program reads the bytes by another encoding than the one they declare (UTF-8
  // that declares ISO-8859-1, say), or libxml2 decodes what the rule refuses (UTF-16
  // without its mark): there the rule may refuse the text as unreadable, and a note
  // it reads is the note libxml2 reads, named alike.
  const std::string declarada = base::XmlDeclaredEncoding(xml);
  const bool utf16 = xml.starts_with("\xFF\xFE") || xml.starts_with("\xFE\xFF");
  const bool outra = utf16 || (!declarada.empty() && !base::SameText(declarada, "UTF-8") &&
                               !base::SameText(declarada, "UTF8"));
  const bool mesma_leitura = !outra && base::IsValidUtf8(xml) && xml.find('\0') == std::string::npos;
  // The markup as the rule reads it: UTF-16 and bytes that are not UTF-8 as UTF-8.
  std::string escrito = xml;
  if (utf16 || !base::IsValidUtf8(xml)) fuzz::Quietly([&] { escrito = base::XmlBytesToUtf8(xml); });
  Regra regra;
  bool legivel = false;
  try {
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(nfe_xml::ParseMemory(xml), xmlFreeDoc);
    regra.Visitar(doc->children, 0);
    regra.demais = Escritos(escrito);
    legivel = true;
  } catch (const std::exception&) {
  }
  if (legivel) {
    if (const auto veredito = regra.Veredito()) {
      if (mesma_leitura || veredito->first == TLeitura::Ilegivel) {
        FUZZ_CHECK(lida.Leitura == veredito->first);
        FUZZ_CHECK(lida.Chave == veredito->second);
      } else if (lida.Leitura != TLeitura::Ilegivel) {
        const auto ascii = [](const std::string& t) {
          return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        };
        if (lida.Leitura == TLeitura::Nota && ascii(lida.Chave))
          FUZZ_CHECK(veredito->first == TLeitura::Nota && veredito->second == lida.Chave);
        if (veredito->first == TLeitura::Nota && ascii(veredito->second))
          FUZZ_CHECK(lida.Leitura == TLeitura::Nota && lida.Chave == veredito->second);
      }
    }
  }

  // The protocol check, with the key the text names first, where the tree names
  // every element as the pass does.
  const std::string chave = base::Trim(base::TextBetween(xml, "<chNFe>", "</chNFe>"));
  Regra nomes;
  bool na_arvore = false;
  try {
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(nfe_xml::ParseMemory("<p>" + xml + "</p>"), xmlFreeDoc);
    nomes.Visitar(doc->children, 0);
    nomes.demais = Escritos(xml);
    na_arvore = ProtocoloNaArvore(xml, chave);
  } catch (const std::exception&) {
    return 0;
  }
  if (nomes.nomes_comuns)
    FUZZ_CHECK(pcnProcNFe::ProtocoloSoDoDocumento(xml, "chNFe", chave) == (na_arvore && !nomes.demais));
  return 0;
}

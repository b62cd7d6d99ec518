#include "nfe/proc/nota_do_documento.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/format.h"
#include "base/text.h"
#include "base/text_file.h"
#include "nfe/proc/proc_nfe.h"
#include "nfe/xml/xml_parse.h"

namespace pcnProcNFe {
namespace {

constexpr bool Branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// What each ASCII byte may be in a name: its first character (1), any other (2), and
// the colon that ends a prefix (4). Characters past ASCII are read whole, as code
// points (InicioDeNomeUnicode, LetraDeNomeUnicode).
constexpr unsigned kDoisPontos = 4;
constexpr std::array<unsigned char, 256> kNome = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 0x80; ++c) {
    const bool inicio = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    const bool letra = inicio || (c >= '0' && c <= '9') || c == '-' || c == '.';
    t[static_cast<std::size_t>(c)] = static_cast<unsigned char>((inicio ? 3 : letra ? 2 : 0) | (c == ':' ? 4 : 0));
  }
  return t;
}();

// The characters past ASCII that XML 1.0 allows to begin a name, and those it allows
// further in, as the parser reads names: a name ends at the first character that is
// not one, where the parser ends it.
constexpr bool InicioDeNomeUnicode(char32_t c) {
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}
constexpr bool LetraDeNomeUnicode(char32_t c) {
  return InicioDeNomeUnicode(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The code point of the UTF-8 sequence of `tamanho` bytes at d (a valid one).
char32_t CodePoint(const unsigned char* d, std::size_t tamanho) {
  switch (tamanho) {
    case 2:
      return static_cast<char32_t>((d[0] & 0x1F) << 6 | (d[1] & 0x3F));
    case 3:
      return static_cast<char32_t>((d[0] & 0x0F) << 12 | (d[1] & 0x3F) << 6 | (d[2] & 0x3F));
    case 4:
      return static_cast<char32_t>((d[0] & 0x07) << 18 | (d[1] & 0x3F) << 12 | (d[2] & 0x3F) << 6 | (d[3] & 0x3F));
    default:
      return d[0];
  }
}

// Whether the n bytes at a and b are the same: a name is a few bytes, compared as one
// or two words that may overlap.
[[gnu::always_inline]] inline bool MesmosBytes(const char* a, const char* b, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::uint64_t a1, a2, b1, b2;
    std::memcpy(&a1, a, 8);
    std::memcpy(&b1, b, 8);
    std::memcpy(&a2, a + n - 8, 8);
    std::memcpy(&b2, b + n - 8, 8);
    return a1 == b1 && a2 == b2;
  }
  if (n >= 4 && n < 8) {
    std::uint32_t a1, a2, b1, b2;
    std::memcpy(&a1, a, 4);
    std::memcpy(&b1, b, 4);
    std::memcpy(&a2, a + n - 4, 4);
    std::memcpy(&b2, b + n - 4, 4);
    return a1 == b1 && a2 == b2;
  }
  if (n < 4) {
    for (std::size_t k = 0; k < n; ++k)
      if (a[k] != b[k]) return false;
    return true;
  }
  return std::memcmp(a, b, n) == 0;
}

#ifdef __SSE2__
// Of the sixteen bytes at p, the ASCII ones that may stand in a name (bit k for p[k]),
// as the table kNome takes them; `dois_pontos` gets the colons.
[[gnu::always_inline]] inline unsigned MascaraDeNome(const char* p, unsigned& dois_pontos) {
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // x in [de, ate] as unsigned bytes: x - de, saturated down by ate - de, is zero.
  const auto faixa = [](__m128i x, char de, char ate) {
    return _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(x, _mm_set1_epi8(de)), _mm_set1_epi8(static_cast<char>(ate - de))),
                          _mm_setzero_si128());
  };
  const __m128i letra = faixa(_mm_or_si128(b, _mm_set1_epi8(0x20)), 'a', 'z');
  const __m128i algarismo = _mm_andnot_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('/')), faixa(b, '-', '9'));
  const __m128i colon = _mm_cmpeq_epi8(b, _mm_set1_epi8(':'));
  const __m128i outros = _mm_or_si128(colon, _mm_cmpeq_epi8(b, _mm_set1_epi8('_')));
  dois_pontos = static_cast<unsigned>(_mm_movemask_epi8(colon));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letra, algarismo), outros)));
}
#endif

// Equality with a name written in the code, compared without a call.
template <std::size_t N>
bool E(std::string_view nome, const char (&literal)[N]) {
  return nome.size() == N - 1 && std::memcmp(nome.data(), literal, N - 1) == 0;
}
bool LetraDeNome(unsigned char c) { return kNome[c] != 0; }
// A name as a text that cuts markup by its characters reads it: every byte past ASCII
// taken for a letter.
bool LetraDeMarca(unsigned char c) { return c >= 0x80 || kNome[c] != 0; }

// The name without its prefix: what the rule compares, whatever namespace a document
// puts its elements in.
std::string_view Local(std::string_view nome) {
  const std::size_t dois_pontos = nome.rfind(':');
  return dois_pontos == std::string_view::npos ? nome : nome.substr(dois_pontos + 1);
}

bool CaractereXml(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool ControleXml(unsigned char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Whether every byte is part of a character XML allows, in UTF-8: no control character
// but tab and the line ends, no broken sequence, no U+FFFE or U+FFFF. Sixteen bytes at
// a time while none of them is below a blank or past ASCII; the others one by one.
bool CaracteresXml(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
#ifdef __SSE2__
    // As signed bytes, both those below a blank and those past ASCII are below 0x20.
    const __m128i espaco = _mm_set1_epi8(0x20);
    const auto abaixo = [&](std::size_t j) {
      return _mm_cmplt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + j)), espaco);
    };
    while (s.size() - i >= 64 &&
           _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(abaixo(i), abaixo(i + 16)),
                                          _mm_or_si128(abaixo(i + 32), abaixo(i + 48)))) == 0)
      i += 64;
    while (s.size() - i >= 16 && _mm_movemask_epi8(abaixo(i)) == 0) i += 16;
#endif
    const std::size_t bloco = std::min(s.size(), i + 16);
    while (i < bloco) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c < 0x80) {
        if (c < 0x20 && !ControleXml(c)) return false;
        ++i;
        continue;
      }
      const std::size_t tamanho = base::Utf8SequenceLength(s, i);
      if (tamanho == 0) return false;
      if (tamanho == 3 && c == 0xEF && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
          static_cast<unsigned char>(s[i + 2]) >= 0xBE)
        return false;
      i += tamanho;
    }
  }
  return true;
}

// The reference that begins at s[i] ('&'): the character it stands for, and where it
// ends (after its ';'). Only the five entities XML defines and character references to
// characters XML allows: a text without a document type declares no other.
std::optional<std::uint32_t> Referencia(std::string_view s, std::size_t i, std::size_t& fim) {
  std::size_t j = i + 1;
  if (j < s.size() && s[j] == '#') {
    ++j;
    const bool hex = j < s.size() && s[j] == 'x';
    if (hex) ++j;
    std::uint32_t valor = 0;
    const std::size_t inicio = j;
    for (; j < s.size() && s[j] != ';'; ++j) {
      const char c = s[j];
      int digito;
      if (c >= '0' && c <= '9')
        digito = c - '0';
      else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        digito = (c | 0x20) - 'a' + 10;
      else
        return std::nullopt;
      valor = valor * (hex ? 16 : 10) + static_cast<std::uint32_t>(digito);
      if (valor > 0x10FFFF) return std::nullopt;
    }
    if (j == inicio || j >= s.size() || !CaractereXml(valor)) return std::nullopt;
    fim = j + 1;
    return valor;
  }
  const std::size_t ponto = s.find(';', j);
  if (ponto == std::string_view::npos) return std::nullopt;
  const std::string_view nome = s.substr(j, ponto - j);
  fim = ponto + 1;
  if (nome == "lt") return '<';
  if (nome == "gt") return '>';
  if (nome == "amp") return '&';
  if (nome == "quot") return '"';
  if (nome == "apos") return '\'';
  return std::nullopt;
}

bool ReferenciasValidas(std::string_view s) {
  for (std::size_t i = s.find('&'); i != std::string_view::npos; i = s.find('&', i)) {
    std::size_t fim = 0;
    if (!Referencia(s, i, fim)) return false;
    i = fim;
  }
  return true;
}

// Text as a parser hands it over: line ends made one line feed, references replaced;
// in an attribute value each blank character is a space.
void Decodificar(std::string_view s, bool atributo, bool referencias, std::string& saida) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\r') {
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
      saida += atributo ? ' ' : '\n';
    } else if (atributo && (c == '\n' || c == '\t')) {
      saida += ' ';
    } else if (c == '&' && referencias) {
      // The pass took only text whose references it knows; one it did not would be
      // kept as written.
      std::size_t fim = 0;
      const auto valor = Referencia(s, i, fim);
      if (!valor) {
        saida += c;
        continue;
      }
      base::AppendUtf8(saida, *valor);
      i = fim - 1;
    } else {
      saida += c;
    }
  }
}

struct Atributo {
  std::string_view nome, valor;
  bool prefixado;  // written with a prefix (a colon in its name)
};


enum class TOculto { Comentario, Instrucao, Cdata };

// One pass over a text, telling its reader each element, text, comment, processing
// instruction and CDATA section, and stopping at what an XML parser stops at: an
// element left open, an end tag of another element, markup it cannot read, a reference
// to no character it knows, a document type declaration, a name that is not one.
// Characters and encoding are checked before it starts. The reader says how the text
// is read:
// - Leitor::kSequencia: as several documents one after another, each with its own XML
//   declaration, as a text that holds several notes (the note list's reading);
// - Leitor::kNamespaces: with the namespaces, as the parser reads names: a prefix must
//   be declared, and a name is a qualified name (one colon at most, inside it). Off
//   for a part cut out of a document, whose prefixes the whole declares.
// With `nomes_ascii`, no character past ASCII stands in a name: a text whose bytes are
// read by another encoding than the one it declares, so that both readings give the
// same names.
template <class Leitor>
class Varredura {
 public:
  Varredura(std::string_view xml, Leitor& leitor, bool nomes_ascii = false)
      : FXml(xml), FLeitor(leitor), FNomesAscii(nomes_ascii) {
    // A note nests a dozen deep, an element has a few attributes: room for them once.
    FPilha.reserve(32);
    FAtributos.reserve(8);
  }

  // Empty when the text is read to its end; otherwise why it cannot be read.
  std::string Varrer() {
    const std::size_t n = FXml.size();
    std::size_t p = 0;
    if (FXml.substr(0, 3) == "\xEF\xBB\xBF") p = 3;
    if (EDeclaracao(p) && !Declaracao(p)) return FErro;
    bool raiz = false;
    while (p < n) {
      // The next '<', and whether the text before it holds a '&' or a ']'.
      bool simples = true;
      const std::size_t q = ProximaMarca(p, simples);
      if (q > p && !Texto(p, q, simples)) return FErro;
      if (q == n) break;
      p = q;
      if (p + 1 >= n) return Incompleto();
      const char c = FXml[p + 1];
      // In a sequence, each document may open with its own declaration.
      const bool ok = c == '!'   ? Declaracoes(p, raiz)
                      : c == '?' ? (Leitor::kSequencia && FPilha.empty() && EDeclaracao(p) ? Declaracao(p) : Instrucao(p))
                      : c == '/' ? Fim(p)
                                 : Inicio(p, raiz);
      if (!ok) return FErro;
    }
    if (!FPilha.empty()) return Incompleto();
    if (!raiz && !Leitor::kSequencia) return "XML sem elemento";
    return {};
  }
  // Whether Varrer stopped at one of the rule's bounds, in a text it read so far.
  bool Excesso() const { return FExcesso; }

 private:
  bool Malformado(std::size_t posicao) {
    FErro = base::Format("XML malformado perto do byte %d", {static_cast<int>(posicao + 1)});
    return false;
  }
  std::string Incompleto() {
    FErro = FPilha.empty() ? std::string("XML incompleto")
                           : "XML incompleto: termina antes de fechar o elemento " + std::string(FPilha.back().nome);
    return FErro;
  }
  bool Falta() {
    Incompleto();
    return false;
  }
  bool ForaDoNamespace(std::string motivo) {
    FErro = std::move(motivo);
    return false;
  }

  bool EDeclaracao(std::size_t p) const {
    return FXml.compare(p, 5, "<?xml") == 0 && p + 5 < FXml.size() && Branco(FXml[p + 5]);
  }

  [[gnu::always_inline]] void PularBrancos(std::size_t& i) const {
    while (i < FXml.size() && Branco(FXml[i])) ++i;
  }

  // The name at i, and after it; `local` gets the name without its prefix. It ends
  // at the first character XML does not allow in a name, where the parser ends it.
  [[gnu::always_inline]] std::string_view Nome(std::size_t& i, std::string_view* local = nullptr) const {
    const auto* d = reinterpret_cast<const unsigned char*>(FXml.data());
    const std::size_t n = FXml.size(), inicio = i;
    if (i >= n) return {};
    if (d[i] < 0x80) {
      if (!(kNome[d[i]] & 1)) return {};
    } else if (!LetraPassadaAscii(i, true)) {
      return {};
    }
    unsigned tipos = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time where the text goes on that far.
    while (n - i >= 16) {
      unsigned dois_pontos = 0;
      const unsigned fora = ~MascaraDeNome(FXml.data() + i, dois_pontos) & 0xFFFFu;
      if (!fora) {
        tipos |= dois_pontos ? kDoisPontos : 0;
        i += 16;
        continue;
      }
      const unsigned k = static_cast<unsigned>(__builtin_ctz(fora));
      if (dois_pontos & ((1u << k) - 1)) tipos |= kDoisPontos;
      i += k;
      // A character past ASCII is read byte by byte below.
      if (d[i] >= 0x80) [[unlikely]]
        break;
      const std::string_view nome(FXml.data() + inicio, i - inicio);
      if (local) *local = tipos & kDoisPontos ? Local(nome) : nome;
      return nome;
    }
#endif
    while (i < n) {
      if (d[i] < 0x80) {
        const unsigned tipo = kNome[d[i]];
        if (!tipo) break;
        tipos |= tipo;
        ++i;
      } else if (!LetraPassadaAscii(i, i == inicio)) {
        break;
      }
    }
    const std::string_view nome(FXml.data() + inicio, i - inicio);
    if (local) *local = tipos & kDoisPontos ? Local(nome) : nome;
    return nome;
  }

  // Whether the character past ASCII at i may stand in a name (at its start, when
  // `inicio`); when it may, i goes past it. A text read by another encoding than the
  // one it declares takes none: its two readings would not agree on one.
  [[gnu::noinline]] bool LetraPassadaAscii(std::size_t& i, bool inicio) const {
    if (FNomesAscii) return false;
    const std::size_t tamanho = base::Utf8SequenceLength(FXml, i);
    if (tamanho == 0) return false;
    const char32_t c = CodePoint(reinterpret_cast<const unsigned char*>(FXml.data()) + i, tamanho);
    if (!(inicio ? InicioDeNomeUnicode(c) : LetraDeNomeUnicode(c))) return false;
    i += tamanho;
    return true;
  }

  // After an attribute's name, at i: blanks, '=', blanks and the quoted value, which
  // `valor` gets; i ends after the closing quote.
  bool Valor(std::size_t& i, std::string_view& valor) {
    PularBrancos(i);
    if (i >= FXml.size()) return Falta();
    if (FXml[i] != '=') return Malformado(i);
    ++i;
    PularBrancos(i);
    if (i >= FXml.size()) return Falta();
    const char aspas = FXml[i];
    if (aspas != '"' && aspas != '\'') return Malformado(i);
    const std::size_t fim = FXml.find(aspas, i + 1);
    if (fim == std::string_view::npos) return Falta();
    valor = FXml.substr(i + 1, fim - i - 1);
    i = fim + 1;
    return true;
  }

  // The XML declaration: version, and optionally encoding and standalone, each once
  // and in that order.
  bool Declaracao(std::size_t& p) {
    std::size_t i = p + 5;
    const char* esperados[] = {"version", "encoding", "standalone"};
    int proximo = 0;
    for (;;) {
      const std::size_t antes = i;
      PularBrancos(i);
      if (i + 1 >= FXml.size()) return Falta();
      if (FXml[i] == '?' && FXml[i + 1] == '>') break;
      if (i == antes) return Malformado(i);
      const std::string_view nome = Nome(i);
      while (proximo < 3 && nome != esperados[proximo]) {
        if (proximo == 0) return Malformado(i);  // version comes first, always
        ++proximo;
      }
      if (proximo == 3) return Malformado(i);
      ++proximo;
      std::string_view valor;
      if (!Valor(i, valor)) return false;
      if (valor.empty() || valor.find_first_of("<>&?") != std::string_view::npos) return Malformado(i);
      if (nome == "standalone" && valor != "yes" && valor != "no") return Malformado(i);
    }
    if (proximo == 0) return Malformado(i);
    p = i + 2;
    return true;
  }

  // Where the next '<' from p stands (the end when there is none); `simples` is
  // cleared when a '&' or a ']' comes before it.
  [[gnu::always_inline]] std::size_t ProximaMarca(std::size_t p, bool& simples) const {
    const char* d = FXml.data();
    const std::size_t n = FXml.size();
#ifdef __SSE2__
    const __m128i menor = _mm_set1_epi8('<'), e = _mm_set1_epi8('&'), colchete = _mm_set1_epi8(']');
    for (; n - p >= 16; p += 16) {
      const __m128i bloco = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p));
      const unsigned marcas = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bloco, menor)));
      const unsigned outros = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bloco, e), _mm_cmpeq_epi8(bloco, colchete))));
      if (marcas) {
        const unsigned k = static_cast<unsigned>(__builtin_ctz(marcas));
        if (outros & ((1u << k) - 1)) simples = false;
        return p + k;
      }
      if (outros) simples = false;
    }
#endif
    for (; p < n; ++p) {
      const char c = d[p];
      if (c == '<') return p;
      if (c == '&' || c == ']') simples = false;
    }
    return n;
  }

  // Text between tags; `simples` when it holds no '&' nor ']', so no reference to
  // check and no "]]>", which ends no section here.
  [[gnu::always_inline]] bool Texto(std::size_t p, std::size_t q, bool simples) {
    const std::string_view texto = FXml.substr(p, q - p);
    if (FPilha.empty()) {
      for (std::size_t i = 0; i < texto.size(); ++i)
        if (!Branco(texto[i])) return Malformado(p + i);
      return true;
    }
    if (!simples && (!ReferenciasValidas(texto) || texto.find("]]>") != std::string_view::npos)) return Malformado(p);
    FLeitor.Texto(texto, false);
    return true;
  }

  bool Declaracoes(std::size_t& p, bool raiz) {
    if (FXml.compare(p, 4, "<!--") == 0) {
      const std::size_t fim = FXml.find("--", p + 4);
      if (fim == std::string_view::npos || fim + 2 >= FXml.size()) return Falta();
      if (FXml[fim + 2] != '>') return Malformado(fim);
      FLeitor.Oculto(TOculto::Comentario, FXml.substr(p + 4, fim - p - 4));
      p = fim + 3;
      return true;
    }
    if (FXml.compare(p, 9, "<![CDATA[") == 0) {
      if (FPilha.empty()) return Malformado(p);
      const std::size_t fim = FXml.find("]]>", p + 9);
      if (fim == std::string_view::npos) return Falta();
      const std::string_view conteudo = FXml.substr(p + 9, fim - p - 9);
      FLeitor.Oculto(TOculto::Cdata, conteudo);
      FLeitor.Texto(conteudo, true);
      p = fim + 3;
      return true;
    }
    if (FXml.compare(p, 9, "<!DOCTYPE") == 0) {
      // Only before the root element does it declare a document type: anywhere else
      // the parser stops at it as at any markup it cannot read.
      if (!FPilha.empty() || (raiz && !Leitor::kSequencia)) return Malformado(p);
      FErro = nfe_xml::kDocTypeRefused;
      return false;
    }
    if (FXml.size() - p < 9) return Falta();
    return Malformado(p);
  }

  bool Instrucao(std::size_t& p) {
    std::size_t i = p + 2;
    const std::string_view alvo = Nome(i);
    if (alvo.empty()) return i >= FXml.size() ? Falta() : Malformado(i);
    // A second declaration, or one after anything at all, is no instruction.
    if (alvo.size() == 3 && (alvo[0] | 0x20) == 'x' && (alvo[1] | 0x20) == 'm' && (alvo[2] | 0x20) == 'l')
      return Malformado(p);
    if (Leitor::kNamespaces && alvo.find(':') != std::string_view::npos)
      return ForaDoNamespace("XML com dois-pontos no nome de uma instrução de processamento: " + std::string(alvo));
    if (i >= FXml.size()) return Falta();
    if (!Branco(FXml[i]) && FXml[i] != '?') return Malformado(i);
    const std::size_t fim = FXml.find("?>", i);
    if (fim == std::string_view::npos) return Falta();
    FLeitor.Oculto(TOculto::Instrucao, FXml.substr(p + 2, fim - p - 2));
    p = fim + 2;
    return true;
  }

  [[gnu::always_inline]] bool Fim(std::size_t& p) {
    if (FPilha.empty()) return Malformado(p);
    // The end tag must name the open element: its name, and then no more of a name.
    const std::string_view aberto = FPilha.back().nome;
    std::size_t i = p + 2;
    if (FXml.size() - i < aberto.size()) return Falta();
    if (!MesmosBytes(FXml.data() + i, aberto.data(), aberto.size())) return Malformado(p);
    i += aberto.size();
    if (i < FXml.size() && LetraDeNome(static_cast<unsigned char>(FXml[i]))) return Malformado(p);
    PularBrancos(i);
    if (i >= FXml.size()) return Falta();
    if (FXml[i] != '>') return Malformado(p);
    FLeitor.Fim(FPilha.back().local, FPilha.size(), i + 1);
    Fechar();
    p = i + 1;
    return true;
  }

  // The open element closes, and the prefixes it declared with it.
  [[gnu::always_inline]] void Fechar() {
    if constexpr (Leitor::kNamespaces)
      if (!FPrefixos.empty() && FPrefixos.back().profundidade == FPilha.size()) EsquecerPrefixos();
    FEmEscopo -= FPilha.back().declaracoes;
    FPilha.pop_back();
  }
  [[gnu::noinline]] void EsquecerPrefixos() {
    while (!FPrefixos.empty() && FPrefixos.back().profundidade == FPilha.size()) {
      const auto declarado = FDeclarados.find(FPrefixos.back().prefixo);
      if (--declarado->second == 0) FDeclarados.erase(declarado);
      FPrefixos.pop_back();
    }
  }

  [[gnu::always_inline]] bool Inicio(std::size_t& p, bool& raiz) {
    if (FPilha.empty() && raiz && !Leitor::kSequencia) return Malformado(p);  // a second root element
    std::size_t i = p + 1;
    std::string_view local;
    const std::string_view nome = Nome(i, &local);
    if (nome.empty()) return i >= FXml.size() ? Falta() : Malformado(i);
    FAtributos.clear();
    bool vazio = false, prefixados = false;
    std::size_t declaracoes = 0;
    for (;;) {
      const std::size_t antes = i;
      PularBrancos(i);
      if (i >= FXml.size()) return Falta();
      if (FXml[i] == '>') {
        ++i;
        break;
      }
      if (FXml[i] == '/') {
        if (i + 1 >= FXml.size()) return Falta();
        if (FXml[i + 1] != '>') return Malformado(i);
        i += 2;
        vazio = true;
        break;
      }
      if (i == antes) return Malformado(i);  // attributes are set apart by blanks
      std::string_view local_atributo;
      const std::string_view atributo = Nome(i, &local_atributo);
      if (atributo.empty()) return Malformado(i);
      std::string_view valor;
      if (!Valor(i, valor)) return false;
      if (valor.find('<') != std::string_view::npos || !ReferenciasValidas(valor)) return Malformado(i);
      if (Repetido(atributo)) return Malformado(i);
      if (FAtributos.size() == kMaximoDeAtributos) return MuitosAtributos(nome);
      const bool prefixado = local_atributo.size() != atributo.size();
      prefixados = prefixados || prefixado;
      if (DeclaracaoDeNamespace(atributo, prefixado)) ++declaracoes;
      FAtributos.push_back({atributo, valor, prefixado});
    }
    if (declaracoes && (FEmEscopo += declaracoes) > kMaximoEmEscopo) return DeclaracoesDemais(nome);
    raiz = true;
    const std::string_view pai = FPilha.empty() ? std::string_view() : FPilha.back().local;
    FPilha.push_back({nome, local, declaracoes});
    if (Leitor::kNamespaces && (prefixados || nome.size() != local.size()) && !Namespaces(nome, local))
      return false;
    FLeitor.Inicio(nome, local, pai, FAtributos, FPilha.size(), p);
    if (vazio) {
      FLeitor.Fim(local, FPilha.size(), i);
      Fechar();
    }
    p = i;
    return true;
  }

  // No element of a note, a SEFAZ answer or a signature carries more than a handful
  // of attributes, namespace declarations included: a bound some fifty times that
  // takes every document the program meets, and keeps what a parser spends on an
  // element (it compares each attribute with every one before it) in proportion to
  // the element's text, so a text of one element of thousands of attributes is
  // refused here, before any parser is given it.
  static constexpr std::size_t kMaximoDeAtributos = 256;
  bool MuitosAtributos(std::string_view elemento) {
    FErro = base::Format("XML com mais de %d atributos no elemento ", {static_cast<int>(kMaximoDeAtributos)}) +
            std::string(elemento);
    FExcesso = true;
    return false;
  }

  // A note, a SEFAZ answer and a signature declare a handful of namespaces, and the
  // parser looks every prefixed name up through the declarations in scope, one by
  // one: a text of a few hundred elements one inside another, each declaring a few
  // hundred prefixes, and of many names under the outermost one, held it for minutes
  // on a couple of megabytes. In scope, no more than one element may carry: the
  // parser's work on a name stays within a small multiple of what it is on a note.
  static constexpr std::size_t kMaximoEmEscopo = kMaximoDeAtributos;
  bool DeclaracoesDemais(std::string_view elemento) {
    FErro = base::Format("XML com mais de %d declarações de namespace em escopo no elemento ",
                         {static_cast<int>(kMaximoEmEscopo)}) +
            std::string(elemento);
    FExcesso = true;
    return false;
  }
  // xmlns, or xmlns: and a prefix, as written: what the parser takes for a declaration
  // and keeps in scope, whatever it then makes of it.
  static bool DeclaracaoDeNamespace(std::string_view atributo, bool prefixado) {
    return atributo.size() >= 5 && std::memcmp(atributo.data(), "xmlns", 5) == 0 &&
           (atributo.size() == 5 || (prefixado && atributo[5] == ':'));
  }

  // Whether an attribute of this name, as written, came before it on the element:
  // looked for one by one while they are few, as on every element of a note, and past
  // that in a set of their names, so that an element of as many as the rule takes
  // costs what its text does, not the square of its attributes. The name is the new
  // attribute's, and it is kept when it is not repeated.
  [[gnu::always_inline]] bool Repetido(std::string_view nome) {
    if (FAtributos.size() < kPoucos) {
      for (const Atributo& a : FAtributos)
        if (a.nome == nome) return true;
      return false;
    }
    return RepetidoEntreMuitos(nome);
  }
  static constexpr std::size_t kPoucos = 16;
  [[gnu::noinline]] bool RepetidoEntreMuitos(std::string_view nome) {
    if (FAtributos.size() == kPoucos) {
      FNomesDosAtributos.assign(kTabelaDeNomes, {});
      for (const Atributo& a : FAtributos) Anotar(a.nome);
    }
    return !Anotar(nome);
  }
  // The names are kept in an open table of twice as many places as an element may have
  // attributes, made once and emptied for each element of many: nothing is allocated
  // for each name. A name is never empty, so an empty place is a free one. False when
  // the name was there already.
  static constexpr std::size_t kTabelaDeNomes = 2 * kMaximoDeAtributos;
  bool Anotar(std::string_view nome) {
    std::size_t i = std::hash<std::string_view>{}(nome) & (kTabelaDeNomes - 1);
    for (; !FNomesDosAtributos[i].empty(); i = (i + 1) & (kTabelaDeNomes - 1))
      if (FNomesDosAtributos[i] == nome) return false;
    FNomesDosAtributos[i] = nome;
    return true;
  }

  // For an element whose name or an attribute's has a prefix: the prefixes it
  // declares, which hold for itself and what it holds; then its name and its
  // attributes' names, each a qualified name whose prefix is declared. A declaration
  // the parser refuses to make (an empty namespace, or one of the prefixes xml and
  // xmlns) declares nothing.
  bool Namespaces(std::string_view nome, std::string_view local) {
    for (const Atributo& a : FAtributos) {
      if (!a.prefixado) continue;
      if (a.nome.size() > 6 && a.nome.compare(0, 6, "xmlns:") == 0 && !a.valor.empty() &&
          a.nome.find(':', 6) == std::string_view::npos) {
        const std::string_view prefixo = a.nome.substr(6);
        if (prefixo != "xml" && prefixo != "xmlns") {
          FPrefixos.push_back({prefixo, FPilha.size()});
          ++FDeclarados[prefixo];
        }
      }
    }
    if (nome.size() != local.size() && !Qualificado(nome, false)) return false;
    for (const Atributo& a : FAtributos)
      if (a.prefixado && !Qualificado(a.nome, true)) return false;
    return true;
  }

  // A prefixed name: one colon, with a name on either side, and a prefix declared
  // (xml always is; xmlns only declares, on an attribute).
  bool Qualificado(std::string_view nome, bool atributo) {
    const std::size_t dois_pontos = nome.find(':');
    std::size_t depois = dois_pontos + 1;
    if (dois_pontos == 0 || depois >= nome.size() || nome.find(':', depois) != std::string_view::npos ||
        !InicioDeNomeEm(nome, depois))
      return ForaDoNamespace("XML com nome que não é um nome qualificado: " + std::string(nome));
    const std::string_view prefixo = nome.substr(0, dois_pontos);
    if (prefixo == "xml" || (atributo && prefixo == "xmlns")) return true;
    if (FDeclarados.contains(prefixo)) return true;
    return ForaDoNamespace("XML com prefixo de namespace não declarado: " + std::string(prefixo) + " (em " +
                           std::string(nome) + ")");
  }

  // Whether the character at i of a name (read by Nome) may begin one.
  bool InicioDeNomeEm(std::string_view nome, std::size_t i) const {
    const auto c = static_cast<unsigned char>(nome[i]);
    if (c < 0x80) return (kNome[c] & 1) && c != ':';
    const std::size_t tamanho = base::Utf8SequenceLength(nome, i);
    return tamanho != 0 &&
           InicioDeNomeUnicode(CodePoint(reinterpret_cast<const unsigned char*>(nome.data()) + i, tamanho));
  }

  std::string_view FXml;
  Leitor& FLeitor;
  struct Aberto {
    std::string_view nome, local;
    std::size_t declaracoes;  // the namespace declarations written on it
  };
  std::vector<Aberto> FPilha;
  std::size_t FEmEscopo = 0;  // the declarations written on the open elements
  std::vector<Atributo> FAtributos;
  // The names of the element's attributes, once they are many (Repetido).
  std::vector<std::string_view> FNomesDosAtributos;
  // The prefixes declared by the open elements, with the depth of the one declaring.
  struct Prefixo {
    std::string_view prefixo;
    std::size_t profundidade;
  };
  std::vector<Prefixo> FPrefixos;
  // How many of the open elements declare each prefix: whether one is declared is
  // looked up, not searched for along every declaration in scope.
  std::map<std::string_view, std::size_t> FDeclarados;
  const bool FNomesAscii;
  std::string FErro;
  bool FExcesso = false;  // FErro is a bound's: the text reads, but past what the rule takes
};

// Reads UTF-8 text with the reader. Empty when read; otherwise why it could not be.
template <class Leitor>
std::string VarrerUtf8(std::string_view xml, Leitor& leitor) {
  if (!CaracteresXml(xml)) return "XML com caracteres inválidos em UTF-8";
  Varredura<Leitor> varredura(xml, leitor);
  return varredura.Varrer();
}

bool Utf16(std::string_view xml) { return xml.starts_with("\xFF\xFE") || xml.starts_with("\xFE\xFF"); }

// Whether a parser reads a text that opens with a UTF-16 byte-order mark, and declares
// this encoding, as UTF-16 in the mark's order: it takes the declaration's encoding
// otherwise, and the text for another.
bool DeclaracaoDeUtf16(std::string_view declarada, bool big_endian) {
  for (const std::string_view nome : {"UTF-16", "UTF16", "UTF-8", "UTF8", "ISO-10646-UCS-2"})
    if (base::SameText(declarada, nome)) return true;
  return big_endian ? base::SameText(declarada, "UTF-16BE")
                    : base::SameText(declarada, "UTF-16LE") || base::SameText(declarada, "UCS-2");
}

// Reads a stored text or a file's bytes with the reader, as the program reads them: by
// the byte-order mark, else as UTF-8, else by the encoding declared. Where a parser
// would read the same bytes by the declaration into other characters, the reading
// must not depend on which: a declared encoding the program does not read is refused
// (UTF-7 or EBCDIC would give other markup), a UTF-16 text must declare UTF-16, and a
// text in UTF-8 that declares another encoding may have no character past ASCII in a
// name (the two readings then agree on every name and every mark, and differ only in
// characters past ASCII, which no key has). Empty when read; otherwise why it could
// not be.
// `excesso`, when given, tells whether the reason is one of the rule's bounds; `lido`,
// when given, gets the text the reader read when it is not the one given (bytes read
// by their encoding into UTF-8), and is left empty otherwise.
template <class Leitor>
std::string Varrer(std::string_view xml, Leitor& leitor, bool* excesso = nullptr, std::string* lido = nullptr) {
  bool nomes_ascii = false;
  std::string convertido;
  bool converter = Utf16(xml);
  try {
    if (converter) {
      convertido = base::XmlBytesToUtf8(xml);
      const std::string declarada = base::XmlDeclaredEncoding(convertido);
      if (!declarada.empty() && !DeclaracaoDeUtf16(declarada, xml[0] == '\xFE'))
        return "A codificação do XML não pôde ser lida: está em UTF-16 (pela marca de ordem de bytes) e declara \"" +
               declarada + "\"";
    } else {
      const std::string declarada = base::XmlDeclaredEncoding(xml);
      const bool outra =
          !declarada.empty() && !base::SameText(declarada, "UTF-8") && !base::SameText(declarada, "UTF8");
      if (outra) base::RequireReadableXmlEncoding(declarada);
      converter = !CaracteresXml(xml);
      // Bytes that are not UTF-8 are read by the declaration, as a parser reads them;
      // UTF-8 ones are read as UTF-8, where a parser takes the declaration's encoding.
      nomes_ascii = outra && !converter;
      if (converter) convertido = base::XmlBytesToUtf8(xml);
    }
  } catch (const base::EXmlEncodingError& e) {
    return e.what();
  }
  if (converter) {
    if (!CaracteresXml(convertido)) return "XML com caracteres que o XML não admite";
    xml = convertido;
  }
  Varredura<Leitor> varredura(xml, leitor, nomes_ascii);
  std::string erro = varredura.Varrer();
  if (excesso) *excesso = varredura.Excesso();
  if (lido && converter) *lido = std::move(convertido);
  return erro;
}

// An answer group that speaks of one document: the element holds exactly one group
// (itself or below it), and its key stands once at most, as a child of that group.
struct Escopo {
  std::string_view grupo, campo;
  int grupos = 0, campos = 0;
  bool fora = false;
  std::string valor;  // the key's text, as a parser gives it
  bool UmSo() const { return grupos == 1 && campos <= 1 && !fora; }
  void Contar(std::string_view local, std::string_view pai) {
    if (local == grupo) ++grupos;
    if (local == campo) {
      ++campos;
      if (pai != grupo) fora = true;
    }
  }
};

std::string_view NomeDoOculto(TOculto tipo) {
  switch (tipo) {
    case TOculto::Comentario:
      return "um comentário";
    case TOculto::Instrucao:
      return "uma instrução de processamento";
    case TOculto::Cdata:
      break;
  }
  return "uma seção CDATA";
}

// The first run of exactly 44 digits: the key a hidden note or protocol names.
std::string PrimeiraChave(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] < '0' || s[i] > '9') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j - i == 44) return std::string(s.substr(i, 44));
    i = j;
  }
  return {};
}

// The element of a note, a protocol or an answer whose markup a text holds where no
// parser reads it; empty when it holds none.
std::string_view MarcaDeDocumento(std::string_view s) {
  static constexpr std::string_view kNomes[] = {
      "NFe",       "infNFe",     "nfeProc",       "procNFe",  "protNFe", "infProt", "chNFe",      "infCanc",
      "retCancNFe", "evento",    "infEvento",     "retEvento", "procEventoNFe", "inutNFe", "infInut", "retInutNFe",
      "ProcInutNFe", "procInutNFe"};
  for (std::size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i + 1)) {
    std::size_t j = i + 1;
    if (j < s.size() && s[j] == '/') ++j;
    const std::size_t inicio = j;
    while (j < s.size() && LetraDeMarca(static_cast<unsigned char>(s[j]))) ++j;
    const std::string_view local = Local(s.substr(inicio, j - inicio));
    for (const std::string_view nome : kNomes)
      if (local == nome) return nome;
  }
  return {};
}

class LeitorNota {
 public:
  static constexpr bool kSequencia = false, kNamespaces = true;

  [[gnu::always_inline]] void Inicio(std::string_view nome, std::string_view local, std::string_view pai,
                                     const std::vector<Atributo>& atributos, std::size_t profundidade, std::size_t) {
    if (!FRespostas.empty()) Contar(local, pai);
    // Most elements are none of these: their length tells at once.
    switch (local.size()) {
      case 3:
        if (E(local, "NFe")) {
          ++FNFes;
          ++FNFesAbertas;
          if (nome.size() != local.size() && FPrefixada.empty()) FPrefixada = nome;
        }
        break;
      case 5:
        if (E(local, "chNFe") && FNFesAbertas == 0) {
          // A key inside the note is the note's own content (an export's key); every
          // other is a protocol's, and must be the one of its one protocol.
          ++FChaves;
          if (!E(pai, "infProt")) FChaveFora = true;
          if (FCaptura == 0) {
            FCaptura = profundidade;
            FTexto.clear();
          }
        }
        break;
      case 6:
        if (E(local, "infNFe")) {
          ++FInfNFes;
          if (!E(pai, "NFe")) FInfNFeFora = true;
          if (nome.size() != local.size() && FPrefixada.empty()) FPrefixada = nome;
          if (FIds.size() < 2) FIds.push_back(Id(atributos));
        }
        break;
      case 7:
        if (E(local, "infProt")) ++FInfProts;
        else if (E(local, "protNFe")) Abrir(local, 0, profundidade);
        break;
      case 9:
        if (E(local, "retEvento")) Abrir(local, 1, profundidade);
        break;
      case 10:
        if (E(local, "retCancNFe")) Abrir(local, 2, profundidade);
        break;
      default:
        break;
    }
  }

  [[gnu::always_inline]] void Fim(std::string_view local, std::size_t profundidade, std::size_t) {
    if (FCaptura == profundidade) {
      FCaptura = 0;
      std::string chave = base::Trim(FTexto);
      if (FChavesLidas.size() < 2 && (FChavesLidas.empty() || FChavesLidas.front() != chave))
        FChavesLidas.push_back(std::move(chave));
    }
    if (E(local, "NFe")) --FNFesAbertas;
    if (!FRespostas.empty() && FRespostas.back().profundidade == profundidade) {
      // What the answer holds is what the counts grew by while it stood open.
      const Resposta& r = FRespostas.back();
      const Contagem& agora = FContagens[r.tipo];
      const bool um_so = agora.grupos - r.antes.grupos == 1 && agora.chaves - r.antes.chaves <= 1 &&
                         agora.fora == r.antes.fora;
      if (!um_so && FEscopoRecusado.empty())
        FEscopoRecusado = std::string(r.nome) + " que não é um só " + std::string(kGrupos[r.tipo]) + " com uma só chNFe";
      FRespostas.pop_back();
    }
  }

  void Texto(std::string_view texto, bool cdata) {
    if (FCaptura) Decodificar(texto, false, !cdata, FTexto);
  }

  void Oculto(TOculto tipo, std::string_view conteudo) {
    if (!FOculto.empty()) return;
    const std::string_view marca = MarcaDeDocumento(conteudo);
    if (marca.empty()) return;
    FOcultaChave = PrimeiraChave(conteudo);
    FOculto = "elemento " + std::string(marca) + (FOcultaChave.empty() ? "" : " da chave " + FOcultaChave) +
              " dentro de " + std::string(NomeDoOculto(tipo));
  }

  TNotaDoDocumento Veredito() const {
    TNotaDoDocumento v;
    v.Leitura = TNotaDoDocumento::TLeitura::Recusada;
    if (!FIds.empty()) v.Chave = base::Trim(FIds.front());
    const std::string protocolo = FChavesLidas.empty() ? std::string() : FChavesLidas.front();
    const auto recusar = [&v](std::string motivo, std::string outra = {}) {
      v.Motivo = std::move(motivo);
      v.OutraChave = std::move(outra);
      return v;
    };
    if (!FOculto.empty()) return recusar(FOculto, FOcultaChave);
    if (FNFes == 0 && FInfNFes == 0) {
      if (!FEscopoRecusado.empty()) return recusar(FEscopoRecusado);
      v.Leitura = TNotaDoDocumento::TLeitura::SemNota;
      v.OutraChave = protocolo;
      return v;
    }
    if (FNFes > 1 || FInfNFes > 1) {
      // Several notes, as in a batch: no one note's, whatever else it holds. Each of
      // its answer groups must still be one.
      if (!FEscopoRecusado.empty()) return recusar(FEscopoRecusado);
      const std::string outra = FIds.size() > 1 ? base::Trim(FIds[1]) : std::string();
      recusar("mais de uma NF-e" + (outra.empty() ? std::string() : " (outra da chave " + outra + ")"), outra);
      v.Lote = true;
      return v;
    }
    if (FNFes == 0 || FInfNFeFora) return recusar("infNFe fora de uma NFe");
    if (FInfNFes == 0) return recusar("NFe sem infNFe");
    // The note list reads a note whose elements have no prefix, as SEFAZ takes it.
    if (!FPrefixada.empty()) return recusar("NF-e escrita com prefixo de namespace (" + FPrefixada + ")");
    if (v.Chave.empty()) return recusar("NF-e sem a chave no Id do infNFe");
    // The Id as the parser gives it is the note's key: blanks around it would be part
    // of the key every reader takes.
    if (v.Chave != FIds.front()) return recusar("Id do infNFe com brancos junto da chave");
    std::string outra;
    for (const std::string& lida : FChavesLidas)
      if (lida != v.Chave && outra.empty()) outra = lida;
    if (FInfProts > 1)
      return recusar("mais de um protocolo (infProt)" + (outra.empty() ? "" : ", um deles da chave " + outra), outra);
    if (FChaves > 1)
      return recusar("protocolo com mais de uma chave (chNFe)" + (outra.empty() ? "" : ", uma delas " + outra), outra);
    if (FChaveFora)
      return recusar("chave " + (protocolo.empty() ? std::string("(chNFe)") : protocolo) + " fora do protocolo",
                     protocolo != v.Chave ? protocolo : "");
    if (FInfProts == 1 && FChaves == 0) return recusar("protocolo sem chave (chNFe)");
    if (FChaves == 1 && protocolo != v.Chave) return recusar("protocolo da chave " + protocolo, protocolo);
    if (!FEscopoRecusado.empty()) return recusar(FEscopoRecusado);
    v.Leitura = TNotaDoDocumento::TLeitura::Nota;
    return v;
  }

 private:
  // The groups an answer must hold one of (protNFe, retEvento, retCancNFe), and what
  // has been counted of each since the first answer opened: each element is counted
  // once, however many answers stand open around it, and an answer holds what the
  // counts grew by between its start and its end.
  static constexpr std::string_view kGrupos[] = {"infProt", "infEvento", "infCanc"};
  struct Contagem {
    int grupos = 0, chaves = 0, fora = 0;  // fora: keys (chNFe) that are not the group's child
  };
  void Contar(std::string_view local, std::string_view pai) {
    const bool chave = E(local, "chNFe");
    for (std::size_t k = 0; k < std::size(kGrupos); ++k) {
      Contagem& c = FContagens[k];
      if (local == kGrupos[k]) ++c.grupos;
      if (chave) {
        ++c.chaves;
        if (pai != kGrupos[k]) ++c.fora;
      }
    }
  }
  // An answer group, and the one group it must hold (an index of kGrupos).
  void Abrir(std::string_view resposta, std::size_t tipo, std::size_t profundidade) {
    FRespostas.push_back({resposta, tipo, profundidade, FContagens[tipo]});
  }

  // The key of an Id, as the parser gives the attribute: after its "NFe" prefix, with
  // whatever blanks it holds.
  static std::string Id(const std::vector<Atributo>& atributos) {
    for (const Atributo& a : atributos) {
      if (a.nome != "Id") continue;
      std::string valor;
      Decodificar(a.valor, true, true, valor);
      return base::StartsStr("NFe", valor) ? valor.substr(3) : std::string();
    }
    return {};
  }

  int FNFes = 0, FNFesAbertas = 0, FInfNFes = 0, FInfProts = 0, FChaves = 0;
  bool FInfNFeFora = false, FChaveFora = false;
  std::string FPrefixada;                 // the name of an NFe or infNFe written with a prefix
  std::vector<std::string> FIds;          // the Ids of the first two infNFe, as keys
  std::vector<std::string> FChavesLidas;  // the first two different keys outside the note
  std::size_t FCaptura = 0;               // depth of the key element being read
  std::string FTexto;
  std::array<Contagem, std::size(kGrupos)> FContagens{};
  struct Resposta {
    std::string_view nome;
    std::size_t tipo, profundidade;
    Contagem antes;  // the counts when it opened
  };
  std::vector<Resposta> FRespostas;  // the answers open, innermost last
  std::string FEscopoRecusado;
  std::string FOculto, FOcultaChave;
};

// A protocol text as one group: one infProt, the key once, its child.
class LeitorProtocolo {
 public:
  // Cut out of an answer, whose root may declare its prefixes.
  static constexpr bool kSequencia = false, kNamespaces = false;

  explicit LeitorProtocolo(std::string_view campo) { FEscopo.grupo = "infProt", FEscopo.campo = campo; }
  void Inicio(std::string_view, std::string_view local, std::string_view pai, const std::vector<Atributo>&,
              std::size_t profundidade, std::size_t) {
    FEscopo.Contar(local, pai);
    if (local == FEscopo.campo && FCaptura == 0) FCaptura = profundidade;
  }
  void Fim(std::string_view, std::size_t profundidade, std::size_t) {
    if (FCaptura == profundidade) FCaptura = std::string::npos;  // only the first is read
  }
  void Texto(std::string_view texto, bool cdata) {
    if (FCaptura && FCaptura != std::string::npos) Decodificar(texto, false, !cdata, FEscopo.valor);
  }
  void Oculto(TOculto, std::string_view) {}
  const Escopo& Resultado() const { return FEscopo; }

 private:
  Escopo FEscopo;
  std::size_t FCaptura = 0;
};

// The notes of a text, as the note list cuts them out: each NFe element, with the
// nfeProc or procNFe it is a child of.
class LeitorTrechos {
 public:
  static constexpr bool kSequencia = true, kNamespaces = true;

  [[gnu::always_inline]] void Inicio(std::string_view nome, std::string_view, std::string_view,
                                     const std::vector<Atributo>&, std::size_t profundidade, std::size_t inicio) {
    FInicios.push_back({inicio, E(nome, "nfeProc") || E(nome, "procNFe")});
    if (FCorte || !E(nome, "NFe")) return;
    const bool processada = profundidade >= 2 && FInicios[profundidade - 2].processada;
    FCorte = processada ? profundidade - 1 : profundidade;
    FNFe = profundidade;
    FTrecho.Inicio = FInicios[FCorte - 1].inicio;
    FTrecho.NFeInicio = inicio;
  }
  [[gnu::always_inline]] void Fim(std::string_view, std::size_t profundidade, std::size_t fim) {
    FInicios.pop_back();
    if (FNFe == profundidade) {
      FNFe = 0;
      FTrecho.NFeFim = fim;
    }
    if (FCorte != profundidade) return;
    FCorte = 0;
    FTrecho.Fim = fim;
    FTrechos.push_back(FTrecho);
  }
  void Texto(std::string_view, bool) {}
  void Oculto(TOculto, std::string_view) {}
  std::vector<TNotasDoTexto::TTrecho>& Trechos() { return FTrechos; }

 private:
  struct Aberto {
    std::size_t inicio;
    bool processada;  // an nfeProc or procNFe
  };
  std::vector<Aberto> FInicios;
  std::size_t FCorte = 0;  // depth of the element being cut out, while one is
  std::size_t FNFe = 0;    // depth of its NFe, while it is open
  TNotasDoTexto::TTrecho FTrecho{};
  std::vector<TNotasDoTexto::TTrecho> FTrechos;
};

// What a namespace name holds that no text kept of the document could hold as it came:
// a character no URI reference holds (a blank, a control character, one of "<>\"{}|\\^`"),
// or a "&". libxml2 writes a namespace declaration back with its name as it stands,
// unescaped: an element kept with such a declaration is no XML ("<", "&"), or names
// another namespace when read again (a tab, a line end, made blanks). Its description,
// or empty when the name holds none.
std::string ForaDeUmUri(std::string_view nome) {
  for (const char c : nome) {
    switch (c) {
      case '\t': return "uma tabulação";
      case '\r': return "um retorno de carro";
      case '\n': return "uma quebra de linha";
      case ' ': return "um espaço";
      case '<': case '>': case '"': case '{': case '}': case '|': case '\\': case '^': case '`': case '&':
        return std::string("\"") + c + "\"";
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "um caractere de controle";
    }
  }
  return {};
}

// Reads a text only to say whether a parser may be given it: nothing of what it holds
// is asked, nor whether its prefixes are declared (a part cut out of a SOAP answer
// takes them from the envelope, and the parser says what it makes of them). A
// namespace name that holds what a URI cannot (ForaDeUmUri) is told, the first one.
class LeitorParaParser {
 public:
  static constexpr bool kSequencia = false, kNamespaces = false;
  [[gnu::always_inline]] void Inicio(std::string_view, std::string_view, std::string_view,
                                     const std::vector<Atributo>& atributos, std::size_t, std::size_t) {
    nos += 1 + atributos.size();
    for (const Atributo& a : atributos)
      if (a.nome.size() >= 5 && std::memcmp(a.nome.data(), "xmlns", 5) == 0) [[unlikely]]
        ConferirNamespace(a);
  }
  void Fim(std::string_view, std::size_t, std::size_t) {}
  // A CDATA section is told as hidden and as text: it is one node.
  void Texto(std::string_view, bool) { ++nos; }
  void Oculto(TOculto tipo, std::string_view) {
    if (tipo != TOculto::Cdata) ++nos;
  }

  std::size_t nos = 0;
  std::string namespaceInvalido;

 private:
  [[gnu::noinline]] void ConferirNamespace(const Atributo& a) {
    if (!namespaceInvalido.empty() || (a.nome.size() > 5 && a.nome[5] != ':')) return;
    // The name as the parser hands it over: references replaced, line ends and tabs
    // made blanks.
    std::string nome;
    Decodificar(a.valor, true, true, nome);
    const std::string fora = ForaDeUmUri(nome);
    if (!fora.empty())
      namespaceInvalido = "XML com " + fora + " no URI de namespace de " + std::string(a.nome);
  }
};

// The elements directly under the root whose local names are asked for, read as
// LeitorParaParser reads the text, with where each stands and the nodes it makes; and
// what the root hands down to them: its namespace declarations and xml: attributes.
class LeitorPartes : public LeitorParaParser {
 public:
  LeitorPartes(std::string_view xml, std::initializer_list<std::string_view> nomes, std::size_t maximo,
               TPartesDoTexto& partes)
      : FXml(xml), FNomes(nomes), FMaximo(maximo), FPartes(partes) {}

  void Inicio(std::string_view nome, std::string_view local, std::string_view pai,
              const std::vector<Atributo>& atributos, std::size_t profundidade, std::size_t inicio) {
    const std::size_t antes = nos;
    LeitorParaParser::Inicio(nome, local, pai, atributos, profundidade, inicio);
    if (profundidade == 1) {
      FPartes.Raiz = Faixa(nome);
      for (const Atributo& a : atributos) {
        const bool declaracao = a.nome.size() >= 5 && std::memcmp(a.nome.data(), "xmlns", 5) == 0 &&
                                (a.nome.size() == 5 || a.nome[5] == ':');
        if (!declaracao && !a.nome.starts_with("xml:")) continue;
        // From its name to its closing quote, as written.
        FPartes.HerdadoDaRaiz.push_back(Faixa(std::string_view(a.nome.data(), a.valor.data() + a.valor.size() + 1 -
                                                                                    a.nome.data())));
      }
    } else if (profundidade == 2 && FPartes.Partes.size() <= FMaximo &&
               std::find(FNomes.begin(), FNomes.end(), local) != FNomes.end()) {
      FAberta = true;
      FParte = {inicio, 0, antes, Faixa(local)};
    }
  }
  void Fim(std::string_view, std::size_t profundidade, std::size_t fim) {
    if (profundidade != 2 || !FAberta) return;
    FAberta = false;
    FParte.Fim = fim;
    FParte.Nos = nos - FParte.Nos;
    FPartes.Partes.push_back(FParte);
  }

 private:
  TPartesDoTexto::TFaixa Faixa(std::string_view trecho) const {
    return {static_cast<std::size_t>(trecho.data() - FXml.data()), trecho.size()};
  }

  std::string_view FXml;
  std::initializer_list<std::string_view> FNomes;
  std::size_t FMaximo;
  TPartesDoTexto& FPartes;
  bool FAberta = false;
  TPartesDoTexto::TParte FParte{};
};

}  // namespace

bool TNotaDoDocumento::DaNota(std::string_view chave, std::string_view chave_contingencia) const {
  if (Leitura != TLeitura::Nota || Chave.empty()) return false;
  if (Chave == chave) return true;
  const bool com_contingencia = !base::TrimmedView(chave_contingencia).empty();
  return com_contingencia && Chave == chave_contingencia;
}

std::string TNotaDoDocumento::Descricao() const {
  if (Leitura == TLeitura::Ilegivel) return "XML ilegível (" + Motivo + ")";
  std::string texto = "chave do XML " + (Chave.empty() ? std::string("não identificada") : Chave);
  if (Leitura == TLeitura::Recusada) texto += ", " + Motivo;
  if (Leitura == TLeitura::SemNota && !OutraChave.empty()) texto += ", protocolo da chave " + OutraChave;
  return texto;
}

TNotaDoDocumento NotaDoDocumento(std::string_view xml) {
  LeitorNota leitor;
  const std::string erro = Varrer(xml, leitor);
  if (!erro.empty()) {
    TNotaDoDocumento v;
    v.Leitura = TNotaDoDocumento::TLeitura::Ilegivel;
    v.Motivo = erro;
    return v;
  }
  return leitor.Veredito();
}

bool ProtocoloSoDoDocumento(const std::string& protocolo, std::string_view tag_chave, const std::string& chave) {
  LeitorProtocolo leitor(tag_chave);
  if (!VarrerUtf8("<p>" + protocolo + "</p>", leitor).empty()) return false;
  const Escopo& e = leitor.Resultado();
  return e.UmSo() && e.campos == 1 && base::Trim(e.valor) == chave;
}

TNotasDoTexto NotasDoTexto(std::string_view xml) {
  LeitorTrechos leitor;
  TNotasDoTexto notas;
  notas.Erro = VarrerUtf8(xml, leitor);
  if (notas.Erro.empty()) notas.Trechos = std::move(leitor.Trechos());
  return notas;
}

namespace {

// The verdict of a pass of the reader over the text, and why it is not Legivel.
void Veredito(TLeituraParaParser& leitura, const LeitorParaParser& leitor, std::string motivo, bool excesso) {
  using TVeredito = TLeituraParaParser::TVeredito;
  leitura.Nos = leitor.nos;
  if (motivo.empty() && !leitor.namespaceInvalido.empty()) {
    leitura.Veredito = TVeredito::Recusado;
    leitura.Motivo = leitor.namespaceInvalido;
    return;
  }
  leitura.Veredito = motivo.empty() ? TVeredito::Legivel : excesso ? TVeredito::Excede : TVeredito::Ilegivel;
  leitura.Motivo = std::move(motivo);
}

}  // namespace

TLeituraParaParser LeituraParaParser(std::string_view xml) {
  LeitorParaParser leitor;
  bool excesso = false;
  TLeituraParaParser leitura;
  std::string motivo = Varrer(xml, leitor, &excesso);
  Veredito(leitura, leitor, std::move(motivo), excesso);
  return leitura;
}

TPartesDoTexto PartesDoTexto(std::string_view xml, std::initializer_list<std::string_view> nomes,
                             std::size_t maximo) {
  TPartesDoTexto partes;
  // Two passes: the first reads the text as LeituraParaParser does, choosing the text
  // read (the given one, or its conversion into UTF-8) and whether a parser may be given
  // it; the second reads that text, telling where the parts stand in it.
  std::string convertido;
  {
    LeitorParaParser leitor;
    bool excesso = false;
    std::string motivo = Varrer(xml, leitor, &excesso, &convertido);
    Veredito(partes.Leitura, leitor, std::move(motivo), excesso);
    if (partes.Leitura.Veredito != TLeituraParaParser::TVeredito::Legivel) return partes;
  }
  const std::string_view lido = convertido.empty() ? xml : std::string_view(convertido);
  LeitorPartes leitor(lido, nomes, maximo, partes);
  Varredura<LeitorPartes> varredura(lido, leitor);
  if (const std::string motivo = varredura.Varrer(); !motivo.empty()) {
    partes.Leitura.Veredito = TLeituraParaParser::TVeredito::Ilegivel;
    partes.Leitura.Motivo = motivo;
    return partes;
  }
  const std::size_t marca = lido.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  if (lido.substr(marca).starts_with("<?xml")) partes.FimDaDeclaracao = lido.find("?>") + 2;
  partes.Convertido = std::move(convertido);
  return partes;
}

}  // namespace pcnProcNFe

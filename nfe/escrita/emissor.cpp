/*
 * Writes typed NF-e fields straight as libxml2 nodes. Each typed method first fills a
 * CampoFormatado, either by its own fast formatting or through the shared FormatarCampo. Emitir
 * then raises the size and content alerts and decides whether an element is made. It appends the
 * text as is, converted to UTF-8, or through the full filter. Elements made without a parent are
 * recorded in FSoltos so that LiberarSoltos can free the trees still unattached after a failed
 * run. Short texts are interned in the document's dictionary.
 */
#include "nfe/escrita/emissor.h"

#include <charconv>
#include <limits>

#include "base/text.h"
#include "nfe/xml/xml_document.h"
#include "nfe/xmlbase/xml_base.h"

namespace nfe_escrita {
namespace {

const xmlChar* ParaXmlChar(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// The text filter leaves a trimmed run of printable ASCII as it is (blanks collapse
// only when doubled), which is what almost every value of a note is.
bool FiltroNeutro(std::string_view t, bool retirar_espacos) {
  // Empty text needs no filtering. A blank at either end means the filter's trim would change the
  // text, so the full filter must run.
  if (t.empty()) return true;
  if (t.front() == ' ' || t.back() == ' ') return false;
  char anterior = 0;
  for (char c : t) {
    const auto u = static_cast<unsigned char>(c);
    // Control bytes and any byte above 0x7E (UTF-8 or Windows-1252) go to the full filter. For
    // example, "A  B" stays as it is only when retirar_espacos is false.
    if (u < 0x20 || u > 0x7E) return false;
    if (retirar_espacos && c == ' ' && anterior == ' ') return false;
    anterior = c;
  }
  return true;
}

// Control characters count as ASCII here; only bytes above 0x7E decide.
bool Ascii(std::string_view t) {
  for (char c : t)
    if (static_cast<unsigned char>(c) > 0x7E) return false;
  return true;
}

// Sizes count characters rather than bytes: "AÇÃO" is 4, although it takes 6 bytes in UTF-8.
int Tamanho(std::string_view t) { return Ascii(t) ? static_cast<int>(t.size()) : static_cast<int>(base::Utf8Length(t)); }

void CompletarZeros(std::string& s, int minimo) {
  const int falta = minimo - Tamanho(s);
  // Pads on the left: "7" with minimo 3 becomes "007". Text already that long is left alone.
  if (falta > 0) s.insert(0, static_cast<std::size_t>(falta), '0');
}

int CasasDe(TDUDeTipoCampo tipo) {
  switch (tipo) {
    case TDUDeTipoCampo::tcDe2: return 2;
    case TDUDeTipoCampo::tcDe3: return 3;
    case TDUDeTipoCampo::tcDe4: return 4;
    case TDUDeTipoCampo::tcDe5: return 5;
    case TDUDeTipoCampo::tcDe6: return 6;
    case TDUDeTipoCampo::tcDe8: return 8;
    case TDUDeTipoCampo::tcDe10: return 10;
    // -1 sends the value to the shared formatting route instead of FormatarFixo.
    default: return -1;  // not a decimal this writer formats itself
  }
}

// Powers 10^0 to 10^14, indexed by differences of places and by the place count itself.
constexpr std::uint64_t kPot10[] = {1ULL,          10ULL,          100ULL,          1000ULL,
                                    10000ULL,      100000ULL,      1000000ULL,      10000000ULL,
                                    100000000ULL,  1000000000ULL,  10000000000ULL,  100000000000ULL,
                                    1000000000000ULL, 10000000000000ULL, 100000000000000ULL};

// A non-negative count of 10^-escala units written with `casas` places, rounded half
// away from zero, in 64-bit arithmetic; false when it does not fit (the caller then
// takes the exact 128-bit route).
bool FormatarFixo(std::uint64_t bruto, int escala, int casas, char separador, std::string& out) {
  std::uint64_t q = bruto;
  if (casas < escala) {
    const std::uint64_t d = kPot10[escala - casas];
    // Rounds half up, with no sign to consider. Example: bruto 123456 at escala 4 (12.3456) with
    // casas 2 gives d = 100 and q = 1234 + 1 = 1235, written "12.35".
    q = bruto / d + (bruto % d >= d / 2 ? 1 : 0);
  } else if (casas > escala) {
    const std::uint64_t m = kPot10[casas - escala];
    // Widening multiplies by 10^(casas-escala). A product past 64 bits returns false, so the
    // caller uses its exact route.
    if (q > UINT64_MAX / m) return false;
    q *= m;
  }
  const std::uint64_t escala_casas = kPot10[casas];
  char buf[48];
  auto [fim, erro] = std::to_chars(buf, buf + sizeof buf, q / escala_casas);
  if (erro != std::errc()) return false;
  out.assign(buf, fim);
  if (casas > 0) {
    out += separador;
    const std::uint64_t f = q % escala_casas;
    char fb[24];
    auto [ff, fe] = std::to_chars(fb, fb + sizeof fb, f);
    // Pads the fraction to full width: f = 5 with two places gives "05", so 1.05 is not written as
    // "1.5".
    out.append(static_cast<std::size_t>(casas - (ff - fb)), '0');
    out.append(fb, ff);
  }
  return true;
}

// Text handed to libxml2 must be UTF-8; bytes that are not are read as Windows-1252.
std::string Utf8(std::string_view t) { return base::IsValidUtf8(t) ? std::string(t) : base::DecodeUtf8OrCp1252(t); }

// Short values (codes, quantities, prices: nearly every value of a note) are kept in
// the document's dictionary, as the parser keeps short text: one string for every
// repetition of a value, and none of the small allocations a note of thousands of
// values would otherwise make and free one by one. libxml2 frees, copies and changes
// such text knowing it belongs to the dictionary.
constexpr std::size_t kTextoNoDicionario = 40;

void AnexarTexto(xmlNodePtr no, std::string_view texto) {
  // Empty text adds no node, so an element written empty serialises as <tag/>.
  if (texto.empty()) return;
  xmlNodePtr t = nullptr;
  // Short texts are interned only when the document has a dictionary. Long texts, or a document
  // without one, get a node holding its own copy.
  if (texto.size() <= kTextoNoDicionario && no->doc && no->doc->dict) {
    const xmlChar* interno =
        xmlDictLookup(no->doc->dict, reinterpret_cast<const xmlChar*>(texto.data()), static_cast<int>(texto.size()));
    // The node is made empty and then pointed at the interned string. It therefore shares the
    // dictionary's copy and makes no allocation of its own. A failed lookup leaves t null and ends
    // in the exception below.
    t = interno ? xmlNewDocText(no->doc, nullptr) : nullptr;
    if (t) t->content = const_cast<xmlChar*>(interno);
  } else {
    t = xmlNewDocTextLen(no->doc, reinterpret_cast<const xmlChar*>(texto.data()), static_cast<int>(texto.size()));
  }
  if (!t) throw EDUDeXmlException("Não foi possível criar o texto.");
  xmlAddChild(no, t);
}

}  // namespace

// taxa4 picks the format of rate rows for the whole writer (see TipoDe and MaximoDe). Alerts and
// options come from escritor.
Emissor::Emissor(TDUDeXmlWriter& escritor, xmlDocPtr doc, xmlNsPtr ns, bool taxa4)
    : FEscritor(escritor), FOpcoes(escritor.Opcoes()), FDoc(doc), FNs(ns), FTaxa4(taxa4) {}

xmlNodePtr Emissor::Novo(const char* nome) {
  xmlNodePtr no = xmlNewDocNode(FDoc, FNs, ParaXmlChar(nome), nullptr);
  // Throws rather than returning null, so no caller has to test for a null result.
  if (!no) throw EDUDeXmlException("Não foi possível criar o elemento.");
  return no;
}

xmlNodePtr Emissor::Grupo(const char* nome) {
  xmlNodePtr no = Novo(nome);
  // Only elements made without a parent are recorded. Those appended at once belong to their
  // parent's tree.
  FSoltos.push_back(no);
  return no;
}

xmlNodePtr Emissor::Grupo(xmlNodePtr pai, const char* nome) {
  // With a parent the element is appended and not recorded; with nullptr it goes to FSoltos.
  return pai ? Anexar(pai, Novo(nome)) : Grupo(nome);
}

void Emissor::LiberarSoltos() {
  // The roots are found while every node is alive; freeing one frees what hangs on it.
  std::vector<xmlNodePtr> raizes;
  for (xmlNodePtr no : FSoltos)
    if (!no->parent) raizes.push_back(no);
  FSoltos.clear();
  for (xmlNodePtr no : raizes) xmlFreeNode(no);
}

xmlNodePtr Emissor::Anexar(xmlNodePtr pai, xmlNodePtr filho) {
  // A null child (a group that was not written) is skipped, so callers can pass any builder's
  // result.
  if (pai && filho) xmlAddChild(pai, filho);
  return filho;
}

void Emissor::Atributo(xmlNodePtr no, const char* nome, std::string_view valor) {
  // The UTF-8 temporary lives to the end of the statement, so its buffer stays valid while
  // xmlSetProp copies it.
  xmlSetProp(no, ParaXmlChar(nome), reinterpret_cast<const xmlChar*>(Utf8(valor).c_str()));
}

TDUDeTipoCampo Emissor::TipoDe(const Linha& l) const {
  if (!l.taxa) return l.tipo;
  // Rate rows ignore their own type: four places with taxa4, two without.
  return FTaxa4 ? TDUDeTipoCampo::tcDe4 : TDUDeTipoCampo::tcDe2;
}

// Rate rows allow 7 digits with taxa4 and 5 without; other rows keep their max.
int Emissor::MaximoDe(const Linha& l) const { return l.taxa ? (FTaxa4 ? 7 : 5) : l.max; }

template <class V>
xmlNodePtr Emissor::Emitir(xmlNodePtr pai, const Linha& l, int occ, DUDeXmlBase::CampoFormatado& f, bool filtrar,
                           V valor_alerta) {
  // A negative occurrence writes nothing and raises no alert.
  if (occ < 0) return nullptr;
  if (f.conteudo_invalido) Alerta(l.id, l.tag, l.desc, DUDeXmlBase::kMsgConteudoInvalido);
  // Only a value that may earn an alert goes through the base writer's choice.
  const int tamanho = Tamanho(f.conteudo);
  // Raises an alert for a required (occ 1) empty value with a minimum, or for a size out of range.
  // valor_alerta is built only then, which keeps the quoted value off the common path.
  if ((occ == 1 && f.vazio && f.minimo > 0) || tamanho < f.minimo || tamanho > f.maximo)
    Alerta(l.id, l.tag, l.desc, DUDeXmlBase::EscolherAlerta(f, valor_alerta(), occ, DUDeXmlBase::EstiloCampo::Documento));
  // In validation-only runs the alerts above are the whole result; no element is made.
  if (FOpcoes.SomenteValidar) return nullptr;
  // Empty optional values are left out. An empty occ 1 value is still written, as an empty
  // element.
  if (f.vazio && occ != 1) return nullptr;
  xmlNodePtr no = Grupo(pai, l.tag);
  if (!f.vazio) {
    if (!filtrar) {
      // Unfiltered text only gets the UTF-8 conversion.
      AnexarTexto(no, Utf8(f.conteudo));
    } else if (FiltroNeutro(f.conteudo, FOpcoes.RetirarEspacos)) {
      // Text the filter would leave unchanged is printable ASCII, so it is already valid UTF-8 and
      // skips both the filter and the conversion.
      AnexarTexto(no, f.conteudo);
    } else {
      AnexarTexto(no, Utf8(DUDeXmlBase::FiltrarTextoXML(FOpcoes.RetirarEspacos, f.conteudo, FOpcoes.RetirarAcentos,
                                                        true, FOpcoes.QuebraLinha)));
    }
  }
  return no;
}

xmlNodePtr Emissor::Texto(xmlNodePtr pai, const Linha& l, std::string_view valor, bool filtrar) {
  // Other field types take the general route, which formats by type.
  if (l.tipo != TDUDeTipoCampo::tcStr && l.tipo != TDUDeTipoCampo::tcEsp) return Variante(pai, l, valor, filtrar);
  DUDeXmlBase::CampoFormatado f;
  f.conteudo = base::TrimmedView(valor);
  f.vazio = f.conteudo.empty();
  f.minimo = l.min;
  f.maximo = l.max;
  // tcEsp fields must hold only digits; anything else raises the content alert but is still
  // written.
  f.conteudo_invalido = l.tipo == TDUDeTipoCampo::tcEsp && !base::IsAllDigits(f.conteudo);
  return Emitir(pai, l, l.occ, f, filtrar, [&] { return Variant(valor); });
}

xmlNodePtr Emissor::Inteiro(xmlNodePtr pai, const Linha& l, std::int64_t valor) {
  if (l.tipo != TDUDeTipoCampo::tcInt && l.tipo != TDUDeTipoCampo::tcInt64)
    return Variante(pai, l, static_cast<long long>(valor));
  // A tcInt value outside 32 bits is written as 0, and then follows the zero rules below.
  if (l.tipo == TDUDeTipoCampo::tcInt &&
      (valor < std::numeric_limits<std::int32_t>::min() || valor > std::numeric_limits<std::int32_t>::max()))
    valor = 0;
  DUDeXmlBase::CampoFormatado f;
  f.conteudo = std::to_string(valor);
  // Zero is left out only for optional rows. A required zero is written padded: with min 2 it
  // becomes "00".
  f.vazio = valor == 0 && l.occ == 0;
  f.minimo = l.min;
  f.maximo = l.max;
  CompletarZeros(f.conteudo, l.min);
  return Emitir(pai, l, l.occ, f, true, [&] { return Variant(static_cast<long long>(valor)); });
}

xmlNodePtr Emissor::Valor(xmlNodePtr pai, const Linha& l, base::Currency valor) {
  const int casas = CasasDe(TipoDe(l));
  // Negative values, non-decimal types and suppressed decimals go through the Decimal overload and
  // its shared route.
  if (casas < 0 || valor < base::Currency() || FOpcoes.SuprimirDecimais)
    return Valor(pai, l, base::Decimal::FromCurrency(valor));
  DUDeXmlBase::CampoFormatado f;
  // The raw value counts 10^-4 units: raw 15000 (1.5) with two places gives "1.50" before padding.
  FormatarFixo(static_cast<std::uint64_t>(valor.Raw()), 4, casas, FOpcoes.DecimalChar, f.conteudo);
  return Decimal(pai, l, f, valor.Raw() == 0, [&] { return Variant(valor); });
}

xmlNodePtr Emissor::Valor(xmlNodePtr pai, const Linha& l, base::Decimal valor) {
  const TDUDeTipoCampo tipo = TipoDe(l);
  const int casas = CasasDe(tipo);
  // Negative values and whole values written without decimals keep the base rules.
  if (casas < 0 || valor < base::Decimal() || FOpcoes.SuprimirDecimais) {
    // The copy carries the already resolved type and maximum with taxa cleared. Variante's own
    // TipoDe and MaximoDe then read them as plain columns.
    Linha outra = l;
    outra.tipo = tipo;
    outra.max = static_cast<std::int16_t>(MaximoDe(l));
    outra.taxa = false;
    return Variante(pai, outra, valor.ToString());
  }
  DUDeXmlBase::CampoFormatado f;
  const base::Decimal::Bruto bruto = valor.Raw();
  // Values past 64 bits, or a widening that overflows, use Decimal's exact formatting with the
  // same places and separator.
  if (bruto > static_cast<base::Decimal::Bruto>(UINT64_MAX) ||
      !FormatarFixo(static_cast<std::uint64_t>(bruto), base::Decimal::kCasas, casas, FOpcoes.DecimalChar, f.conteudo))
    f.conteudo = valor.ToString(casas, FOpcoes.DecimalChar);
  return Decimal(pai, l, f, valor.IsZero(), [&] { return Variant(valor.ToString()); });
}

template <class V>
xmlNodePtr Emissor::Decimal(xmlNodePtr pai, const Linha& l, DUDeXmlBase::CampoFormatado& f, bool zero,
                            V valor_alerta) {
  // Both sizes grow by one for the separator. A row with min 1 accepts "0.50" and is padded to at
  // least 2 characters.
  f.minimo = l.min + 1;
  f.maximo = MaximoDe(l) + 1;
  // A zero decimal is left out only when the row is optional.
  f.vazio = zero && l.occ == 0;
  CompletarZeros(f.conteudo, f.minimo);
  return Emitir(pai, l, l.occ, f, true, valor_alerta);
}

xmlNodePtr Emissor::Data(xmlNodePtr pai, const Linha& l, base::TDateTime valor) {
  // Dates have no fast path; their format comes from the row type in the shared formatting.
  return Variante(pai, l, Variant::FromDateTime(valor));
}

xmlNodePtr Emissor::Variante(xmlNodePtr pai, const Linha& l, const Variant& valor, bool filtrar) {
  // Rate rows get their rate type and maximum here as well, so every route formats a rate the same
  // way.
  DUDeXmlBase::CampoFormatado f =
      DUDeXmlBase::FormatarCampo(TipoDe(l), valor, l.min, MaximoDe(l), l.occ, FOpcoes.DecimalChar,
                                 FOpcoes.SuprimirDecimais, DUDeXmlBase::EstiloCampo::Documento);
  return Emitir(pai, l, l.occ, f, filtrar, [&] { return valor; });
}

xmlNodePtr Emissor::Adotar(xmlNodePtr pai, TDUDeXmlNode* no) {
  if (!no) return nullptr;
  const std::string nome = no->LocalName();
  const std::string conteudo = no->Content();
  // Only the local name and text content of the base writer's node are carried over, into a new
  // element in this tree.
  delete no;
  xmlNodePtr novo = Grupo(pai, nome.c_str());
  AnexarTexto(novo, conteudo);
  return novo;
}

xmlNodePtr Emissor::CNPJCPF(xmlNodePtr pai, const char* id_cnpj, const char* id_cpf, std::string_view numero,
                            bool obrigatorio, bool preencher_zeros) {
  // The base writer chooses CNPJ or CPF, checks the number and raises its alerts; only the element
  // it returns is copied.
  return Adotar(pai, FEscritor.AddNodeCNPJCPF(id_cnpj, id_cpf, numero, obrigatorio, preencher_zeros));
}

xmlNodePtr Emissor::CNPJ(xmlNodePtr pai, const char* id, std::string_view cnpj, int codigo_pais, bool obrigatorio) {
  return Adotar(pai, FEscritor.AddNodeCNPJ(id, cnpj, codigo_pais, obrigatorio));
}

void Emissor::Alerta(std::string_view id, std::string_view tag, std::string_view descricao, std::string_view msg) {
  // Alerts are recorded by the base writer, so both writers report into one list.
  FEscritor.wAlerta(id, tag, descricao, msg);
}

xmlNodePtr Emissor::Simples(xmlNodePtr pai, const char* tag, std::string_view texto) {
  xmlNodePtr no = Grupo(pai, tag);
  // Protocol values are written as given, apart from the UTF-8 conversion. They are not trimmed,
  // and empty text still gives an empty element.
  AnexarTexto(no, Utf8(texto));
  return no;
}

std::string InscricaoEstadual(std::string_view ie) {
  // Only the exact "ISENTO", after trimming, is kept. " 12.345-6" becomes "123456", and "isento"
  // in lower case becomes the empty text.
  return base::Trim(ie) == "ISENTO" ? std::string("ISENTO") : base::SomenteNumeros(ie);
}

}  // namespace nfe_escrita

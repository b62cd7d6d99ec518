#pragma once
// What every SEFAZ answer reader shares: lookups by local name (answers come with and
// without namespace prefixes), typed reads of a child's text, and the element text
// that readers keep for later use.
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/currency.h"
#include "base/datetime.h"
#include "base/exceptions.h"
#include "dfe/messages/cabecalho.h"
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/xml/xml_document.h"

// An answer refused unread: reading it, or keeping what is read of it, would cost far
// more than its size. The message says which bound it went past.
class EDUDeRespostaRecusada : public EDUDeXmlException {
 public:
  using EDUDeXmlException::EDUDeXmlException;
};

namespace DFeLeitura {

inline constexpr std::string_view kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";
inline constexpr std::string_view kDeclaracaoXML = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Parses the answer bytes as they are (UTF-8 unless the text declares otherwise);
// raises EDUDeXmlException when the text does not parse or has no root. The parser
// gets only a text the rule's pass read whole (pcnProcNFe::LeituraParaParser): one past
// its bounds, or past maximoDeNos elements, attributes and texts when that is given,
// raises EDUDeRespostaRecusada, one it cannot read EDUDeXmlException with the pass's
// reason, before the parser spends on either what it would.
void Carregar(TDUDeXmlDocument& documento, std::string_view texto, std::size_t maximoDeNos = 0);

// What the parts kept of one answer (TextoElemento) take from around them in it: the
// namespace declarations and xml: attributes each part declares again on itself. Each
// part kept carries its own copy, so one declaration around many parts would make the
// kept text many times the answer: together, as written, they may take no more than
// the answer's own text and what 32 parts take at their own bound (EDUDeRespostaRecusada
// past that). What each element above the parts hands down is found once, whichever
// parts ask for it.
class TPartesGuardadas {
 public:
  explicit TPartesGuardadas(std::size_t tamanhoDaResposta);
  ~TPartesGuardadas();
  TPartesGuardadas(const TPartesGuardadas&) = delete;
  TPartesGuardadas& operator=(const TPartesGuardadas&) = delete;

  // The elements above the parts kept, and their declarations and attributes, looked
  // at so far: each once, however many parts below it ask for what it hands down.
  std::size_t Examinados() const;

  struct Estado;
  Estado& Interno() { return *FEstado; }

 private:
  std::unique_ptr<Estado> FEstado;
};

// Reads one answer through ler(root), or ler(root, partes) for a reader that keeps
// parts of it: false for an empty text, and for anything that raises while the text
// is parsed or its fields are converted. An answer refused unread
// (EDUDeRespostaRecusada) leaves why in resposta.Recusa, and one that does not parse
// leaves the parser's reason in resposta.Ilegivel, for its service to tell; a read
// clears both.
template <class Ler>
bool LerResposta(TCabecalhoResposta& resposta, std::string_view texto, Ler ler) {
  resposta.Recusa.clear();
  resposta.Ilegivel.clear();
  if (texto.empty()) return false;
  try {
    TDUDeXmlDocument documento;
    try {
      Carregar(documento, texto);
    } catch (const EDUDeRespostaRecusada&) {
      throw;
    } catch (const std::exception& e) {
      resposta.Ilegivel = e.what();
      return false;
    }
    const auto* raiz = static_cast<const TDUDeXmlNode*>(documento.Root());
    if constexpr (std::is_invocable_v<Ler, const TDUDeXmlNode*, TPartesGuardadas&>) {
      TPartesGuardadas partes(texto.size());
      return ler(raiz, partes);
    } else {
      return ler(raiz);
    }
  } catch (const EDUDeRespostaRecusada& e) {
    resposta.Recusa = e.what();
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

// What an answer read a part at a time (LerRespostaPorPartes) may hold: how many parts,
// and the nodes each part makes and all that lies outside them makes.
struct TMaximosPorParte {
  std::size_t Partes = 0;
  std::size_t NosPorParte = 0;
  std::size_t NosForaDasPartes = 0;
};

// Reads an answer whose elements named `nomes` directly under its root (its parts: a
// protocol, each event ...) may each be large, a part at a time, so that what a parser
// holds of it is what it holds of one part, whatever their number: the rule's pass reads
// the text whole first (as Carregar), and refuses one whose part makes more nodes than
// maximos.NosPorParte, or whose other elements and texts more than
// maximos.NosForaDasPartes, or that holds more than maximos.Partes parts.
// lerRaiz gets the root of the answer without its parts (the first one left as an empty
// element of its name, so that the root is seen holding elements), and reads no further
// when it gives false; then lerParte gets, for each part in order, the part under the
// answer's root as it opens, its namespace declarations and xml: attributes alone: the
// part means there what it means in the answer, and keeps what it keeps
// (TextoElemento) with what the answer's parts take together bounded by `partes`, which
// counts each part's copy of those declarations too. Failures are told as by
// LerResposta.
bool LerRespostaPorPartes(TCabecalhoResposta& resposta, std::string_view texto,
                          std::initializer_list<std::string_view> nomes, const TMaximosPorParte& maximos,
                          const std::function<bool(const TDUDeXmlNode* raiz)>& lerRaiz,
                          const std::function<void(const TDUDeXmlNode* raiz, const TDUDeXmlNode* parte,
                                                   TPartesGuardadas& partes)>& lerParte);

// The first child (all children) with that local name; nullptr (empty) for none or a
// nil parent.
TDUDeXmlNode* Filho(const TDUDeXmlNode* pai, std::string_view nome);
std::vector<TDUDeXmlNode*> Filhos(const TDUDeXmlNode* pai, std::string_view nome);

// Typed reads of a child's trimmed text; a missing child reads as "", 0 or date 0.
// Integers keep only their digits; date-times keep the clock time as written and
// drop the UTC offset; an unreadable date raises base::EConvertError.
std::string Texto(const TDUDeXmlNode* pai, std::string_view nome);
int Inteiro(const TDUDeXmlNode* pai, std::string_view nome);
std::int64_t Inteiro64(const TDUDeXmlNode* pai, std::string_view nome);
double Decimal(const TDUDeXmlNode* pai, std::string_view nome);
base::Currency Moeda(const TDUDeXmlNode* pai, std::string_view nome);
base::TDateTime DataHora(const TDUDeXmlNode* pai, std::string_view nome);
base::TDateTime Data(const TDUDeXmlNode* pai, std::string_view nome);
// The trimmed value of an attribute of the element itself; "" when absent.
std::string Atributo(const TDUDeXmlNode* no, std::string_view nome);
// The child CNPJ, or the child CPF when CNPJ is blank.
std::string CNPJCPF(const TDUDeXmlNode* pai);

// "1" production, "2" homologation. The lenient form reads anything else as
// production; the strict one raises EDUDeException.
TDUDeTipoAmbiente AmbienteLeniente(std::string_view codigo);
TDUDeTipoAmbiente AmbienteEstrito(std::string_view codigo);
// Whether the code names an environment at all ("1" or "2"); what the lenient read
// gives for anything else is no environment of SEFAZ's.
bool AmbienteInformado(std::string_view codigo);

// The element as a document of its own: every namespace it uses is declared on it,
// and the elements of the NF-e namespace carry it as the default namespace instead
// of a prefix, so the text reads the same whether SEFAZ prefixed its answer or not
// and can be stored, wrapped or parsed again. Only what a reader reads is kept:
// comments and processing instructions are left out, and a CDATA section is written
// as the text it is, escaped. A part signed inside it keeps what its signature needs
// where it is kept: one SEFAZ signed, what it inherited in the answer (the namespaces in
// scope, the xml: attributes around it), and one the shop signed, nothing of the
// elements kept around it. What the element, or a part signed inside it, takes from
// around it is bounded as SEFAZ's own is a handful: past 64 declarations and xml:
// attributes, or 2,048 bytes of their names and values, it raises
// EDUDeRespostaRecusada, as each part kept carries its own copy; and what all the parts
// kept of the answer take together is bounded by `partes`.
std::string TextoElemento(const TDUDeXmlNode* no, TPartesGuardadas& partes);

// The text that stands beside elements somewhere inside the element (text that is not
// blank, or a CDATA section, in an element that also holds elements), trimmed and cut
// to 60 characters; empty when there is none. No SEFAZ document holds any: the checks
// of an answer read its elements and fields, and another note's protocol could stand
// there, as text, in what is kept of it.
std::string TextoForaDosCampos(const TDUDeXmlNode* no);

// The text with the UTF-8 declaration in front when it does not begin with one.
std::string ComDeclaracao(std::string_view texto);

// A file-name part taken from outside data: letters and digits only.
std::string ParteNomeArquivo(std::string_view texto);

}  // namespace DFeLeitura

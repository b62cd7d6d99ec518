#pragma once
// Whose note a document is: the one rule every path that takes a stored note, a note
// from another system or a file for a note's follows, beside the protocol record that
// joins a note and its authorisation.
//
// A text is one note's when, as an XML parser reads it, it holds one NFe with one
// infNFe whose Id names the key, at most one protocol (infProt), which then names that
// key in its one chNFe, and no key (chNFe) outside the note but that one. Every answer
// group in it (protNFe, retEvento, retCancNFe) must be one group naming one document
// at most once, as the SEFAZ paths require of an answer. And what the program's senders
// cut out of the text by its characters must be what the rule read: a comment, a
// processing instruction or a CDATA section that holds a note, a protocol or a key in
// markup would be sent, or stored, as part of the note, so such a text is no one
// note's.
//
// The rule reads the text in one streaming pass, without building a tree: the export
// runs it on every note of a period.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace pcnProcNFe {

struct TNotaDoDocumento {
  enum class TLeitura {
    Nota,      // one note's: Chave
    SemNota,   // a document that holds no note (no NFe, no infNFe)
    Recusada,  // not one note's: Motivo says why
    Ilegivel,  // not XML as a parser reads it (cut off, malformed, an encoding it cannot read)
  };
  TLeitura Leitura = TLeitura::Ilegivel;
  // The key the Id of its infNFe names, without the "NFe" prefix; kept when the text is
  // refused, so a message can name the note it holds.
  std::string Chave;
  // Another key the text names (another protocol's, a second note's, one hidden in a
  // comment), when one is why it was refused, or the key of the protocol of a text
  // without a note.
  std::string OutraChave;
  // Why it was refused, or why it could not be read (Portuguese).
  std::string Motivo;
  // Refused only for holding more than one note (a batch): nothing is hidden in it and
  // each of its answer groups is one group, while which note each protocol is of is
  // left to who joins them.
  bool Lote = false;

  // Whether the text is the note of `chave`, or of its contingency key when the row has
  // one: the only note that may stand for the row.
  bool DaNota(std::string_view chave, std::string_view chave_contingencia = {}) const;
  // What the text is, for a message that puts it beside the row's key ("chave do XML
  // ..."): its key, and why it is not one note's when it is not.
  std::string Descricao() const;
};

// The rule, on a stored text or a file's bytes: by its byte-order mark, else as UTF-8,
// else by the encoding it declares, as the program reads stored XML. A document type
// declaration makes the text unreadable, as for every parse of the system; so does
// a prefix no element declares, an element of more than 256 attributes or with more
// than 256 namespace declarations in scope (no document the program reads has more
// than a handful of either; see LeituraParaParser), and a declared encoding a
// parser would read the bytes by into other markup or other names (one the program
// does not read, UTF-16 that declares another, a name past ASCII in UTF-8 that
// declares another). A note the note list does not read as it stands (its NFe or
// infNFe with a prefix, blanks beside the key in its Id) is refused.
TNotaDoDocumento NotaDoDocumento(std::string_view xml);

// Where the notes of a text stand, as the note list cuts them out of it: the UTF-8
// text read by the same pass as the rule, as a parser reads it, but as documents one
// after another (each may open with its own XML declaration), with the same bounds on
// an element's attributes and the namespace declarations in scope, so no parser is
// handed a text it would take far longer to read than its size. Each NFe element,
// named so without a prefix, is one note, cut out with the nfeProc or procNFe element
// it is a child of, or alone; an NFe inside another's cut is part of that one. So a
// text the rule reads as one note's holds exactly one, and its cut holds the NFe and
// the infNFe the rule read.
struct TNotasDoTexto {
  struct TTrecho {
    std::size_t Inicio, Fim;        // the note's bytes: [Inicio, Fim)
    std::size_t NFeInicio, NFeFim;  // its NFe element's, within them
  };
  std::vector<TTrecho> Trechos;
  // Why the text cannot be read, when it cannot (and then there are no Trechos).
  std::string Erro;
};
TNotasDoTexto NotasDoTexto(std::string_view xml);

// Whether an XML parser may be given the text. libxml2 compares each attribute of an
// element with every one before it, and looks each prefixed name up through every
// namespace declaration in scope: one element of 100,000 attributes (1.1 MB), or a
// couple of megabytes of nested declarations and names under them, held it for
// minutes. So a text goes to it only once the rule's pass has read it whole
// within the rule's bounds (256 attributes on an element, 256 namespace declarations
// in scope, each counted as written): Excede, with the bound it went past, when it
// goes past one. A text the pass cannot read is not given to it either (Ilegivel,
// with why): the parser reads on past a fault, at the same cost, only to refuse the
// text at the end. Read as the rule reads a stored text, by its byte-order mark, else
// as UTF-8, else by its declaration; without the rule's questions of namespaces, as a
// part cut out of a SOAP answer takes its prefixes from the envelope.
// Nos counts what the parser makes a node of, as far as the pass read: each element,
// attribute (namespace declarations among them), text, comment and processing
// instruction; a parser holds each at a hundred bytes or more however few it is
// written in, so what it holds of a text is told by them beside the text's size.
// A text the pass reads whole whose namespace name holds a character no URI reference
// holds (a blank, a control character, one of <>"{}|\^`), or a "&", is Recusado, the
// first such declaration told: a parser reads it, but an element kept of it is
// written back as no XML, or as naming another namespace.
struct TLeituraParaParser {
  enum class TVeredito { Legivel, Excede, Ilegivel, Recusado };
  TVeredito Veredito = TVeredito::Ilegivel;
  std::string Motivo;  // why not, when not Legivel
  std::size_t Nos = 0;
};
TLeituraParaParser LeituraParaParser(std::string_view xml);

// A text read as LeituraParaParser reads it, with the elements directly under its root
// whose local names are asked for: where each stands and the nodes it makes, so that a
// reader can give a parser one of them at a time, under its root, where it means what
// it means in the whole. Where things stand is told in the text the pass read: the
// given one, or Convertido when its bytes were read into UTF-8 (by a byte-order mark or
// the encoding it declares).
struct TPartesDoTexto {
  TLeituraParaParser Leitura;  // Partes and the rest are told only when it is Legivel
  struct TFaixa {
    std::size_t Inicio = 0, Tamanho = 0;
    std::string_view Em(std::string_view texto) const { return texto.substr(Inicio, Tamanho); }
  };
  std::string Convertido;
  // The end of the XML declaration (a byte-order mark before it included); 0 without.
  std::size_t FimDaDeclaracao = 0;
  // The root's qualified name, and what it hands down to what it holds: its namespace
  // declarations and xml: attributes, each as written (name, "=", quoted value).
  TFaixa Raiz;
  std::vector<TFaixa> HerdadoDaRaiz;
  struct TParte {
    std::size_t Inicio = 0, Fim = 0;  // the element's bytes: [Inicio, Fim)
    std::size_t Nos = 0;              // what it makes nodes of, itself included
    TFaixa Local;                     // its local name
  };
  std::vector<TParte> Partes;

  // The text the pass read, of which the above tell.
  std::string_view Lido(std::string_view dado) const { return Convertido.empty() ? dado : Convertido; }
};
// Past `maximo` parts, one more is told (so that the caller knows there are more) and
// no other.
TPartesDoTexto PartesDoTexto(std::string_view xml, std::initializer_list<std::string_view> nomes,
                             std::size_t maximo);

}  // namespace pcnProcNFe

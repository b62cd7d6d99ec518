#pragma once
// The smallest texts of a note in the shapes where the rule of whose note a document is
// and the note list of the component could read one text apart, with what each must
// make of it. The rule's table and the list's read these same texts: whatever the rule
// reads as one note's, key K, the list loads as exactly that note; a text the list
// cannot load so is not one note's to the rule. Header only.
#include <string>
#include <vector>

#include "nfe/proc/nota_do_documento.h"
#include "support/utf16_bytes.h"

namespace formas_de_nota {

using TLeitura = pcnProcNFe::TNotaDoDocumento::TLeitura;

inline const std::string kK = "29181033657677000156650010001654399001654399";
inline const std::string kB = "29181033657677000156650010001654409001654404";
inline const std::string kNs = "http://www.portalfiscal.inf.br/nfe";

// A note: the NFe, its infNFe with the key in its Id, and what else it holds.
inline std::string NFe(const std::string& chave, const std::string& miolo = "") {
  return "<NFe xmlns=\"" + kNs + "\"><infNFe Id=\"NFe" + chave + "\" versao=\"4.00\"/>" + miolo + "</NFe>";
}
inline std::string Protocolo(const std::string& chave) {
  return "<protNFe versao=\"4.00\"><infProt><chNFe>" + chave + "</chNFe><cStat>100</cStat></infProt></protNFe>";
}
inline std::string Proc(const std::string& miolo) {
  return "<nfeProc xmlns=\"" + kNs + "\" versao=\"4.00\">" + miolo + "</nfeProc>";
}
inline std::string Declarado(const std::string& codificacao, const std::string& xml) {
  return "<?xml version=\"1.0\" encoding=\"" + codificacao + "\"?>" + xml;
}

struct Forma {
  const char* nome;
  std::string xml;
  TLeitura leitura;  // the rule's reading
  std::string chave;  // the key the rule names
  // The keys of the notes the list loads, in order; none when it raises.
  std::vector<std::string> notas;
  bool lista_recusa = false;  // the list raises, and loads none
};

inline std::vector<Forma> Formas() {
  const std::string nfe = NFe(kK);
  const auto trocar = [](std::string texto, const std::string& de, const std::string& para) {
    texto.replace(texto.find(de), de.size(), para);
    return texto;
  };
  // A protocol of B beside the note's own, written in UTF-7: markup to a parser that
  // honours the declaration, text to one that reads the bytes as UTF-8.
  const std::string utf7 = Declarado(
      "UTF-7", Proc(nfe + Protocolo(kK) + "+ADw-protNFe+AD4-+ADw-infProt+AD4-+ADw-chNFe+AD4-" + kB +
                    "+ADw-/chNFe+AD4-+ADw-/infProt+AD4-+ADw-/protNFe+AD4-"));
  // A name with a letter past ASCII, which XML allows.
  const std::string acentuado = NFe(kK, "<a\xC3\xA7\xC3\xA3o/>");
  std::u16string utf16;
  for (const char c : Declarado("ISO-8859-1", nfe)) utf16 += static_cast<char16_t>(c);
  return {
      {"NFe", nfe, TLeitura::Nota, kK, {kK}},
      {"nfeProc", Proc(nfe + Protocolo(kK)), TLeitura::Nota, kK, {kK}},
      {"nome com letra acentuada", acentuado, TLeitura::Nota, kK, {kK}},
      // A name ends at the first character XML does not allow in one, as the parser
      // ends it: there the text is malformed.
      {"nome de elemento com U+2013", NFe(kK, "<a\xE2\x80\x93/>"), TLeitura::Ilegivel, "", {}, true},
      {"nome de elemento com o byte 0x96 de Windows-1252", NFe(kK, "<a\x96/>"), TLeitura::Ilegivel, "", {}, true},
      {"nome de atributo com U+00B8", trocar(nfe, "versao=", "x\xC2\xB8=\"1\" versao="), TLeitura::Ilegivel, "",
       {}, true},
      {"infProt seguido de U+00A0", NFe(kK, "<infProt\xC2\xA0><chNFe>" + kB + "</chNFe></infProt\xC2\xA0>"),
       TLeitura::Ilegivel, "", {}, true},
      // The Id as the parser gives it, blank and all, is the key the list takes.
      {"branco depois da chave no Id", trocar(nfe, kK + "\"", kK + " \""), TLeitura::Recusada, kK, {kK + " "}},
      // Prefixes: one not declared is no name a parser reads; the list reads a note
      // whose NFe and infNFe have none.
      {"infNFe com prefixo não declarado", trocar(nfe, "<infNFe", "<a:infNFe"), TLeitura::Ilegivel, "", {}, true},
      {"infNFe com prefixo declarado", trocar(nfe, "<infNFe", "<a:infNFe xmlns:a=\"" + kNs + "\""),
       TLeitura::Recusada, kK, {}, true},
      {"NFe com prefixo",
       trocar(trocar(nfe, "<NFe xmlns=", "<n:NFe xmlns:n=\"" + kNs + "\" xmlns="), "</NFe>", "</n:NFe>"),
       TLeitura::Recusada, kK, {}},
      {"nota toda com prefixo",
       "<n:NFe xmlns:n=\"" + kNs + "\"><n:infNFe Id=\"NFe" + kK + "\" versao=\"4.00\"/></n:NFe>", TLeitura::Recusada,
       kK, {}},
      // Where the NFe stands: the list cuts out each NFe element, with the nfeProc it
      // is a child of, wherever its name is written.
      {"NFe abaixo de outro elemento no nfeProc", Proc("<a>" + nfe + "</a>" + Protocolo(kK)), TLeitura::Nota, kK, {kK}},
      {"elemento cujo nome começa por NFe antes da NFe", "<a><NFeA/>" + nfe + "</a>", TLeitura::Nota, kK, {kK}},
      {"nfeProc vazio antes da NFe", "<a><nfeProc/>" + nfe + "</a>", TLeitura::Nota, kK, {kK}},
      {"fim da NFe com um branco", trocar(nfe, "</NFe>", "</NFe >"), TLeitura::Nota, kK, {kK}},
      // The note as the rule reads it, whose content the reader cannot take: the list
      // says the note could not be read, and keeps none of it.
      {"protocolo com uma data que não é data",
       Proc(nfe + trocar(Protocolo(kK), "<cStat>", "<dhRecbto>ontem</dhRecbto><cStat>")), TLeitura::Nota, kK, {},
       true},
      // Encodings: the rule reads no text whose characters a parser, honouring its
      // declaration, would read into other markup or other names.
      {"UTF-7 com o protocolo de outra chave", utf7, TLeitura::Ilegivel, "", {kK}},
      {"KOI8-R", Declarado("KOI8-R", nfe), TLeitura::Ilegivel, "", {kK}},
      {"UTF-8 sob declaração ISO-8859-1, letra acentuada no texto",
       Declarado("ISO-8859-1", NFe(kK, "<infAdic><infCpl>a\xC3\xA7\xC3\xA3o</infCpl></infAdic>")), TLeitura::Nota, kK,
       {kK}},
      {"UTF-8 sob declaração ISO-8859-1, letra acentuada num nome", Declarado("ISO-8859-1", acentuado),
       TLeitura::Ilegivel, "", {kK}},
      {"ISO-8859-1, letra acentuada num nome", Declarado("ISO-8859-1", NFe(kK, "<a\xE7\xE3o/>")), TLeitura::Nota, kK,
       {kK}},
      {"UTF-16 que declara ISO-8859-1", testutf16::Bytes(utf16, false), TLeitura::Ilegivel, "", {kK}},
      {"UTF-16 sem a marca", testutf16::Bytes(utf16, false, false), TLeitura::Ilegivel, "", {}, true},
      {"marca de UTF-8 e declaração KOI8-R", "\xEF\xBB\xBF" + Declarado("KOI8-R", nfe), TLeitura::Ilegivel, "", {kK}},
  };
}

}  // namespace formas_de_nota

#pragma once
// The typed element writing of the NF-e writer, straight on libxml2 nodes.
//
// A note of 990 items carries some 60 000 values, and the product regenerates notes
// in bulk: creating a layer object and a libxml2 node for each, and passing every
// text through the full filter, would cost several times the parse of the same text.
// Emissor keeps AddNode's rules (format by field type, occurrence, size alerts, text
// filter) on the plain libxml2 nodes of the writer's document, with fast paths for the
// common cases (printable ASCII text, non-negative decimals, integers) and the shared
// routines of nfe/xmlbase for everything else; the tests hold both to the same output.
// Every element is created in the document's NF-e namespace, so the tree validates and
// canonicalises as built.
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/currency.h"
#include "base/datetime.h"
#include "base/decimal.h"
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/xmlbase/campo.h"
#include "nfe/xmlbase/xml_writer.h"

namespace nfe_escrita {

// One element row of the layout: tag, ID (alerts only), field type, sizes,
// occurrence (1 always written, 0 left out when empty) and the alert description.
struct Linha {
  const char* tag;
  const char* id;
  TDUDeTipoCampo tipo;
  std::int16_t min;
  std::int16_t max;
  std::int8_t occ;
  const char* desc = "";
  // A rate: the layout's rate format (four places from 3.10, two before) with a
  // maximum of 7 from 3.10 and 5 before; the type and maximum above are not used.
  bool taxa = false;

  // The same row with another occurrence, type or sizes, for the variants that
  // override one column.
  constexpr Linha Occ(int o) const {
    Linha l = *this;
    l.occ = static_cast<std::int8_t>(o);
    return l;
  }
  constexpr Linha Id(const char* novo) const {
    Linha l = *this;
    l.id = novo;
    return l;
  }
  constexpr Linha Tipo(TDUDeTipoCampo t, int mn, int mx) const {
    Linha l = *this;
    l.tipo = t;
    l.min = static_cast<std::int16_t>(mn);
    l.max = static_cast<std::int16_t>(mx);
    l.taxa = false;
    return l;
  }
  constexpr Linha Desc(const char* d) const {
    Linha l = *this;
    l.desc = d;
    return l;
  }
};

// One element of a group whose elements are all plain values of the model: its row
// and the member it is written from.
template <class G, class V>
struct Campo {
  Linha linha;
  V G::*membro;
};

class Emissor {
 public:
  // The writer records the alerts; its options decide formats and filters.
  Emissor(TDUDeXmlWriter& escritor, xmlDocPtr doc, xmlNsPtr ns, bool taxa4);

  xmlDocPtr Doc() const { return FDoc; }
  xmlNsPtr Ns() const { return FNs; }
  void SetNs(xmlNsPtr ns) { FNs = ns; }

  // A group element in the namespace, unattached or appended to pai. Unattached
  // elements are remembered until the run ends, so that a run that fails halfway
  // frees what it had built (LiberarSoltos).
  xmlNodePtr Grupo(const char* nome);
  xmlNodePtr Grupo(xmlNodePtr pai, const char* nome);
  // Appends filho (nothing for nullptr) and returns it.
  static xmlNodePtr Anexar(xmlNodePtr pai, xmlNodePtr filho);
  static void Atributo(xmlNodePtr no, const char* nome, std::string_view valor);

  // Typed fields appended to pai (which may be nullptr: then the element stays
  // unattached). Each returns the element, or nullptr when none is written.
  xmlNodePtr Texto(xmlNodePtr pai, const Linha& l, std::string_view valor, bool filtrar = true);
  xmlNodePtr Inteiro(xmlNodePtr pai, const Linha& l, std::int64_t valor);
  xmlNodePtr Valor(xmlNodePtr pai, const Linha& l, base::Currency valor);
  xmlNodePtr Valor(xmlNodePtr pai, const Linha& l, base::Decimal valor);
  xmlNodePtr Data(xmlNodePtr pai, const Linha& l, base::TDateTime valor);
  // Any other value, through the shared formatting of the base writer.
  xmlNodePtr Variante(xmlNodePtr pai, const Linha& l, const Variant& valor, bool filtrar = true);

  // The base writer's CNPJ/CPF choice and checks, as an element of this tree.
  xmlNodePtr CNPJCPF(xmlNodePtr pai, const char* id_cnpj, const char* id_cpf, std::string_view numero,
                     bool obrigatorio, bool preencher_zeros);
  xmlNodePtr CNPJ(xmlNodePtr pai, const char* id, std::string_view cnpj, int codigo_pais, bool obrigatorio);

  // Every element of a table of plain values, in table order.
  template <class G, class V, std::size_t N>
  void Valores(xmlNodePtr pai, const G& grupo, const Campo<G, V> (&campos)[N]) {
    for (const Campo<G, V>& c : campos) Valor(pai, c.linha, grupo.*c.membro);
  }

  // Frees every element made unattached that is still not part of a tree.
  void LiberarSoltos();

  void Alerta(std::string_view id, std::string_view tag, std::string_view descricao, std::string_view msg);

  // The plain text element, without checks, filter or alert (protocol values).
  xmlNodePtr Simples(xmlNodePtr pai, const char* tag, std::string_view texto);

 private:
  // valor_alerta gives the value as the size alerts quote it, only when one is due.
  template <class V>
  xmlNodePtr Emitir(xmlNodePtr pai, const Linha& l, int occ, DUDeXmlBase::CampoFormatado& f, bool filtrar,
                    V valor_alerta);
  // A decimal already formatted: sizes widened for the separator, zero padding.
  template <class V>
  xmlNodePtr Decimal(xmlNodePtr pai, const Linha& l, DUDeXmlBase::CampoFormatado& f, bool zero, V valor_alerta);
  xmlNodePtr Adotar(xmlNodePtr pai, TDUDeXmlNode* no);
  xmlNodePtr Novo(const char* nome);
  TDUDeTipoCampo TipoDe(const Linha& l) const;
  int MaximoDe(const Linha& l) const;

  TDUDeXmlWriter& FEscritor;
  TDUDeXmlWriterOptions& FOpcoes;
  xmlDocPtr FDoc;
  xmlNsPtr FNs;
  bool FTaxa4;
  std::vector<xmlNodePtr> FSoltos;
};

// A state registration as it is written: "ISENTO" stays, any other is written with its
// digits. What a group holds is judged on this, so a note read back has the same groups.
std::string InscricaoEstadual(std::string_view ie);

}  // namespace nfe_escrita

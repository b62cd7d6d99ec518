// The writer's own typed field writing gives what the base writer's AddNode gives:
// the same text (or no element) and the same alert lines, for every kind of value it
// takes a fast path for and for those it hands to the shared routines.
#include <gtest/gtest.h>

#include "nfe/escrita/emissor.h"
#include "nfe/escrita/nfe_xml_writer.h"
#include "nfe/escrita/apoio.h"
#include "nfe/xml/xml_document.h"

using namespace nfe_escrita;

namespace {

// One field to write: its type, the min and max lengths, the occ value passed through to both
// writers, and the value itself.
struct Caso {
  TDUDeTipoCampo tipo;
  int min, max, occ;
  Variant valor;
};

// The base writer's element as text ("-" for none) followed by its alerts.
std::string PelaBase(TNFeXmlWriter& w, const Caso& c, bool suprimir, char sep) {
  // Alerts are cleared first so the result holds only those raised by this field; the options are
  // set on the writer that both paths read.
  w.ListaDeAlertas.clear();
  w.Opcoes().SuprimirDecimais = suprimir;
  w.Opcoes().DecimalChar = sep;
  TDUDeXmlNode* no = w.AddNode(c.tipo, "X01", "campo", static_cast<std::int16_t>(c.min),
                               static_cast<std::int16_t>(c.max), static_cast<std::int16_t>(c.occ), c.valor, "Desc");
  // A null node is shown as "-"; otherwise the node is deleted here after its content is taken.
  std::string r = no ? "[" + no->Content() + "]" : "-";
  delete no;
  for (const auto& a : w.ListaDeAlertas) r += " | " + a;
  return r;
}

// Same shape as PelaBase, but through Emissor, picking the typed method from the field type; min,
// max and occ are narrowed to what Linha holds.
std::string PeloEmissor(TNFeXmlWriter& w, const Caso& c, bool suprimir, char sep) {
  w.ListaDeAlertas.clear();
  w.Opcoes().SuprimirDecimais = suprimir;
  w.Opcoes().DecimalChar = sep;
  Emissor e(w, w.Document().XmlDocInternal(), nullptr, true);
  const Linha l{"campo", "X01", c.tipo, static_cast<std::int16_t>(c.min), static_cast<std::int16_t>(c.max),
                static_cast<std::int8_t>(c.occ), "Desc"};
  xmlNodePtr no = nullptr;
  switch (c.tipo) {
    case TDUDeTipoCampo::tcStr:
    case TDUDeTipoCampo::tcEsp:
      no = e.Texto(nullptr, l, c.valor.AsString());
      break;
    case TDUDeTipoCampo::tcInt:
      no = e.Inteiro(nullptr, l, c.valor.AsInt64());
      break;
    case TDUDeTipoCampo::tcDat:
      no = e.Data(nullptr, l, c.valor.AsDateTime());
      break;
    default:
      // Every other type goes to Valor: a Currency variant as it is, anything else, such as the
      // tcDe10 and tcDe3 string cases, parsed as Decimal, so both numeric overloads are exercised.
      no = c.valor.kind() == Variant::Kind::Currency ? e.Valor(nullptr, l, c.valor.AsCurrency())
                                                     : e.Valor(nullptr, l, base::Decimal::Parse(c.valor.AsString()));
  }
  std::string r = no ? "[" + escrita_teste::Texto(no) + "]" : "-";
  xmlFreeNode(no);
  for (const auto& a : w.ListaDeAlertas) r += " | " + a;
  return r;
}

TEST(Emissor, MesmoTextoEMesmosAlertasQueAddNode) {
  using T = TDUDeTipoCampo;
  // The cases cover empty values with occ 0 and 1, text shorter or longer than min and max,
  // characters needing escaping or whitespace handling, numbers with more decimals than the type
  // or more digits than max, and a leap-day date.
  const Caso casos[] = {
      {T::tcStr, 1, 60, 1, "Texto simples"},
      {T::tcStr, 1, 60, 1, "  com  brancos  "},
      {T::tcStr, 1, 60, 1, "Acentuação ção"},
      {T::tcStr, 1, 60, 1, "linha\r\nquebrada"},
      {T::tcStr, 1, 60, 1, ""},
      {T::tcStr, 1, 60, 0, ""},
      {T::tcStr, 0, 14, 1, ""},
      {T::tcStr, 3, 5, 1, "ab"},
      {T::tcStr, 3, 5, 1, "a"},
      {T::tcStr, 1, 3, 0, "abcd"},
      {T::tcStr, 1, 60, 1, "a & b < c"},
      {T::tcEsp, 4, 4, 1, "5102"},
      {T::tcEsp, 4, 4, 1, "51a2"},
      {T::tcEsp, 4, 4, 1, ""},
      {T::tcInt, 8, 8, 1, 1234},
      {T::tcInt, 1, 3, 0, 0},
      {T::tcInt, 1, 3, 1, 0},
      {T::tcInt, 1, 3, 1, 12345},
      {T::tcDe2, 1, 15, 1, base::Currency::Parse("1.005")},
      {T::tcDe2, 1, 15, 0, base::Currency()},
      {T::tcDe2, 1, 15, 1, base::Currency()},
      {T::tcDe2, 1, 15, 1, base::Currency::Parse("-3.5")},
      {T::tcDe4, 1, 7, 1, base::Currency::Parse("33.3333")},
      {T::tcDe2, 1, 5, 1, base::Currency::Parse("12345.67")},
      {T::tcDe10, 0, 21, 1, "1234.56789012345"},
      {T::tcDe3, 1, 15, 1, "0.0005"},
      {T::tcDe2, 1, 15, 1, base::Currency::FromInt(15)},
      {T::tcDat, 10, 10, 1, Variant::FromDateTime(base::EncodeDate(2024, 2, 29))},
      {T::tcDat, 10, 10, 0, Variant::FromDateTime(0)},
  };
  // A single writer serves every case; each helper resets the alerts and both options before
  // writing, so earlier cases leave nothing behind.
  TNFe nfe;
  TNFeXmlWriter w(&nfe);
  // Each case runs under all four combinations of decimal suppression and separator, and the
  // emissor's text and alerts must match the base writer's in each.
  for (bool suprimir : {false, true}) {
    for (char sep : {'.', ','}) {
      for (const Caso& c : casos) {
        SCOPED_TRACE(c.valor.AsString() + (suprimir ? " suprimir" : "") + sep);
        EXPECT_EQ(PeloEmissor(w, c, suprimir, sep), PelaBase(w, c, suprimir, sep));
      }
    }
  }
}

}  // namespace

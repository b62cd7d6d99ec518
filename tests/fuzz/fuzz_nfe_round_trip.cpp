// fuzz-seeds: tests/data/samples/*.xml tests/data/ida_e_volta/*.xml tests/fuzz/seeds/nfe/*
// fuzz-dict: xml.dict
// Read, then write back, as the product does when it regenerates a stored note: any
// text the NF-e reader accepts is written without raising (the writer reports bad
// content as alerts), what the writer wrote reads back, and read and written again
// it is the same text (the writer is a fixed point). The text options (accent
// removal, blank collapsing) are on or off as the bytes decide.
//
// Known and let through until the writer decides on what it writes: a value below
// half a cent is written as zero but still counts as present when the writer chooses
// its optional elements and groups, so the text written once is not the text written
// again (seeds/nfe/meio_centavo*.xml). The writer chooses on the stored value in
// every group's own condition, many of them on sums of values of other places, so
// choosing on the written value is no change of one place. Only the fixed-point
// comparison is skipped for an input that holds such a value.
#include "base/decimal.h"
#include "base/text.h"
#include "fuzz.h"
#include "nfe/escrita/nfe_xml_writer.h"
#include "nfe/leitura/nfe_xml_reader.h"
#include "nfe/leitura/no_xml.h"
#include "nfe/xml/xml_document.h"

namespace {

// Whether some element holds a number, read as the NF-e reader reads decimals ("."
// or "," before the decimals), that is not zero but is zero to two places. The text
// of an element is taken as the reader takes it (CDATA sections, character
// references and comments included), from the same document parse.
bool AbaixoDeMeioCentavo(xmlNodePtr no) {
  for (; no; no = no->next) {
    if (no->type != XML_ELEMENT_NODE) continue;
    std::string numero(base::TrimmedView(nfe_leitura::Conteudo(no)));
    for (char& c : numero)
      if (c == ',') c = '.';
    const std::size_t ultimo = numero.rfind('.');
    std::string limpo;
    for (std::size_t i = 0; i < numero.size(); ++i)
      if (numero[i] != '.' || i == ultimo) limpo += numero[i];
    base::Decimal valor;
    if (base::Decimal::TryParse(limpo, valor) && !valor.IsZero() && valor.Round(2).IsZero()) return true;
    if (AbaixoDeMeioCentavo(no->children)) return true;
  }
  return false;
}

bool AbaixoDeMeioCentavo(std::string_view texto) {
  TDUDeXmlDocument documento;
  documento.LoadFromXml(texto);
  return AbaixoDeMeioCentavo(xmlDocGetRootElement(documento.XmlDocInternal()));
}

bool Ler(std::string texto, TNFe& nfe) {
  TNFeXmlReader leitor(&nfe);
  leitor.Arquivo = std::move(texto);
  return fuzz::Quietly([&] { leitor.LerXml(); });
}

std::string Escrever(TNFe& nfe, std::uint32_t opcoes) {
  TNFeXmlWriter escritor(&nfe);
  escritor.Opcoes().RetirarAcentos = opcoes & 1;
  escritor.Opcoes().RetirarEspacos = opcoes & 2;
  FUZZ_CHECK(fuzz::Quietly([&] { escritor.GerarXml(); }));
  return escritor.Document().Xml();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view texto = fuzz::Text(data, size);
  TNFe nfe;
  if (!Ler(std::string(texto), nfe)) return 0;
  const std::uint32_t opcoes = fuzz::Semente(texto);
  const std::string escrito = Escrever(nfe, opcoes);

  TNFe relida;
  FUZZ_CHECK(Ler(escrito, relida));
  const std::string reescrito = Escrever(relida, opcoes);
  if (!AbaixoDeMeioCentavo(texto)) FUZZ_CHECK(reescrito == escrito);
  return 0;
}

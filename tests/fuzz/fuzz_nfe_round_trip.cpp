// fuzz-seeds: tests/data/samples/*.xml tests/fuzz/seeds/nfe/*
// fuzz-dict: xml.dict
// Read, then write back, as the product does when it regenerates a stored note: any
// text the NF-e reader accepts is written without raising (the writer reports bad
// content as alerts), what the writer wrote reads back, and read and written again
// it is the same text (the writer is a fixed point). The text options (accent
// removal, blank collapsing) are on or off as the bytes decide.
#include "fuzz.h"
#include "nfe/escrita/nfe_xml_writer.h"
#include "nfe/leitura/nfe_xml_reader.h"

namespace {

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
  FUZZ_CHECK(Escrever(relida, opcoes) == escrito);
  return 0;
}

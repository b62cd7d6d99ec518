// fuzz-seeds: tests/data/samples/*.xml tests/fuzz/seeds/nfe/*
// fuzz-dict: xml.dict
// The NF-e reader over any text: NFe, nfeProc and procNFe roots, every group in
// every layout. A text is read into the model or refused with a base::Exception;
// what was read before a refusal stays a sound model that copies and destroys.
#include "fuzz.h"
#include "nfe/leitura/nfe_xml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TNFe nfe;
  TNFeXmlReader leitor(&nfe);
  leitor.Arquivo = std::string(fuzz::Text(data, size));
  fuzz::Quietly([&] { leitor.LerXml(); });
  TNFe copia;
  copia.Assign(nfe);
  (void)copia.Det.Count();
  return 0;
}

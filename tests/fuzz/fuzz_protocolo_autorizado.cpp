// fuzz-seeds: tests/data/samples/*.xml tests/fuzz/seeds/protocolo_autorizado/*
// fuzz-dict: xml.dict
// The reading of a note's protocol in XML from the ERP or the database: any text
// gives an answer, and only a protocol the text holds can authorise it.
#include "app/core/emissor_dude.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view xml = fuzz::Text(data, size);
  bool autorizado = false;
  FUZZ_CHECK(fuzz::Quietly([&] { autorizado = app::ProtocoloAutorizado(xml); }));
  FUZZ_CHECK(!autorizado || xml.find("<protNFe") != std::string_view::npos);
  return 0;
}

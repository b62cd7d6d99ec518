// fuzz-seeds: tests/fuzz/seeds/csc/*
// fuzz-dict: xml.dict
// The NFC-e CSC administration answer retAdmCscNFCe with its codes: the reader never
// raises, and a second read lists the same codes, not more.
#include "dfe/messages/respostas.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TRetAdmCSCNFCe csc;
  csc.XmlRetorno = std::string(fuzz::Text(data, size));
  if (csc.LerXml()) {
    const int codigos = csc.dadosCsc.Count();
    FUZZ_CHECK(csc.LerXml());
    FUZZ_CHECK(csc.dadosCsc.Count() == codigos);
  }
  return 0;
}

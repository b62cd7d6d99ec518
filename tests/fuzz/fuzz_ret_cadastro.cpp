// fuzz-seeds: tests/fuzz/seeds/cadastro/*
// fuzz-dict: xml.dict
// The taxpayer register answer retConsCad, every registration it lists: the reader
// never raises, and a second read lists the same registrations, not more.
#include "dfe/messages/respostas.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TRetConsCad cadastro;
  cadastro.XmlRetorno = std::string(fuzz::Text(data, size));
  if (cadastro.LerXML()) {
    const int registros = cadastro.InfCad.Count();
    FUZZ_CHECK(cadastro.LerXML());
    FUZZ_CHECK(cadastro.InfCad.Count() == registros);
  }
  return 0;
}

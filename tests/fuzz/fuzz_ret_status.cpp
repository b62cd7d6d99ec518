// fuzz-seeds: tests/fuzz/seeds/status/*
// fuzz-dict: xml.dict
// The service status answer retConsStatServ, read as the NF-e and the other document
// kinds name it: the reader never raises.
#include "dfe/messages/respostas.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const char* grupo : {"", "NFe"}) {
    TRetConsStatServ status(grupo);
    status.XmlRetorno = std::string(fuzz::Text(data, size));
    (void)status.LerXml();
  }
  return 0;
}

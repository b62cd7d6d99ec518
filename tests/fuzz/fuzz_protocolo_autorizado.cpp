// fuzz-seeds: tests/data/samples/*.xml tests/fuzz/seeds/protocolo_autorizado/*
// fuzz-dict: xml.dict
// The readings of stored and answered XML from the ERP, the database, SEFAZ and the
// range files: a note's protocol, its signature's digest, an invalidation answer
// (whose note a text is has a target of its own, fuzz_nota_do_documento).
// Any text gives an answer, and only what the text holds is found.
#include "app/services/emissor/emissor_dude.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view xml = fuzz::Text(data, size);
  bool autorizado = false;
  FUZZ_CHECK(fuzz::Quietly([&] { autorizado = app::ProtocoloAutorizado(xml); }));
  FUZZ_CHECK(!autorizado || xml.find("protNFe") != std::string_view::npos);
  std::string digest;
  FUZZ_CHECK(fuzz::Quietly([&] { digest = app::DigestValueNFe(xml); }));
  FUZZ_CHECK(digest.empty() || xml.find("DigestValue") != std::string_view::npos);
  app::TOstrelRespostaInutilizacao inutilizacao;
  FUZZ_CHECK(fuzz::Quietly([&] { inutilizacao = app::LerRespostaInutilizacao(xml); }));
  FUZZ_CHECK(inutilizacao.Status < 0 || xml.find("retInutNFe") != std::string_view::npos);
  return 0;
}

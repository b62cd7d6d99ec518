// fuzz-seeds: tests/data/samples/*.xml tests/fuzz/seeds/protocolo_autorizado/*
// fuzz-dict: xml.dict
// The readings of stored and answered XML from the ERP, the database, SEFAZ and the
// range files: a note's protocol, its signature's digest, an invalidation answer, a
// text that reads "<signature" outside any signature (whose note a text is has a
// target of its own, fuzz_nota_do_documento).
// Any text gives an answer, and only what the text holds is found: a text that only
// reads "<signature" holds the word and is one the note list takes for unsigned.
#include "app/services/emissor/emissor_dude.h"
#include "base/text.h"
#include "dfe/texto_xml.h"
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
  bool so_no_texto = false;
  FUZZ_CHECK(fuzz::Quietly([&] { so_no_texto = app::AssinaturaSoNoTexto(xml); }));
  FUZZ_CHECK(!so_no_texto || base::LowerCase(xml).find("<signature") != std::string::npos);
  FUZZ_CHECK(!so_no_texto || !DUDeTextoXML::Assinado(xml));
  return 0;
}

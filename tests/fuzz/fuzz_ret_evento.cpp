// fuzz-seeds: tests/fuzz/seeds/evento/* tests/data/dfe_ssl/evento_cancelamento.xml
// fuzz-dict: xml.dict
// The event answers: retEnvEvento with its registrations, procEventoNFe, envEvento,
// evento and the download wrapper NFeDFe, with every detail group of the event
// kinds. The reader never raises; each registration's text parses on its own; the
// event read describes itself.
#include "dfe/messages/eventos.h"
#include "fuzz.h"
#include "nfe/xml/xml_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TRetEventoNFe evento;
  evento.XmlRetorno = std::string(fuzz::Text(data, size));
  if (!evento.LerXml()) return 0;
  for (const auto& item : evento.retEvento) {
    const TRetInfEvento& registro = item->RetInfEvento;
    if (registro.XML.empty()) continue;
    TDUDeXmlDocument documento;
    FUZZ_CHECK(fuzz::Quietly([&] { documento.LoadFromXml(registro.XML); }));
  }
  (void)evento.InfEvento.cOrgao();
  (void)evento.InfEvento.DescEvento();
  (void)evento.InfEvento.TipoEvento();
  (void)DescricaoTipoEvento(evento.InfEvento.tpEvento);
  return 0;
}

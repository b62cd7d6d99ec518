// fuzz-seeds: tests/fuzz/seeds/consulta/*
// fuzz-dict: xml.dict
// The consultation answer retConsSitNFe with its protocol, its cancellation and its
// events (each procEventoNFe read by the event reader), and, now and then, the
// processed document built from a note and the answer stored as a file. The reader
// never raises; every text it keeps for later (the protocol, each event) parses on
// its own and holds no comment, processing instruction or CDATA section; a processed
// document built from an answer that parses, parses too.
#include "dfe/messages/proc_dfe.h"
#include "dfe/messages/respostas.h"
#include "dfe/texto_xml.h"
#include "fuzz.h"
#include "nfe/xml/xml_document.h"

namespace {

const std::filesystem::path& ArquivoNota() {
  static const std::filesystem::path arquivo = [] {
    const auto p = fuzz::TempDir() / "nota.xml";
    fuzz::WriteFile(p, "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe "
                       "Id=\"NFe13240512345678000195650010000000101000000109\" versao=\"4.00\"><ide><cUF>13</cUF>"
                       "</ide></infNFe></NFe>");
    return p;
  }();
  return arquivo;
}

bool Analisa(const std::string& texto) {
  TDUDeXmlDocument documento;
  return fuzz::Quietly([&] { documento.LoadFromXml(texto); });
}

// What is kept is what the readers read: markup no reader reads is left out.
bool SoOQueSeLe(const std::string& texto) {
  const std::string corpo = DUDeTextoXML::SemDeclaracao(texto);
  return corpo.find("<!--") == std::string::npos && corpo.find("<?") == std::string::npos &&
         corpo.find("<![CDATA[") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string texto(fuzz::Text(data, size));

  TRetConsSitNFe consulta("4.00");
  consulta.XmlRetorno = texto;
  if (consulta.LerXml()) {
    if (!consulta.XMLprotNFe.empty()) FUZZ_CHECK(Analisa(consulta.XMLprotNFe) && SoOQueSeLe(consulta.XMLprotNFe));
    FUZZ_CHECK(consulta.procEventoNFe != nullptr);
    for (const auto& item : *consulta.procEventoNFe) {
      FUZZ_CHECK(Analisa(item->RetEventoNFe.XML) && SoOQueSeLe(item->RetEventoNFe.XML));
      for (const auto& ret : item->RetEventoNFe.retEvento)
        if (!ret->RetInfEvento.XML.empty()) FUZZ_CHECK(Analisa(ret->RetInfEvento.XML));
    }
    // A second read starts a new list of events.
    const int eventos = consulta.procEventoNFe->Count();
    FUZZ_CHECK(consulta.LerXml());
    FUZZ_CHECK(consulta.procEventoNFe->Count() == eventos);
  }

  // Files are slow: only for some inputs.
  if (fuzz::Semente(texto) % 4 == 0) {
    const auto resposta = fuzz::TempDir() / "situacao.xml";
    fuzz::WriteFile(resposta, texto);
    TProcDFe proc("4.00", "xmlns=\"http://www.portalfiscal.inf.br/nfe\"", "nfeProc", "NFe");
    proc.PathDFe = ArquivoNota().string();
    proc.PathRetConsSitDFe = resposta.string();
    std::string processado;
    fuzz::Quietly([&] { processado = proc.GerarXML(); });
    if (!processado.empty() && Analisa(texto)) FUZZ_CHECK(Analisa(processado));
  }
  return 0;
}

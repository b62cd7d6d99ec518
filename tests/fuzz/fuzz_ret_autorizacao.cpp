// fuzz-seeds: tests/fuzz/seeds/autorizacao/*
// fuzz-dict: xml.dict
// The answers of an authorisation: retEnviNFe (the batch receipt) and retConsReciNFe
// (the protocols of a processed batch), and, now and then, the processed document
// built from a note and a receipt answer stored as a file. Answer readers never
// raise; a second read gives the same protocols, not more; a processed document,
// when one is built, parses and joins the note to its own protocol.
#include "base/text.h"
#include "dfe/messages/proc_dfe.h"
#include "dfe/messages/respostas.h"
#include "fuzz.h"
#include "nfe/xml/xml_document.h"

namespace {

constexpr const char* kChave = "35240512345678000195650010000000101000000107";

const std::filesystem::path& ArquivoNota() {
  static const std::filesystem::path arquivo = [] {
    const auto p = fuzz::TempDir() / "nota.xml";
    fuzz::WriteFile(p, std::string("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe") + kChave +
                           "\" versao=\"4.00\"><ide><cUF>35</cUF></ide></infNFe></NFe>");
    return p;
  }();
  return arquivo;
}

// The key of every infProt of the processed document.
void ChavesDosProtocolos(const TDUDeXmlNode* no, std::vector<std::string>& chaves) {
  for (const TDUDeXmlNode* filho : no->Childrens()) {
    if (filho->LocalName() == "chNFe" && no->LocalName() == "infProt") chaves.push_back(base::Trim(filho->Content()));
    ChavesDosProtocolos(filho, chaves);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string texto(fuzz::Text(data, size));

  TretEnvDFe recibo;
  recibo.XmlRetorno = texto;
  (void)recibo.LerXml();

  TRetConsReciDFe lote("NFe");
  lote.Leitor.Arquivo = texto;
  if (lote.LerXML()) {
    const int protocolos = lote.ProtDFe.Count();
    FUZZ_CHECK(lote.LerXML());
    FUZZ_CHECK(lote.ProtDFe.Count() == protocolos);
  }

  // Files are slow: only for some inputs.
  if (fuzz::Semente(texto) % 4 == 0) {
    const auto resposta = fuzz::TempDir() / "recibo.xml";
    fuzz::WriteFile(resposta, texto);
    TProcDFe proc("4.00", "xmlns=\"http://www.portalfiscal.inf.br/nfe\"", "nfeProc", "NFe");
    proc.PathDFe = ArquivoNota().string();
    proc.PathRetConsReciDFe = resposta.string();
    std::string processado;
    fuzz::Quietly([&] { processado = proc.GerarXML(); });
    if (!processado.empty()) {
      TDUDeXmlDocument documento;
      FUZZ_CHECK(fuzz::Quietly([&] { documento.LoadFromXml(processado); }));
      std::vector<std::string> chaves;
      ChavesDosProtocolos(documento.Root(), chaves);
      FUZZ_CHECK(chaves.size() == 1 && chaves[0] == kChave);
    }
  }
  return 0;
}

// fuzz-seeds: tests/fuzz/seeds/distribuicao/*
// fuzz-dict: xml.dict
// The DF-e distribution answer retDistDFeInt and its compressed documents, read with
// and without the component that names the download folders (the first byte's
// fourth bit). The first byte, modulo 3, says what the rest is:
//   0  a whole answer;
//   1  compressed bytes (gzip, zlib or zip) the target puts, Base64-encoded, into a
//      docZip of the schema the second byte picks;
//   2  a document the target compresses (the third byte picks gzip, zlib or zip,
//      the size cap and whether it caps the document or the page) and puts into
//      such a docZip.
// The reader never raises; a page it accepts has numeric NSUs; an unreadable item
// keeps only what identifies it; no file name leaves the download folders; a
// document compressed here comes back whole unless it passes the cap, and a processed
// note comes back only when it is the note of its summary's key.
#include <filesystem>
#include <vector>

#include "base/base64.h"
#include "base/text.h"
#include "dfe/messages/distribuicao.h"
#include "dfe/messages/leitura.h"
#include "fuzz.h"
#include "nfe/proc/nota_do_documento.h"
#include "nfe/xml/xml_document.h"
#include "tests/support/compactacao.h"

namespace {

namespace fs = std::filesystem;

const char* const kSchemas[] = {"resNFe_v1.01.xsd",        "resEvento_v1.01.xsd", "procNFe_v4.00.xsd",
                                "procEventoNFe_v1.00.xsd", "procCTe_v4.00.xsd",   "resXYZ_v1.00.xsd"};
constexpr std::size_t kSchemasConhecidos = 5;
const fs::path kBase = "/nfce-fuzz-distribuicao";

// Parts of a folder name that come from the answer: letters and digits only.
bool SoLetrasENumeros(std::string_view parte) { return base::SomenteLetrasNumeros(parte) == parte; }

// The component's side: folders under kBase built from what the reader hands over;
// nothing is written.
class Dono : public IDistribuicaoDFeOwner {
 public:
  bool SalvarArquivos() const override { return false; }
  std::string GetPathDownload(std::string_view xNome, std::string_view CNPJ, std::string_view IE,
                              base::TDateTime) override {
    FUZZ_CHECK(SoLetrasENumeros(xNome) && SoLetrasENumeros(CNPJ) && SoLetrasENumeros(IE));
    return (kBase / "Down" / std::string(CNPJ)).string();
  }
  std::string GetPathDownloadEvento(TDUDeTipoEvento, std::string_view xNome, std::string_view CNPJ,
                                    std::string_view IE, base::TDateTime) override {
    FUZZ_CHECK(SoLetrasENumeros(xNome) && SoLetrasENumeros(CNPJ) && SoLetrasENumeros(IE));
    return (kBase / "Evento" / std::string(CNPJ)).string();
  }
  bool Gravar(std::string_view, std::string_view, std::string_view, bool) override { return false; }
};

std::string Resposta(const std::string& docZip) {
  return "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>1</tpAmb>"
         "<verAplic>1.5.11</verAplic><cStat>138</cStat><xMotivo>Documento(s) localizado(s)</xMotivo>"
         "<dhResp>2024-05-10T14:30:00-03:00</dhResp><ultNSU>000000000000104</ultNSU><maxNSU>000000000000200"
         "</maxNSU><loteDistDFeInt>" + docZip + "</loteDistDFeInt></retDistDFeInt>";
}

std::string DocZip(const char* schema, std::string_view compactado) {
  return "<docZip NSU=\"000000000000101\" schema=\"" + std::string(schema) + "\">" +
         base::EncodeBase64(compactado) + "</docZip>";
}

bool Analisa(std::string_view texto) {
  TDUDeXmlDocument documento;
  return fuzz::Quietly([&] { documento.LoadFromXml(texto); });
}

bool RaizE(std::string_view texto, std::string_view nome) {
  TDUDeXmlDocument documento;
  return fuzz::Quietly([&] { documento.LoadFromXml(texto); }) && documento.Root() &&
         documento.Root()->LocalName() == nome;
}

bool NSU(const std::string& texto) { return texto.size() <= 15 && base::IsAllDigits(texto); }

// The file of an item stays below the download folders: no "." or ".." step.
bool DentroDaBase(const std::string& nome) {
  const fs::path caminho(nome);
  for (const fs::path& parte : caminho)
    if (parte == "." || parte == "..") return false;
  return caminho.parent_path().empty() || nome.rfind(kBase.string() + "/", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t primeiro = in.Byte();
  const std::uint8_t modo = primeiro % 3;
  const std::size_t schema = modo == 0 ? 0 : in.Pick(std::size(kSchemas));
  const std::uint8_t forma = modo == 2 ? in.Byte() : 0;
  const std::string_view resto = in.Rest();

  std::string compactado;
  std::size_t limite = DFeCompactacao::kTamanhoMaximoPadrao;
  if (modo == 2) {
    compactado = forma % 3 == 0   ? testcompacta::Gzip(resto)
                 : forma % 3 == 1 ? testcompacta::Zlib(resto)
                                  : testcompacta::Zip("documento.xml", resto);
    // The cap: the default, exactly the document's size, or one byte short of it.
    if (!resto.empty() && (forma / 3) % 3 == 1) limite = resto.size();
    if (!resto.empty() && (forma / 3) % 3 == 2) limite = resto.size() - 1;
  }

  Dono dono;
  TRetDistDFeInt ret(primeiro & 8 ? &dono : nullptr, "NFe");
  // The cap of the document, or of the page, which for a page of one is the same.
  if ((forma / 9) % 2 == 0)
    ret.TamanhoMaximoDocumento = limite;
  else
    ret.TamanhoMaximoPagina = limite;
  ret.XmlRetorno = modo == 0 ? std::string(resto) : Resposta(DocZip(kSchemas[schema], modo == 1 ? resto : compactado));
  if (!ret.LerXml()) return 0;
  FUZZ_CHECK(NSU(ret.ultNSU) && NSU(ret.maxNSU));
  for (const auto& item : ret.docZip) {
    if (item->Ilegivel()) {
      FUZZ_CHECK(item->XML.empty() && item->NomeArq.empty() && item->resDFe.chDFe.empty());
      continue;
    }
    if (!item->XML.empty()) FUZZ_CHECK(Analisa(item->XML));
    if (!item->NomeArq.empty()) FUZZ_CHECK(DentroDaBase(item->NomeArq));
  }

  if (modo == 2 && schema < kSchemasConhecidos && Analisa(resto)) {
    FUZZ_CHECK(ret.docZip.Count() == 1);
    const TdocZipCollectionItem& item = *ret.docZip.Items(0);
    if (resto.size() > limite) {
      FUZZ_CHECK(item.Ilegivel());
    } else {
      // Whatever else fails the item, the compression does not.
      FUZZ_CHECK(item.Erro.rfind("Documento compactado inválido", 0) != 0);
      if (!item.XML.empty()) FUZZ_CHECK(item.XML == DFeLeitura::ComDeclaracao(resto));
      // A processed note handed over is the note of the key it was summarised as, by
      // the rule of whose note a text is.
      if (!item.Ilegivel() && !item.XML.empty() && RaizE(item.XML, "nfeProc"))
        FUZZ_CHECK(pcnProcNFe::NotaDoDocumento(resto).DaNota(item.resDFe.chDFe));
    }
  }
  return 0;
}

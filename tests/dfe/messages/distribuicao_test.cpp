/*
 * Tests of the reader of the distribution answer, TRetDistDFeInt. Each test builds a retDistDFeInt
 * page from the fixtures: every document is compressed with gzip, zlib or zip and put in Base64
 * inside a docZip element. The test sets XmlRetorno and calls LerXml, or reads the page from a
 * file, then checks the header fields and each item's schema, decoded XML, parsed fields and file
 * name. DonoDeTeste plays the owner, creating folders under a scratch base and recording each
 * write. Under AddressSanitizer, allocation hooks count the reading thread's heap to check that
 * the page is read in place.
 */
#include "dfe/messages/distribuicao.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <random>
#include <vector>

#include "support/heap_do_asan.h"
#if NFCE_HEAP_DO_ASAN
// AddressSanitizer's allocator interface (its header comes with clang only).
extern "C" {
// Installs callbacks run on every allocation and free; Contagem treats a nonzero return as
// installed.
int __sanitizer_install_malloc_and_free_hooks(void (*aoAlocar)(const volatile void*, std::size_t),
                                              void (*aoLiberar)(const volatile void*));
// AoLiberar needs this because the free hook receives only the pointer, not the size of the block.
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

#include "base/datetime.h"
#include "base/files.h"
#include "base/text.h"
#include "dfe/messages/leitura.h"
#include "nfe/xml/xml_document.h"
#include "nfe/conversao/tipo_evento.h"
#include "tests/dfe/messages/amostras.h"
#include "tests/dfe/messages/apoio.h"

namespace {

namespace fs = std::filesystem;
using namespace amostras;
using apoio::DocZip;
using apoio::Gzip;
using apoio::Zip;
using apoio::Zlib;

// Starts with a blank so it can follow an element name directly, as in "<resNFe" + kXmlns.
const std::string kXmlns = " xmlns=\"" + kNS + "\"";
// Key of the sample note in the test data folder; the file read by Amostra is this key plus
// "-nfe.xml", and the decoded item must carry the same key.
const std::string kAmostra = "35180834128745000152550010000476861118934859";

// The component's side of the reader, as small as it can be: folders under a base,
// files written as given.
class DonoDeTeste : public IDistribuicaoDFeOwner {
 public:
  // Folders are created under base_, so each run's names can be compared with paths under the
  // scratch folder.
  explicit DonoDeTeste(fs::path base) : base_(std::move(base)) {}
  // Returned by SalvarArquivos; when false, the reader must call Gravar for no document.
  bool salvar = true;
  // Each name passed to Gravar, in order; one entry per document saved.
  std::vector<std::string> gravados;
  // Called as the reader names each document of the summaries' kind, while it reads.
  std::function<void()> aoNomear;

  bool SalvarArquivos() const override { return salvar; }
  // Runs aoNomear before anything else, so the heap test samples once per summary as it is named.
  // The folder is base/Down/CNPJ and the other arguments are ignored.
  std::string GetPathDownload(std::string_view, std::string_view CNPJ, std::string_view, base::TDateTime) override {
    if (aoNomear) aoNomear();
    return Pasta(base_ / "Down" / std::string(CNPJ));
  }
  // Events go under Evento/CNPJ/the event's name, so a 110111 event lands in a Cancelamento
  // folder, as the first test expects.
  std::string GetPathDownloadEvento(TDUDeTipoEvento tipo, std::string_view, std::string_view CNPJ, std::string_view,
                                    base::TDateTime) override {
    return Pasta(base_ / "Evento" / std::string(CNPJ) / pcnConversao::TpEventoToNome(tipo));
  }
  // Writes the content as given and reports success on every call; the last two arguments are
  // ignored.
  bool Gravar(std::string_view NomeArquivo, std::string_view ConteudoXML, std::string_view, bool) override {
    base::WriteFileAtomic(std::string(NomeArquivo), ConteudoXML);
    gravados.emplace_back(NomeArquivo);
    return true;
  }

 private:
  // Creates the folder before handing it out, so the later write finds it.
  static std::string Pasta(const fs::path& p) {
    fs::create_directories(p);
    return p.string();
  }
  fs::path base_;
};

// A note summary that the first test validates against resNFe_v1.01.xsd; cSitNFe 3 must be read as
// snCancelado. The key parameter lets a second document be told apart from the first.
std::string ResNFe(const std::string& chave = kChave) {
  return "<resNFe" + kXmlns + " versao=\"1.01\"><chNFe>" + chave +
         "</chNFe><CNPJ>12345678000195</CNPJ><xNome>Padaria São João</xNome><IE>110042490114</IE>"
         "<dhEmi>2024-05-10T10:00:00-03:00</dhEmi><tpNF>1</tpNF><vNF>150.75</vNF>"
         "<digVal>2jmj7l5rSw0yVb/vlWAYkK/YBwk=</digVal><dhRecbto>2024-05-10T10:00:05-03:00</dhRecbto>"
         "<nProt>135240000012345</nProt><cSitNFe>3</cSitNFe></resNFe>";
}

// Summary of a cancellation (110111), sequence 1; its file name is built from the type, the key
// and the sequence.
std::string ResEvento() {
  return "<resEvento" + kXmlns + " versao=\"1.01\"><cOrgao>35</cOrgao><CNPJ>12345678000195</CNPJ><chNFe>" + kChave +
         "</chNFe><dhEvento>2024-05-10T15:00:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
         "<xEvento>Cancelamento</xEvento><dhRecbto>2024-05-10T15:00:05-03:00</dhRecbto><nProt>135240000099999</nProt>"
         "</resEvento>";
}

// Read as raw bytes, declaration included, because the decoded procNFe item must equal it byte for
// byte.
std::string Amostra() { return base::ReadFileBytes(fs::path(NFCE_TEST_DATA_DIR) / "samples" / (kAmostra + "-nfe.xml")); }

// With an empty lote the loteDistDFeInt element is left out, which is how the answer without
// documents is written.
std::string Resposta(const std::string& lote, const std::string& ult = "000000000000104",
                     const std::string& max = "000000000000200") {
  return "<retDistDFeInt" + kXmlns + " versao=\"1.01\"><tpAmb>1</tpAmb><verAplic>1.5.11</verAplic><cStat>138</cStat>"
         "<xMotivo>Documento(s) localizado(s)</xMotivo><dhResp>2024-05-10T14:30:00-03:00</dhResp><ultNSU>" + ult +
         "</ultNSU><maxNSU>" + max + "</maxNSU>" + (lote.empty() ? "" : "<loteDistDFeInt>" + lote + "</loteDistDFeInt>") +
         "</retDistDFeInt>";
}

// Four documents, one for each pairing of compressor and schema: gzip resNFe, zlib resEvento, zip
// procNFe and gzip procEventoNFe. NSUs 101 to 104 end at the default ultNSU.
std::string PaginaCompleta() {
  return Resposta(DocZip("000000000000101", "resNFe_v1.01.xsd", Gzip(ResNFe())) +
                  DocZip("000000000000102", "resEvento_v1.01.xsd", Zlib(ResEvento())) +
                  DocZip("000000000000103", "procNFe_v4.00.xsd", Zip("nfe.xml", Amostra())) +
                  DocZip("000000000000104", "procEventoNFe_v1.00.xsd",
                         Gzip(ProcEventoCancelamento(kXmlns, "135240000099999"))));
}

TEST(RetDistDFeInt, DecodesClassifiesAndNamesEveryDocumentOfAPage) {
  ASSERT_EQ(apoio::ErrosDeSchema(ResNFe(), "resNFe_v1.01.xsd"), "");
  ASSERT_EQ(apoio::ErrosDeSchema(ResEvento(), "resEvento_v1.01.xsd"), "");
  ASSERT_EQ(apoio::ErrosDeSchema(PaginaCompleta(), "retDistDFeInt_v1.01.xsd"), "");
  apoio::PastaTemporaria pasta;
  // The same checks run on the plain page and on the ns2-prefixed page, so a prefix must not
  // change what is read. Each pass gets a fresh owner over the same folder, so the expected names
  // are the same.
  for (const std::string& texto : {PaginaCompleta(), Prefixar(PaginaCompleta())}) {
    DonoDeTeste dono(pasta.Caminho());
    TRetDistDFeInt ret(&dono, "NFe");
    ret.XmlRetorno = texto;
    ASSERT_TRUE(ret.LerXml());
    EXPECT_EQ(ret.versao, "1.01");
    EXPECT_EQ(ret.cStat, 138);
    EXPECT_EQ(ret.ultNSU, "000000000000104");
    EXPECT_EQ(ret.maxNSU, "000000000000200");
    // The time is compared as written, with no conversion of the -03:00 offset.
    EXPECT_EQ(ret.dhResp, base::EncodeDateTime(2024, 5, 10, 14, 30, 0));
    ASSERT_EQ(ret.docZip.Count(), 4);

    const TdocZipCollectionItem& res = *ret.docZip.Items(0);
    EXPECT_FALSE(res.Ilegivel()) << res.Erro;
    EXPECT_EQ(res.NSU, "000000000000101");
    EXPECT_EQ(res.schema, TSchemaDFe::schresNFe);
    EXPECT_EQ(res.resDFe.chDFe, kChave);
    EXPECT_EQ(res.resDFe.xNome, "Padaria São João");
    EXPECT_EQ(res.resDFe.vNF, base::Currency::Parse("150.75"));
    EXPECT_EQ(res.resDFe.tpNF, TTipoNFe::tnSaida);
    EXPECT_EQ(res.resDFe.cSitDFe, TSituacaoDFe::snCancelado);
    EXPECT_EQ(res.resDFe.dhEmi, base::EncodeDateTime(2024, 5, 10, 10, 0, 0));
    // A summary gets an XML declaration put before it; the full note at nota.XML keeps its own
    // instead.
    EXPECT_EQ(res.XML, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + ResNFe());
    EXPECT_EQ(res.NomeArq, (pasta.Caminho() / "Down" / "12345678000195" / (kChave + "-resNFe.xml")).string());

    const TdocZipCollectionItem& evento = *ret.docZip.Items(1);
    EXPECT_EQ(evento.resEvento.tpEvento, TDUDeTipoEvento::teCancelamento);
    EXPECT_EQ(evento.resEvento.nSeqEvento, 1);
    EXPECT_EQ(evento.resEvento.cOrgao, 35);
    // The event's name is type code, key, sequence in two digits ("01"), then "-resEventoNFe.xml".
    EXPECT_EQ(fs::path(evento.NomeArq).filename().string(), "110111" + kChave + "01-resEventoNFe.xml");
    EXPECT_EQ(fs::path(evento.NomeArq).parent_path(), pasta.Caminho() / "Evento" / "12345678000195" / "Cancelamento");

    const TdocZipCollectionItem& nota = *ret.docZip.Items(2);
    EXPECT_EQ(nota.schema, TSchemaDFe::schprocNFe);
    EXPECT_EQ(nota.resDFe.chDFe, kAmostra);
    EXPECT_EQ(nota.resDFe.CNPJCPF, "34128745000152");
    EXPECT_EQ(nota.resDFe.xNome, "Alimentos Ltda.");
    EXPECT_EQ(nota.resDFe.vNF, base::Currency::Parse("3251.92"));
    EXPECT_EQ(nota.resDFe.dhEmi, base::EncodeDateTime(2018, 8, 17, 15, 28, 31));
    EXPECT_EQ(nota.resDFe.cSitDFe, TSituacaoDFe::snAutorizado);
    EXPECT_EQ(nota.resDFe.nProt, base::TextBetween(Amostra(), "<nProt>", "</nProt>"));
    // The document as SEFAZ sent it: its own declaration kept.
    EXPECT_EQ(nota.XML, Amostra());
    EXPECT_EQ(fs::path(nota.NomeArq).filename().string(), kAmostra + "-nfe.xml");

    const TdocZipCollectionItem& proc = *ret.docZip.Items(3);
    EXPECT_EQ(proc.procEvento.tpEvento, TDUDeTipoEvento::teCancelamento);
    EXPECT_EQ(proc.procEvento.Id, "ID110111" + kChave + "01");
    EXPECT_EQ(proc.procEvento.detEvento.xJust, "Cancelamento por erro de digitação");
    EXPECT_EQ(proc.procEvento.RetinfEvento.cStat, 135);
    EXPECT_EQ(proc.procEvento.RetinfEvento.nProt, "135240000099999");
    EXPECT_EQ(fs::path(proc.NomeArq).filename().string(), "110111" + kChave + "01-procEventoNFe.xml");

    // The reader's own XML is the last document decoded.
    EXPECT_EQ(ret.XML, ProcEventoCancelamento(kXmlns, "135240000099999"));
  }
}

TEST(RetDistDFeInt, AFileReadSavesTheDocumentsThroughTheOwner) {
  apoio::PastaTemporaria pasta;
  const std::string arquivo = pasta.Escrever("resposta.xml", PaginaCompleta());
  DonoDeTeste dono(pasta.Caminho() / "docs");
  TRetDistDFeInt ret(&dono, "NFe");
  // Reading from a file also saves every document through the owner, unlike LerXml in the first
  // test.
  ASSERT_TRUE(ret.LerXMLFromFile(arquivo, "NFe"));
  ASSERT_EQ(dono.gravados.size(), 4u);
  // Each file on disk holds exactly the item's XML.
  for (const auto& item : ret.docZip) EXPECT_EQ(base::ReadFileBytes(item->NomeArq), item->XML);

  DonoDeTeste sem_salvar(pasta.Caminho() / "outros");
  sem_salvar.salvar = false;
  TRetDistDFeInt outro(&sem_salvar, "NFe");
  ASSERT_TRUE(outro.LerXMLFromFile(arquivo, "NFe"));
  EXPECT_TRUE(sem_salvar.gravados.empty());

  // FAIL is reached only if the call returns; the expected exception carries the missing path in
  // its message.
  try {
    outro.LerXMLFromFile(pasta.Caminho() / "nenhum.xml", "NFe");
    FAIL() << "a missing file must raise";
  } catch (const EDUDeDFeException& e) {
    EXPECT_EQ(e.Message(), "Arquivo: " + (pasta.Caminho() / "nenhum.xml").string() + " não encontrado.");
  }
}

// In every case the broken document takes NSU 101 and a good summary follows at 102. The broken
// one must be unreadable yet keep its NSU and schema text with nothing else filled, and the good
// one must still be read.
TEST(RetDistDFeInt, AnUnreadableDocumentFailsAloneAndKeepsItsNsu) {
  std::string gzip_ruim = Gzip(ResNFe());
  // The gzip trailer is CRC-32 then size, four bytes each, so the CRC spans size-8 to size-5 and
  // size-6 falls inside it.
  gzip_ruim[gzip_ruim.size() - 6] ^= 0x55;  // CRC-32 of the trailer
  std::string zlib_ruim = Zlib(ResNFe());
  zlib_ruim.back() ^= 0x55;  // Adler-32
  // The member's CRC-32 changed alike in its local header and in the central
  // directory, so only the check of the data itself can find it.
  std::string zip_ruim = Zip("a.xml", ResNFe());
  // In a zip local header the CRC-32 starts at byte 14 (signature 4, version 2, flags 2, method 2,
  // time 2, date 2); the member starts at offset 0 here.
  zip_ruim[14] ^= 0x55;
  // In the central directory header the CRC-32 starts at byte 16, because a 2-byte "version made
  // by" field comes before the same fields.
  zip_ruim[zip_ruim.find("PK\x01\x02") + 16] ^= 0x55;
  // Forty bytes keep the 10-byte gzip header and cut the deflate data short, with no trailer.
  const std::string cortado = Gzip(ResNFe()).substr(0, 40);
  // 560 KB of empty elements under the document's cap in bytes, in 2 KB of gzip: a
  // parser would hold them in some 20 MB.
  std::string vazios = ResNFe();
  vazios.insert(vazios.find("<chNFe>"), [] {
    std::string texto;
    for (int i = 0; i < 140000; ++i) texto += "<y/>";
    return texto;
  }());
  struct Caso {
    const char* nome;
    std::string schema;
    std::string base64;
  };
  // Both bombs expand to 3 MiB (3,145,728 bytes), above the 1 MiB cap set below. The zipped one
  // goes through the zip container instead of gzip. "not compressed" is plain XML in Base64.
  const Caso casos[] = {
      {"not Base64", "resNFe_v1.01.xsd", "@@@###"},
      {"gzip checksum", "resNFe_v1.01.xsd", base::EncodeBase64(gzip_ruim)},
      {"zlib checksum", "resNFe_v1.01.xsd", base::EncodeBase64(zlib_ruim)},
      {"zip checksum", "resNFe_v1.01.xsd", base::EncodeBase64(zip_ruim)},
      {"truncated", "resNFe_v1.01.xsd", base::EncodeBase64(cortado)},
      {"not compressed", "resNFe_v1.01.xsd", base::EncodeBase64(ResNFe())},
      {"zip bomb", "resNFe_v1.01.xsd", base::EncodeBase64(Gzip(std::string(3u << 20, ' ')))},
      {"zipped bomb", "resNFe_v1.01.xsd", base::EncodeBase64(Zip("a.xml", std::string(3u << 20, '<')))},
      {"not XML", "resNFe_v1.01.xsd", base::EncodeBase64(Gzip("texto solto"))},
      {"more nodes than any note", "resNFe_v1.01.xsd", base::EncodeBase64(Gzip(vazios))},
      {"unknown schema", "resXYZ_v1.00.xsd", base::EncodeBase64(Gzip(ResNFe()))},
  };
  const apoio::PastaTemporaria pasta;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    DonoDeTeste dono(pasta.Caminho());
    TRetDistDFeInt ret(&dono, "NFe");
    // 1u << 20 is 1,048,576 bytes. The bombs pass it, while vazios, about 561 KB, fits, so vazios
    // must fail on its number of nodes rather than its size.
    ret.TamanhoMaximoDocumento = 1u << 20;
    // The bad docZip is written by hand because c.base64 is already encoded (DocZip would encode
    // it again) and one case is not Base64 at all.
    ret.XmlRetorno = Resposta("<docZip NSU=\"000000000000101\" schema=\"" + c.schema + "\">" + c.base64 +
                              "</docZip>" + DocZip("000000000000102", "resNFe_v1.01.xsd", Gzip(ResNFe(kOutraChave))));
    ASSERT_TRUE(ret.LerXml());
    ASSERT_EQ(ret.docZip.Count(), 2);
    const TdocZipCollectionItem& ruim = *ret.docZip.Items(0);
    EXPECT_TRUE(ruim.Ilegivel());
    EXPECT_EQ(ruim.NSU, "000000000000101");
    EXPECT_EQ(ruim.SchemaTexto, c.schema);
    EXPECT_EQ(ruim.XML, "");
    EXPECT_EQ(ruim.NomeArq, "");
    EXPECT_EQ(ruim.resDFe.chDFe, "");
    const TdocZipCollectionItem& bom = *ret.docZip.Items(1);
    EXPECT_FALSE(bom.Ilegivel()) << bom.Erro;
    EXPECT_EQ(bom.resDFe.chDFe, kOutraChave);
    // The reader's XML comes from the last document read, the good one, not the failed one.
    EXPECT_EQ(ret.XML, ResNFe(kOutraChave));
  }
}

// Each document under its own cap, fifty of them could still fill the memory: the
// page's documents together are capped too. The one that would pass the page's cap is
// unreadable; a smaller one after it still fits and is read.
TEST(RetDistDFeInt, APageIsCappedWhole) {
  // Twelve MiB in two text nodes (the parser takes no text node over ten million
  // bytes), highly compressible, each under the document's cap of sixteen.
  const std::string metade(6u << 20, 'A');
  // Each half is 6 << 20 = 6,291,456 bytes, so the two replaced fields alone reach 12 MiB.
  const std::string grande = base::ReplaceAll(ResNFe(), "<xNome>Padaria São João</xNome><IE>110042490114</IE>",
                                              "<xNome>" + metade + "</xNome><IE>" + metade + "</IE>");
  ASSERT_GE(grande.size(), 12u << 20);
  // Without an owner nothing is named or saved, so only decoding and the caps are tested.
  TRetDistDFeInt ret(nullptr, "NFe");
  ASSERT_GE(ret.TamanhoMaximoDocumento, grande.size());
  const std::string comprimido = Gzip(grande);
  // The expectations below need the page's cap to admit two of these documents but not a third,
  // while still leaving room for the small fourth.
  ret.XmlRetorno = Resposta(DocZip("000000000000101", "resNFe_v1.01.xsd", comprimido) +
                            DocZip("000000000000102", "resNFe_v1.01.xsd", comprimido) +
                            DocZip("000000000000103", "resNFe_v1.01.xsd", comprimido) +
                            DocZip("000000000000104", "resNFe_v1.01.xsd", Gzip(ResNFe(kOutraChave))));
  ASSERT_TRUE(ret.LerXml());
  ASSERT_EQ(ret.docZip.Count(), 4);
  EXPECT_FALSE(ret.docZip.Items(0)->Ilegivel()) << ret.docZip.Items(0)->Erro;
  EXPECT_FALSE(ret.docZip.Items(1)->Ilegivel()) << ret.docZip.Items(1)->Erro;
  EXPECT_TRUE(ret.docZip.Items(2)->Ilegivel());
  EXPECT_EQ(ret.docZip.Items(2)->NSU, "000000000000103");
  EXPECT_TRUE(ret.docZip.Items(2)->XML.empty());
  EXPECT_FALSE(ret.docZip.Items(3)->Ilegivel()) << ret.docZip.Items(3)->Erro;
  EXPECT_EQ(ret.docZip.Items(3)->resDFe.chDFe, kOutraChave);
}

// Each pair holds a bad NSU: letters, empty, a sign, or 16 digits where the other fields have 15.
// The read must fail and keep the earlier ultNSU, although cStat, read before the NSUs, is already
// set.
TEST(RetDistDFeInt, AnNsuThatIsNotANumberFailsTheRead) {
  for (const auto& [ult, max] : std::vector<std::pair<std::string, std::string>>{
           {"abc", "000000000000200"}, {"", "000000000000200"}, {"12x", "000000000000200"},
           {"000000000000104", "-1"}, {"0000000000001040", "000000000000200"}}) {
    SCOPED_TRACE(ult + "/" + max);
    TRetDistDFeInt ret(nullptr, "NFe");
    ret.ultNSU = "000000000000050";
    ret.XmlRetorno = Resposta(DocZip("000000000000101", "resNFe_v1.01.xsd", Gzip(ResNFe())), ult, max);
    EXPECT_FALSE(ret.LerXml());
    EXPECT_EQ(ret.ultNSU, "000000000000050");
    EXPECT_EQ(ret.cStat, 138);
  }
}

TEST(RetDistDFeInt, AnAnswerWithoutDocumentsLeavesTheListAlone) {
  TRetDistDFeInt ret(nullptr, "NFe");
  ret.docZip.New()->NSU = "anterior";
  // cStat 137 with no loteDistDFeInt element: the read succeeds and the list filled before it
  // stays as it was.
  ret.XmlRetorno = base::ReplaceAll(Resposta(""), "<cStat>138</cStat>", "<cStat>137</cStat>");
  ASSERT_TRUE(ret.LerXml());
  EXPECT_EQ(ret.cStat, 137);
  ASSERT_EQ(ret.docZip.Count(), 1);
  EXPECT_EQ(ret.docZip.Items(0)->NSU, "anterior");
  // With no document decoded, the reader's XML is the whole answer.
  EXPECT_EQ(ret.XML, ret.XmlRetorno);
  TRetDistDFeInt vazio(nullptr, "NFe");
  // An empty answer and an unclosed root both fail the read.
  EXPECT_FALSE(vazio.LerXml());
  vazio.XmlRetorno = "<retDistDFeInt>";
  EXPECT_FALSE(vazio.LerXml());
}

// The situation of a procNFe comes from its protocol's cStat: 110 gives snDenegado, and any other
// status here gives snAutorizado. A date-only dEmi is used when dhEmi is absent.
TEST(RetDistDFeInt, FullDocumentsTakeTheirSituationFromTheProtocol) {
  const std::string amostra = Amostra();
  struct Caso {
    const char* nome;
    std::function<std::string(std::string)> mudar;
    TSituacaoDFe situacao;
    base::TDateTime emissao;
  };
  const Caso casos[] = {
      {"denied", [](std::string s) { return base::ReplaceAll(s, "<cStat>100</cStat>", "<cStat>110</cStat>"); },
       TSituacaoDFe::snDenegado, base::EncodeDateTime(2018, 8, 17, 15, 28, 31)},
      {"other status", [](std::string s) { return base::ReplaceAll(s, "<cStat>100</cStat>", "<cStat>150</cStat>"); },
       TSituacaoDFe::snAutorizado, base::EncodeDateTime(2018, 8, 17, 15, 28, 31)},
      {"plain date",
       [](std::string s) {
         // Matches the sample's exact dhEmi text, so the sample must keep that value.
         return base::ReplaceAll(s, "<dhEmi>2018-08-17T15:28:31-03:00</dhEmi>", "<dEmi>2018-08-16</dEmi>");
       },
       TSituacaoDFe::snAutorizado, base::EncodeDate(2018, 8, 16)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TRetDistDFeInt ret(nullptr, "NFe");
    ret.XmlRetorno = Resposta(DocZip("000000000000103", "procNFe_v4.00.xsd", Gzip(c.mudar(amostra))));
    ASSERT_TRUE(ret.LerXml());
    const TdocZipCollectionItem& item = *ret.docZip.Items(0);
    EXPECT_EQ(item.resDFe.cSitDFe, c.situacao);
    EXPECT_EQ(item.resDFe.dhEmi, c.emissao);
    // Without owner the name has no folder.
    EXPECT_EQ(item.NomeArq, kAmostra + "-nfe.xml");
  }
}

// An unknown root is not marked unreadable but keeps no XML and no key. A key or event Id full of
// path parts gives a name with the dots and slashes dropped ("etcx", "11y"), kept inside the
// owner's folder.
TEST(RetDistDFeInt, UnknownRootsAndHostileNames) {
  apoio::PastaTemporaria pasta;
  DonoDeTeste dono(pasta.Caminho());
  TRetDistDFeInt ret(&dono, "NFe");
  const std::string hostil = base::ReplaceAll(ResNFe(), "<chNFe>" + kChave + "</chNFe>", "<chNFe>../../../etc/x</chNFe>");
  const std::string evento_hostil = base::ReplaceAll(ProcEventoCancelamento(kXmlns, "135240000099999"),
                                                     "Id=\"ID110111" + kChave + "01\"", "Id=\"ID11/../../y\"");
  ret.XmlRetorno = Resposta(DocZip("1", "resNFe_v1.01.xsd", Gzip("<outroDocumento" + kXmlns + "/>")) +
                            DocZip("2", "resNFe_v1.01.xsd", Gzip(hostil)) +
                            DocZip("3", "procEventoNFe_v1.00.xsd", Gzip(evento_hostil)));
  ASSERT_TRUE(ret.LerXml());
  const TdocZipCollectionItem& desconhecido = *ret.docZip.Items(0);
  EXPECT_FALSE(desconhecido.Ilegivel());
  EXPECT_EQ(desconhecido.XML, "");
  EXPECT_EQ(desconhecido.resDFe.chDFe, "");
  EXPECT_EQ(fs::path(ret.docZip.Items(1)->NomeArq).filename().string(), "etcx-resNFe.xml");
  EXPECT_EQ(fs::path(ret.docZip.Items(2)->NomeArq).filename().string(), "11y-procEventoNFe.xml");
  for (const auto& item : ret.docZip) {
    if (item->NomeArq.empty()) continue;
    // rfind with position 0 tests only whether the resolved path begins with the scratch folder.
    const std::string pai = fs::weakly_canonical(fs::path(item->NomeArq)).string();
    EXPECT_EQ(pai.rfind(fs::weakly_canonical(pasta.Caminho()).string(), 0), 0u) << pai;
  }
}

#if NFCE_HEAP_DO_ASAN
// The heap the test's thread holds and the most it held, counted through
// AddressSanitizer's hooks (every operator new and every malloc, libxml2's included)
// while `g_contando` is set on that thread.
std::int64_t g_emUso = 0, g_pico = 0;
// Thread-local so allocations made on other threads while counting are not added.
thread_local bool g_contando = false;

// Adds the requested size and raises the peak whenever the running total passes it.
void AoAlocar(const volatile void*, std::size_t bytes) {
  if (!g_contando) return;
  g_emUso += static_cast<std::int64_t>(bytes);
  g_pico = std::max(g_pico, g_emUso);
}

// Subtracts the size ASan keeps for the block, since the hook gets no size.
void AoLiberar(const volatile void* p) {
  if (!g_contando) return;
  g_emUso -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(p));
}

// Counts from 0 on this thread while it lives; the hooks are installed once.
struct Contagem {
  Contagem() {
    // The static local installs the hooks once for every Contagem; each construction only resets
    // the counts.
    static const bool instalados = __sanitizer_install_malloc_and_free_hooks(AoAlocar, AoLiberar) != 0;
    EXPECT_TRUE(instalados);
    g_emUso = g_pico = 0;
    g_contando = true;
  }
  // Stops counting at the end of the scope; the hooks stay installed.
  ~Contagem() { g_contando = false; }
  Contagem(const Contagem&) = delete;
  Contagem& operator=(const Contagem&) = delete;
};
#endif

// A page is read in place: the whole page is not copied beside its parse, and the
// Base64 of each document is given back by the parsed page once its item holds it, so
// that a page of tens of megabytes of documents no compression shortens is not held
// twice or three times. Told by the heap of the reading thread: as the page is parsed,
// the reader holds no more than the parse and the first document's work; from the first
// document to the last, the heap grows by less than what the items keep, by at least
// half of the Base64 of each document read since.
TEST(RetDistDFeInt, APageIsReadInPlaceAndEachDocumentsBase64GivenBack) {
#if !NFCE_HEAP_DO_ASAN
  // Without the ASan hooks the heap cannot be counted, so the test is skipped.
  GTEST_SKIP() << "o heap é contado pelos ganchos do AddressSanitizer";
#else
  // 32 summaries, each with a 192 KiB (196,608 bytes) name of random letters. The fixed seed makes
  // the page the same on every run.
  constexpr int kDocumentos = 32;
  std::mt19937 gerador(92);
  std::string lote;
  for (int i = 0; i < kDocumentos; ++i) {
    std::string nome(192 << 10, ' ');
    for (char& c : nome) c = static_cast<char>('A' + gerador() % 26);
    const std::string resumo = base::ReplaceAll(ResNFe(), "Padaria São João", nome);
    // NSUs 101 to 132 in fifteen digits, so the default ultNSU is replaced by 132 below.
    lote += DocZip(base::IntToStrZero(101 + i, 15), "resNFe_v1.01.xsd", Gzip(resumo));
  }
  const std::string pagina = Resposta(lote, base::IntToStrZero(100 + kDocumentos, 15));
  // Bytes of the page per document, header share included, used as the size of one document's
  // Base64.
  const auto base64 = static_cast<std::int64_t>(pagina.size() / kDocumentos);
  std::int64_t parse = 0;
  {
    TDUDeXmlDocument documento;
    const Contagem contagem;
    DFeLeitura::Carregar(documento, pagina);
    parse = g_pico;
  }

  struct Medida {
    std::int64_t pico = 0, emUso = 0, guardado = 0;
  };
  std::vector<Medida> medidas;
  const apoio::PastaTemporaria pasta;
  DonoDeTeste dono(pasta.Caminho());
  TRetDistDFeInt ret(&dono, "NFe");
  // At each naming, records the peak, the heap in use, and the capacity that the items read so far
  // keep.
  dono.aoNomear = [&] {
    Medida m{g_pico, g_emUso, 0};
    for (const auto& item : ret.docZip)
      m.guardado += static_cast<std::int64_t>(item->InfZip.capacity() + item->XML.capacity() +
                                              item->resDFe.xNome.capacity());
    medidas.push_back(m);
  };
  ret.XmlRetorno = pagina;
  {
    const Contagem contagem;
    ASSERT_TRUE(ret.LerXml());
  }
  ASSERT_EQ(ret.docZip.Count(), kDocumentos);
  for (const auto& item : ret.docZip) EXPECT_FALSE(item->Ilegivel()) << item->Erro;
  ASSERT_EQ(medidas.size(), static_cast<std::size_t>(kDocumentos));
  // If the whole page were copied beside its parse, the first sample's peak would pass the parse
  // plus half the page.
  EXPECT_LT(medidas.front().pico, parse + static_cast<std::int64_t>(pagina.size()) / 2)
      << "parse " << parse << ", página " << pagina.size();
  const Medida& primeira = medidas.front();
  const Medida& ultima = medidas.back();
  // Across the 31 later documents, the heap must grow by less than what the items keep, minus half
  // a document's Base64 for each. That only holds if each document's Base64 is given back by the
  // parsed page.
  EXPECT_LT(ultima.emUso - primeira.emUso, ultima.guardado - primeira.guardado - (kDocumentos - 1) * base64 / 2)
      << "Base64 de cada documento " << base64 << ", guardado " << ultima.guardado - primeira.guardado;
#endif
}

}  // namespace

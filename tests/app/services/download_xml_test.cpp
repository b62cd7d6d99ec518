#include "app/services/download_xml.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <fstream>
#include <random>
#include <set>

#include "app/services/service.h"
#include "base/files.h"
#include "base/system.h"
#include "base/text.h"
#include "tests/app/dao/dao_fixture.h"
#include "tests/app/services/zip_reader.h"

namespace daotest {
namespace {

using app::TNFCeAmbiente;

TEST(NomeEntradaZip, SeriesBecomeFoldersThatStayInsideTheArchive) {
  struct Case {
    const char *serie, *chave, *nome;
  } cases[] = {
      {"1", "K", "1/K.xml"},
      {" 1 ", "K", "1/K.xml"},
      {"", "K", "SemSerie/K.xml"},
      {" \t", "K", "SemSerie/K.xml"},
      {"Série A", "K", "Série A/K.xml"},
      {"../..", "K", "..%2F.%2E/K.xml"},
      {"../evil", "K", "..%2Fevil/K.xml"},
      {"a\\b", "K", "a%5Cb/K.xml"},
      {".", "K", "%2E/K.xml"},
      {"1.", "K", "1%2E/K.xml"},
      {"a:b*c?d\"e<f>g|h", "K", "a%3Ab%2Ac%3Fd%22e%3Cf%3Eg%7Ch/K.xml"},
      {"1", "../../etc/passwd", "1/..%2F..%2Fetc%2Fpasswd.xml"},
      // Bytes that are no UTF-8 character: a lone surrogate of a UTF-16 column, a raw
      // Latin-1 byte, a cut sequence, an overlong "/".
      {"\xED\xA0\x80", "K", "%ED%A0%80/K.xml"},
      {"S\xE9rie", "K", "S%E9rie/K.xml"},
      {"1\xC3", "K\xE2\x82", "1%C3/K%E2%82.xml"},
      {"\xC0\xAF", "K", "%C0%AF/K.xml"},
      {"\xF0\x9F\x98\x80 \xE2\x82\xAC", "K", "\xF0\x9F\x98\x80 \xE2\x82\xAC/K.xml"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::NomeEntradaZip(c.serie, c.chave), c.nome) << c.serie << " " << c.chave;

  // Series that differ only in a character a folder name cannot hold keep their own
  // folders.
  std::set<std::string> pastas;
  for (const char* serie : {"12", "1/2", "1\\2", "1%2F2", "1_2", "1:2", "Série", "S\xE9rie", "S%E9rie"})
    pastas.insert(app::NomeEntradaZip(serie, "K"));
  EXPECT_EQ(pastas.size(), 9u);
}

class DownloadXml : public DaoTest {
 protected:
  void SetUp() override {
    DaoTest::SetUp();
    hub_->Log()->OnLog([this](const std::string& line) { log_.push_back(line); });
    service_ = app::NewOstrelServiceDownloadXml();
    service_->Components(hub_).DAO(factory_).IdEmpresa(kEmpresaA).DataInicio(dia_).DataFim(dia_);
  }
  void Conteudo(const std::string& chave, const std::string& xml) {
    factory_->IdEmpresa(kEmpresaA).NotaEletronicaContent()->Salvar(chave, xml);
  }
  bool Logged(const std::string& line) const { return std::find(log_.begin(), log_.end(), line) != log_.end(); }

  const base::TDateTime dia_ = base::EncodeDate(2024, 3, 7);
  std::vector<std::string> log_;
  std::shared_ptr<app::IOstrelServiceDownloadXml> service_;
};

TEST_P(DownloadXml, ExportsOneEntryPerStoredXmlInAFolderPerSeries) {
  InserirNota({.numero = 1, .valor = 10.005});
  InserirNota({.numero = 2, .serie = " 2 ", .valor = 0.1});
  InserirNota({.numero = 3, .serie = "", .valor = 0.2});
  InserirNota({.numero = 4, .situacao = "CANCELADA", .valor = 1000});
  InserirNota({.numero = 5, .situacao = "CONTINGENCIA", .forma = "OFFLINE", .valor = 1000});
  InserirNota({.numero = 6, .valor = 5});  // authorised, but its XML was never stored
  InserirNota({.numero = 7, .data = dia_ + 1});
  for (int n : {1, 2, 3, 4, 5, 7}) Conteudo("CHAVE" + std::to_string(n), "<nfeProc n=\"" + std::to_string(n) + "\">São</nfeProc>");

  const auto arquivo = dir_.path() / "20240307_a_20240307.zip";
  service_->FileName(arquivo.string()).Executar();

  const auto entries = testing_zip::ReadZipFile(arquivo.string());
  std::vector<std::string> nomes;
  for (const auto& e : entries) nomes.push_back(e.name);
  EXPECT_EQ(nomes, (std::vector<std::string>{"1/CHAVE1.xml", "2/CHAVE2.xml", "SemSerie/CHAVE3.xml", "1/CHAVE4.xml",
                                             "1/CHAVE5.xml"}));
  EXPECT_EQ(entries[0].content, "<nfeProc n=\"1\">São</nfeProc>");
  EXPECT_TRUE(Logged("Carregando notas do per\xEF\xBF\xBDodo"));
  EXPECT_TRUE(Logged("6 notas encontradas."));
  EXPECT_TRUE(Logged("Baixando XML nota 6 de 6."));
  EXPECT_TRUE(Logged("Xml CHAVE6 n\xEF\xBF\xBDo encontrado"));
  EXPECT_TRUE(Logged("Salvando arquivo em " + arquivo.string()));

  // Only authorised notes count; each value is rounded to four places as it is added.
  EXPECT_EQ(service_->QuantidadeAutorizadas(), 4);
  EXPECT_EQ(service_->ValorTotalAutorizadas(), base::Currency::Parse("15.3050"));

  // A second run replaces the file.
  service_->DataInicio(dia_ + 1).DataFim(dia_ + 1).Executar();
  ASSERT_EQ(testing_zip::ReadZipFile(arquivo.string()).size(), 1u);
  EXPECT_EQ(service_->QuantidadeAutorizadas(), 1);
}

TEST_P(DownloadXml, AKeyHeldByTwoRowsGivesOneEntry) {
  // A contingency note authorised under a key another row already holds, in an
  // emitter's database that does not keep a company's keys unique.
  Exec("drop index ux_notaeletronica_chave_empresa");
  InserirNota({.numero = 1, .chave = "K"});
  InserirNota({.numero = 2, .chave = "K"});
  InserirNota({.numero = 3});
  Conteudo("K", "<nfeProc/>");
  Conteudo("CHAVE3", "<nfeProc n=\"3\"/>");
  const auto arquivo = dir_.path() / "dup.zip";
  service_->FileName(arquivo.string()).Executar();
  std::vector<std::string> nomes;
  for (const auto& e : testing_zip::ReadZipFile(arquivo.string())) nomes.push_back(e.name);
  EXPECT_EQ(nomes, (std::vector<std::string>{"1/K.xml", "1/CHAVE3.xml"}));
}

// The period's XML comes from one statement beside the list of notes: notes of one
// number in several series, and notes without XML among them, still each get their
// own XML, in the list's order.
TEST_P(DownloadXml, NotesOfOneNumberInSeveralSeriesEachGetTheirOwnXml) {
  std::vector<std::string> esperados;
  for (int numero = 1; numero <= 3; ++numero)
    for (const char* serie : {"3", "1", "2"}) {
      const std::string chave = std::string("S") + serie + "N" + std::to_string(numero);
      InserirNota({.numero = numero, .chave = chave, .serie = serie});
      if (numero == 2 && std::string(serie) == "1") continue;  // never stored
      Conteudo(chave, "<nfeProc chave=\"" + chave + "\"/>");
      esperados.push_back(std::string(serie) + "/" + chave + ".xml");
    }
  const auto arquivo = dir_.path() / "series.zip";
  service_->FileName(arquivo.string()).Executar();
  const auto entries = testing_zip::ReadZipFile(arquivo.string());
  std::vector<std::string> nomes;
  for (const auto& e : entries) {
    nomes.push_back(e.name);
    const std::string chave = e.name.substr(2, e.name.size() - 6);
    EXPECT_EQ(e.content, "<nfeProc chave=\"" + chave + "\"/>") << e.name;
  }
  // The notes' order: by number.
  EXPECT_TRUE(std::is_sorted(nomes.begin(), nomes.end(), [](const std::string& a, const std::string& b) {
    return a.substr(a.find('N')) < b.substr(b.find('N'));
  }));
  std::sort(nomes.begin(), nomes.end());
  std::sort(esperados.begin(), esperados.end());
  EXPECT_EQ(nomes, esperados);
  EXPECT_TRUE(Logged("Xml S1N2 n\xEF\xBF\xBDo encontrado"));
  EXPECT_TRUE(Logged("Baixando XML nota 9 de 9."));
}

TEST_P(DownloadXml, APeriodWithoutNotesWritesAnEmptyArchive) {
  EXPECT_EQ(service_->QuantidadeAutorizadas(), 0);  // before any run
  const auto arquivo = dir_.path() / "vazio.zip";
  service_->FileName(arquivo.string()).Executar();
  EXPECT_TRUE(testing_zip::ReadZipFile(arquivo.string()).empty());
  EXPECT_EQ(service_->ValorTotalAutorizadas(), base::Currency());
  EXPECT_EQ(service_->QuantidadeAutorizadas(), 0);
}

TEST_P(DownloadXml, MissingFolderFailsAndAnEarlierFileSurvivesAFailedRun) {
  InserirNota({.numero = 1});
  Conteudo("CHAVE1", "<a/>");
  EXPECT_THROW(service_->FileName((dir_.path() / "nao" / "existe.zip").string()).Executar(), base::Exception);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "nao"));

  const auto arquivo = dir_.path() / "ok.zip";
  service_->FileName(arquivo.string()).Executar();
  // Stored content that is not Base64 fails the run before anything is written.
  Exec("update nfce_notaeletronica_content set xmlContent64 = '***'");
  EXPECT_ANY_THROW(service_->Executar());
  ASSERT_EQ(testing_zip::ReadZipFile(arquivo.string()).size(), 1u);
  for (const auto& f : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_FALSE(base::EndsStr(".tmp", f.path().filename().string())) << f.path();
}

TEST_P(DownloadXml, AnXmlThatDeclaresAnotherEncodingGoesInByteForByte) {
  const struct {
    std::string armazenado, no_zip;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a>S\xE3o Jo\xE3o</a>",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a>S\xE3o Jo\xE3o</a>"},
      {"\r\n<?xml version='1.0' encoding = 'windows-1252' ?><a>\x80 S\xE3o</a>\r\n",
       "\r\n<?xml version='1.0' encoding = 'windows-1252' ?><a>\x80 S\xE3o</a>\r\n"},
      // Without a declaration, or declaring UTF-8, the text is UTF-8; bytes that are
      // not are the emitter's code page.
      {"<a>S\xE3o</a>\r\n", "<a>São</a>"},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<a>S\xE3o</a>",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>São</a>"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>São</a>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>São</a>"},
  };
  int numero = 0;
  for (const auto& c : cases) {
    InserirNota({.numero = ++numero});
    Conteudo("CHAVE" + std::to_string(numero), c.armazenado);
  }
  const auto arquivo = dir_.path() / "codificacoes.zip";
  service_->FileName(arquivo.string()).Executar();
  const auto entries = testing_zip::ReadZipFile(arquivo.string());
  ASSERT_EQ(entries.size(), std::size(cases));
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].content, cases[i].no_zip) << entries[i].name;
}

// An entry bears its row's key, so only the row's own note goes in under it: a
// stored note of another key, or one carrying another key's protocol, or another note
// in a comment, stays out with the keys logged, while one signed under the row's
// contingency key is its note. A text that holds no note at all, and one that cannot
// be read (cut off), go in as stored, the latter logged.
TEST_P(DownloadXml, OnlyTheRowsOwnNoteGoesInUnderItsKey) {
  const auto nota = [](const std::string& chave, const std::string& protocolo) {
    return "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe Id=\"NFe" + chave +
           "\"/></NFe><protNFe><infProt><chNFe>" + protocolo + "</chNFe></infProt></protNFe></nfeProc>";
  };
  InserirNota({.numero = 1});
  Conteudo("CHAVE1", nota("CHAVE1", "CHAVE1"));
  InserirNota({.numero = 2});
  Conteudo("CHAVE2", nota("CHAVE9", "CHAVE9"));
  InserirNota({.numero = 3});
  Conteudo("CHAVE3", nota("CHAVE3", "CHAVE9"));
  InserirNota({.numero = 4, .chave_contingencia = "CONT4"});
  Conteudo("CHAVE4", nota("CONT4", "CONT4"));
  InserirNota({.numero = 5});
  Conteudo("CHAVE5", "<nfeProc/>");
  InserirNota({.numero = 6});
  const std::string cortada = nota("CHAVE6", "CHAVE6").substr(0, 81);  // after infNFe
  Conteudo("CHAVE6", cortada);
  InserirNota({.numero = 7});
  Conteudo("CHAVE7", base::ReplaceAll(nota("CHAVE7", "CHAVE7"), "</nfeProc>",
                                      "<!--<NFe><infNFe Id=\"NFe" + std::string(44, '9') + "\"/></NFe>--></nfeProc>"));
  const auto arquivo = dir_.path() / "proprias.zip";
  service_->FileName(arquivo.string()).Executar();
  std::vector<std::string> nomes;
  for (const auto& e : testing_zip::ReadZipFile(arquivo.string())) {
    nomes.push_back(e.name);
    if (e.name == "1/CHAVE6.xml") {
      EXPECT_EQ(e.content, cortada);
    }
  }
  EXPECT_EQ(nomes, (std::vector<std::string>{"1/CHAVE1.xml", "1/CHAVE4.xml", "1/CHAVE5.xml", "1/CHAVE6.xml"}));
  EXPECT_TRUE(Logged("O XML guardado da nota 6 (chave CHAVE6) não pôde ser lido: XML incompleto: termina antes de "
                     "fechar o elemento NFe. Incluído no arquivo como está guardado."))
      << base::Join(log_, "\n");
  EXPECT_TRUE(Logged("O XML guardado da nota 7 não é o desta nota: chave do XML CHAVE7, elemento NFe da chave " +
                     std::string(44, '9') + " dentro de um comentário, chave da nota CHAVE7. XML não incluído no "
                     "arquivo."));
  EXPECT_TRUE(Logged("O XML guardado da nota 2 não é o desta nota: chave do XML CHAVE9, chave da nota CHAVE2. XML "
                     "não incluído no arquivo."));
  EXPECT_TRUE(Logged("O XML guardado da nota 3 não é o desta nota: chave do XML CHAVE3, protocolo da chave CHAVE9, "
                     "chave da nota CHAVE3. XML não incluído no arquivo."));
}

// The export holds only the entries in flight (a few MB at most): the archive grows
// on disk, in a temporary file beside the target, while the notes are still being
// read.
class DownloadXmlStreaming : public DownloadXml {};

TEST_P(DownloadXmlStreaming, TheArchiveIsWrittenBesideTheTargetAsTheExportGoes) {
  std::minstd_rand aleatorio(7);
  constexpr int kNotas = 40;
  for (int n = 1; n <= kNotas; ++n) {
    InserirNota({.numero = n});
    std::string texto(160 * 1024, ' ');
    for (auto& c : texto) c = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[aleatorio() % 64];
    Conteudo("CHAVE" + std::to_string(n), "<nfeProc>" + texto + "</nfeProc>");
  }
  const auto arquivo = dir_.path() / "grande.zip";
  std::uintmax_t gravado = 0;
  hub_->Log()->OnLog([&](const std::string& line) {
    if (line != "Baixando XML nota " + std::to_string(kNotas) + " de " + std::to_string(kNotas) + ".") return;
    for (const auto& f : std::filesystem::directory_iterator(dir_.path()))
      if (f.path().filename().string().rfind(".grande.zip", 0) == 0) gravado = f.file_size();
  });
  service_->FileName(arquivo.string()).Executar();
  EXPECT_GT(gravado, 1024u * 1024u);
  EXPECT_EQ(testing_zip::ReadZipFile(arquivo.string()).size(), static_cast<std::size_t>(kNotas));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);  // the database and the zip
}

#include "support/heap_do_asan.h"

#if defined(__GLIBC__) && !NFCE_HEAP_DO_ASAN
// The process's resident memory and the bytes its allocator hands out, in bytes.
struct MemoriaDoProcesso {
  double residente = 0, em_uso = 0;
  static MemoriaDoProcesso Agora() {
    MemoriaDoProcesso m;
    std::ifstream status("/proc/self/status");
    for (std::string linha; std::getline(status, linha);)
      if (linha.rfind("VmRSS:", 0) == 0) m.residente = std::stod(linha.substr(6)) * 1024;
    const struct mallinfo2 info = mallinfo2();
    m.em_uso = static_cast<double>(info.uordblks + info.hblkhd);
    return m;
  }
};
#endif

// An export reads and compresses megabytes of XML (through ODBC the SQLite driver
// holds the whole result first); once it ends the process keeps what it still
// uses, the notes of the summary, and the memory the run freed goes back to the
// system rather than staying resident for the rest of the day.
TEST_P(DownloadXml, AfterTheExportOnlyWhatIsStillInUseStaysResident) {
#if !defined(__GLIBC__) || NFCE_HEAP_DO_ASAN
  GTEST_SKIP() << "read where the process uses the system's allocator (a release build)";
#else
  constexpr int kNotas = 1000;
  std::minstd_rand aleatorio(11);
  {
    db::Transaction notas(*direct_);
    for (int n = 1; n <= kNotas; ++n) InserirNota({.numero = n});
    notas.Commit();
  }
  {
    db::Transaction conteudos(*hub_->Connection()->Connection());
    for (int n = 1; n <= kNotas; ++n) {
      std::string texto(24 * 1024, ' ');
      for (auto& c : texto) c = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[aleatorio() % 64];
      Conteudo("CHAVE" + std::to_string(n), "<nfeProc>" + texto + "</nfeProc>");
    }
    conteudos.Commit();
  }
  service_->FileName((dir_.path() / "notas.zip").string());
  // The set-up's freed memory goes first, so the export cannot hide in it.
  base::ReturnFreeMemory();
  const MemoriaDoProcesso antes = MemoriaDoProcesso::Agora();
  service_->Executar();
  const MemoriaDoProcesso depois = MemoriaDoProcesso::Agora();
  ASSERT_EQ(service_->QuantidadeAutorizadas(), kNotas);
  const double livre_residente = (depois.residente - antes.residente) - (depois.em_uso - antes.em_uso);
  EXPECT_LT(livre_residente, 4.0 * 1024 * 1024)
      << "resident " << (depois.residente - antes.residente) << " bytes more, in use "
      << (depois.em_uso - antes.em_uso);
#endif
}

TEST_P(DownloadXml, AnXmlThatCannotBeDecodedStopsTheExportNamingItsKey) {
  for (int n = 1; n <= 3; ++n) {
    InserirNota({.numero = n});
    Conteudo("CHAVE" + std::to_string(n), "<nfeProc n=\"" + std::to_string(n) + "\"/>");
  }
  const auto arquivo = dir_.path() / "notas.zip";
  service_->FileName(arquivo.string()).Executar();
  const std::string anterior = base::ReadFileBytes(arquivo);

  Exec("update nfce_notaeletronica_content set xmlContent64 = 'PG5mZVByb2M+*' where chaveEletronica = 'CHAVE2'");
  try {
    service_->Executar();
    ADD_FAILURE() << "the export went on";
  } catch (const base::Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Não foi possível decodificar o XML armazenado da chave CHAVE2: o conteúdo não está em Base64.");
  }
  EXPECT_EQ(base::ReadFileBytes(arquivo), anterior);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
}

// The archive says its names are UTF-8, and readers that hold it to that (Python's
// zipfile, Java's ZipFile) refuse every entry of an archive with one name that is
// not: series the database holds in bytes that are no UTF-8 character still give
// valid names.
TEST_P(DownloadXml, EveryEntryNameIsValidUtf8WhateverBytesTheSeriesHolds) {
  const std::string series[] = {"\xED\xA0\x80", "S\xE9rie", "Série", "1"};
  int numero = 0;
  for (const auto& serie : series) {
    InserirNota({.numero = ++numero, .serie = serie});
    Conteudo("CHAVE" + std::to_string(numero), "<nfeProc/>");
  }
  const auto arquivo = dir_.path() / "series.zip";
  service_->FileName(arquivo.string()).Executar();
  std::vector<std::string> nomes;
  for (const auto& e : testing_zip::ReadZipFile(arquivo.string())) {
    EXPECT_TRUE(base::IsValidUtf8(e.raw_name)) << e.raw_name;
    nomes.push_back(e.raw_name);
  }
  EXPECT_EQ(nomes, (std::vector<std::string>{"%ED%A0%80/CHAVE1.xml", "S%E9rie/CHAVE2.xml", "Série/CHAVE3.xml",
                                             "1/CHAVE4.xml"}));
}

// A series no zip name can hold, or that would give a folder (or a key that would
// give a file) whose name no disk the archive is extracted on accepts, ends the
// export; the message says which note, and the earlier file and the folder are left
// as they were.
TEST_P(DownloadXml, ASeriesTooLongForAZipNameEndsTheExportNamingTheNote) {
  struct Caso {
    std::string serie, chave, recusa;
  } casos[] = {
      {std::string(70000, '9'), "", "nome grande demais (70011 bytes; o zip aceita até 65535)"},
      {std::string(256, 'A'), "",
       "nome grande demais (uma pasta de 256 bytes; ao extrair o zip, cada pasta ou arquivo pode ter até 255)"},
      // Each ":" is written %3A in the folder's name.
      {std::string(86, ':'), "",
       "nome grande demais (uma pasta de 258 bytes; ao extrair o zip, cada pasta ou arquivo pode ter até 255)"},
      {"1", "CHAVE2" + std::string(250, '0'),
       "nome grande demais (um arquivo de 260 bytes; ao extrair o zip, cada pasta ou arquivo pode ter até 255)"},
  };
  const auto arquivo = dir_.path() / "notas.zip";
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.recusa);
    Exec("delete from nfce_notaeletronica");
    InserirNota({.numero = 1});
    InserirNota({.numero = 2, .chave = caso.chave, .serie = caso.serie});
    Conteudo("CHAVE1", "<nfeProc/>");
    Conteudo(caso.chave.empty() ? "CHAVE2" : caso.chave, "<nfeProc/>");
    base::WriteFileAtomic(arquivo, "anterior");
    try {
      service_->FileName(arquivo.string()).Executar();
      ADD_FAILURE() << "the export went on";
    } catch (const base::Exception& e) {
      EXPECT_EQ(std::string(e.what()), "Erro ao gerar o arquivo zip: " + caso.recusa + " para a nota 2, chave " +
                                           (caso.chave.empty() ? "CHAVE2" : caso.chave.substr(0, 60)) +
                                           ". Corrija a série ou a chave da nota na base de dados.");
    }
    EXPECT_EQ(base::ReadFileBytes(arquivo), "anterior");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
  }
  // The longest names a disk accepts go in.
  Exec("delete from nfce_notaeletronica");
  InserirNota({.numero = 1, .chave = std::string(251, 'K'), .serie = std::string(255, 'A')});
  Conteudo(std::string(251, 'K'), "<nfeProc/>");
  service_->FileName(arquivo.string()).Executar();
  const auto entradas = testing_zip::ReadZipFile(arquivo.string());
  ASSERT_EQ(entradas.size(), 1u);
  EXPECT_EQ(entradas[0].name, std::string(255, 'A') + "/" + std::string(251, 'K') + ".xml");
}

TEST_P(DownloadXml, PendingCountsAddBothEnvironmentsAndBothDeadLetterTables) {
  InserirNota({.numero = 1, .situacao = "CONTINGENCIA", .forma = "OFFLINE"});
  InserirNota({.numero = 2, .situacao = "ERRO", .ambiente = "HOMOLOGACAO", .forma = "OFFLINE"});
  InserirNota({.numero = 3, .situacao = "ERRO"});
  InserirNota({.numero = 4, .data = dia_ - 1, .situacao = "CONTINGENCIA", .forma = "OFFLINE"});
  EXPECT_EQ(service_->QuantidadePendentesContingencia(), 2);

  for (const char* tabela : {"nfce_mensagem_morta", "nfce_mensagemcloud_morta", "nfce_mensagemcloud_morta"})
    Exec(std::string("insert into ") + tabela + " (IdEmpresa, Mensagem) values (?, '{}')",
         {db::Value::Str(kEmpresaABraces)});
  Exec("insert into nfce_mensagem_morta (IdEmpresa, Mensagem) values (?, '{}')", {db::Value::Str(kEmpresaB)});
  EXPECT_EQ(service_->QuantidadeMensagensMortas(), 3);
  // The shared dead-letter DAO is left on the cloud table.
  EXPECT_EQ(factory_->IdEmpresa(kEmpresaA).MensagemMorta()->Quantidade(), 2);
}

TEST_P(DownloadXml, ControllerKeepsOneFacadeAndOneServiceWiredToItsHub) {
  auto controller = app::NewOstrelController();
  auto facade = controller->Service();
  EXPECT_EQ(facade, controller->Service());
  auto servico = facade->DownloadXml();
  EXPECT_EQ(servico, facade->DownloadXml());
  EXPECT_EQ(controller->DAO(), controller->DAO());

  // The service works on the controller's hub: its log reaches the hub's callback.
  controller->Components()->Connection(app::TOstrelComponentsConnection::New(dbtest::ParamsFor(GetParam(), file_)));
  std::vector<std::string> linhas;
  controller->Components()->Log()->OnLog([&](const std::string& l) { linhas.push_back(l); });
  servico->IdEmpresa(kEmpresaA).DataInicio(dia_).DataFim(dia_).FileName((dir_.path() / "c.zip").string());
  servico->Executar();
  EXPECT_FALSE(linhas.empty());
  // Settings made for one click are still there at the next.
  linhas.clear();
  facade->DownloadXml()->Executar();
  EXPECT_TRUE(std::find(linhas.begin(), linhas.end(), "Salvando arquivo em " + (dir_.path() / "c.zip").string()) !=
              linhas.end());
}

INSTANTIATE_TEST_SUITE_P(Backends, DownloadXml, ::testing::Values(db::Backend::SQLite, db::Backend::ODBC),
                         dbtest::BackendName);
// The archive's writing does not depend on the backend; several MB of XML are slow
// to move through the ODBC driver in a sanitized build.
INSTANTIATE_TEST_SUITE_P(Backends, DownloadXmlStreaming, ::testing::Values(db::Backend::SQLite), dbtest::BackendName);

}  // namespace
}  // namespace daotest

// fuzz-seeds: tests/fuzz/seeds/xml_armazenado/*
// The stored XML of a note as the export reads it from the database: Base64 in MIME
// lines, decoded in one pass with the XML's own line breaks dropped, then taken as
// UTF-8 unless it declares another encoding. The first byte says what the rest is:
// even, the stored column as it is; odd, an XML that the target stores the way the
// program does. The fast decoder gives what the tests' plain decoder gives;
// dropping line breaks drops exactly those; and, when the second bit is set, the note
// goes through the database: a stored text that is not Base64 fails naming the key, a
// document that declares another encoding comes back byte for byte, any other comes
// back as UTF-8 (Windows-1252 only where the bytes are not UTF-8); and what the tasks
// read of it is UTF-8 under UTF-8's declaration, or a refusal to read a text whose
// characters cannot be read (a null character, an encoding not read). The reader of
// a stored XML's encoding gives UTF-8 text without a null character, and bytes that
// are UTF-8 throughout and open with no byte-order mark as they are.
#include <algorithm>
#include <optional>

#include "app/core/components.h"
#include "app/dao/daos.h"
#include "app/dao/sqlite_schema.h"
#include "app/db/database.h"
#include "base/base64.h"
#include "base/text.h"
#include "base/text_file.h"
#include "fuzz.h"
#include "tests/support/base64_simples.h"

namespace {

constexpr const char* kEmpresa = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
constexpr const char* kChave = "35240512345678000195650010000000101000000107";

std::string SemQuebras(std::string texto) {
  std::erase_if(texto, [](char c) { return c == '\r' || c == '\n'; });
  return texto;
}

bool ComMarca(std::string_view xml) {
  return xml.starts_with("\xEF\xBB\xBF") || xml.starts_with("\xFF\xFE") || xml.starts_with("\xFE\xFF");
}

// What alone may make a stored XML unreadable: a null byte, or a declared encoding.
bool Ilegivel(std::string_view xml) {
  return xml.find('\0') != std::string_view::npos || !base::XmlDeclaredEncoding(xml).empty();
}

struct Banco {
  std::shared_ptr<db::Connection> direta;
  std::shared_ptr<app::IOstrelDAONotaEletronica> notas;
};

Banco& BancoLocal() {
  static Banco* banco = [] {
    const auto arquivo = fuzz::TempDir() / "local.db";
    db::ConnectionParams params;
    params.backend = db::Backend::SQLite;
    params.file = arquivo.string();
    params.create_if_missing = true;
    auto* b = new Banco();  // the process's for its lifetime
    b->direta = db::CreateConnection(params);
    b->direta->Connect();
    app::CreateLocalSchema(*b->direta);
    b->direta->Execute({"insert into nfce_notaeletronica_content (idEmpresa, chaveEletronica, xmlContent64)"
                        " values (?, ?, '')",
                        {db::Value::Str(kEmpresa), db::Value::Str(kChave)}});
    auto hub = app::TOstrelComponents::New();
    hub->Connection(app::TOstrelComponentsConnection::New(params));
    b->notas = app::NewOstrelDAONotaEletronica(hub);
    b->notas->IdEmpresa(kEmpresa);
    return b;
  }();
  return *banco;
}

// The note's stored column through the database: what a reader of it gets.
std::string Armazenar(const std::string& coluna) {
  Banco& banco = BancoLocal();
  banco.direta->Execute({"update nfce_notaeletronica_content set xmlContent64 = ?", {db::Value::Str(coluna)}});
  auto linhas = banco.direta->Open({"select xmlContent64 from nfce_notaeletronica_content", {}});
  linhas->First();
  return linhas->FieldByName("xmlContent64").AsString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t forma = in.Byte();
  const std::string coluna = forma & 1 ? base::EncodeBase64Lines(in.Rest()) : std::string(in.Rest());

  std::string esperado, comQuebras, semQuebras;
  const bool valido = testbase64::Decodificar(coluna, esperado);
  FUZZ_CHECK(base::TryDecodeBase64(coluna, comQuebras) == valido);
  FUZZ_CHECK(base::TryDecodeBase64DroppingLineBreaks(coluna, semQuebras) == valido);
  if (valido) {
    FUZZ_CHECK(comQuebras == esperado);
    FUZZ_CHECK(semQuebras == SemQuebras(esperado));
  }
  if (forma & 1) FUZZ_CHECK(valido && comQuebras == in.Rest());
  if (valido) {
    try {
      const std::string lido = base::XmlBytesToUtf8(semQuebras);
      FUZZ_CHECK(base::IsValidUtf8(lido) && lido.find('\0') == std::string::npos);
      if (!ComMarca(semQuebras) && base::IsValidUtf8(semQuebras)) FUZZ_CHECK(lido == semQuebras);
    } catch (const base::EXmlEncodingError&) {
      FUZZ_CHECK(Ilegivel(semQuebras));
    }
  }

  if (!(forma & 2)) return 0;
  const std::string lida = Armazenar(coluna);
  std::string bruto;
  if (!testbase64::Decodificar(lida, bruto)) {
    try {
      (void)BancoLocal().notas->XmlStreamPorChave(kChave);
      FUZZ_CHECK(!"a stored text that is not Base64 was exported");
    } catch (const base::Exception& e) {
      FUZZ_CHECK(e.Message().find(kChave) != std::string::npos);
    }
    return 0;
  }
  const std::optional<std::string> exportado = BancoLocal().notas->XmlStreamPorChave(kChave);
  const std::string xml = SemQuebras(bruto);
  // Blank content, and only that, is no XML.
  const bool emBranco =
      std::none_of(xml.begin(), xml.end(), [](char c) { return static_cast<unsigned char>(c) > ' '; });
  FUZZ_CHECK(exportado.has_value() != emBranco);
  if (!exportado) return 0;
  if (base::XmlDeclaresOtherEncoding(xml)) {
    FUZZ_CHECK(*exportado == bruto);
  } else {
    FUZZ_CHECK(*exportado == (base::IsValidUtf8(xml) ? xml : base::DecodeUtf8OrCp1252(xml)));
  }
  // What the tasks read to send or compare: UTF-8 text without line breaks, under a
  // declaration of UTF-8 when the document made one of another encoding.
  std::string texto;
  try {
    texto = BancoLocal().notas->XmlPorChave(kChave);
  } catch (const base::EXmlEncodingError&) {
    FUZZ_CHECK(Ilegivel(bruto));
    return 0;
  }
  FUZZ_CHECK(base::IsValidUtf8(texto));
  FUZZ_CHECK(texto.find_first_of("\r\n") == std::string::npos);
  const bool utf16 = base::StartsStr("\xFF\xFE", bruto) || base::StartsStr("\xFE\xFF", bruto);
  if (!utf16 && base::XmlDeclaresOtherEncoding(bruto))
    FUZZ_CHECK(base::StartsStr("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", texto));
  return 0;
}

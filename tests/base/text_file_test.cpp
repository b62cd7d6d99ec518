// The one reader of an XML document's encoding: what its byte-order mark, its bytes
// and its declaration say it is, and when its characters cannot be read at all.
#include "base/text_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/utf16_bytes.h"

namespace base {
namespace {

using testutf16::Bytes;

TEST(XmlEncoding, IsWhatTheMarkTheBytesOrTheDeclarationSay) {
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
  struct Caso {
    const char* nome;
    std::string bytes;
    std::optional<std::string> texto;  // none: the characters cannot be read
    bool declara_utf8, declara_outra;
  };
  const Caso casos[] = {
      // A byte-order mark decides, whatever the declaration says.
      {"UTF-8 mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>ç</a>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>ç</a>", true, false},
      {"UTF-8 mark, Latin-1 declared", "\xEF\xBB\xBF" + latin1 + "<a>ç</a>", latin1 + "<a>ç</a>", false, false},
      {"UTF-16 mark, little-endian", Bytes(u"<?xml encoding=\"UTF-16\"?><a>\u00E7\u20AC</a>", false),
       "<?xml encoding=\"UTF-16\"?><a>ç€</a>", false, true},
      {"UTF-16 mark, big-endian, no declaration", Bytes(u"<a>\u00E3</a>", true), "<a>ã</a>", false, true},
      {"UTF-16 mark, a lone surrogate", Bytes(std::u16string(u"<a>") + char16_t(0xD83D) + u"</a>", false),
       "<a>\uFFFD</a>", false, true},
      // Declared single-byte encodings, read as declared.
      {"Latin-1, its 0x80-0x9F", latin1 + "<a>\xC7\x80\x93\x9F</a>", latin1 + "<a>Ç\u0080\u0093\u009F</a>", false,
       true},
      {"latin1 that mentions utf-8 further on", "<?xml version=\"1.0\" encoding=\"latin1\"?><!--utf-8--><a>\x93</a>",
       "<?xml version=\"1.0\" encoding=\"latin1\"?><!--utf-8--><a>\u0093</a>", false, true},
      {"Windows-1252", " <?xml version='1.0' encoding = 'windows-1252' ?>\r\n<a>\x80\x93\xE7</a>",
       " <?xml version='1.0' encoding = 'windows-1252' ?>\r\n<a>€“ç</a>", false, true},
      {"ISO-8859-15", "<?xml version=\"1.0\" encoding=\"iso-8859-15\"?><a>\xA4\xBD\xE7</a>",
       "<?xml version=\"1.0\" encoding=\"iso-8859-15\"?><a>€œç</a>", false, true},
      // UTF-8 throughout is UTF-8, whatever the declaration: text that came through a
      // database as UTF-8 keeps its original declaration.
      {"UTF-8 under a Latin-1 declaration", latin1 + "<a>AÇÃO</a>", latin1 + "<a>AÇÃO</a>", false, true},
      {"ASCII under a UTF-16 declaration", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>",
       "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", false, true},
      // UTF-8 declared, or nothing: the bytes that are not UTF-8 are Windows-1252.
      {"UTF-8 declared, a stray byte", "<?xml version='1.0' encoding='utf8'?><a>ç\x93</a>",
       "<?xml version='1.0' encoding='utf8'?><a>ç“</a>", true, false},
      {"no declaration, Windows-1252 bytes", "<a>\xE7\x80</a>", "<a>ç€</a>", false, false},
      {"declaration without encoding", "<?xml version=\"1.0\"?><a>\xE7</a>", "<?xml version=\"1.0\"?><a>ç</a>", false,
       false},
      {"an encoding attribute outside the declaration", "<a encoding=\"ISO-8859-1\">\xE7</a>",
       "<a encoding=\"ISO-8859-1\">ç</a>", false, false},
      {"a declaration that never ends", latin1.substr(0, latin1.size() - 2) + "<a>\xE7</a>",
       latin1.substr(0, latin1.size() - 2) + "<a>ç</a>", false, false},
      {"another instruction in front", "<?xml-stylesheet encoding=\"ISO-8859-1\"?><a>\x93</a>",
       "<?xml-stylesheet encoding=\"ISO-8859-1\"?><a>“</a>", false, false},
      // Characters that cannot be read.
      {"UTF-16 without its mark, little-endian", Bytes(u"<?xml version=\"1.0\"?><a>\u00E7</a>", false, false),
       std::nullopt, false, false},
      {"UTF-16 without its mark, big-endian", Bytes(u"<a>x</a>", true, false), std::nullopt, false, false},
      {"UTF-32 with its mark", std::string("\xFF\xFE\0\0<\0\0\0", 8), std::nullopt, false, true},
      {"an encoding not read", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x82\xA0</a>", std::nullopt, false,
       true},
      {"an encoding not read, but UTF-8 throughout", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>ç</a>",
       "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>ç</a>", false, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(XmlDeclaresUtf8(c.bytes), c.declara_utf8);
    EXPECT_EQ(XmlDeclaresOtherEncoding(c.bytes), c.declara_outra);
    if (c.texto) {
      EXPECT_EQ(XmlBytesToUtf8(c.bytes), *c.texto);
    } else {
      EXPECT_THROW(XmlBytesToUtf8(c.bytes), EXmlEncodingError);
    }
  }
}

// A stored document comes back as UTF-8 under a declaration that says so: what its
// byte-order mark or its bytes and declaration say, never UTF-8 text under a
// declaration of another encoding, which any parser would then misread.
TEST(XmlEncoding, ADocumentIsReadAsItsBytesAndDeclarationSayUnderUtf8s) {
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const struct {
    std::string bytes, texto;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>A\xC7\xC3O</a>", utf8 + "<a>AÇÃO</a>"},
      {" <?xml version='1.0' encoding='windows-1252'?>\r\n<a>\x80</a>", utf8 + "\r\n<a>€</a>"},
      {Bytes(u"<?xml encoding=\"UTF-16\"?><a>\u00C7\r\n\u010A</a>", false), utf8 + "<a>Ç\r\nĊ</a>"},
      {Bytes(u"<a>\u00E3</a>", true), "<a>ã</a>"},
      // A lone surrogate.
      {Bytes(std::u16string(u"<a>") + char16_t(0xD83D) + u"</a>", false), "<a>\uFFFD</a>"},
      // Text that came through a database as UTF-8 keeps its characters.
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>AÇÃO</a>", utf8 + "<a>AÇÃO</a>"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>ç</a>", utf8 + "<a>ç</a>"},
      {"<?xml version=\"1.0\"?><a>\xE7</a>", "<?xml version=\"1.0\"?><a>ç</a>"},
      {"<a>\xE7</a>", "<a>ç</a>"},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlBytesToUtf8Document(c.bytes), c.texto) << c.bytes;
}

// A document that goes out whole keeps the bytes of another encoding it names; any
// other comes as UTF-8 and nothing else changes in it (its byte-order mark neither).
TEST(XmlEncoding, AWholeDocumentKeepsTheBytesOfAnotherEncoding) {
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
  const struct {
    const char* nome;
    std::string bytes;
    std::optional<std::string> texto;  // none: its own bytes go
  } casos[] = {
      {"UTF-8", "<?xml version=\"1.0\"?>\r\n<a>ç</a>", "<?xml version=\"1.0\"?>\r\n<a>ç</a>"},
      {"UTF-8 mark", "\xEF\xBB\xBF<a>ç</a>", "\xEF\xBB\xBF<a>ç</a>"},
      {"UTF-8 declared, a stray byte", "<?xml version='1.0' encoding='utf8'?><a>\x93</a>",
       "<?xml version='1.0' encoding='utf8'?><a>“</a>"},
      {"no declaration, Windows-1252 bytes", "<a>\xE7\x80</a>", "<a>ç€</a>"},
      {"Latin-1 declared", latin1 + "<a>\xE7</a>", std::nullopt},
      {"Latin-1 declared, UTF-8 bytes", latin1 + "<a>ç</a>", std::nullopt},
      {"UTF-16 mark", Bytes(u"<a>\u00E3</a>", false), std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(XmlUtf8UnlessOtherEncoding(c.bytes), c.texto) << c.nome;
}

}  // namespace
}  // namespace base

#include "base/text.h"

#include <gtest/gtest.h>

#include "base/exceptions.h"

namespace base {
namespace {

TEST(Text, TrimRemovesEverythingAtOrBelowBlank) {
  EXPECT_EQ(Trim("\t\r\n \x01 abc \x1f\n"), "abc");
  EXPECT_EQ(Trim("  "), "");
  EXPECT_EQ(TrimLeft("  a  "), "a  ");
  EXPECT_EQ(TrimRight("  a  "), "  a");
  // Bytes of multi-byte characters are above blank and stay.
  EXPECT_EQ(Trim(" São "), "São");
}

TEST(Text, DigitsAndLettersFilters) {
  EXPECT_EQ(SomenteNumeros("12.345.678/0001-95"), "12345678000195");
  EXPECT_EQ(SomenteNumeros("ISENTO"), "");
  EXPECT_EQ(SomenteLetrasNumeros("../Série 1_A"), "Srie1A");
  EXPECT_TRUE(IsAllDigits("0123"));
  EXPECT_FALSE(IsAllDigits(""));
  EXPECT_FALSE(IsAllDigits("12a"));
}

TEST(Text, PadOrCutCountsCharactersNotBytes) {
  struct Case {
    std::string in;
    int width;
    std::string left, right;
  } cases[] = {
      {"12", 5, "00012", "12000"},
      {"123456", 3, "123", "123"},
      {"Ação", 6, "00Ação", "Ação00"},
      {"Ação", 2, "Aç", "Aç"},
      {"x", 0, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PadLeft(c.in, c.width, '0'), c.left) << c.in;
    EXPECT_EQ(PadRight(c.in, c.width, '0'), c.right) << c.in;
  }
  EXPECT_EQ(IntToStrZero(42, 5), "00042");
  EXPECT_EQ(IntToStrZero(-42, 4), "-0042");
}

TEST(Text, CaseInsensitiveAsciiCompare) {
  EXPECT_TRUE(SameText("RecepcaoEvento", "recepcaoevento"));
  EXPECT_FALSE(SameText("abc", "abcd"));
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_EQ(CompareText("ABC", "abc"), 0);
  EXPECT_TRUE(StartsText("utf-8", "UTF-8 text"));
  EXPECT_TRUE(ContainsText("Nota não encontrada", "ENCONTRADA"));
  EXPECT_EQ(Pos("b", "abcb"), 2u);
  EXPECT_EQ(Pos("b", "abcb", 3), 4u);
  EXPECT_EQ(Pos("z", "abc"), 0u);
}

TEST(Text, Utf8LengthAndCopy) {
  EXPECT_EQ(Utf8Length("Ação"), 4u);
  EXPECT_EQ(Utf8Length("€"), 1u);
  EXPECT_EQ(Utf8Copy("Ação fiscal", 2, 3), "ção");
  EXPECT_TRUE(IsValidUtf8("Ação"));
  EXPECT_FALSE(IsValidUtf8("A\xE7\xE3o"));
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));  // overlong
}

// ASCII is passed over a word at a time: a sequence that is valid or broken must be
// judged so wherever it falls in or after such a run, and at the very end.
TEST(Text, Utf8CheckFindsASequenceAtAnyOffsetOfAnAsciiRun) {
  const struct {
    std::string sequence;
    bool valid;
  } cases[] = {
      {"\xC3\xA7", true},          {"\xE2\x82\xAC", true}, {"\xF0\x9F\x98\x80", true},
      {"\xE7", false},              {"\xC0\x80", false},     {"\xED\xA0\x80", false},  // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\x80", false},              {"\xE2\x82", false},     // cut short
  };
  for (const auto& c : cases)
    for (std::size_t before = 0; before < 20; ++before)
      for (std::size_t after : {0u, 1u, 7u, 8u, 9u}) {
        const std::string text = std::string(before, 'a') + c.sequence + std::string(after, 'b');
        EXPECT_EQ(IsValidUtf8(text), c.valid) << before << " " << after;
        // A valid sequence followed by a broken one further on.
        if (c.valid) {
          EXPECT_FALSE(IsValidUtf8(text + std::string(before, 'c') + "\xFF"));
        }
      }
}

// A reader of text that arrives in pieces must tell a sequence cut by the end of what
// it holds (more bytes may make it whole) from one broken at a byte it already has: the
// bytes a sequence could begin with are counted up to the first that none could hold.
TEST(Text, AByteSequenceThatIsNoUtf8TellsTheFirstByteThatCannotStandThere) {
  const struct {
    std::string bytes;
    std::size_t tamanho, bons;
  } cases[] = {
      {"a", 1, 0},
      {"\xC3\xA7", 2, 0},
      {"\xF0\x9F\x98\x80", 4, 0},
      {"\xC3", 0, 1},              // cut
      {"\xF0\x9F\x98", 0, 3},      // cut
      {"\xC3(", 0, 1},             // broken at its second byte
      {"\xE0\x80\x80", 0, 1},      // overlong
      {"\xED\xA0\x80", 0, 1},      // surrogate
      {"\xF4\x90\x80\x80", 0, 1},  // past U+10FFFF
      {"\xE2\x82(", 0, 2},
      {"\x80", 0, 0},
      {"\xC0\x80", 0, 0},
      {"\xF5\x80\x80\x80", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::size_t bons = 99;
    EXPECT_EQ(Utf8SequenceLength(c.bytes, 0, &bons), c.tamanho);
    if (c.tamanho == 0) {
      EXPECT_EQ(bons, c.bons);
    }
    // Read one byte in, the same.
    EXPECT_EQ(Utf8SequenceLength("x" + c.bytes, 1), c.tamanho);
  }
}

TEST(Text, Utf16ToAndFromUtf8) {
  EXPECT_EQ(Utf8ToUtf16("Ação €"), u"Ação €");
  EXPECT_EQ(Utf16ToUtf8(u"Ação €"), "Ação €");
  // Outside the basic plane: a surrogate pair each way.
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), std::u16string({0xD83D, 0xDE00}));
  EXPECT_EQ(Utf16ToUtf8(std::u16string({0xD83D, 0xDE00})), "\xF0\x9F\x98\x80");
  // A lone surrogate is kept as its own code point, not dropped.
  EXPECT_EQ(Utf16ToUtf8(std::u16string({u'a', 0xD83D, u'b'})), "a\xED\xA0\xBD" "b");
}

// Every kind of unit wherever the ASCII runs, read eight or sixteen units at a time,
// may meet it: at each offset of a run, and as a run's last unit. Valid text goes back to
// the same units; a lone surrogate's bytes are not UTF-8 and cannot.
TEST(Text, Utf16ToUtf8AtEveryOffsetOfAnAsciiRun) {
  const struct {
    std::u16string unidades;
    std::string utf8;
    bool volta;
  } cases[] = {
      {u"\u00E7", "ç", true},
      {u"\u007F", "\x7F", true},
      {u"\u0080", "\xC2\x80", true},
      {u"\u07FF", "\xDF\xBF", true},
      {u"\u0800", "\xE0\xA0\x80", true},
      {u"\uFFFD", "\xEF\xBF\xBD", true},
      {u"\uFFFF", "\xEF\xBF\xBF", true},
      {std::u16string({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80", true},
      {std::u16string({0xDBFF, 0xDFFF}), "\xF4\x8F\xBF\xBF", true},
      {std::u16string({u'\0'}), std::string(1, '\0'), true},
      {std::u16string({0xD83D}), "\xED\xA0\xBD", false},                     // a high surrogate alone
      {std::u16string({0xDE00}), "\xED\xB8\x80", false},                     // a low one alone
      {std::u16string({0xDE00, 0xD83D}), "\xED\xB8\x80\xED\xA0\xBD", false},  // the two the wrong way round
      {std::u16string({0xD83D, u'x'}), "\xED\xA0\xBDx", false},
  };
  for (const auto& c : cases)
    for (std::size_t antes : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 31u, 32u, 33u})
      for (std::size_t depois : {0u, 1u, 4u, 7u, 8u, 15u, 16u, 17u}) {
        const std::u16string unidades = std::u16string(antes, u'a') + c.unidades + std::u16string(depois, u'b');
        const std::string esperado = std::string(antes, 'a') + c.utf8 + std::string(depois, 'b');
        EXPECT_EQ(Utf16ToUtf8(unidades), esperado) << c.utf8 << " after " << antes << ", before " << depois;
        if (c.volta) {
          EXPECT_EQ(Utf8ToUtf16(esperado), unidades) << c.utf8 << " after " << antes;
        }
      }
}

// The text is written once, into a block of its own size: a long cell read from the
// database is kept as it came, without room to spare behind it.
TEST(Text, Utf16ToUtf8WritesALongTextIntoOneBlockOfItsSize) {
  std::u16string unidades;
  std::string esperado;
  for (int i = 0; i < 5000; ++i) {
    unidades += u"Configura\u00E7\u00F5es \u20AC ";
    unidades += std::u16string({0xD83D, 0xDE00});
    esperado += "Configurações € 😀";
  }
  const std::string utf8 = Utf16ToUtf8(unidades);
  EXPECT_EQ(utf8, esperado);
  EXPECT_EQ(utf8.capacity(), utf8.size());
  const std::string ascii = Utf16ToUtf8(std::u16string(100000, u'Q'));
  EXPECT_EQ(ascii, std::string(100000, 'Q'));
  EXPECT_EQ(ascii.capacity(), ascii.size());
}

TEST(Text, LineBreaks) {
  EXPECT_EQ(CrlfLines("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd\r\n");
  EXPECT_EQ(CrlfLines("a\n\n"), "a\r\n\r\n");
  EXPECT_EQ(CrlfLines(""), "");
  EXPECT_EQ(RemoveLineBreaks("<a>\r\n<b/>\n</a>\r"), "<a><b/></a>");
}

TEST(Text, Windows1252ToAndFromUtf8) {
  const std::string latin = "A\xE7\xE3o";  // "Ação" in Windows-1252
  EXPECT_EQ(Cp1252ToUtf8(latin), "Ação");
  EXPECT_EQ(Cp1252ToUtf8("\x80\x96\x93"), "€–“");
  // A byte on its own; the five bytes the code page leaves undefined are the C1
  // controls of their value.
  EXPECT_EQ(Cp1252ByteToUtf8('a'), "a");
  EXPECT_EQ(Cp1252ByteToUtf8(0x80), "€");
  EXPECT_EQ(Cp1252ByteToUtf8(0x81), "\xC2\x81");
  EXPECT_EQ(Cp1252ByteToUtf8(0xE9), "é");
  EXPECT_EQ(Utf8ToCp1252("Ação €"), "A\xE7\xE3o \x80");
  EXPECT_EQ(Utf8ToCp1252("日"), "?");
  // Mixed input: valid UTF-8 kept, stray Windows-1252 bytes converted.
  EXPECT_EQ(DecodeUtf8OrCp1252("Ação e A\xE7\xE3o"), "Ação e Ação");
  EXPECT_EQ(DecodeUtf8OrCp1252("Ação"), "Ação");
  EXPECT_EQ(StripUtf8Bom("\xEF\xBB\xBF{}"), "{}");
}

TEST(Text, XmlEntities) {
  EXPECT_EQ(XmlEncode("a<b & \"c\" 'd'>"), "a&lt;b &amp; &quot;c&quot; &#39;d&#39;&gt;");
  EXPECT_EQ(XmlDecode("a&lt;b &amp;amp; &#231;&#xE3; &bogus; & x"), "a<b &amp; çã &bogus; & x");
  EXPECT_EQ(XmlDecode(XmlEncode("Ação & <x>")), "Ação & <x>");
}

TEST(Text, IntegerAndFloatConversionsIgnoreLocale) {
  EXPECT_EQ(StrToInt(" 42 "), 42);
  EXPECT_EQ(StrToInt("-7"), -7);
  EXPECT_THROW(StrToInt("4a"), EConvertError);
  EXPECT_THROW(StrToInt(""), EConvertError);
  EXPECT_THROW(StrToInt("3000000000"), EConvertError);
  EXPECT_EQ(StrToIntDef("x", 9), 9);
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_DOUBLE_EQ(StrToFloat("25.9"), 25.9);
  EXPECT_DOUBLE_EQ(StrToFloat("25,9", ','), 25.9);
  EXPECT_THROW(StrToFloat("25,9"), EConvertError);
  EXPECT_THROW(StrToFloat("nan"), EConvertError);
}

TEST(Text, TextBetweenMarkers) {
  EXPECT_EQ(TextBetween("<a><b>x</b></a>", "<b>", "</b>"), "x");
  EXPECT_EQ(TextBetween("<a>", "<b>", "</b>"), "");
  EXPECT_EQ(ReplaceAllText("aXbxc", "x", "-"), "a-b-c");
  EXPECT_EQ(Split("a;;b", ';'), (std::vector<std::string>{"a", "", "b"}));
}

}  // namespace
}  // namespace base

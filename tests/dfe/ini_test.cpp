/*
 * Tests the INI store TDUDeIni and the line splitter LinhasDeTexto. Lookups of sections and keys
 * ignore case, while stored names keep the spelling they were first given. Typed reads fall back
 * to the caller's default when text does not parse. Written text uses CRLF line ends and reads
 * back to the same text. Saved files get owner-only permissions, and a missing file loads as
 * empty.
 */
#include "dfe/ini.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.h"
#include "support/pki.h"

namespace {

// Comment lines, lines before any section, lines without "=" and lines with an empty key are
// dropped. A key repeated in another case keeps its first value. A repeated section in another
// case continues the first one.
TEST(Ini, ReadsSectionsAndKeysWithoutRegardToCaseTrimmingValues) {
  TDUDeIni ini;
  ini.CarregarTexto(
      "; comment\r\n"
      "orphan=before any section\r\n"
      "[NFCe_SP_P]\r\n"
      "  NFeAutorizacao_4.00 =  https://127.0.0.1/aut  \r\n"
      "\r\n"
      "line without equals\r\n"
      "=no key\r\n"
      "NfeAutorizacao_4.00=second value is ignored\r\n"
      "[Outra]\n"
      "Usar=NFCe_SP_P\n"
      "[nfce_sp_p]\n"
      "URL-QRCode=https://127.0.0.1/qr?x=1=2\n");

  // Sections are listed in order of first appearance and with their first spelling, so "nfce_sp_p"
  // merges into "NFCe_SP_P".
  EXPECT_EQ(ini.Secoes(), (std::vector<std::string>{"NFCe_SP_P", "Outra"}));
  EXPECT_TRUE(ini.SecaoExiste("nfce_sp_P"));
  EXPECT_EQ(ini.LerTexto("nfce_sp_p", "nfeautorizacao_4.00"), "https://127.0.0.1/aut");
  // The repeated section continues the first one; a value keeps everything after the first "=".
  EXPECT_EQ(ini.Chaves("NFCe_SP_P"), (std::vector<std::string>{"NFeAutorizacao_4.00", "URL-QRCode"}));
  EXPECT_EQ(ini.LerTexto("NFCe_SP_P", "URL-QRCode"), "https://127.0.0.1/qr?x=1=2");
  EXPECT_FALSE(ini.ValorExiste("NFCe_SP_P", "orphan"));
  EXPECT_EQ(ini.LerTexto("Missing", "Key", "padrao"), "padrao");
  EXPECT_TRUE(ini.Chaves("Missing").empty());
}

// "4x" is not a whole integer and a missing key has no text, so both give the default 7; "1" and
// "True" read as true and "0" as false.
TEST(Ini, TypedValuesFallBackToTheDefaultOnBadText) {
  TDUDeIni ini;
  ini.CarregarTexto("[S]\nN=42\nX=4x\nB1=1\nB0=0\nBT=True\nBX=yes\n");
  EXPECT_EQ(ini.LerInteiro("S", "N", 7), 42);
  EXPECT_EQ(ini.LerInteiro("S", "X", 7), 7);
  EXPECT_EQ(ini.LerInteiro("S", "None", 7), 7);
  EXPECT_TRUE(ini.LerBooleano("S", "B1", false));
  EXPECT_FALSE(ini.LerBooleano("S", "B0", true));
  EXPECT_TRUE(ini.LerBooleano("S", "BT", false));
  EXPECT_TRUE(ini.LerBooleano("S", "BX", true));
}

TEST(Ini, WritesTextThatReadsBackAndKeepsKeyOrder) {
  TDUDeIni ini;
  ini.GravarTexto("DFe", "UF", "SP");
  ini.GravarInteiro("NFe", "Ambiente", 1);
  ini.GravarBooleano("NFe", "SalvarWS", true);
  // The different case finds the existing section and key, so the text keeps "[DFe]" and "UF" with
  // the new value.
  ini.GravarTexto("dfe", "uf", "PR");                      // replaces in place
  ini.GravarTexto("NFe", "Quebra", "line one\r\nline two");  // a value never breaks the text
  ini.ApagarChave("NFe", "Ambiente");
  // Each of CR and LF in a value becomes a space, each section ends with a blank line, and the
  // deleted key is gone.
  EXPECT_EQ(ini.Texto(), "[DFe]\r\nUF=PR\r\n\r\n[NFe]\r\nSalvarWS=1\r\nQuebra=line one  line two\r\n\r\n");

  TDUDeIni lido;
  lido.CarregarTexto(ini.Texto());
  // Loading written text and writing it again gives identical text.
  EXPECT_EQ(lido.Texto(), ini.Texto());
  EXPECT_EQ(lido.LerTexto("NFe", "quebra"), "line one  line two");
}

TEST(Ini, FilesAreWrittenForTheOwnerOnlyAndAMissingFileLoadsEmpty) {
  testpki::PastaTemporaria pasta;
  const auto arquivo = pasta.Caminho() / "conf.ini";
  TDUDeIni ini;
  ini.GravarTexto("DFe", "UF", "SP");
  // The saved file is expected to carry owner read and write permissions only.
  ini.SalvarArquivo(arquivo);
  EXPECT_EQ(std::filesystem::status(arquivo).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  TDUDeIni lido;
  lido.CarregarArquivo(arquivo);
  EXPECT_EQ(lido.LerTexto("DFe", "UF"), "SP");
  // Loading a missing file leaves the store empty instead of failing, discarding what was loaded
  // before.
  lido.CarregarArquivo(pasta.Caminho() / "missing.ini");
  EXPECT_TRUE(lido.Secoes().empty());
}

TEST(Ini, LinesOfATextFile) {
  // The UTF-8 byte order mark is dropped; CRLF, LF and a lone CR each end a line, and a final
  // terminator adds no empty line.
  EXPECT_EQ(LinhasDeTexto("\xEF\xBB\xBF" "a\r\nb\nc\rd\r\n"), (std::vector<std::string>{"a", "b", "c", "d"}));
  // An empty line between two terminators is kept as "".
  EXPECT_EQ(LinhasDeTexto("a\r\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
  // Bytes that are not UTF-8 are read as Windows-1252.
  EXPECT_EQ(LinhasDeTexto("S\xE3o"), (std::vector<std::string>{"S\xC3\xA3o"}));
  // Empty input gives no lines at all.
  EXPECT_TRUE(LinhasDeTexto("").empty());
}

}  // namespace

/*
 * Tests the settings-value cipher through Encrypt and Decrypt on instances built by New, with or
 * without a passphrase. Known pairs pin the stored Base64 form under the default passphrase. Other
 * tests check that accented text round-trips through Windows-1252, that blank text passes
 * unchanged, and that damaged input decodes without error. A blank passphrase or a call to
 * CryptoHash must throw its fixed message. Each test builds its own instance, so no state is
 * shared.
 */
#include "cloud/crypto.h"

#include <gtest/gtest.h>

#include "base/exceptions.h"

namespace {

// One plaintext and the exact stored text it must encrypt to and decrypt from.
struct KnownAnswer {
  const char* plain;
  const char* stored;
};

// Values as settings files hold them: RC4 under the built-in passphrase, in Base64.
TEST(CryptoTest, EncryptsAndDecryptsKnownStoredValues) {
  const KnownAnswer cases[] = {
      {"0123456789", "02iSPi5Eo2lXeQ=="},
      {"senha123", "kDzOZXtAp20="},
  };
  auto crypto = TVelmoraComponentsCryptoCrypto4D::New();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(crypto->Encrypt(c.plain), c.stored);
    EXPECT_EQ(crypto->Decrypt(c.stored), c.plain);
  }
}

TEST(CryptoTest, RoundTripsAccentedTextThroughWindows1252) {
  auto crypto = TVelmoraComponentsCryptoCrypto4D::New();
  const std::string plain = "Sénha Ção ñ € 1º";
  const std::string stored = crypto->Encrypt(plain);
  EXPECT_EQ(crypto->Decrypt(stored), plain);
  // One ciphertext byte per character: the stored form is the Windows-1252 one.
  EXPECT_EQ(stored, crypto->Encrypt(plain));
  EXPECT_EQ(crypto->Encrypt("é"), crypto->Encrypt("\xc3\xa9"));
  EXPECT_EQ(stored.size(), 24u);  // 16 characters -> 16 bytes -> 24 Base64 characters
}

TEST(CryptoTest, EmptyAndBlankTextPassUnchanged) {
  auto crypto = TVelmoraComponentsCryptoCrypto4D::New();
  // Blank means only spaces and tabs here: both directions return the input as it is.
  for (const std::string t : {"", "   ", "\t "}) {
    EXPECT_EQ(crypto->Encrypt(t), t);
    EXPECT_EQ(crypto->Decrypt(t), t);
  }
}

TEST(CryptoTest, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  auto crypto = TVelmoraComponentsCryptoCrypto4D::New();
  // The ruble sign has no Windows-1252 byte, so it becomes '?' and the round trip cannot restore
  // it.
  EXPECT_EQ(crypto->Decrypt(crypto->Encrypt("a\xe2\x82\xbd" "b")), "a?b");  // ruble sign
}

TEST(CryptoTest, DamagedStoredValueDecryptsWithoutError) {
  auto crypto = TVelmoraComponentsCryptoCrypto4D::New();
  EXPECT_NO_THROW(crypto->Decrypt("02iSPi5E*o2lXeQ=="));
  // A stray character raises no error, and the characters before it still yield the start of the
  // plaintext.
  EXPECT_EQ(crypto->Decrypt("02iSPi5E*garbage").substr(0, 6), "012345");
}

TEST(CryptoTest, PassphraseComesFromSettings) {
  auto other = TVelmoraComponentsCryptoCrypto4D::New("outra frase");
  EXPECT_NE(other->Encrypt("0123456789"), "02iSPi5Eo2lXeQ==");
  EXPECT_EQ(other->Decrypt(other->Encrypt("0123456789")), "0123456789");

  // A passphrase of only spaces counts as unset: empty text still passes, but a real stored value
  // throws.
  auto blank = TVelmoraComponentsCryptoCrypto4D::New("  ");
  EXPECT_EQ(blank->Decrypt(""), "");
  try {
    blank->Decrypt("02iSPi5Eo2lXeQ==");
    FAIL() << "blank passphrase accepted";
  } catch (const base::Exception& e) {
    EXPECT_STREQ(e.what(), "Please set the Key.");
  }
}

TEST(CryptoTest, CryptoHashIsNotOffered) {
  auto crypto = TVelmoraComponentsCryptoCrypto4D::New();
  try {
    crypto->CryptoHash("a", "b", "c");
    FAIL();
  } catch (const base::ENotImplemented& e) {
    EXPECT_STREQ(e.what(), "CryptoHash não implementado.");
  }
}

}  // namespace

/*
 * Turns the passphrase's Windows-1252 bytes into a 64-byte SHA-512 digest once, at construction,
 * and keys an RC4 stream with it. Encrypt XORs the text's Windows-1252 bytes with that stream and
 * encodes the result as Base64. Decrypt decodes, applies the same stream and converts back to
 * UTF-8. Each Apply starts a new cipher from the digest, so the two directions undo each other.
 * The digest and the plaintext copies are wiped once they are no longer needed.
 */
#include "cloud/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "base/base64.h"
#include "base/exceptions.h"
#include "base/text.h"
#include "cloud/defaults.h"

namespace {

// RC4 written here on purpose: OpenSSL 3 only offers it through its legacy provider.
class Rc4 {
 public:
  Rc4(const unsigned char* key, std::size_t size) {
    for (int k = 0; k < 256; ++k) s_[k] = static_cast<unsigned char>(k);
    unsigned j = 0;
    for (int k = 0; k < 256; ++k) {
      // The key repeats as needed: with the 64-byte digest, each key byte takes part four times.
      // size must not be zero.
      j = (j + s_[k] + key[k % size]) & 0xFF;
      std::swap(s_[k], s_[j]);
    }
  }
  ~Rc4() { OPENSSL_cleanse(s_, sizeof s_); }
  Rc4(const Rc4&) = delete;
  Rc4& operator=(const Rc4&) = delete;

  // i_ and j_ persist between calls, so a second Apply on the same object continues the stream.
  void Apply(std::string& data) {
    for (char& c : data) {
      i_ = (i_ + 1) & 0xFF;
      j_ = (j_ + s_[i_]) & 0xFF;
      std::swap(s_[i_], s_[j_]);
      c = static_cast<char>(static_cast<unsigned char>(c) ^ s_[(s_[i_] + s_[j_]) & 0xFF]);
    }
  }

 private:
  unsigned char s_[256];
  unsigned i_ = 0, j_ = 0;
};

}  // namespace

std::shared_ptr<IVelmoraComponentsCrypto> TVelmoraComponentsCryptoCrypto4D::New() {
  return New(VelmoraCloudDefaults().CryptoPassphrase);
}

std::shared_ptr<IVelmoraComponentsCrypto> TVelmoraComponentsCryptoCrypto4D::New(const std::string& passphrase) {
  return std::make_shared<TVelmoraComponentsCryptoCrypto4D>(passphrase);
}

TVelmoraComponentsCryptoCrypto4D::TVelmoraComponentsCryptoCrypto4D(const std::string& passphrase) {
  // A blank passphrase leaves keyed_ false, so every later Apply throws.
  if (base::Trim(passphrase).empty()) return;
  std::string key = base::Utf8ToCp1252(passphrase);
  unsigned int size = 0;
  // Keyed only when the digest succeeds and fills all 64 bytes.
  keyed_ = EVP_Digest(key.data(), key.size(), digest_.data(), &size, EVP_sha512(), nullptr) == 1 &&
           size == digest_.size();
  OPENSSL_cleanse(key.data(), key.size());
}

TVelmoraComponentsCryptoCrypto4D::~TVelmoraComponentsCryptoCrypto4D() {
  OPENSSL_cleanse(digest_.data(), digest_.size());
}

std::string TVelmoraComponentsCryptoCrypto4D::Apply(const std::string& bytes) const {
  if (!keyed_) throw base::Exception("Please set the Key.");
  // A fresh key stream per call: every stored value starts at its first byte.
  Rc4 cipher(digest_.data(), digest_.size());
  std::string out = bytes;
  cipher.Apply(out);
  return out;
}

std::string TVelmoraComponentsCryptoCrypto4D::Encrypt(const std::string& text) {
  if (text.empty() || base::Trim(text).empty()) return text;
  std::string plain = base::Utf8ToCp1252(text);
  const std::string cipher = Apply(plain);
  OPENSSL_cleanse(plain.data(), plain.size());
  return base::EncodeBase64(cipher);
}

std::string TVelmoraComponentsCryptoCrypto4D::CryptoHash(const std::string&, const std::string&, const std::string&) {
  throw base::ENotImplemented("CryptoHash não implementado.");
}

// Blank input comes back unchanged, as Encrypt leaves blank text.
std::string TVelmoraComponentsCryptoCrypto4D::Decrypt(const std::string& text) {
  if (text.empty() || base::Trim(text).empty()) return text;
  // A damaged stored value must not stop the program's start: what decodes is used.
  std::string plain = Apply(base::DecodeBase64Lenient(text));
  // The bytes are read as Windows-1252, matching the conversion Encrypt applied before encrypting.
  std::string result = base::Cp1252ToUtf8(plain);
  OPENSSL_cleanse(plain.data(), plain.size());
  return result;
}

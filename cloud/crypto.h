#pragma once
// Encryption of the short secrets stored in the settings file (database and proxy
// passwords): RC4 keyed with the SHA-512 digest of a passphrase, over the text's
// Windows-1252 bytes, stored as one line of Base64. The format is fixed: a value made
// by these steps anywhere decrypts unchanged.
#include <array>
#include <memory>
#include <string>

class IVelmoraComponentsCrypto {
 public:
  virtual ~IVelmoraComponentsCrypto() = default;
  virtual std::string Encrypt(const std::string& text) = 0;
  // Not offered; always raises base::ENotImplemented.
  virtual std::string CryptoHash(const std::string& text, const std::string& salt, const std::string& key) = 0;
  virtual std::string Decrypt(const std::string& text) = 0;
};

class TVelmoraComponentsCryptoCrypto4D final : public IVelmoraComponentsCrypto {
 public:
  // Keyed with the default passphrase of the embedded cloud defaults.
  static std::shared_ptr<IVelmoraComponentsCrypto> New();
  // Keyed with a passphrase from the settings. A blank passphrase is accepted here
  // and refused ("Please set the Key.") by every encryption or decryption.
  static std::shared_ptr<IVelmoraComponentsCrypto> New(const std::string& passphrase);

  explicit TVelmoraComponentsCryptoCrypto4D(const std::string& passphrase);
  ~TVelmoraComponentsCryptoCrypto4D() override;
  TVelmoraComponentsCryptoCrypto4D(const TVelmoraComponentsCryptoCrypto4D&) = delete;
  TVelmoraComponentsCryptoCrypto4D& operator=(const TVelmoraComponentsCryptoCrypto4D&) = delete;

  // Empty gives empty and blanks only come back unchanged; UTF-8 text in, Base64 out.
  // Characters outside Windows-1252 become '?' before encryption.
  std::string Encrypt(const std::string& text) override;
  std::string CryptoHash(const std::string& text, const std::string& salt, const std::string& key) override;
  // Base64 in (decoded as far as it is valid), UTF-8 text out.
  std::string Decrypt(const std::string& text) override;

 private:
  std::string Apply(const std::string& bytes) const;

  bool keyed_ = false;
  std::array<unsigned char, 64> digest_{};
};

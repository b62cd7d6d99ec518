/*
 * Parses the embedded JSON resource on the first call and keeps the result for all later calls. A
 * key that is missing gives an empty string.
 */
#include "cloud/defaults.h"

#include <cstddef>
#include <nlohmann/json.hpp>

extern const unsigned char kNfceCloudDefaultsResource[];
extern const std::size_t kNfceCloudDefaultsResourceSize;

const TVelmoraCloudDefaults& VelmoraCloudDefaults() {
  // A local static is initialised only once, even across threads. If parsing throws, nothing is
  // kept and the next call tries again.
  static const TVelmoraCloudDefaults defaults = [] {
    // The length is given explicitly, so the resource needs no terminating zero.
    const std::string text(reinterpret_cast<const char*>(kNfceCloudDefaultsResource), kNfceCloudDefaultsResourceSize);
    const auto json = nlohmann::json::parse(text);
    TVelmoraCloudDefaults d;
    d.CryptoPassphrase = json.value("cryptoPassphrase", "");
    d.AuthClientId = json.value("authClientId", "");
    d.AuthClientSecret = json.value("authClientSecret", "");
    return d;
  }();
  return defaults;
}

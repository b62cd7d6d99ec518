#pragma once
// The values built into the program, kept in the resource file
// resources/cloud_defaults.json (compiled in) so settings start from the same values
// and existing stored passwords still decrypt.
#include <string>

struct TVelmoraCloudDefaults {
  std::string CryptoPassphrase;  // keys the stored-password cipher
  std::string AuthClientId;      // client id of the token login
  std::string AuthClientSecret;  // client secret of the token login
};

// Parsed once from the embedded resource.
const TVelmoraCloudDefaults& VelmoraCloudDefaults();

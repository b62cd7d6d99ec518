#pragma once
// Token login. The token is kept in one cache for the whole process, per login
// address, client id and user name, for 240 minutes from the start of the login.
#include <memory>
#include <string>

#include "cloud/client_padrao.h"
#include "cloud/models/empresa.h"

class TVelmoraClientAuth : public TVelmoraClientPadrao {
 public:
  // Client id and secret start from the embedded cloud defaults.
  explicit TVelmoraClientAuth(TVelmoraClient& parent);

  TVelmoraClientAuth& ClientId(const std::string& value);
  TVelmoraClientAuth& ClientSecret(const std::string& value);
  TVelmoraClientAuth& Username(const std::string& value);
  TVelmoraClientAuth& Password(const std::string& value);

  // One login request. An answer whose token is missing, not a string, empty or
  // holding control characters is a failed login.
  std::unique_ptr<TVelmoraModeloToken> Login();
  // The cached token, logging in first when there is none or it has expired.
  std::string Token();
  // Forgets the cached token when it is still this one (the service refused it).
  void DiscardToken(const std::string& token);

  // Forgets every cached token (tests, or a program that changes accounts).
  static void ClearTokenCache();

 private:
  std::string CacheKey() const;

  std::string client_id_, client_secret_, username_, password_;
};

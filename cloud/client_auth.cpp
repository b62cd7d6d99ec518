/*
 * Handles token login against the auth address and keeps tokens in a process-wide map guarded by a
 * recursive mutex. Token looks up the key built from the auth URL, client ID and user name, and
 * calls Login while still holding the lock when the slot is empty or expired. Login posts the
 * credentials as JSON, rejects an answer without a usable token, and stamps the token's lifetime
 * from the moment the login started. DiscardToken and ClearTokenCache remove one entry or all
 * entries under the same lock.
 */
#include "cloud/client_auth.h"

#include <map>
#include <mutex>

#include "base/system.h"
#include "cloud/defaults.h"

namespace {

// The expiry is stored in days: 240 / 1440 = 1/6. A login started at 12:00 therefore expires at
// 16:00.
constexpr double kTokenLifetimeMinutes = 240;

// Rejects empty text, any byte below 0x20, and 0x7F. Bytes above 0x7F pass.
bool IsPlainToken(const std::string& token) {
  if (token.empty()) return false;
  for (const unsigned char c : token) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

struct TokenCache {
  // Recursive: a log callback run during a login may itself reach the client on
  // the same thread (a GUI event pass), which must not deadlock.
  std::recursive_mutex mutex;
  std::map<std::string, std::unique_ptr<TVelmoraModeloToken>> tokens;
};

// This is a function-local static built on first call and shared by every client and thread.
TokenCache& Cache() {
  static TokenCache cache;
  return cache;
}

}  // namespace

TVelmoraClientAuth::TVelmoraClientAuth(TVelmoraClient& parent)
    : TVelmoraClientPadrao(parent),
      client_id_(VelmoraCloudDefaults().AuthClientId),
      client_secret_(VelmoraCloudDefaults().AuthClientSecret) {}

TVelmoraClientAuth& TVelmoraClientAuth::ClientId(const std::string& value) {
  client_id_ = value;
  return *this;
}
TVelmoraClientAuth& TVelmoraClientAuth::ClientSecret(const std::string& value) {
  client_secret_ = value;
  return *this;
}
TVelmoraClientAuth& TVelmoraClientAuth::Username(const std::string& value) {
  username_ = value;
  return *this;
}
TVelmoraClientAuth& TVelmoraClientAuth::Password(const std::string& value) {
  password_ = value;
  return *this;
}

// The start time is taken before sending, so a slow answer shortens the token's lifetime rather
// than extending it.
std::unique_ptr<TVelmoraModeloToken> TVelmoraClientAuth::Login() {
  const base::TDateTime started = base::Now();
  const std::string body = "{\"clientId\": " + JsonQuoted(client_id_) + ", \"clientSecret\": " +
                           JsonQuoted(client_secret_) + ", \"username\": " + JsonQuoted(username_) +
                           ", \"password\": " + JsonQuoted(password_) + "}";
  auto& request = PlainRequest();
  request.Method = "POST";
  request.BaseUrl = GetAuthUrl();
  request.Resource = "velmora_auth/v1/authenticate";
  request.AddHeader("new", "true");
  request.Body = body;

  // Sent directly: the body holds the credentials and never reaches OnRequest.
  TGBResponse response;
  // Unlike Execute, a failure here does not call OnError. It is logged through OnResponse only and
  // then rethrown.
  try {
    response = request.Send();
  } catch (const EGBRestException& e) {
    const EGBRestException error = WithServiceMessage(e);
    LogErrorResponse(error);
    throw error;
  }
  // The token goes into a header of every request: only a plain string of visible
  // characters is one, anything else is a failed login.
  const auto json = RespostaJson(response, request.Url());
  const auto member = json.is_object() ? json.find("token") : json.end();
  if (!json.is_object() || member == json.end() || !member->is_string() || !IsPlainToken(member->get<std::string>())) {
    throw base::Exception("O serviço de autenticação não retornou o token de acesso.");
  }
  auto token = std::make_unique<TVelmoraModeloToken>();
  // The model is filled from the answer, then its dates are overwritten from the local clock.
  JsonToObject(json, *token);
  token->creationDate = started;
  token->expirationDate = started + kTokenLifetimeMinutes / 1440.0;
  return token;
}

std::string TVelmoraClientAuth::CacheKey() const {
  // The password is not part of the key, so changing only the password reuses the cached token.
  return GetAuthUrl() + "\n" + client_id_ + "\n" + username_;
}

std::string TVelmoraClientAuth::Token() {
  auto& cache = Cache();
  const std::string key = CacheKey();
  // The lock is held through Login, so every other thread asking for any token waits on this
  // login.
  std::lock_guard<std::recursive_mutex> lock(cache.mutex);
  auto& slot = cache.tokens[key];
  if (TVelmoraModeloToken::Expired(slot.get())) {
    // The slot is cleared before Login, so if Login throws, the slot stays empty and the next call
    // logs in again.
    slot.reset();
    slot = Login();
  }
  return slot->token;
}

void TVelmoraClientAuth::DiscardToken(const std::string& token) {
  auto& cache = Cache();
  const std::string key = CacheKey();
  std::lock_guard<std::recursive_mutex> lock(cache.mutex);
  const auto it = cache.tokens.find(key);
  // A token a later login already replaced stays.
  if (it != cache.tokens.end() && it->second && it->second->token == token) cache.tokens.erase(it);
}

void TVelmoraClientAuth::ClearTokenCache() {
  auto& cache = Cache();
  std::lock_guard<std::recursive_mutex> lock(cache.mutex);
  cache.tokens.clear();
}

#pragma once
// An in-process stand-in for the cloud fiscal-document service on 127.0.0.1: it
// records every request it gets and answers from a route table (method and raw path)
// that each test may override. The login route answers with a token by default;
// anything unknown gets 404.
#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake {

struct RecordedRequest {
  std::string method;
  std::string target;  // raw, as on the request line
  std::string path;    // raw target before '?'
  std::string query;   // raw target after '?'
  std::string body;
  httplib::Headers headers;

  bool HasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }
  std::string Header(const std::string& name) const;
};

// A delay that outlasts any client: the fake stays silent until it stops.
constexpr int kSilentUntilStopped = 10 * 60 * 1000;

// How an answer's body goes out.
enum class Encoding {
  kAsAsked,   // as a web server does: gzip when the request accepts it, for text and JSON
  kIdentity,  // never compressed, whatever the request accepts
  kGzip,      // compressed whatever the request accepts (once, when the route is set)
  kDeflate,   // the same in zlib's format, which HTTP calls deflate
};

// The silent_after of a body that never falls silent.
constexpr std::size_t kNeverSilent = static_cast<std::size_t>(-1);

struct CannedResponse {
  int status = 200;
  std::string body = "{}";
  std::string content_type = "application/json";
  int delay_ms = 0;  // silence before the answer; it ends early when the fake stops
  bool chunked = false;  // sent in chunks, without a Content-Length
  Encoding encoding = Encoding::kAsAsked;
  // When not empty, the body goes out as it is given, under this Content-Encoding (the
  // encoding above is then not applied): a coding not asked for, or broken data.
  std::string content_encoding = {};
  // Of a chunked body: the bytes of each piece as it goes out (compressed, when it
  // is), the pause before every piece after the first, and the bytes after which it
  // falls silent for good, as a line that stalls.
  std::size_t piece_bytes = 1 << 16;
  int pause_ms = 0;
  std::size_t silent_after = kNeverSilent;
  // Called on the fake's thread before each piece of a chunked body, with the bytes
  // sent so far: a test may wait there for what the client does meanwhile.
  std::function<void(std::size_t)> before_piece = nullptr;
};

class FakeCloud {
 public:
  static constexpr const char* kLoginPath = "/velmora_auth/v1/authenticate";

  FakeCloud();
  ~FakeCloud();
  FakeCloud(const FakeCloud&) = delete;
  FakeCloud& operator=(const FakeCloud&) = delete;

  // "http://127.0.0.1:<port>/"
  std::string BaseUrl() const;
  int Port() const { return port_; }

  // A body to go out compressed (kGzip, kDeflate) is compressed here, once.
  void On(const std::string& method, const std::string& raw_path, CannedResponse response);
  // An answer made for each request from what it asks (its query, say), compressed as
  // it goes out; it takes the place of a canned one on the same route.
  using Responder = std::function<CannedResponse(const RecordedRequest&)>;
  void On(const std::string& method, const std::string& raw_path, Responder responder);
  std::vector<RecordedRequest> Requests() const;
  // The requests other than logins.
  std::vector<RecordedRequest> ResourceRequests() const;
  int LoginCount() const;
  void ClearRequests();

 private:
  // A body to go out compressed, compressed.
  static CannedResponse Compacted(CannedResponse response);

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  std::map<std::string, CannedResponse> routes_;
  std::map<std::string, Responder> responders_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace fake

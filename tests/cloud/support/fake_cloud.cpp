/*
 * Runs an HTTP server on a loopback port in its own thread and answers every request by looking up
 * "METHOD path" among fixed routes and responder callbacks, recording each request for the test to
 * inspect afterwards. A responder builds its answer from the recorded request and overrides a
 * fixed route with the same key. Answers can be pre-compressed, delayed, or streamed in chunks
 * with pauses or a stall. Every wait watches stopped_ under mutex_, so the destructor can wake all
 * of them before stopping the server.
 */
#include "cloud/support/fake_cloud.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "support/compactacao.h"
#include "support/fila_servidor.h"

namespace fake {

// A header that was not sent comes back as an empty string.
std::string RecordedRequest::Header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

FakeCloud::FakeCloud() {
  routes_["POST " + std::string(kLoginPath)] = CannedResponse{200, R"({"token":"token-fake"})"};
  // Catch-all handlers (not a pre-routing one) so that the body has been read.
  const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    r.target = req.target;
    // Splits at the first '?': "/a?b=1" gives path "/a" and query "b=1"; with no '?', the whole
    // target is the path and the query is empty.
    const auto q = req.target.find('?');
    r.path = req.target.substr(0, q);
    r.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
    r.body = req.body;
    r.headers = req.headers;
    // Sent when neither a route nor a responder matches the key.
    CannedResponse answer{404, R"({"message":"Rota não encontrada"})"};
    Responder responder;
    {
      // Only recording and lookup hold the lock; the responder runs outside it, so it may call On
      // or Requests without deadlocking.
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(r);
      const auto it = routes_.find(r.method + " " + r.path);
      if (it != routes_.end()) answer = it->second;
      const auto made = responders_.find(r.method + " " + r.path);
      if (made != responders_.end()) responder = made->second;
    }
    // Fixed routes are compacted when registered, but a responder's answer is only compacted here,
    // for each request.
    if (responder) answer = Compacted(responder(r));
    // The delay ends early once the destructor sets stopped_.
    if (answer.delay_ms > 0) {
      std::unique_lock<std::mutex> lock(mutex_);
      stopping_.wait_for(lock, std::chrono::milliseconds(answer.delay_ms), [this] { return stopped_; });
    }
    res.status = answer.status;
    // A 204 goes out with no body and no encoding headers.
    if (answer.status == 204) return;
    if (answer.encoding != Encoding::kAsAsked) {
      // The server library compresses by itself whatever the request accepts: an
      // answer with an encoding of its own must not go through that too. (The request
      // is the server's own object, only handed over as const.)
      const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
      if (answer.encoding == Encoding::kGzip) res.set_header("Content-Encoding", "gzip");
      if (answer.encoding == Encoding::kDeflate) res.set_header("Content-Encoding", "deflate");
      if (!answer.content_encoding.empty()) res.set_header("Content-Encoding", answer.content_encoding);
    }
    if (!answer.chunked) {
      res.set_content(answer.body, answer.content_type.c_str());
      return;
    }
    auto canned = std::make_shared<CannedResponse>(std::move(answer));
    res.set_chunked_content_provider(canned->content_type, [this, canned](std::size_t offset, httplib::DataSink& sink) {
      const auto& body = canned->body;
      // From silent_after onward the provider sends nothing until shutdown, then returns false so
      // the connection is dropped.
      if (offset >= canned->silent_after) {
        std::unique_lock<std::mutex> lock(mutex_);
        stopping_.wait(lock, [this] { return stopped_; });
        return false;
      }
      // There is no pause before the first piece, and a shutdown during a pause aborts the stream.
      if (offset > 0 && canned->pause_ms > 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopping_.wait_for(lock, std::chrono::milliseconds(canned->pause_ms), [this] { return stopped_; })) {
          return false;
        }
      }
      if (canned->before_piece) canned->before_piece(offset);
      if (offset < body.size()) {
        // With a body of 10 bytes, piece_bytes 4 and silent_after 6: offset 0 writes 4 bytes,
        // offset 4 writes min(4, 6-4) = 2 bytes, and offset 6 stalls.
        std::size_t n = std::min(body.size() - offset, canned->piece_bytes);
        if (canned->silent_after != kNeverSilent) n = std::min(n, canned->silent_after - offset);
        sink.write(body.data() + offset, n);
      } else {
        // Once the whole body is written, the chunked stream ends.
        sink.done();
      }
      return true;
    });
  };
  server_.Get(".*", handler);
  server_.Post(".*", handler);
  server_.Put(".*", handler);
  server_.Delete(".*", handler);
  server_.Patch(".*", handler);
  // A loaded machine may be slow to send or read: the time-outs under test are the
  // client's, never the server library's own five seconds.
  server_.set_read_timeout(60, 0);
  server_.set_write_timeout(60, 0);
  // Head and body go out in separate writes: without this each answer would wait for
  // the client's delayed acknowledgement.
  server_.set_tcp_nodelay(true);
  server_.new_task_queue = testsrv::NovaFilaServidor;
  port_ = server_.bind_to_any_port("127.0.0.1");
  // The constructor then spins until the server runs, so BaseUrl works as soon as construction
  // returns.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopped_ is set and waiters are notified before stop(), so handlers blocked in a delay or a
// stall return and the join can finish.
FakeCloud::~FakeCloud() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  stopping_.notify_all();
  server_.stop();
  thread_.join();
}

std::string FakeCloud::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

// An explicit content_encoding sends the body untouched under that header, with kIdentity, which
// still strips Accept-Encoding. kGzip and kDeflate compress the body now, so each request only
// sets the header.
CannedResponse FakeCloud::Compacted(CannedResponse response) {
  if (!response.content_encoding.empty()) {
    response.encoding = Encoding::kIdentity;
  } else if (response.encoding == Encoding::kGzip) {
    response.body = testcompacta::Gzip(response.body);
  } else if (response.encoding == Encoding::kDeflate) {
    response.body = testcompacta::Zlib(response.body);
  }
  return response;
}

// Removes any responder for the key, since a responder would otherwise win over this fixed answer.
void FakeCloud::On(const std::string& method, const std::string& raw_path, CannedResponse response) {
  response = Compacted(std::move(response));
  std::lock_guard<std::mutex> lock(mutex_);
  responders_.erase(method + " " + raw_path);
  routes_[method + " " + raw_path] = std::move(response);
}

void FakeCloud::On(const std::string& method, const std::string& raw_path, Responder responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  responders_[method + " " + raw_path] = std::move(responder);
}

std::vector<RecordedRequest> FakeCloud::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> FakeCloud::ResourceRequests() const {
  std::vector<RecordedRequest> out;
  for (auto& r : Requests()) {
    if (r.path != kLoginPath) out.push_back(r);
  }
  return out;
}

// Login requests are counted as all recorded requests minus those to paths other than kLoginPath.
int FakeCloud::LoginCount() const { return static_cast<int>(Requests().size() - ResourceRequests().size()); }

void FakeCloud::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

}  // namespace fake

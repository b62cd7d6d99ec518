#pragma once
// A SQL Server that refuses every login, as a real one refuses a wrong password: it
// speaks enough of TDS for a client driver (FreeTDS) to reach the login, answers it
// with error 18456 "Login failed for user '...'", and keeps the passwords it was
// offered. Listens on a free port of 127.0.0.1 from construction to destruction.
// Made silent, it takes every connection and never says a word, as a hung server or
// a firewall that lets the connection through and nothing after it; the connections
// are held open until its end. Made to answer, it accepts every login and ends every
// batch and transaction request it gets with an empty success (a request for the
// application lock grants it; one it was given rows for gets those rows), until one
// it was told to go silent on: from then on that connection hears no more, as a
// server that hung or whose link was cut in the middle of a statement, and is held
// open until its end, while new connections are answered again. Told that the
// server still works on that request, it keeps the connection: it answers a cancel
// at once, as SQL Server does, or ends the request when its work is done, and goes
// on serving the connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"

namespace coretest {

// A socket listening on a free port of 127.0.0.1 with the given queue length; its
// address is left in `addr`.
inline int ListenOnLoopback(int backlog, sockaddr_in& addr, const char* who) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  addr = sockaddr_in{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error(std::string(who) + ": cannot listen");
  return fd;
}

class FakeSqlServer {
 public:
  enum class Mode { RefuseLogin, Silent, Answer };
  // What an answering server goes silent on: a batch or procedure call that holds
  // the text, or the transaction request (begin, commit, rollback) of the number
  // given, counted from 1 over all its connections. With `after_a_row` it sends the
  // start of the batch's result first (one integer column, one row), as a server
  // that stops in the middle of its rows.
  struct Silence {
    std::string text;
    int transaction_request = 0;
    bool after_a_row = false;
    // The server is alive and works on the request: it answers a cancel at once and
    // keeps serving the connection. With `done_after` it also ends the request by
    // itself once that long has passed since it came; zero: it works until cancelled.
    bool working = false;
    std::chrono::milliseconds done_after{0};
    // With `only_first`, only the first that many requests that hold the text meet the
    // silence, as a server that hung a moment (a failover, a dropped NAT entry); it
    // answers the later ones.
    int only_first = 0;
  };

  // A result of text columns (nvarchar, as SQL Server sends every text): their names
  // and the rows, each cell a text or NULL (no value).
  struct Rows {
    std::vector<std::string> columns;
    std::vector<std::vector<std::optional<std::string>>> cells;
  };

  explicit FakeSqlServer(Mode mode = Mode::RefuseLogin) : FakeSqlServer(mode, Silence()) {}
  FakeSqlServer(Mode mode, const Silence& silence)
      : mode_(mode),
        silent_on_(Utf16(silence.text)),
        silent_on_transaction_(silence.transaction_request),
        silent_after_a_row_(silence.after_a_row),
        working_(silence.working),
        done_after_(silence.done_after),
        only_first_(silence.only_first) {
    sockaddr_in addr;
    listener_ = ListenOnLoopback(4, addr, "fake SQL Server");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeSqlServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const int fd : serving_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : sessions_) t.join();
    for (const int fd : held_) ::close(fd);
  }
  FakeSqlServer(const FakeSqlServer&) = delete;
  FakeSqlServer& operator=(const FakeSqlServer&) = delete;

  // From now on an answering server answers a batch or procedure call that holds the
  // text (and that it does not go silent on) with the rows given; of several texts
  // a request holds, the one given first decides. A cell longer than an nvarchar
  // column holds (4,000 characters) is refused.
  void AnswerWithRows(const std::string& text, const Rows& rows) {
    Canned canned{Utf16(text), TextResult(rows), rows.cells.size()};
    std::lock_guard<std::mutex> lock(mutex_);
    canned_.push_back(std::move(canned));
  }

  // "127.0.0.1,PORT", as DatabaseHost names a server on a port.
  std::string Host() const { return "127.0.0.1," + std::to_string(port_); }
  // The passwords of the logins refused so far, in order.
  std::vector<std::string> Passwords() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return passwords_;
  }
  // How many connections a silent server has taken so far, or an answering one has
  // gone silent on.
  std::size_t Connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_.size();
  }
  // How many logins an answering server has accepted so far.
  std::size_t Logins() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return logins_;
  }
  // The sessions (numbered from 1 in the order their connections came) that were
  // sent a batch or a procedure call holding the text, one entry per request.
  std::vector<int> SessionsThatRan(const std::string& text) const {
    const std::string wanted = Utf16(text);
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> sessions;
    for (const auto& [session, body] : requests_)
      if (body.find(wanted) != std::string::npos) sessions.push_back(session);
    return sessions;
  }
  // What each batch or procedure call carried, one line each in the order they came,
  // its session first: the runs of printable characters of its text and parameters
  // (a test's account of what reached the server).
  std::string Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    for (const auto& [session, body] : requests_) {
      out += std::to_string(session) + ":";
      bool gap = true;
      for (std::size_t i = 0; i + 1 < body.size();) {
        const auto c = static_cast<unsigned char>(body[i]);
        if (body[i + 1] == '\0' && c >= 0x20 && c < 0x7F) {
          if (gap) out += ' ';
          out += static_cast<char>(c);
          gap = false;
          i += 2;
        } else {
          gap = true;
          ++i;
        }
      }
      out += '\n';
    }
    return out;
  }
  // The most connections a silent server held at once that their client had not
  // closed yet.
  std::size_t MostOpenAtOnce() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return most_open_;
  }
  // Waits up to `limit` for the client to close every connection the server went
  // silent on (the server's session ends then, and what it held with it); true when
  // it did. False also when there was none.
  bool SilencedClosedWithin(std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      std::vector<int> held;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        held = held_;
      }
      if (!held.empty() && StillOpen(held) == 0) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Cuts the link of every connection the server went silent on, as a router that
  // restarted or a NAT entry dropped: the client reads the end of the connection.
  void CutSilenced() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const int fd : held_) ::shutdown(fd, SHUT_RDWR);
  }
  // How many cancels the server was sent.
  std::size_t Cancels() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancels_;
  }

 private:
  struct Message {
    std::uint8_t type = 0;
    std::string body;
  };
  // A request's text (UTF-16LE) and the rows it is answered with, as tokens.
  struct Canned {
    std::string text;
    std::string tokens;
    std::size_t rows = 0;
  };
  static constexpr std::size_t kPacketSize = 4096;

  static bool ReadAll(int fd, char* out, std::size_t n) {
    while (n > 0) {
      const ssize_t got = ::recv(fd, out, n, 0);
      if (got <= 0) return false;
      out += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }
  // One message: its packets up to the one marked last.
  static bool Read(int fd, Message& m) {
    m.body.clear();
    for (;;) {
      unsigned char header[8];
      if (!ReadAll(fd, reinterpret_cast<char*>(header), 8)) return false;
      const std::size_t length = (header[2] << 8) | header[3];
      if (length < 8) return false;
      std::string part(length - 8, '\0');
      if (!ReadAll(fd, part.data(), part.size())) return false;
      m.type = header[0];
      m.body += part;
      if (header[1] & 0x01) return true;
    }
  }
  // A message, in packets of the size the login agreed on; one not marked last
  // leaves the message open for more.
  static void Send(int fd, std::uint8_t type, const std::string& body, bool last = true) {
    constexpr std::size_t kRoom = kPacketSize - 8;
    std::size_t at = 0;
    do {
      const std::size_t part = std::min(kRoom, body.size() - at);
      const bool final = last && at + part == body.size();
      const std::size_t length = part + 8;
      std::string packet = {static_cast<char>(type), static_cast<char>(final ? 0x01 : 0x00),
                            static_cast<char>(length >> 8),
                            static_cast<char>(length & 0xFF), 0, 0, 1, 0};
      packet.append(body, at, part);
      ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
      at += part;
    } while (at < body.size());
  }
  static void Le16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  }
  static void Le32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  // UTF-16LE, as TDS carries every text.
  static std::string Utf16(const std::string& utf8) {
    std::string out;
    for (const char16_t c : base::Utf8ToUtf16(utf8)) Le16(out, c);
    return out;
  }
  static std::uint16_t At16(const std::string& b, std::size_t i) {
    return i + 1 < b.size() ? static_cast<std::uint16_t>(static_cast<unsigned char>(b[i]) |
                                                         (static_cast<unsigned char>(b[i + 1]) << 8))
                            : 0;
  }
  // A text of the login record: UTF-16 at (offset, characters) given at `field`;
  // the password's bytes are scrambled (XOR 0xA5, nibbles swapped).
  static std::string LoginText(const std::string& login, std::size_t field, bool scrambled) {
    const std::size_t offset = At16(login, field), chars = At16(login, field + 2);
    if (offset + 2 * chars > login.size()) return {};
    std::u16string text;
    for (std::size_t i = 0; i < chars; ++i) {
      unsigned char b[2] = {static_cast<unsigned char>(login[offset + 2 * i]),
                            static_cast<unsigned char>(login[offset + 2 * i + 1])};
      if (scrambled)
        for (auto& x : b) x = static_cast<unsigned char>(((x ^ 0xA5) << 4 | (x ^ 0xA5) >> 4) & 0xFF);
      text += static_cast<char16_t>(b[0] | (b[1] << 8));
    }
    return base::Utf16ToUtf8(text);
  }

  // How many of the connections their client has not closed.
  static std::size_t StillOpen(const std::vector<int>& fds) {
    std::size_t open = 0;
    for (const int fd : fds) {
      pollfd p{fd, POLLRDHUP, 0};
      if (::poll(&p, 1, 0) == 0) ++open;
    }
    return open;
  }

  void Serve() {
    for (int session = 1;; ++session) {
      const int accepted = ::accept(listener_, nullptr, nullptr);
      if (accepted < 0) return;
      std::lock_guard<std::mutex> lock(mutex_);
      if (mode_ == Mode::Silent) {
        held_.push_back(accepted);
        most_open_ = std::max(most_open_, StillOpen(held_));
        continue;
      }
      serving_.push_back(accepted);
      sessions_.emplace_back([this, accepted, session] { ServeSession(accepted, session); });
    }
  }

  // The end of a request: DONE (or DONEPROC for a procedure call), final, with the
  // status and the count of rows given.
  static std::string Done(std::uint8_t request_type, std::uint16_t status = 0, std::uint64_t rows = 0) {
    std::string done = request_type == 0x03 ? "\xFE" : "\xFD";
    Le16(done, status);
    Le16(done, 0);
    Le32(done, static_cast<std::uint32_t>(rows));
    Le32(done, static_cast<std::uint32_t>(rows >> 32));
    return done;
  }

  // A working server's silence on a request: it answers a cancel (an attention
  // message) at once, or ends the request when its work is done. False when the
  // client went away.
  bool Work(int fd, std::uint8_t request_type) {
    const auto until = std::chrono::steady_clock::now() + done_after_;
    for (;;) {
      int wait = -1;
      if (done_after_.count() > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        wait = static_cast<int>(std::max<std::int64_t>(0, left.count()));
      }
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, wait);
      if (ready == 0) {
        Send(fd, 0x04, Done(request_type));
        return true;
      }
      Message m;
      if (ready < 0 || !Read(fd, m)) return false;
      if (m.type == 0x06) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          ++cancels_;
        }
        Send(fd, 0x04, Done(0x01, 0x0020));  // DONE_ATTN: the request was cancelled
        return true;
      }
    }
  }

  void ServeSession(int fd, int session) {
    Message m;
    while (Read(fd, m)) {
      if (m.type == 0x12) {  // pre-login: no encryption here
        std::string options;
        const std::string version = {16, 0, 0x07, static_cast<char>(0xD0), 0, 0};
        const std::uint16_t start = 2 * 5 + 1;
        options += '\0';
        options += static_cast<char>(start >> 8);
        options += static_cast<char>(start & 0xFF);
        options += '\0';
        options += static_cast<char>(version.size());
        options += '\x01';
        options += static_cast<char>((start + version.size()) >> 8);
        options += static_cast<char>((start + version.size()) & 0xFF);
        options += '\0';
        options += '\x01';
        options += '\xFF';
        options += version;
        options += '\x02';  // ENCRYPT_NOT_SUP
        Send(fd, 0x04, options);
      } else if (m.type == 0x10 && mode_ == Mode::Answer) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          ++logins_;
        }
        Send(fd, 0x04, LoginAccepted(LoginText(m.body, 36 + 32, false)));
      } else if ((m.type == 0x01 || m.type == 0x03 || m.type == 0x0E) && mode_ == Mode::Answer) {
        // A batch, a procedure call or a transaction request.
        bool silent = false;
        std::optional<Canned> canned;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          if (m.type != 0x0E) requests_.emplace_back(session, m.body);
          if (m.type == 0x0E)
            silent = ++transactions_ == silent_on_transaction_;
          else if (!silent_on_.empty() && m.body.find(silent_on_) != std::string::npos)
            silent = only_first_ == 0 || ++silences_ <= only_first_;
          if (m.type != 0x0E)
            for (const Canned& c : canned_)
              if (m.body.find(c.text) != std::string::npos) {
                canned = c;
                break;
              }
        }
        if (silent) {
          if (silent_after_a_row_) Send(fd, 0x04, ResultStart("id", 1), false);
          if (working_) {
            if (Work(fd, m.type)) continue;
            break;
          }
          std::lock_guard<std::mutex> lock(mutex_);
          held_.push_back(fd);
          serving_.erase(std::find(serving_.begin(), serving_.end(), fd));
          return;
        }
        if (canned)
          Send(fd, 0x04, canned->tokens + Done(m.type, 0x0010, canned->rows));  // DONE_COUNT
        // The application lock is granted (sp_getapplock's 0).
        else if (m.type != 0x0E && m.body.find(Utf16("sp_getapplock")) != std::string::npos)
          Send(fd, 0x04, ResultStart("resultado", 0) + Done(m.type, 0x0010));
        else
          Send(fd, 0x04, Done(m.type));
      } else if (m.type == 0x06) {  // a cancel that came after the request had ended
        {
          std::lock_guard<std::mutex> lock(mutex_);
          ++cancels_;
        }
        Send(fd, 0x04, Done(0x01, 0x0020));
      } else if (m.type == 0x10) {  // login: refused
        const std::string user = LoginText(m.body, 36 + 4, false);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          passwords_.push_back(LoginText(m.body, 36 + 8, true));
        }
        const std::string text = Utf16("Login failed for user '" + user + "'."), server = Utf16("FAKE");
        std::string error;
        Le32(error, 18456);
        error += '\x01';  // state
        error += '\x0E';  // class
        Le16(error, static_cast<std::uint16_t>(text.size() / 2));
        error += text;
        error += static_cast<char>(server.size() / 2);
        error += server;
        error += '\0';  // no procedure
        Le32(error, 1);
        std::string tokens = "\xAA";
        Le16(tokens, static_cast<std::uint16_t>(error.size()));
        tokens += error;
        tokens += '\xFD';
        Le16(tokens, 0x0002);  // DONE_ERROR
        Le16(tokens, 0);
        tokens.append(8, '\0');
        Send(fd, 0x04, tokens);
      } else {
        break;
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    serving_.erase(std::find(serving_.begin(), serving_.end(), fd));
    ::close(fd);
  }

  // One change of the session's environment: its kind, the new value and the old.
  static std::string EnvChange(std::uint8_t kind, const std::string& now, const std::string& before) {
    std::string body(1, static_cast<char>(kind));
    body += now;
    body += before;
    std::string token = "\xE3";
    Le16(token, static_cast<std::uint16_t>(body.size()));
    return token + body;
  }
  static std::string BVarChar(const std::string& text) {
    const std::string utf16 = Utf16(text);
    return static_cast<char>(utf16.size() / 2) + utf16;
  }
  // The columns of a result of text columns (nvarchar(4000), nullable, in the
  // server's collation) and its rows.
  static std::string TextResult(const Rows& rows) {
    std::string tokens = "\x81";
    Le16(tokens, static_cast<std::uint16_t>(rows.columns.size()));
    for (const std::string& column : rows.columns) {
      Le32(tokens, 0);       // user type
      Le16(tokens, 0x0001);  // nullable
      tokens += '\xE7';      // NVARCHAR
      Le16(tokens, kMostTextBytes);
      tokens += std::string("\x09\x04\xD0\x00\x34", 5);
      tokens += BVarChar(column);
    }
    for (const auto& row : rows.cells) {
      if (row.size() != rows.columns.size()) throw std::logic_error("fake SQL Server: a row of another width");
      tokens += '\xD1';
      for (const auto& cell : row) {
        if (!cell) {
          Le16(tokens, 0xFFFF);
          continue;
        }
        const std::string text = Utf16(*cell);
        if (text.size() > kMostTextBytes) throw std::length_error("fake SQL Server: a cell longer than nvarchar(4000)");
        Le16(tokens, static_cast<std::uint16_t>(text.size()));
        tokens += text;
      }
    }
    return tokens;
  }
  static constexpr std::uint16_t kMostTextBytes = 8000;

  // The columns of a result, one integer of the name given, and its first row.
  static std::string ResultStart(const std::string& column, std::uint32_t value) {
    std::string tokens = "\x81";
    Le16(tokens, 1);
    Le32(tokens, 0);                   // user type
    Le16(tokens, 0x0001);              // nullable
    tokens += '\x38';                  // INT4
    tokens += BVarChar(column);
    tokens += '\xD1';
    Le32(tokens, value);
    return tokens;
  }

  // The answer to an accepted login: the session's database, language, collation
  // and packet size, the acknowledgement naming the product and the TDS version
  // (7.4), and the end.
  static std::string LoginAccepted(const std::string& database) {
    std::string tokens = EnvChange(1, BVarChar(database.empty() ? "master" : database), BVarChar("master"));
    tokens += EnvChange(2, BVarChar("us_english"), BVarChar(""));
    tokens += EnvChange(7, std::string("\x05\x09\x04\xD0\x00\x34", 6), std::string(1, '\0'));
    tokens += EnvChange(4, BVarChar(std::to_string(kPacketSize)), BVarChar(std::to_string(kPacketSize)));
    std::string ack = "\x01";
    ack += std::string("\x74\x00\x00\x04", 4);
    ack += BVarChar("Microsoft SQL Server");
    ack += std::string("\x10\x00\x07\xD0", 4);
    tokens += "\xAD";
    Le16(tokens, static_cast<std::uint16_t>(ack.size()));
    tokens += ack;
    tokens += '\xFD';
    Le16(tokens, 0);
    Le16(tokens, 0);
    tokens.append(8, '\0');
    return tokens;
  }

  Mode mode_;
  std::string silent_on_;  // UTF-16LE, as batches carry their text
  int silent_on_transaction_ = 0;
  bool silent_after_a_row_ = false;
  bool working_ = false;
  std::chrono::milliseconds done_after_{0};
  int only_first_ = 0;
  int silences_ = 0;      // requests that held the text so far
  int transactions_ = 0;  // transaction requests so far
  std::size_t logins_ = 0;
  std::size_t cancels_ = 0;
  std::size_t most_open_ = 0;
  std::vector<std::pair<int, std::string>> requests_;  // session and body of each batch or call
  std::vector<Canned> canned_;
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> held_;     // connections no longer answered
  std::vector<int> serving_;  // connections being served
  std::vector<std::thread> sessions_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> passwords_;
};

// An address the network does not reach, as seen from the client: a listener whose
// queue is full (one connection waits in it, never accepted), so the system drops
// every further connection request unanswered, as a host that is down or cut off
// does, and a client's connect waits for an answer that never comes.
class UnreachableAddress {
 public:
  UnreachableAddress() {
    sockaddr_in addr;
    listener_ = ListenOnLoopback(0, addr, "unreachable address");
    port_ = ntohs(addr.sin_port);
    filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (filler_ < 0 || ::connect(filler_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("unreachable address: cannot fill the queue");
  }
  ~UnreachableAddress() {
    ::close(filler_);
    ::close(listener_);
  }
  UnreachableAddress(const UnreachableAddress&) = delete;
  UnreachableAddress& operator=(const UnreachableAddress&) = delete;

  std::string Host() const { return "127.0.0.1," + std::to_string(port_); }

 private:
  int listener_ = -1;
  int filler_ = -1;
  int port_ = 0;
};

}  // namespace coretest

#pragma once
// A one-request server on 127.0.0.1 that keeps the request's head exactly as it came
// over the wire (the fake service's HTTP library drops headers without a value), and
// its body, and answers 200 with "{}", or with the bytes it is given (a head and part
// of a body, or nothing at all) before it closes the connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>

namespace fake {

// A socket listening on 127.0.0.1 at a port of the system's choice, and the port.
// receive_buffer, when not 0, is the SO_RCVBUF of the connections it accepts (the
// kernel doubles it).
inline int ListenOnLoopback(int& port, int receive_buffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), size);
  ::listen(fd, 1);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
  port = ntohs(addr.sin_port);
  return fd;
}

// The Content-Length of a request's head (CR LF separated), 0 without one.
inline std::size_t ContentLength(const std::string& head) {
  std::size_t length = 0;
  for (const char* name : {"\r\nContent-Length:", "\r\ncontent-length:"}) {
    const auto at = head.find(name);
    if (at != std::string::npos) length = std::stoul(head.substr(at + 17));
  }
  return length;
}

class RawHttpServer {
 public:
  static constexpr const char* kOk =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";

  explicit RawHttpServer(std::string answer = kOk) : answer_(std::move(answer)) {
    fd_ = ListenOnLoopback(port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawHttpServer() {
    ::shutdown(fd_, SHUT_RDWR);  // wakes an accept that never got a client
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  // The request line and headers, CR LF separated; waits for the one request.
  const std::string& Head() {
    if (thread_.joinable()) thread_.join();
    return head_;
  }
  const std::string& Body() {
    Head();
    return body_;
  }

 private:
  void Serve() {
    const int client = ::accept(fd_, nullptr, nullptr);
    if (client < 0) return;
    std::string data;
    char buf[4096];
    std::size_t end = std::string::npos;
    while (end == std::string::npos) {
      const auto n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;
      data.append(buf, static_cast<std::size_t>(n));
      end = data.find("\r\n\r\n");
    }
    head_ = data.substr(0, end);
    // Read the body too: closing over unread bytes would reset the connection.
    const std::size_t length = ContentLength(head_);
    while (end != std::string::npos && data.size() < end + 4 + length) {
      const auto n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;
      data.append(buf, static_cast<std::size_t>(n));
    }
    if (end != std::string::npos) body_ = data.substr(end + 4);
    ::send(client, answer_.data(), answer_.size(), MSG_NOSIGNAL);
    ::close(client);
  }

  std::string answer_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string head_, body_;
};

}  // namespace fake

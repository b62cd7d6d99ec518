#pragma once
// A service on 127.0.0.1 that reads a request's body as a slow line brings it: a few
// bytes at a time, with a pause between, through a receive buffer so small that the
// rest waits on the client's side (as it waits in the client's kernel behind a line
// of 8 kbit/s, long after the client handed it over). Once it has read as much of the
// body as it is to read, it answers, or falls silent until it is destroyed. One
// request; the pauses and the silence end when it is destroyed.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "cloud/support/raw_http.h"

namespace fake {

struct LeituraLenta {
  std::size_t passo = 2048;  // the bytes of each read
  std::chrono::milliseconds pausa{0};  // before each read after the first
  std::size_t ate = static_cast<std::size_t>(-1);  // of the body; then it stops reading
  bool responde = true;  // once it stopped reading: else silent
  std::string resposta = "{}";  // a JSON body, answered 200
};

class LeitorLento {
 public:
  explicit LeitorLento(LeituraLenta leitura) : leitura_(std::move(leitura)) {
    fd_ = ListenOnLoopback(port_, 4096);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LeitorLento() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      parar_ = true;
    }
    parou_.notify_all();
    ::shutdown(fd_, SHUT_RDWR);  // wakes an accept that never got a client
    if (const int client = client_.load(); client >= 0) ::shutdown(client, SHUT_RDWR);  // and a read
    thread_.join();
    ::close(fd_);
  }
  LeitorLento(const LeitorLento&) = delete;
  LeitorLento& operator=(const LeitorLento&) = delete;

  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  // The body's bytes read so far.
  std::size_t Lidos() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lidos_;
  }

 private:
  // False once it is destroyed.
  bool Espera(std::chrono::milliseconds pausa) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !parou_.wait_for(lock, pausa, [this] { return parar_; });
  }

  void Serve() {
    const int client = ::accept(fd_, nullptr, nullptr);
    if (client < 0) return;
    client_ = client;
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(client, &c, 1, 0) == 1) head += c;
    const std::size_t ate = std::min(ContentLength(head), leitura_.ate);
    std::string buffer(leitura_.passo, '\0');
    for (std::size_t lidos = 0; lidos < ate;) {
      if (lidos > 0 && !Espera(leitura_.pausa)) break;
      std::size_t passo = 0;
      while (passo < std::min(leitura_.passo, ate - lidos)) {
        const auto n = ::recv(client, buffer.data(), std::min(leitura_.passo, ate - lidos) - passo, 0);
        if (n <= 0) break;
        passo += static_cast<std::size_t>(n);
      }
      if (passo == 0) break;
      lidos += passo;
      std::lock_guard<std::mutex> lock(mutex_);
      lidos_ = lidos;
    }
    if (leitura_.responde) {
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(leitura_.resposta.size()) + "\r\nConnection: close\r\n\r\n" +
                                 leitura_.resposta;
      ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    } else {
      Espera(std::chrono::hours(1));
    }
    client_ = -1;
    ::close(client);
  }

  LeituraLenta leitura_;
  int fd_ = -1;
  std::atomic<int> client_{-1};
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable parou_;
  bool parar_ = false;
  std::size_t lidos_ = 0;
};

}  // namespace fake

#pragma once
// Whether a piece of a test waited, in an open of a FIFO, for the FIFO's other end:
// a reader that opens a FIFO no one writes to, without asking not to wait, waits for
// good. The test sees the wait itself, where the system shows it (the thread's
// wait channel), rather than guessing it from time gone by.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace nfce_teste {

// Runs `corpo` on this thread and says whether it was seen waiting in an open of
// `fifo` for its other end. A second thread watches this one; when it finds it
// waiting there, it opens the other end and closes it again, which lets the open go
// on (the piece then finds the FIFO empty and without writer), so that a piece that
// would wait for good ends and the test fails instead of hanging.
inline bool EsperouPeloFifo(const std::filesystem::path& fifo, const std::function<void()>& corpo) {
  const std::string canal = "/proc/self/task/" + std::to_string(::gettid()) + "/wchan";
  std::atomic<bool> fim{false}, esperou{false};
  std::thread vigia([&] {
    while (!fim) {
      std::string onde;
      std::getline(std::ifstream(canal), onde);
      if (onde == "wait_for_partner") {
        esperou = true;
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  try {
    corpo();
  } catch (...) {
    fim = true;
    vigia.join();
    throw;
  }
  fim = true;
  vigia.join();
  return esperou;
}

}  // namespace nfce_teste

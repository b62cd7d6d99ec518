#pragma once
// A wait on a peer (the database, SEFAZ, the cloud service) that may last up to its
// bound, told to whoever shows the user what the program is doing: a window whose
// task runs on another thread reads the innermost wait in progress and says what the
// task waits for and for how long at most, so a long silence reads as a wait and not
// as a program that stopped.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace base {

class PeerWait {
 public:
  // `what`: the peer as the user names it, in Portuguese ("o banco de dados "X" no
  // servidor "Y""); it must outlive the wait. `bound`: the longest the wait may last.
  PeerWait(std::string_view what, std::chrono::milliseconds bound);
  ~PeerWait();
  PeerWait(const PeerWait&) = delete;
  PeerWait& operator=(const PeerWait&) = delete;

 private:
  friend struct PeerWaitRegistry;
  std::string_view FWhat;
  std::chrono::milliseconds FBound;
  std::chrono::steady_clock::time_point FSince;
  PeerWait* FOuter = nullptr;
};

struct PeerWaitInfo {
  std::string what;
  std::chrono::milliseconds bound{0};
  std::chrono::steady_clock::time_point since;
};

// The wait begun last of those in progress in any thread, if there is one.
std::optional<PeerWaitInfo> CurrentPeerWait();

}  // namespace base

#pragma once
// A wait on a peer (the database, SEFAZ, the cloud service), told to whoever shows
// the user what the program is doing: a window whose task runs on another thread
// reads the innermost wait in progress and says what the task waits for and what
// ends the wait, so a long silence reads as a wait and not as a program that
// stopped.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// What ends a wait, as its peer's client bounds it. A zero field does not apply;
// every field that applies does, the first one met ending the wait.
struct PeerWaitBound {
  // The wait ends this long after it began, whatever the peer does.
  std::chrono::milliseconds whole{0};
  // The wait ends once the peer has said nothing for this long: every word from it
  // starts the span again, so a peer that keeps answering may be waited on longer.
  std::chrono::milliseconds silence{0};
  // With `silence`: the wait also ends when such a span moved fewer bytes than this
  // many a second (a peer that trickles is taken for a silent one).
  std::uint64_t min_bytes_per_second = 0;
  // The wait ends once another session has held what the wait needs for this long
  // (a database's lock); it bounds nothing else.
  std::chrono::milliseconds busy{0};

  bool operator==(const PeerWaitBound&) const = default;
};

class PeerWait {
 public:
  // `what`: the peer as the user names it, in Portuguese ("o banco de dados "X" no
  // servidor "Y""); it must outlive the wait.
  PeerWait(std::string_view what, PeerWaitBound bound);
  ~PeerWait();
  PeerWait(const PeerWait&) = delete;
  PeerWait& operator=(const PeerWait&) = delete;

  // From Suspend to Resume the peer is not waited on (the caller handles what it
  // said): the wait is not told. From Resume on it is told as a wait begun then.
  // Called by the waiting thread only; neither takes a lock.
  void Suspend() { FSuspended.store(true, std::memory_order_relaxed); }
  void Resume();

 private:
  friend struct PeerWaitRegistry;
  std::string_view FWhat;
  PeerWaitBound FBound;
  std::atomic<std::chrono::steady_clock::rep> FSince;
  std::atomic<bool> FSuspended{false};
  PeerWait* FOuter = nullptr;
};

struct PeerWaitInfo {
  std::string what;
  PeerWaitBound bound;
  std::chrono::steady_clock::time_point since;
};

// The wait begun last of those in progress, and not suspended, in any thread, if
// there is one.
std::optional<PeerWaitInfo> CurrentPeerWait();

// The line that tells the user of the wait: what is waited for and what ends the
// wait, in whole seconds rounded up ("Aguardando a SEFAZ (h) (desiste após 20 s sem
// resposta ou aos 60 s)…").
std::string PeerWaitText(const PeerWaitInfo& wait);

}  // namespace base

#include "base/peer_wait.h"

#include <mutex>

namespace base {

// The waits in progress, newest first, linked through the objects themselves: a
// statement costs a lock and two pointer writes, never an allocation.
struct PeerWaitRegistry {
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static PeerWait*& Newest() {
    static PeerWait* newest = nullptr;
    return newest;
  }
  static std::optional<PeerWaitInfo> Current() {
    std::lock_guard<std::mutex> lock(Mutex());
    const PeerWait* newest = Newest();
    if (!newest) return std::nullopt;
    return PeerWaitInfo{std::string(newest->FWhat), newest->FBound, newest->FSince};
  }
  static void Remove(PeerWait* wait) {
    for (PeerWait** link = &Newest(); *link; link = &(*link)->FOuter) {
      if (*link == wait) {
        *link = wait->FOuter;
        return;
      }
    }
  }
};

PeerWait::PeerWait(std::string_view what, std::chrono::milliseconds bound)
    : FWhat(what), FBound(bound), FSince(std::chrono::steady_clock::now()) {
  std::lock_guard<std::mutex> lock(PeerWaitRegistry::Mutex());
  FOuter = PeerWaitRegistry::Newest();
  PeerWaitRegistry::Newest() = this;
}

PeerWait::~PeerWait() {
  std::lock_guard<std::mutex> lock(PeerWaitRegistry::Mutex());
  PeerWaitRegistry::Remove(this);
}

std::optional<PeerWaitInfo> CurrentPeerWait() { return PeerWaitRegistry::Current(); }

}  // namespace base

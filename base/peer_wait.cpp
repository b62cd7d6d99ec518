/*
 * Keeps one process-wide list of the waits in progress, threaded through the PeerWait objects and
 * guarded by one mutex. Each wait links itself in as the newest when built and unlinks itself when
 * destroyed. CurrentPeerWait walks that list from the newest, skips the suspended ones and copies
 * the first it meets, so a reader on another thread keeps nothing of the waiting thread's object.
 * PeerWaitText turns such a copy into the Portuguese line shown to the user.
 */
#include "base/peer_wait.h"

#include <mutex>

#include "base/format.h"

namespace base {

namespace {

// The start is kept as a raw tick count so that FSince can be an atomic; Current rebuilds a
// time_point from it.
std::chrono::steady_clock::rep Now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

std::int64_t WholeSeconds(std::chrono::milliseconds span) {
  // Rounds up, so 1500 ms reads as 2 s and a bound under a second never reads as 0 s.
  return static_cast<std::int64_t>(std::chrono::ceil<std::chrono::seconds>(span).count());
}

}  // namespace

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
    // A suspended inner wait is passed over, so the wait around it is told instead. The text is
    // copied under the lock, because a wait unlinks itself under that same lock before it dies.
    for (const PeerWait* wait = Newest(); wait; wait = wait->FOuter) {
      if (wait->FSuspended.load(std::memory_order_relaxed)) continue;
      const std::chrono::steady_clock::duration since(wait->FSince.load(std::memory_order_relaxed));
      return PeerWaitInfo{std::string(wait->FWhat), wait->FBound, std::chrono::steady_clock::time_point(since)};
    }
    return std::nullopt;
  }
  static void Remove(PeerWait* wait) {
    // Walking the links by address removes the head and a middle entry the same way, so waits may
    // end in any order. The caller holds the lock.
    for (PeerWait** link = &Newest(); *link; link = &(*link)->FOuter) {
      if (*link == wait) {
        *link = wait->FOuter;
        return;
      }
    }
  }
};

PeerWait::PeerWait(std::string_view what, PeerWaitBound bound) : FWhat(what), FBound(bound), FSince(Now()) {
  std::lock_guard<std::mutex> lock(PeerWaitRegistry::Mutex());
  // The wait that was newest becomes this one's outer wait.
  FOuter = PeerWaitRegistry::Newest();
  PeerWaitRegistry::Newest() = this;
}

PeerWait::~PeerWait() {
  std::lock_guard<std::mutex> lock(PeerWaitRegistry::Mutex());
  PeerWaitRegistry::Remove(this);
}

void PeerWait::Resume() {
  // Restarting the clock here makes the wait read as begun at Resume, not at construction.
  FSince.store(Now(), std::memory_order_relaxed);
  FSuspended.store(false, std::memory_order_relaxed);
}

std::optional<PeerWaitInfo> CurrentPeerWait() { return PeerWaitRegistry::Current(); }

std::string PeerWaitText(const PeerWaitInfo& wait) {
  const PeerWaitBound& b = wait.bound;
  std::string ends;
  // For example, silence 20000 ms and whole 60000 ms give "desiste após 20 s sem resposta ou aos
  // 60 s". The byte rate is only told alongside a silence bound.
  if (b.silence.count() > 0) {
    ends = Format("desiste após %d s sem resposta", {WholeSeconds(b.silence)});
    if (b.min_bytes_per_second > 0) ends += Format(" ou abaixo de %d bytes/s", {b.min_bytes_per_second});
    if (b.whole.count() > 0) ends += Format(" ou aos %d s", {WholeSeconds(b.whole)});
  } else if (b.whole.count() > 0) {
    ends = Format("até %d s", {WholeSeconds(b.whole)});
  }
  if (b.busy.count() > 0) {
    // The busy bound follows whatever came before it, after "; ".
    if (!ends.empty()) ends += "; ";
    ends += Format("desiste após %d s ocupado por outra sessão", {WholeSeconds(b.busy)});
  }
  // With no bound set, the line is just "Aguardando " plus what, plus the ellipsis, with no
  // parentheses.
  return "Aguardando " + wait.what + (ends.empty() ? std::string() : " (" + ends + ")") + "…";
}

}  // namespace base

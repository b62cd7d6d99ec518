#pragma once
// Process-wide sources of time and randomness, replaceable in tests.
#include <cstdint>
#include <memory>
#include <string>

#include "base/datetime.h"

namespace base {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local wall-clock time.
  virtual TDateTime Now() const;
  // UTC time.
  virtual TDateTime UtcNow() const;
  virtual void Sleep(int milliseconds) const;
};

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Uniform in [0, bound); bound 0 gives 0. The default draws from the kernel's CSPRNG.
  virtual std::uint32_t Next(std::uint32_t bound);
  virtual void Fill(void* data, std::size_t size);
};

// The current clock and random source; SetClock(nullptr) restores the system's.
const Clock& CurrentClock();
void SetClock(std::shared_ptr<const Clock> clock);
RandomSource& CurrentRandom();
void SetRandom(std::shared_ptr<RandomSource> random);

// Hands the pages the allocator holds free back to the system: after a large job
// (an export of a month's notes, a driver that held a whole result) what it freed
// would otherwise stay resident for the rest of the program's life, below memory
// still in use. Does nothing where the allocator cannot.
void ReturnFreeMemory();

inline TDateTime Now() { return CurrentClock().Now(); }
inline void SleepMs(int milliseconds) { CurrentClock().Sleep(milliseconds); }

// A clock that stays where a test puts it; Sleep advances it instead of waiting.
class FakeClock : public Clock {
 public:
  explicit FakeClock(TDateTime now = 0) : now_(now) {}
  TDateTime Now() const override { return now_; }
  TDateTime UtcNow() const override { return now_; }
  void Sleep(int milliseconds) const override { now_ += milliseconds / 86400000.0; }
  void Set(TDateTime now) { now_ = now; }
  void AdvanceMinutes(double minutes) { now_ += minutes / 1440.0; }

 private:
  mutable TDateTime now_;
};

// Installs a clock for the life of the object.
class ScopedClock {
 public:
  explicit ScopedClock(std::shared_ptr<const Clock> clock) { SetClock(std::move(clock)); }
  ~ScopedClock() { SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

// A new GUID in its text form: upper-case hexadecimal with hyphens, in braces.
std::string NewGuidText();
// The GUID of the 16 bytes in that text form.
std::string GuidText(const unsigned char (&bytes)[16]);

// This machine's host name, sent where the cloud requests name the computer.
std::string HostName();

}  // namespace base

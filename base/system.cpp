/*
 * Gives the process its default clock and random source, held behind replaceable shared pointers.
 * CurrentClock and CurrentRandom read those pointers under one mutex and fall back to static
 * system instances when nothing is installed. It also builds GUID text from random bytes, reads
 * the host name and asks glibc's allocator to trim its heap.
 */
#include "base/system.h"

#include <sys/random.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "base/exceptions.h"

namespace base {
namespace {

std::mutex g_mutex;
std::shared_ptr<const Clock> g_clock;
std::shared_ptr<RandomSource> g_random;

const Clock& SystemClock() {
  static const Clock clock;
  return clock;
}

RandomSource& SystemRandom() {
  static RandomSource random;
  return random;
}

TDateTime FromTimePoint(std::chrono::system_clock::time_point tp, bool local) {
  // The time is split into whole seconds and milliseconds. For example, 1700000000123 ms gives
  // secs 1700000000 and 123 ms. std::tm counts years from 1900 and months from 0, hence the
  // offsets below.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  if (local) localtime_r(&secs, &tm);
  else gmtime_r(&secs, &tm);
  return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                        static_cast<int>(ms % 1000));
}

}  // namespace

TDateTime Clock::Now() const { return FromTimePoint(std::chrono::system_clock::now(), true); }
TDateTime Clock::UtcNow() const { return FromTimePoint(std::chrono::system_clock::now(), false); }
void Clock::Sleep(int milliseconds) const {
  // A zero or negative span returns at once.
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void RandomSource::Fill(void* data, std::size_t size) {
  auto* p = static_cast<unsigned char*>(data);
  // getrandom may return fewer bytes than asked for, so the loop advances and asks again until
  // size reaches 0.
  while (size > 0) {
    const ssize_t n = getrandom(p, size, 0);
    if (n < 0) throw Exception("getrandom failed");
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::uint32_t RandomSource::Next(std::uint32_t bound) {
  if (bound == 0) return 0;
  // Rejection sampling keeps the draw uniform.
  const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  std::uint32_t v;
  do {
    Fill(&v, sizeof v);
  } while (v >= limit);
  return v % bound;
}

const Clock& CurrentClock() {
  std::lock_guard lock(g_mutex);
  // With no clock installed, this returns the static system clock; SetClock(nullptr) brings that
  // fallback back.
  return g_clock ? *g_clock : SystemClock();
}

void SetClock(std::shared_ptr<const Clock> clock) {
  std::lock_guard lock(g_mutex);
  g_clock = std::move(clock);
}

RandomSource& CurrentRandom() {
  std::lock_guard lock(g_mutex);
  return g_random ? *g_random : SystemRandom();
}

void SetRandom(std::shared_ptr<RandomSource> random) {
  std::lock_guard lock(g_mutex);
  g_random = std::move(random);
}

std::string NewGuidText() {
  unsigned char b[16];
  // The bytes come from the current random source, so a test that installs a fixed source gets
  // fixed GUIDs.
  CurrentRandom().Fill(b, sizeof b);
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return GuidText(b);
}

std::string GuidText(const unsigned char (&b)[16]) {
  char out[39];
  // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters, plus the terminator: 39.
  std::snprintf(out, sizeof out, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

std::string HostName() {
  char buf[256] = {};
  // Passing one byte less than the zero-filled buffer keeps a terminator even when the name is cut
  // short. A failure gives an empty name.
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

void ReturnFreeMemory() {
#if defined(__GLIBC__)
  // An argument of 0 keeps no spare padding at the top of the heap.
  malloc_trim(0);
#endif
}

}  // namespace base

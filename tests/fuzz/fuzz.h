#pragma once
// What every fuzz target shares. A target is one file fuzz_NAME.cpp in this folder
// holding LLVMFuzzerTestOneInput; its first lines may name its seeds and dictionary
// for scripts/fuzz:
//   // fuzz-seeds: tests/data/samples/*.xml tests/fuzz/seeds/NAME/*
//   // fuzz-dict: xml.dict
// An input must never crash, leak, hang or break an invariant the target checks.
// A base::Exception is how our readers answer bad input; any other exception that
// escapes is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "base/exceptions.h"
#include "tests/support/pasta_temporaria.h"

namespace fuzz {

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Runs fn and says whether it went through; a base::Exception is an answer.
template <typename Fn>
bool Quietly(Fn&& fn) {
  try {
    fn();
    return true;
  } catch (const base::Exception&) {
    return false;
  }
}

[[noreturn]] inline void Broken(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  std::abort();
}

// The input split into a few control bytes and the rest.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
  // The next byte (0 once the input is used up).
  std::uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  // A number from 0 to n - 1.
  std::size_t Pick(std::size_t n) { return n == 0 ? 0 : Byte() % n; }
  std::string_view Rest() const {
    return FPos < FSize ? std::string_view(reinterpret_cast<const char*>(FData) + FPos, FSize - FPos)
                        : std::string_view();
  }

 private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FPos = 0;
};

// A number made from all the bytes, for the choices of a target whose seeds are plain
// files: taking control bytes from the front would cut the seeds' first characters.
inline std::uint32_t Semente(std::string_view bytes) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
  return h;
}

// A folder of this process for targets that read files, removed when it exits.
inline const std::filesystem::path& TempDir() {
  static const nfce_teste::PastaTemporaria pasta("nfce-fuzz");
  return pasta.Caminho();
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fuzz

#define FUZZ_CHECK(cond)                                      \
  do {                                                        \
    if (!(cond)) ::fuzz::Broken(#cond, __FILE__, __LINE__); \
  } while (0)

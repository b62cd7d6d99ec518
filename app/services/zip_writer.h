#pragma once
// A zip archive built in memory: entries are deflated one at a time as they are
// added, and Finish hands back the whole archive's bytes, so the caller decides
// how they reach the disk (the download writes them atomically).
#include <memory>
#include <string>
#include <string_view>

struct zip;
struct zip_source;

namespace app {

class ZipMemoryWriter {
 public:
  ZipMemoryWriter();
  ~ZipMemoryWriter();
  ZipMemoryWriter(const ZipMemoryWriter&) = delete;
  ZipMemoryWriter& operator=(const ZipMemoryWriter&) = delete;

  // Adds one deflated entry (replacing one of the same name); the bytes are
  // copied. Raises base::Exception.
  void Add(std::string_view name, std::string_view bytes);
  int Count() const { return count_; }
  // Writes the central directory and returns the archive; an archive without
  // entries is still a valid (empty) zip. The writer cannot be used afterwards.
  std::string Finish();

 private:
  void Discard();
  zip_source* source_ = nullptr;
  zip* archive_ = nullptr;
  int count_ = 0;
};

}  // namespace app

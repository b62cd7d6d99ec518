#pragma once
// A zip archive written to disk while its entries come in. Each entry is deflated
// on worker threads while the caller reads the next ones, and written in the order
// the entries were added, so memory holds only the entries in flight, never the
// whole archive. The archive is written to a temporary file beside the target and
// takes the target's name only at Commit: a failed or abandoned archive leaves the
// earlier file, or none, never half of one; the temporary file a killed export left
// is removed by the next archive of the same name.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/files.h"

namespace app {

// The processors this process may run on: those of its CPU affinity, and no more than
// the CPU quota of its control group (cgroup v2 cpu.max, or v1 cfs_quota_us over
// cfs_period_us, rounded up), on this machine or in a container. At least 1.
unsigned ProcessadoresDisponiveis();
// The processors a CPU quota allows, rounded up; 0 when it sets no limit ("max", or a
// negative quota) or cannot be read. From cgroup v2's cpu.max ("200000 100000"), or
// v1's quota and period as one line ("200000 100000", "-1 100000").
unsigned ProcessadoresDaCota(std::string_view cota);

class ZipFileWriter {
 public:
  // The longest entry name, in bytes, a zip header can hold.
  static constexpr std::size_t kMaxNome = 0xFFFF;
  // The longest name, in bytes, of one folder or file in an entry's name: the most
  // the file systems an archive is extracted on (ext4, XFS, Btrfs) accept.
  static constexpr std::size_t kMaxParteDoNome = 255;
  // Why no entry may bear `name` (a zip cannot hold it, or it could not be
  // extracted), in Portuguese; empty when one may.
  static std::string NomeRecusado(std::string_view name);

  // `threads` 0 picks a number from the processors the process may use
  // (ProcessadoresDisponiveis). Raises base::Exception when the temporary file cannot
  // be created (a missing or read-only folder).
  explicit ZipFileWriter(std::filesystem::path target, unsigned threads = 0);
  // Without a Commit the temporary file is removed and the target left as it was.
  ~ZipFileWriter();
  ZipFileWriter(const ZipFileWriter&) = delete;
  ZipFileWriter& operator=(const ZipFileWriter&) = delete;

  // What an entry's check says of its bytes: whether the entry goes in, and what to
  // tell of it (empty: nothing).
  struct Parecer {
    std::string mensagem;
    bool inclui = true;
  };
  // The check of an entry's bytes. Run on a worker thread, beside the compression, so
  // checking every entry costs the export no time of its own where there are cores to
  // spare.
  using Admissao = std::function<Parecer(const std::string& bytes)>;

  // Adds one deflated entry named `name` (UTF-8) holding `bytes`, unless `admissao`
  // (if given) leaves it out; the message of its verdict, if any, is handed to the
  // OnParecer callback, on the caller's thread, in the order the entries were added.
  // Writes the entries before it that are compressed by now, and waits for the
  // oldest one when too many are in flight. Raises base::Exception on a write or
  // compression failure; the writer cannot be used afterwards.
  void Add(std::string name, std::string bytes, Admissao admissao = {});
  void OnParecer(std::function<void(const std::string& mensagem)> callback) { FOnParecer = std::move(callback); }
  // The threads that compress beside the caller.
  std::size_t Trabalhadores() const { return FWorkers.size(); }
  // The entries added and not refused so far.
  int Count() const { return FCount; }
  // Writes the remaining entries and the central directory, flushes the file to disk
  // and renames it over the target. An archive without entries is still a valid
  // (empty) zip. The writer cannot be used afterwards.
  void Commit();

 private:
  struct Entry;
  class Record;
  class Deflater;
  struct Central {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0, size = 0, offset = 0;
  };

  void Work();
  void CompressBatch(Deflater& deflater, const std::vector<std::shared_ptr<Entry>>& batch);
  void Submit();
  void WriteReady(bool wait_for_oldest);
  void WriteEntry(Entry& entry);
  void WriteCentralDirectory();
  Record& Describe(Record& r, const Central& c) const;
  void Put(const void* data, std::size_t size);
  void Flush();
  void Abandon();
  void StopWorkers();
  void CheckOpen() const;

  base::AtomicFile FFile;
  std::string FBuffer;
  std::uint64_t FOffset = 0;
  std::uint16_t FDosTime = 0, FDosDate = 0;
  std::vector<Central> FCentral;
  int FCount = 0;
  bool FFinished = false;

  std::uint64_t FInFlightBytes = 0;
  std::vector<std::shared_ptr<Entry>> FBatch;  // gathered, not yet handed over
  std::uint64_t FBatchBytes = 0;
  std::mutex FMutex;
  std::condition_variable FWorkReady, FEntryDone;
  std::deque<std::vector<std::shared_ptr<Entry>>> FQueue;  // batches waiting for a worker
  std::deque<std::shared_ptr<Entry>> FInOrder;   // added, not yet written
  bool FStopping = false;
  std::vector<std::thread> FWorkers;
  std::unique_ptr<Deflater> FCallerDeflater;  // the caller's own, when it lends a hand
  std::function<void(const std::string&)> FOnParecer;
};

}  // namespace app

#include "app/services/zip_writer.h"

#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/system.h"
#include "base/text.h"

namespace app {
namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfCentral = 0x06054b50;
constexpr std::uint32_t kZip64EndOfCentral = 0x06064b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint16_t kUtf8Names = 0x0800;  // general purpose flag: names are UTF-8
constexpr std::uint16_t kDeflate = 8;
constexpr std::uint16_t kVersion20 = 20, kVersionZip64 = 45;
constexpr std::uint16_t kMadeByUnix = (3 << 8) | kVersionZip64;
constexpr std::uint32_t kRegularFile0644 = 0100644u << 16;
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint16_t kMax16 = 0xFFFFu;
constexpr std::size_t kWriteBuffer = 256 * 1024;
// Entries go to the workers in batches of this many, or of this many bytes.
constexpr std::size_t kBatchEntries = 16;
constexpr std::size_t kBatchBytes = 128 * 1024;
// Past this many entries, or bytes of entries, not yet written, the caller waits for
// the oldest: enough that a compressing thread the scheduler holds back for a while
// does not stall the reading, few enough that memory stays small.
constexpr std::size_t kMaxInFlight = 1024;
constexpr std::uint64_t kMaxInFlightBytes = 4 * 1024 * 1024;

[[noreturn]] void Fail(const std::string& what) { throw base::Exception("Erro ao gerar o arquivo zip: " + what); }

std::string PrimeiraLinha(const std::filesystem::path& arquivo) {
  std::ifstream entrada(arquivo);
  std::string linha;
  std::getline(entrada, linha);
  return linha;
}

// The least quota of the control group's folder and of each folder above it up to
// the mount point, for the files of one cgroup version; 0 when none sets one.
unsigned MenorCota(const std::filesystem::path& montagem, std::string_view caminho,
                   const std::function<std::string(const std::filesystem::path&)>& cota) {
  std::error_code erro;
  std::filesystem::path pasta = montagem / std::filesystem::path(caminho).relative_path();
  // Inside a container without its own cgroup namespace the group's path is the
  // host's, and the mount shows only the container's group, at its root.
  if (!std::filesystem::is_directory(pasta, erro)) pasta = montagem;
  unsigned menor = 0;
  for (;;) {
    const unsigned limite = ProcessadoresDaCota(cota(pasta));
    if (limite && (!menor || limite < menor)) menor = limite;
    if (pasta == montagem || !pasta.has_parent_path() || pasta.parent_path() == pasta) break;
    pasta = pasta.parent_path();
  }
  return menor;
}

// The CPU quota of the process's control group, in processors; 0 when none is set.
unsigned ProcessadoresDoGrupo() {
  std::ifstream grupos("/proc/self/cgroup");
  const std::filesystem::path raiz = "/sys/fs/cgroup";
  unsigned menor = 0;
  const auto juntar = [&menor](unsigned limite) {
    if (limite && (!menor || limite < menor)) menor = limite;
  };
  std::string linha;
  while (std::getline(grupos, linha)) {
    // "id:controllers:path"; version 2 has id 0 and no controllers.
    const std::size_t a = linha.find(':'), b = linha.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    const std::string controladores = "," + linha.substr(a + 1, b - a - 1) + ",";
    const std::string caminho = linha.substr(b + 1);
    if (linha.compare(0, a, "0") == 0 && controladores == ",,") {
      const auto cota = [](const std::filesystem::path& p) { return PrimeiraLinha(p / "cpu.max"); };
      for (const auto& montagem : {raiz, raiz / "unified"})
        if (std::filesystem::exists(montagem / "cgroup.controllers")) juntar(MenorCota(montagem, caminho, cota));
    } else if (controladores.find(",cpu,") != std::string::npos) {
      for (const char* nome : {"cpu", "cpu,cpuacct", "cpuacct,cpu"}) {
        const std::filesystem::path montagem = raiz / nome;
        if (!std::filesystem::exists(montagem / "cpu.cfs_quota_us")) continue;
        juntar(MenorCota(montagem, caminho, [](const std::filesystem::path& p) {
          return PrimeiraLinha(p / "cpu.cfs_quota_us") + " " + PrimeiraLinha(p / "cpu.cfs_period_us");
        }));
        break;
      }
    }
  }
  return menor;
}

}  // namespace

unsigned ProcessadoresDaCota(std::string_view cota) {
  const std::string texto = base::Trim(cota);
  const std::size_t espaco = texto.find(' ');
  if (espaco == std::string::npos) return 0;
  std::int64_t quota = 0, periodo = 0;
  if (!base::TryStrToInt64(texto.substr(0, espaco), quota) ||
      !base::TryStrToInt64(base::Trim(texto.substr(espaco + 1)), periodo) || quota <= 0 || periodo <= 0)
    return 0;
  return static_cast<unsigned>(std::max<std::int64_t>(1, (quota + periodo - 1) / periodo));
}

unsigned ProcessadoresDisponiveis() {
  unsigned cpus = 0;
  cpu_set_t conjunto;
  CPU_ZERO(&conjunto);
  if (sched_getaffinity(0, sizeof conjunto, &conjunto) == 0) cpus = static_cast<unsigned>(CPU_COUNT(&conjunto));
  if (cpus == 0) cpus = std::thread::hardware_concurrency();
  try {
    if (const unsigned cota = ProcessadoresDoGrupo(); cota && cota < cpus) cpus = cota;
  } catch (const std::exception&) {
    // An unreadable control group limits nothing the affinity does not.
  }
  return std::max(cpus, 1u);
}

// Little-endian fields of the zip records.
class ZipFileWriter::Record {
 public:
  Record& U16(std::uint16_t v) {
    for (int i = 0; i < 2; ++i) FBytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    return *this;
  }
  Record& U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) FBytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    return *this;
  }
  Record& U64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) FBytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    return *this;
  }
  Record& Bytes(std::string_view s) {
    FBytes += s;
    return *this;
  }
  const std::string& Text() const { return FBytes; }

 private:
  std::string FBytes;
};

namespace {

std::uint32_t Clamp32(std::uint64_t v) { return v >= kMax32 ? kMax32 : static_cast<std::uint32_t>(v); }
std::uint16_t Clamp16(std::uint64_t v) { return v >= kMax16 ? kMax16 : static_cast<std::uint16_t>(v); }

}  // namespace

struct ZipFileWriter::Entry {
  std::string name;
  std::string input;   // freed once compressed
  std::string output;  // the raw deflate stream
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  ZipFileWriter::Admissao admissao;
  Parecer parecer;     // whether it goes in, and what to tell of it
  bool done = false;
  std::exception_ptr error;
};

// An export runs for minutes: one the user ended (SIGTERM, SIGINT) left its
// temporary file, of the archive's size, which the next write of that name removes
// (base::AtomicFile).
ZipFileWriter::ZipFileWriter(std::filesystem::path target, unsigned threads)
    : FFile(std::move(target), std::filesystem::perms(0644)) {
  FBuffer.reserve(kWriteBuffer + 1024);

  // The entries are stamped with the time of the export, in local time as zip keeps it.
  const base::DateTimeParts now = base::DecodeDateTime(base::Now());
  FDosTime = static_cast<std::uint16_t>((now.hour << 11) | (now.minute << 5) | (now.second / 2));
  FDosDate = static_cast<std::uint16_t>((std::clamp(now.year, 1980, 2107) - 1980) << 9 | (now.month << 5) | now.day);

  if (threads == 0) {
    // The caller's thread reads the entries; the others compress them. Counted from
    // the processors the process may use, not the machine's: a till's export that
    // its affinity or its container holds to two of them would otherwise start
    // threads that only take turns with the reading.
    const unsigned cores = ProcessadoresDisponiveis();
    threads = cores <= 1 ? 1 : std::min(cores - 1, 4u);
  }
  try {
    for (unsigned i = 0; i < threads; ++i) FWorkers.emplace_back([this] { Work(); });
  } catch (...) {
    Abandon();
    throw;
  }
}

ZipFileWriter::~ZipFileWriter() {
  if (!FFinished) Abandon();
}

void ZipFileWriter::CheckOpen() const {
  if (FFinished) Fail("arquivo já finalizado");
}

void ZipFileWriter::StopWorkers() {
  {
    std::lock_guard lock(FMutex);
    FStopping = true;
  }
  FWorkReady.notify_all();
  for (auto& w : FWorkers) w.join();
  FWorkers.clear();
}

void ZipFileWriter::Abandon() {
  FFinished = true;
  StopWorkers();
  FFile.Abandon();
}

// One raw deflate stream at zlib's default level, reset for every entry.
class ZipFileWriter::Deflater {
 public:
  Deflater() {
    FReady = deflateInit2(&FStream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Deflater() {
    if (FReady) deflateEnd(&FStream);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void Compress(Entry& entry) {
    if (!FReady || deflateReset(&FStream) != Z_OK) Fail("deflate");
    const auto* data = reinterpret_cast<const Bytef*>(entry.input.data());
    entry.crc = static_cast<std::uint32_t>(crc32_z(0, data, entry.input.size()));
    // The stream goes to this deflater's own buffer, kept from entry to entry, and
    // only its bytes to the entry: an entry's buffer of the worst-case size would be
    // cleared in full for every note only to be cut down to a fraction of it.
    const std::size_t bound = deflateBound(&FStream, static_cast<uLong>(entry.input.size()));
    if (FOutSize < bound) {
      FOut.reset();
      FOut = std::make_unique_for_overwrite<Bytef[]>(bound);
      FOutSize = bound;
    }
    FStream.next_in = const_cast<Bytef*>(data);
    FStream.avail_in = static_cast<uInt>(entry.input.size());
    FStream.next_out = FOut.get();
    FStream.avail_out = static_cast<uInt>(bound);
    if (deflate(&FStream, Z_FINISH) != Z_STREAM_END) Fail("deflate " + entry.name);
    entry.output.assign(reinterpret_cast<const char*>(FOut.get()), FStream.total_out);
    std::string().swap(entry.input);
  }

 private:
  z_stream FStream{};
  bool FReady = false;
  std::unique_ptr<Bytef[]> FOut;
  std::size_t FOutSize = 0;
};

void ZipFileWriter::CompressBatch(Deflater& deflater, const std::vector<std::shared_ptr<Entry>>& batch) {
  for (const auto& entry : batch) {
    try {
      if (entry->admissao) entry->parecer = entry->admissao(entry->input);
      if (entry->parecer.inclui)
        deflater.Compress(*entry);
      else
        std::string().swap(entry->input);
    } catch (...) {
      entry->error = std::current_exception();
    }
    {
      std::lock_guard lock(FMutex);
      entry->done = true;
    }
    FEntryDone.notify_all();
  }
}

void ZipFileWriter::Work() {
  Deflater deflater;
  for (;;) {
    std::vector<std::shared_ptr<Entry>> batch;
    {
      std::unique_lock lock(FMutex);
      FWorkReady.wait(lock, [this] { return FStopping || !FQueue.empty(); });
      if (FStopping) break;
      batch = std::move(FQueue.front());
      FQueue.pop_front();
    }
    CompressBatch(deflater, batch);
  }
}

std::string ZipFileWriter::NomeRecusado(std::string_view name) {
  if (name.size() > kMaxNome)
    return "nome grande demais (" + std::to_string(name.size()) + " bytes; o zip aceita até " +
           std::to_string(kMaxNome) + ")";
  for (std::size_t inicio = 0; inicio <= name.size();) {
    const std::size_t barra = std::min(name.find('/', inicio), name.size());
    if (barra - inicio > kMaxParteDoNome)
      return "nome grande demais (" + std::string(barra == name.size() ? "um arquivo" : "uma pasta") + " de " +
             std::to_string(barra - inicio) + " bytes; ao extrair o zip, cada pasta ou arquivo pode ter até " +
             std::to_string(kMaxParteDoNome) + ")";
    inicio = barra + 1;
  }
  return {};
}

void ZipFileWriter::Add(std::string name, std::string bytes, Admissao admissao) {
  CheckOpen();
  // Sizes that need the zip64 extensions in the local header: an XML of 4 GiB is
  // not a note.
  if (bytes.size() >= kMax32) Fail("entrada grande demais: " + name);
  if (const std::string recusa = NomeRecusado(name); !recusa.empty()) Fail(recusa);
  try {
    auto entry = std::make_shared<Entry>();
    entry->name = std::move(name);
    entry->size = bytes.size();
    entry->input = std::move(bytes);
    entry->admissao = std::move(admissao);
    FInFlightBytes += entry->size;
    FBatchBytes += entry->size;
    FBatch.push_back(entry);
    std::size_t in_flight;
    {
      std::lock_guard lock(FMutex);
      FInOrder.push_back(std::move(entry));
      in_flight = FInOrder.size();
    }
    ++FCount;
    if (FBatch.size() >= kBatchEntries || FBatchBytes >= kBatchBytes) Submit();
    WriteReady(in_flight > kMaxInFlight || FInFlightBytes > kMaxInFlightBytes);
  } catch (...) {
    Abandon();
    throw;
  }
}

// Hands the entries gathered so far to one worker: one wake-up for a batch, not one
// for every entry.
void ZipFileWriter::Submit() {
  if (FBatch.empty()) return;
  {
    std::lock_guard lock(FMutex);
    FQueue.push_back(std::move(FBatch));
  }
  FBatch.clear();
  FBatchBytes = 0;
  FWorkReady.notify_one();
}

void ZipFileWriter::WriteReady(bool wait_for_oldest) {
  if (wait_for_oldest) Submit();
  for (;;) {
    std::shared_ptr<Entry> entry;
    {
      std::unique_lock lock(FMutex);
      if (FInOrder.empty()) return;
      entry = FInOrder.front();
      if (!entry->done && !wait_for_oldest) return;
      // Rather than idle while the oldest entry is not ready, the caller compresses
      // the batches no worker has taken yet, so the export goes on at the pace of
      // the threads that get a processor.
      while (!entry->done) {
        if (FQueue.empty()) {
          FEntryDone.wait(lock, [&] { return entry->done; });
          break;
        }
        const auto batch = std::move(FQueue.front());
        FQueue.pop_front();
        lock.unlock();
        if (!FCallerDeflater) FCallerDeflater = std::make_unique<Deflater>();
        CompressBatch(*FCallerDeflater, batch);
        lock.lock();
      }
      FInOrder.pop_front();
    }
    wait_for_oldest = false;
    FInFlightBytes -= entry->size;
    WriteEntry(*entry);
  }
}

void ZipFileWriter::WriteEntry(Entry& entry) {
  if (entry.error) std::rethrow_exception(entry.error);
  if (!entry.parecer.mensagem.empty() && FOnParecer) FOnParecer(entry.parecer.mensagem);
  if (!entry.parecer.inclui) {
    --FCount;
    return;
  }
  if (entry.output.size() >= kMax32) Fail("entrada grande demais: " + entry.name);
  Central c{entry.name, entry.crc, entry.output.size(), entry.size, FOffset};
  Record header;
  header.U32(kLocalHeader).U16(kVersion20);
  Describe(header, c).U16(0).Bytes(c.name);
  Put(header.Text().data(), header.Text().size());
  Put(entry.output.data(), entry.output.size());
  std::string().swap(entry.output);
  FCentral.push_back(std::move(c));
}

// The fields the local header and the central directory share, from the flags to
// the name's length.
ZipFileWriter::Record& ZipFileWriter::Describe(Record& r, const Central& c) const {
  return r.U16(kUtf8Names)
      .U16(kDeflate)
      .U16(FDosTime)
      .U16(FDosDate)
      .U32(c.crc)
      .U32(static_cast<std::uint32_t>(c.compressed))
      .U32(static_cast<std::uint32_t>(c.size))
      .U16(static_cast<std::uint16_t>(c.name.size()));
}

void ZipFileWriter::WriteCentralDirectory() {
  const std::uint64_t start = FOffset;
  for (const auto& c : FCentral) {
    // An entry beyond 4 GiB into the archive has its offset in a zip64 extra field.
    const bool far = c.offset >= kMax32;
    Record extra;
    if (far) extra.U16(0x0001).U16(8).U64(c.offset);
    Record r;
    r.U32(kCentralHeader).U16(kMadeByUnix).U16(far ? kVersionZip64 : kVersion20);
    Describe(r, c)
        .U16(static_cast<std::uint16_t>(extra.Text().size()))
        .U16(0)  // comment
        .U16(0)  // disk
        .U16(0)  // internal attributes
        .U32(kRegularFile0644)
        .U32(Clamp32(c.offset))
        .Bytes(c.name)
        .Bytes(extra.Text());
    Put(r.Text().data(), r.Text().size());
  }
  const std::uint64_t size = FOffset - start;
  const std::uint64_t entries = FCentral.size();
  Record end;
  if (entries >= kMax16 || start >= kMax32 || size >= kMax32) {
    const std::uint64_t zip64_end = FOffset;
    end.U32(kZip64EndOfCentral)
        .U64(44)
        .U16(kMadeByUnix)
        .U16(kVersionZip64)
        .U32(0)
        .U32(0)
        .U64(entries)
        .U64(entries)
        .U64(size)
        .U64(start)
        .U32(kZip64Locator)
        .U32(0)
        .U64(zip64_end)
        .U32(1);
  }
  end.U32(kEndOfCentral)
      .U16(0)
      .U16(0)
      .U16(Clamp16(entries))
      .U16(Clamp16(entries))
      .U32(Clamp32(size))
      .U32(Clamp32(start))
      .U16(0);
  Put(end.Text().data(), end.Text().size());
}

void ZipFileWriter::Put(const void* data, std::size_t size) {
  FOffset += size;
  if (FBuffer.size() + size > kWriteBuffer) {
    Flush();
    if (size > kWriteBuffer) return FFile.Write(std::string_view(static_cast<const char*>(data), size));
  }
  FBuffer.append(static_cast<const char*>(data), size);
}

void ZipFileWriter::Flush() {
  FFile.Write(FBuffer);
  FBuffer.clear();
}

void ZipFileWriter::Commit() {
  CheckOpen();
  try {
    for (;;) {
      {
        std::lock_guard lock(FMutex);
        if (FInOrder.empty()) break;
      }
      WriteReady(true);
    }
    StopWorkers();
    WriteCentralDirectory();
    Flush();
    FFile.Commit();
    FFinished = true;
  } catch (...) {
    Abandon();
    throw;
  }
}

}  // namespace app

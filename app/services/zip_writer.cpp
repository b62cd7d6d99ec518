#include "app/services/zip_writer.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>

#include "base/exceptions.h"

namespace app {
namespace {

[[noreturn]] void Fail(const std::string& what, zip_error_t* error) {
  std::string message = "Erro ao gerar o arquivo zip: " + what;
  if (error != nullptr) message += ": " + std::string(zip_error_strerror(error));
  throw base::Exception(message);
}

[[noreturn]] void Fail(const std::string& what, const std::string& detail) {
  throw base::Exception("Erro ao gerar o arquivo zip: " + what + ": " + detail);
}

// The end-of-central-directory record alone: what a zip without entries is.
// libzip writes nothing at all for such an archive.
std::string EmptyZip() {
  std::string bytes(22, '\0');
  std::memcpy(bytes.data(), "PK\x05\x06", 4);
  return bytes;
}

}  // namespace

ZipMemoryWriter::ZipMemoryWriter() {
  zip_error_t error;
  zip_error_init(&error);
  source_ = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (source_ == nullptr) Fail("buffer", &error);
  // Keep the buffer alive after zip_close so its bytes can be read back.
  zip_source_keep(source_);
  archive_ = zip_open_from_source(source_, ZIP_TRUNCATE, &error);
  if (archive_ == nullptr) {
    zip_source_free(source_);
    zip_source_free(source_);
    source_ = nullptr;
    Fail("abertura", &error);
  }
  zip_error_fini(&error);
}

ZipMemoryWriter::~ZipMemoryWriter() { Discard(); }

void ZipMemoryWriter::Discard() {
  if (archive_ != nullptr) zip_discard(archive_);
  archive_ = nullptr;
  if (source_ != nullptr) zip_source_free(source_);
  source_ = nullptr;
}

void ZipMemoryWriter::Add(std::string_view name, std::string_view bytes) {
  if (archive_ == nullptr) throw base::Exception("Erro ao gerar o arquivo zip: arquivo já finalizado");
  // libzip takes over the copy; an empty entry has no buffer at all.
  void* copy = nullptr;
  if (!bytes.empty()) {
    copy = std::malloc(bytes.size());
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, bytes.data(), bytes.size());
  }
  zip_source_t* data = zip_source_buffer(archive_, copy, bytes.size(), 1);
  if (data == nullptr) {
    std::free(copy);
    Fail(std::string(name), zip_get_error(archive_));
  }
  const std::string entry(name);
  const zip_int64_t index = zip_file_add(archive_, entry.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(data);
    Fail(entry, zip_get_error(archive_));
  }
  if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0)
    Fail(entry, zip_get_error(archive_));
  ++count_;
}

std::string ZipMemoryWriter::Finish() {
  if (archive_ == nullptr) throw base::Exception("Erro ao gerar o arquivo zip: arquivo já finalizado");
  if (zip_close(archive_) != 0) {
    const std::string detail = zip_strerror(archive_);
    Discard();
    Fail("gravação", detail);
  }
  archive_ = nullptr;
  if (count_ == 0) {
    Discard();
    return EmptyZip();
  }
  std::string bytes;
  zip_stat_t st;
  if (zip_source_stat(source_, &st) != 0 || zip_source_open(source_) != 0) {
    Discard();
    Fail("leitura", std::string("buffer"));
  }
  bytes.resize(static_cast<std::size_t>(st.size));
  const zip_int64_t got = zip_source_read(source_, bytes.data(), st.size);
  zip_source_close(source_);
  Discard();
  if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) Fail("leitura", std::string("buffer"));
  return bytes;
}

}  // namespace app

/*
 * Opens zip bytes held in memory with libzip, read-only and with its consistency check, and
 * returns every entry in directory order. Each entry carries its decoded name, its raw name bytes,
 * its compression method and its whole uncompressed content. ReadZipFile reads a file's bytes and
 * takes the same path. A failure to open the archive or an entry throws std::runtime_error.
 */
#pragma once
// Reads a zip archive back with libzip, for tests that check what was written.
#include <zip.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/files.h"

namespace testing_zip {

struct Entry {
  std::string name;
  std::string raw_name;  // the bytes the central directory holds, as no reader decoded them
  std::string content;
  int method = 0;
};

inline std::vector<Entry> ReadZip(const std::string& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The buffer is borrowed rather than freed by libzip (last flag 0), so `bytes` must outlive the
  // archive. If opening fails, the source is still owned here and is freed before throwing.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (src == nullptr) throw std::runtime_error("zip source");
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (za == nullptr) {
    zip_source_free(src);
    throw std::runtime_error(std::string("not a zip: ") + zip_error_strerror(&error));
  }
  std::vector<Entry> out;
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    Entry e;
    e.name = st.name;
    e.raw_name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    e.method = st.comp_method;
    e.content.resize(static_cast<std::size_t>(st.size));
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    if (f == nullptr) throw std::runtime_error("zip entry");
    if (st.size > 0) zip_fread(f, e.content.data(), st.size);
    zip_fclose(f);
    out.push_back(std::move(e));
  }
  zip_close(za);
  return out;
}

inline std::vector<Entry> ReadZipFile(const std::string& path) { return ReadZip(base::ReadFileBytes(path)); }

}  // namespace testing_zip

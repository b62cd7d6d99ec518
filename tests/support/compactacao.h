#pragma once
// Compression of a document the way SEFAZ hands documents out (a gzip stream, a zlib
// stream, a zip archive of one member), for the tests and fuzz targets that build
// compressed input themselves (the fake SEFAZ among them). Header only: what includes
// it links zlib, and libzip when it calls Zip.
#include <zip.h>
#include <zlib.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace testcompacta {

// windowBits 15 + 16 writes gzip, 15 zlib.
inline std::string Deflate(std::string_view dados, int window_bits) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string saida(deflateBound(&z, static_cast<uLong>(dados.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
  z.avail_in = static_cast<uInt>(dados.size());
  z.next_out = reinterpret_cast<Bytef*>(saida.data());
  z.avail_out = static_cast<uInt>(saida.size());
  const int rc = deflate(&z, Z_FINISH);
  saida.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return saida;
}

inline std::string Gzip(std::string_view dados) { return Deflate(dados, 15 + 16); }
inline std::string Zlib(std::string_view dados) { return Deflate(dados, 15); }

// A zip archive in memory holding one member of that name.
inline std::string Zip(std::string_view nome, std::string_view dados) {
  zip_error_t erro;
  zip_error_init(&erro);
  zip_source_t* destino = zip_source_buffer_create(nullptr, 0, 0, &erro);
  zip_t* arquivo = destino ? zip_open_from_source(destino, ZIP_TRUNCATE, &erro) : nullptr;
  if (!arquivo) throw std::runtime_error("zip_open_from_source");
  zip_source_keep(destino);
  zip_source_t* membro = zip_source_buffer(arquivo, dados.data(), dados.size(), 0);
  if (!membro || zip_file_add(arquivo, std::string(nome).c_str(), membro, ZIP_FL_OVERWRITE) < 0)
    throw std::runtime_error("zip_file_add");
  if (zip_close(arquivo) < 0) throw std::runtime_error("zip_close");
  zip_stat_t info;
  zip_source_stat(destino, &info);
  std::string saida(info.size, '\0');
  zip_source_open(destino);
  zip_source_read(destino, saida.data(), info.size);
  zip_source_close(destino);
  zip_source_free(destino);
  zip_error_fini(&erro);
  return saida;
}

}  // namespace testcompacta

/*
 * Decompresses documents by their first bytes, handing gzip and zlib streams to zlib and zip
 * archives to libzip, and compresses the authorisation batch as a single gzip member. Each
 * decompression path checks the running output size against limite before appending a chunk, and
 * each failure ends in Falhar, which raises EDUDeException. The zlib and libzip handles are held
 * by unique_ptr guards, so they are released when it throws.
 */
#include "dfe/messages/compactacao.h"

#include <zip.h>
#include <zlib.h>

#include <array>
#include <memory>

#include "base/exceptions.h"

namespace DFeCompactacao {

namespace {

[[noreturn]] void Falhar(const std::string& motivo) {
  // Every decompression failure carries this prefix, followed by the specific reason.
  throw EDUDeException("Documento compactado inválido: " + motivo + ".");
}

void ConferirLimite(std::size_t tamanho, std::size_t limite) {
  // Strictly greater: output exactly limite bytes long is accepted.
  if (tamanho > limite)
    Falhar("descompactado passaria de " + std::to_string(limite) + " bytes");
}

// windowBits 16 + 15 reads a gzip stream (header, CRC-32 and length checked), 15 a
// zlib stream (Adler-32 checked).
std::string Inflar(std::string_view dados, int window_bits, std::size_t limite) {
  z_stream z{};
  if (inflateInit2(&z, window_bits) != Z_OK) Falhar("zlib não iniciou");
  // The guard runs inflateEnd on every exit, including the throws from Falhar below.
  std::unique_ptr<z_stream, decltype(&inflateEnd)> guarda(&z, inflateEnd);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
  z.avail_in = static_cast<uInt>(dados.size());
  std::string saida;
  std::array<char, 64 * 1024> bloco;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(bloco.data());
    z.avail_out = static_cast<uInt>(bloco.size());
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
      Falhar(z.msg ? z.msg : "dados corrompidos");
    const std::size_t produzido = bloco.size() - z.avail_out;
    // Checked before the append, so saida never grows past limite even by one chunk.
    ConferirLimite(saida.size() + produzido, limite);
    saida.append(bloco.data(), produzido);
    // No progress with all input used: the stream was cut short.
    if (rc == Z_BUF_ERROR || (rc == Z_OK && z.avail_in == 0 && produzido == 0)) Falhar("fluxo incompleto");
  }
  return saida;
}

std::string PrimeiroArquivoZip(std::string_view dados, std::size_t limite) {
  zip_error_t erro;
  zip_error_init(&erro);
  // The source reads dados in place (freep 0), so dados must outlive the archive, as it does
  // within this function.
  zip_source_t* fonte = zip_source_buffer_create(dados.data(), dados.size(), 0, &erro);
  if (!fonte) {
    const std::string msg = zip_error_strerror(&erro);
    zip_error_fini(&erro);
    Falhar(msg);
  }
  zip_t* bruto = zip_open_from_source(fonte, ZIP_RDONLY | ZIP_CHECKCONS, &erro);
  if (!bruto) {
    // After a failed open the source still belongs to the caller and is freed here; after a
    // successful open the archive owns it.
    zip_source_free(fonte);
    const std::string msg = zip_error_strerror(&erro);
    zip_error_fini(&erro);
    Falhar(msg);
  }
  zip_error_fini(&erro);
  // zip_discard closes without writing anything back, which fits a read-only archive.
  std::unique_ptr<zip_t, decltype(&zip_discard)> arquivo(bruto, zip_discard);

  const zip_int64_t total = zip_get_num_entries(arquivo.get(), 0);
  for (zip_int64_t i = 0; i < total; ++i) {
    const auto indice = static_cast<zip_uint64_t>(i);
    zip_stat_t info;
    if (zip_stat_index(arquivo.get(), indice, 0, &info) != 0) Falhar(zip_strerror(arquivo.get()));
    if ((info.valid & ZIP_STAT_NAME) && info.name) {
      const std::string_view nome(info.name);
      if (!nome.empty() && nome.back() == '/') continue;  // a folder entry
    }
    // When the entry declares a size, it is checked before any byte is read; the running check
    // below still applies, since a declared size need not match the data.
    if ((info.valid & ZIP_STAT_SIZE) != 0) ConferirLimite(static_cast<std::size_t>(info.size), limite);
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> membro(zip_fopen_index(arquivo.get(), indice, 0),
                                                               zip_fclose);
    if (!membro) Falhar(zip_strerror(arquivo.get()));
    std::string saida;
    std::array<char, 64 * 1024> bloco;
    while (true) {
      // libzip checks the member's CRC-32 when the last byte is read.
      const zip_int64_t lidos = zip_fread(membro.get(), bloco.data(), bloco.size());
      if (lidos < 0) Falhar(zip_file_strerror(membro.get()));
      if (lidos == 0) break;
      ConferirLimite(saida.size() + static_cast<std::size_t>(lidos), limite);
      saida.append(bloco.data(), static_cast<std::size_t>(lidos));
    }
    // The first member that is not a folder is returned; later members are never opened.
    return saida;
  }
  Falhar("arquivo zip sem documento");
}

bool Comeca(std::string_view dados, std::string_view inicio) { return dados.substr(0, inicio.size()) == inicio; }

}  // namespace

std::string Descompactar(std::string_view dados, std::size_t limite) {
  using namespace std::string_view_literals;
  if (Comeca(dados, "\x1F\x8B\x08"sv)) return Inflar(dados, 16 + MAX_WBITS, limite);
  if (Comeca(dados, "PK\x03\x04"sv)) return PrimeiroArquivoZip(dados, limite);
  return Inflar(dados, MAX_WBITS, limite);
}

std::string CompactarGzip(std::string_view dados) {
  z_stream z{};
  // windowBits 16 + 15 writes a gzip member instead of a zlib stream.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw EDUDeException("Falha ao compactar: zlib não iniciou.");
  std::unique_ptr<z_stream, decltype(&deflateEnd)> guarda(&z, deflateEnd);
  gz_header cabecalho{};
  // The zeroed header leaves the modification time 0 and no file name; only the operating-system
  // byte is set.
  cabecalho.os = 255;
  deflateSetHeader(&z, &cabecalho);
  // deflateBound leaves room for the whole output, so one Z_FINISH call must end the stream; any
  // other result raises.
  std::string saida(deflateBound(&z, static_cast<uLong>(dados.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
  z.avail_in = static_cast<uInt>(dados.size());
  z.next_out = reinterpret_cast<Bytef*>(saida.data());
  z.avail_out = static_cast<uInt>(saida.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw EDUDeException("Falha ao compactar o lote.");
  saida.resize(z.total_out);
  return saida;
}

}  // namespace DFeCompactacao

/*
 * Loads municipality records from the cache file and answers lookups by code or by name. Carregar
 * parses the whole file into FTodas, and skips the work when the path and write time match the
 * last load. Each search clears FCidades, reloads if needed and copies its matches there. One
 * process-wide instance, reached through ObterCacheIBGE, serves the free lookup functions, which
 * take the first match.
 */
#include "nfe/util/ibge.h"

#include <memory>

#include "base/exceptions.h"
#include "base/files.h"
#include "base/text.h"
#include "nfe/util/dfe_util.h"

namespace {

// Upper case without accents, for names compared loosely.
std::string Normalizar(std::string_view s) {
  // The tables are parallel: the accented code point at index i maps to the plain letter at the
  // same index, so both must keep equal length and order. Other code points pass through
  // unchanged.
  static const std::u32string kCom = U"ÁÀÂÃÄÉÈÊËÍÌÎÏÓÒÔÕÖÚÙÛÜÇÑáàâãäéèêëíìîïóòôõöúùûüçñ";
  static const std::string kSem = "AAAAAEEEEIIIIOOOOOUUUUCNaaaaaeeeeiiiiooooouuuucn";
  std::string out;
  for (char32_t cp : base::Utf8ToCodePoints(base::Trim(s))) {
    const std::size_t i = kCom.find(cp);
    out += i != std::u32string::npos ? std::string(1, kSem[i]) : base::CodePointToUtf8(cp);
  }
  return base::UpperCase(out);
}

}  // namespace

void TDUDeIBGE::Carregar() {
  std::error_code ec;
  const auto quando = std::filesystem::last_write_time(FCacheArquivo, ec);
  if (ec) throw EDUDeException("Arquivo de municípios não encontrado: " + FCacheArquivo.string());
  // The same file with the same write time is not parsed again; a changed time or path forces a
  // full reload.
  if (FCarregado == FCacheArquivo && FCarregadoEm == quando) return;
  std::string bytes;
  if (!base::TryReadFileBytes(FCacheArquivo, bytes))
    throw EDUDeException("Não foi possível ler o arquivo de municípios: " + FCacheArquivo.string());
  std::vector<TDUDeCidade> todas;
  for (std::string linha : base::Split(base::DecodeUtf8OrCp1252(base::StripUtf8Bom(bytes)), '\n')) {
    linha = base::Trim(linha);
    if (linha.empty() || linha[0] == '#') continue;
    const std::vector<std::string> campos = base::Split(linha, ';');
    TDUDeCidade cidade;
    // Lines with fewer than three fields or a non-numeric code are skipped silently, and any
    // fields after the third are ignored.
    if (campos.size() < 3 || !base::TryStrToInt(base::Trim(campos[0]), cidade.CodMunicipio)) continue;
    cidade.Municipio = base::Trim(campos[1]);
    cidade.UF = base::UpperCase(base::Trim(campos[2]));
    todas.push_back(std::move(cidade));
  }
  // FTodas is replaced only after the whole file has parsed, so a read error keeps the previous
  // list.
  FTodas = std::move(todas);
  FCarregado = FCacheArquivo;
  FCarregadoEm = quando;
}

int TDUDeIBGE::BuscarPorCodigo(int codigo) {
  // Cleared before loading, so a thrown error leaves no results from an earlier search.
  FCidades.clear();
  Carregar();
  for (const TDUDeCidade& c : FTodas) {
    if (c.CodMunicipio == codigo) FCidades.push_back(c);
  }
  return static_cast<int>(FCidades.size());
}

int TDUDeIBGE::BuscarPorNome(std::string_view nome, std::string_view uf, bool exata) {
  FCidades.clear();
  Carregar();
  const std::string alvo = exata ? std::string(nome) : Normalizar(nome);
  const std::string estado = base::UpperCase(base::Trim(uf));
  for (const TDUDeCidade& c : FTodas) {
    if (!estado.empty() && c.UF != estado) continue;
    const bool igual = exata ? base::SameText(c.Municipio, alvo) : Normalizar(c.Municipio) == alvo;
    if (igual) FCidades.push_back(c);
  }
  return static_cast<int>(FCidades.size());
}

namespace DUDeDFeUtil {

TDUDeIBGE& ObterCacheIBGE(std::string_view pasta) {
  static std::unique_ptr<TDUDeIBGE> instancia;
  if (!instancia) instancia = std::make_unique<TDUDeIBGE>();
  const std::string p = base::Trim(pasta);
  const std::filesystem::path dir = p.empty() ? base::ExecutableDir() : std::filesystem::path(p);
  // The file name carries over between calls and only its folder follows the latest argument, so
  // each call can move the shared instance to another folder.
  std::filesystem::path nome = instancia->CacheArquivo().filename();
  if (nome.empty()) nome = "DUDeIBGE.txt";
  instancia->SetCacheArquivo(dir / nome);
  return *instancia;
}

std::string BuscarMunicipioPorCodigo(int codigo, std::string& uf, std::string_view pasta, bool levantarErro) {
  uf.clear();
  const std::string texto = std::to_string(codigo);
  if (!ConferirCodigoUF(base::StrToIntDef(texto.substr(0, 2), 0))) return {};
  try {
    TDUDeIBGE& ibge = ObterCacheIBGE(pasta);
    if (ibge.BuscarPorCodigo(codigo) > 0) {
      uf = ibge.Cidades().front().UF;
      return ibge.Cidades().front().Municipio;
    }
  } catch (const std::exception& e) {
    if (levantarErro) throw EDUDeDFeException(e.what());
  }
  return {};
}

int BuscarCodigoMunicipio(std::string_view nome, std::string_view uf, std::string_view pasta) {
  TDUDeIBGE& ibge = ObterCacheIBGE(pasta);
  // Uses the accent-insensitive search and, unlike the code lookup, lets load errors propagate.
  return ibge.BuscarPorNome(nome, uf, false) > 0 ? ibge.Cidades().front().CodMunicipio : 0;
}

}  // namespace DUDeDFeUtil

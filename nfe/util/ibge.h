#pragma once
// Municipality lookups over a local cache file; nothing is downloaded. The file is
// UTF-8 text (Windows-1252 bytes are accepted), one municipality a line:
//   code;name;state abbreviation
// Blank lines and lines that begin with "#" are skipped.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct TDUDeCidade {
  int CodMunicipio = 0;
  std::string Municipio;
  std::string UF;
};

class TDUDeIBGE {
 public:
  const std::filesystem::path& CacheArquivo() const { return FCacheArquivo; }
  void SetCacheArquivo(const std::filesystem::path& arquivo) { FCacheArquivo = arquivo; }

  // Each returns how many municipalities were found and leaves them in Cidades.
  // A missing or unreadable cache file raises EDUDeException.
  int BuscarPorCodigo(int codigo);
  // Exact: the name equal but for letter case; otherwise also ignoring accents and
  // surrounding blanks. An empty state matches every state.
  int BuscarPorNome(std::string_view nome, std::string_view uf = "", bool exata = false);
  const std::vector<TDUDeCidade>& Cidades() const { return FCidades; }

 private:
  void Carregar();

  std::filesystem::path FCacheArquivo;
  std::filesystem::path FCarregado;
  std::filesystem::file_time_type FCarregadoEm{};
  std::vector<TDUDeCidade> FTodas;
  std::vector<TDUDeCidade> FCidades;
};

namespace DUDeDFeUtil {

// The process-wide lookup object with its cache file in the folder (the program's
// folder when blank), named as it already was or "DUDeIBGE.txt".
TDUDeIBGE& ObterCacheIBGE(std::string_view pasta = "");
// The municipality's name and state, empty when not found or when the code's first
// two digits are no state code. A failing lookup raises EDUDeDFeException when
// levantarErro is set and gives empty texts otherwise.
std::string BuscarMunicipioPorCodigo(int codigo, std::string& uf, std::string_view pasta = "",
                                     bool levantarErro = false);
// The code of the first municipality of that name and state, 0 when none.
int BuscarCodigoMunicipio(std::string_view nome, std::string_view uf, std::string_view pasta = "");

}  // namespace DUDeDFeUtil

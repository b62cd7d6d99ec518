#pragma once
// A scratch folder of one run's own under the system's temporary folder, for the tests
// and the benchmarks. Its name is made unique by mkdtemp, so two runs at once (two
// build trees, two jobs on one machine) never share one nor wipe each other's, and a
// folder left behind by a run that crashed is never taken over. It is removed with the
// object, contents and all, and the removal never throws: a destructor that throws
// while a failed assertion unwinds ends the whole program.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace nfce_teste {

class PastaTemporaria {
 public:
  // The folder's name begins with the prefix, which tells whose it is when one is
  // left behind.
  explicit PastaTemporaria(const std::string& prefixo = "nfce") {
    std::string modelo = (std::filesystem::temp_directory_path() / (prefixo + "-XXXXXX")).string();
    if (!::mkdtemp(modelo.data())) throw std::runtime_error("could not make a temporary folder for " + prefixo);
    FCaminho = modelo;
  }
  ~PastaTemporaria() {
    std::error_code ignorado;
    // A test may have taken its own rights away to see a write fail.
    std::filesystem::permissions(FCaminho, std::filesystem::perms::owner_all, ignorado);
    std::filesystem::remove_all(FCaminho, ignorado);
  }
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;

  const std::filesystem::path& Caminho() const { return FCaminho; }
  // Writes the bytes to a file of the folder and returns its path.
  std::filesystem::path Escrever(const std::string& nome, const std::string& bytes) const {
    const std::filesystem::path caminho = FCaminho / nome;
    std::ofstream arquivo(caminho, std::ios::binary);
    arquivo << bytes;
    if (!arquivo.flush()) throw std::runtime_error("could not write " + caminho.string());
    return caminho;
  }

 private:
  std::filesystem::path FCaminho;
};

}  // namespace nfce_teste

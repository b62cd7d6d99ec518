#pragma once
// A folder of one benchmark run's own under the system's temporary folder, removed
// with the object (also when the set-up fails): two runs at once never share, nor
// wipe, each other's files.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace bench {

class PastaTemporaria {
 public:
  explicit PastaTemporaria(const std::string& prefixo) {
    std::string modelo = (std::filesystem::temp_directory_path() / (prefixo + "-XXXXXX")).string();
    if (!::mkdtemp(modelo.data())) throw std::runtime_error("could not make a temporary folder for " + prefixo);
    FCaminho = modelo;
  }
  ~PastaTemporaria() {
    std::error_code ignorado;
    std::filesystem::remove_all(FCaminho, ignorado);
  }
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;

  const std::filesystem::path& Caminho() const { return FCaminho; }

 private:
  std::filesystem::path FCaminho;
};

}  // namespace bench

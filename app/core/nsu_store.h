#pragma once
// The last NSU of the DF-e distribution reached per company and environment, kept in
// Plugin/Velmora/Conf/DistribuicaoDFeNSU.json under the program's folder.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "app/core/modelo.h"

namespace app {

std::filesystem::path ArquivoNSU();
// The member name: company id, "_", the environment's text ("PRODUCAO").
std::string ChaveNSU(const std::string& id_empresa, TNFCeAmbiente ambiente);
// The stored object; a new empty one when the file (or its folder) is missing or
// blank, and nothing is made then. The file is reached from the program's folder
// without following a link, and read only when it is a regular file of at most
// kTamanhoMaximoArquivoJson bytes. Raises base::Exception naming the file when it
// cannot be read, is a link or no regular file, is larger, or is not JSON (naming the
// file's byte where its text stops being JSON), and
// base::EInvalidCast when it holds JSON that is not an object.
nlohmann::ordered_json CarregarNSU();
// The stored NSU text, or empty text.
std::string LerNSU(const std::string& id_empresa, TNFCeAmbiente ambiente);
// Stores the NSU as the object's last member, leaving the other members as they
// were. The file is replaced whole (written beside it, then renamed), in the folder
// the walk opened; a store that cannot be read as CarregarNSU reads it is left as
// it is, and raises as there. One that would be written larger than
// kTamanhoMaximoArquivoJson bytes, which no read would take, is left as it is too,
// and raises base::Exception naming the file.
void GravarNSU(const std::string& id_empresa, TNFCeAmbiente ambiente, const std::string& nsu);

}  // namespace app

#include "app/core/nsu_store.h"

#include "app/core/settings.h"
#include "app/core/text_file.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/text.h"

namespace app {

std::filesystem::path ArquivoNSU() {
  return TOstrelResources::GetInstance().AppPath() / "Plugin" / "Velmora" / "Conf" / "DistribuicaoDFeNSU.json";
}

std::string ChaveNSU(const std::string& id_empresa, TNFCeAmbiente ambiente) {
  return id_empresa + "_" + AmbienteToStr(ambiente);
}

nlohmann::ordered_json CarregarNSU() {
  std::string bytes;
  if (!std::filesystem::exists(ArquivoNSU()) || !base::TryReadFileBytes(ArquivoNSU(), bytes))
    return nlohmann::ordered_json::object();
  const std::string text = DecodeTextFile(bytes);
  if (base::Trim(text).empty()) return nlohmann::ordered_json::object();
  auto json = nlohmann::ordered_json::parse(text, nullptr, false);
  if (json.is_discarded()) return nlohmann::ordered_json::object();
  if (!json.is_object()) throw base::EInvalidCast();
  return json;
}

std::string LerNSU(const std::string& id_empresa, TNFCeAmbiente ambiente) {
  const auto json = CarregarNSU();
  const auto member = json.find(ChaveNSU(id_empresa, ambiente));
  if (member == json.end()) return {};
  return member->is_string() ? member->get<std::string>() : member->dump();
}

void GravarNSU(const std::string& id_empresa, TNFCeAmbiente ambiente, const std::string& nsu) {
  std::filesystem::create_directories(ArquivoNSU().parent_path());
  auto json = CarregarNSU();
  const std::string key = ChaveNSU(id_empresa, ambiente);
  json.erase(key);
  json[key] = nsu;
  // ASCII only: every character outside it is a \u escape.
  const std::string text = json.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
  base::WriteFileAtomic(ArquivoNSU(), "\xEF\xBB\xBF" + text);
}

}  // namespace app

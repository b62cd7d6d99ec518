#include "app/core/nsu_store.h"

#include "app/core/pastas.h"
#include "app/core/settings.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/text.h"
#include "base/text_file.h"

namespace app {
namespace {

// The serialiser writes a few control characters in their short forms (\n, \t
// ...); the store writes every character below 32 as a \u escape.
std::string ShortEscapesAsUnicode(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\\' || i + 1 == json.size()) {
      out += json[i];
      continue;
    }
    const char next = json[++i];
    const char* code = nullptr;
    switch (next) {
      case 'b': code = "0008"; break;
      case 't': code = "0009"; break;
      case 'n': code = "000a"; break;
      case 'f': code = "000c"; break;
      case 'r': code = "000d"; break;
      default: break;
    }
    if (code) {
      out += "\\u";
      out += code;
    } else {
      out += '\\';
      out += next;
    }
  }
  return out;
}

// A store that cannot be read is not rewritten: the next write would drop every other
// company's NSU, and a restored copy keeps them.
std::string ArquivoDanificado(const std::filesystem::path& arquivo, const std::string& causa) {
  return "O arquivo de NSU da distribuição de DF-e \"" + arquivo.string() + "\" está danificado: " + causa +
         ". Nada foi gravado nele. Restaure-o de uma cópia de segurança e tente de novo.";
}

}  // namespace

std::filesystem::path ArquivoNSU() {
  return TOstrelResources::GetInstance().AppPath() / "Plugin" / "Velmora" / "Conf" / "DistribuicaoDFeNSU.json";
}

std::string ChaveNSU(const std::string& id_empresa, TNFCeAmbiente ambiente) {
  return id_empresa + "_" + AmbienteToStr(ambiente);
}

nlohmann::ordered_json CarregarNSU() {
  const auto arquivo = ArquivoNSU();
  if (!std::filesystem::exists(arquivo)) return nlohmann::ordered_json::object();
  // A store that is there but cannot be read or parsed fails: taken as empty, the
  // next write would drop every other company's NSU.
  const std::string text = base::DecodeTextFile(base::ReadFileBytes(arquivo));
  if (base::Trim(text).empty()) return nlohmann::ordered_json::object();
  nlohmann::ordered_json json;
  try {
    json = nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    throw base::Exception(ArquivoDanificado(arquivo, "o texto não é um JSON válido (byte " + std::to_string(e.byte) + ")"));
  } catch (const nlohmann::json::exception&) {
    // The out_of_range of a number no double holds.
    throw base::Exception(ArquivoDanificado(arquivo, "um número do arquivo não pode ser lido"));
  }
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
  CriarPastaDoPrograma(ArquivoNSU().parent_path());
  auto json = CarregarNSU();
  const std::string key = ChaveNSU(id_empresa, ambiente);
  json.erase(key);
  json[key] = nsu;
  // ASCII only: every character outside it is a \u escape.
  const std::string text =
      ShortEscapesAsUnicode(json.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace));
  GravarArquivoDoPrograma(ArquivoNSU(), "\xEF\xBB\xBF" + text);
}

}  // namespace app

#include "app/core/nsu_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "app/core/pastas.h"
#include "app/core/settings.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/json.h"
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

constexpr const char* kNomeArquivo = "DistribuicaoDFeNSU.json";

// A store larger than its read takes is neither read nor written.
const std::string kNaoLeMaior =
    "o programa não lê um arquivo de NSU de mais de 1 MB (" + std::to_string(kTamanhoMaximoArquivoJson) + " bytes)";
constexpr const char* kRestaureOuMova =
    "Restaure-o de uma cópia de segurança, ou mova-o para outro lugar e o programa cria o arquivo de novo.";

std::string NomeDoArquivo(const std::filesystem::path& arquivo) {
  return "O arquivo de NSU da distribuição de DF-e \"" + arquivo.string() + "\"";
}

// A store that cannot be read is not rewritten: the next write would drop every other
// company's NSU, and a restored copy keeps them.
std::string ArquivoDanificado(const std::filesystem::path& arquivo, const std::string& causa) {
  return NomeDoArquivo(arquivo) + " está danificado: " + causa +
         ". Nada foi gravado nele. Restaure-o de uma cópia de segurança e tente de novo.";
}

// The store's text in its folder, read through the folder's descriptor and never
// through a link; empty when there is no file.
std::string LerArquivo(const base::Pasta& pasta) {
  const std::filesystem::path arquivo = pasta.Caminho() / kNomeArquivo;
  const std::string nome = NomeDoArquivo(arquivo);
  base::ArquivoLido lido = base::LerArquivoComum(pasta, kNomeArquivo, kTamanhoMaximoArquivoJson);
  switch (lido.falha) {
    case base::ArquivoLido::Falha::Nenhuma:
      return std::move(lido.bytes);
    case base::ArquivoLido::Falha::Abrir:
      if (lido.erro == ENOENT) return {};
      if (lido.erro == EACCES || lido.erro == EPERM)
        throw base::Exception(base::MensagemSemLeitura(pasta, kNomeArquivo, PartilhaDoPrograma()));
      break;
    case base::ArquivoLido::Falha::NaoEArquivoComum:
      // What a link leads to is not the store: read, it would be merged into the
      // store and written where every account of the shop reads it.
      if (S_ISLNK(lido.tipo))
        throw base::Exception(nome +
                              " é um link simbólico, e o programa não segue links nas suas pastas: ele não foi lido, "
                              "e nada foi gravado nele. Apague o link; o programa cria o arquivo de novo.");
      break;
    case base::ArquivoLido::Falha::GrandeDemais:
      throw base::Exception(nome + " tem " + std::to_string(lido.tamanho) + " bytes, e " + kNaoLeMaior +
                            ": este não é o arquivo de NSU do programa. Nada foi gravado nele. " + kRestaureOuMova);
    default:
      break;
  }
  base::FalharLeitura(lido, arquivo);
}

nlohmann::ordered_json Carregar(const base::Pasta& pasta) {
  const std::filesystem::path arquivo = pasta.Caminho() / kNomeArquivo;
  // A store that is there but cannot be read or parsed fails: taken as empty, the
  // next write would drop every other company's NSU.
  const std::string bytes = LerArquivo(pasta);
  const std::string text = base::DecodeTextFile(bytes);
  if (base::Trim(text).empty()) return nlohmann::ordered_json::object();
  // In time that grows with the text whatever its members: the store is read at every
  // company chosen.
  base::LeituraJson leitura;
  nlohmann::ordered_json json = base::ParseJson(text, &leitura);
  if (leitura.falha == base::LeituraJson::Falha::kProfundidade)
    throw base::Exception(ArquivoDanificado(
        arquivo, "o texto aninha mais de " + std::to_string(base::kMaxJsonDepth) + " níveis de arrays e objetos"));
  if (json.is_discarded())
    throw base::Exception(ArquivoDanificado(arquivo, "o texto não é um JSON válido (byte " +
                                                         std::to_string(base::ByteDoArquivo(bytes, leitura.byte)) +
                                                         ")"));
  if (!json.is_object()) throw base::EInvalidCast();
  return json;
}

}  // namespace

std::filesystem::path ArquivoNSU() {
  return TOstrelResources::GetInstance().AppPath() / "Plugin" / "Velmora" / "Conf" / kNomeArquivo;
}

std::string ChaveNSU(const std::string& id_empresa, TNFCeAmbiente ambiente) {
  return id_empresa + "_" + AmbienteToStr(ambiente);
}

nlohmann::ordered_json CarregarNSU() {
  // Reading makes nothing: a missing folder is a missing store.
  const std::optional<base::Pasta> pasta = AbrirPastaExistenteDoPrograma(ArquivoNSU().parent_path());
  if (!pasta) return nlohmann::ordered_json::object();
  return Carregar(*pasta);
}

std::string LerNSU(const std::string& id_empresa, TNFCeAmbiente ambiente) {
  const auto json = CarregarNSU();
  const auto member = json.find(ChaveNSU(id_empresa, ambiente));
  if (member == json.end()) return {};
  return member->is_string() ? member->get<std::string>() : member->dump();
}

void GravarNSU(const std::string& id_empresa, TNFCeAmbiente ambiente, const std::string& nsu) {
  // Read and written in the one folder the walk opened, whatever its path becomes.
  const base::Pasta pasta = AbrirPastaDoPrograma(ArquivoNSU().parent_path());
  auto json = Carregar(pasta);
  const std::string key = ChaveNSU(id_empresa, ambiente);
  json.erase(key);
  json[key] = nsu;
  // ASCII only: every character outside it is a \u escape.
  const std::string text = "\xEF\xBB\xBF" + ShortEscapesAsUnicode(json.dump(
                                                  -1, ' ', true, nlohmann::ordered_json::error_handler_t::replace));
  // Written larger than its read takes, the store would be refused by every read and
  // write after this one.
  if (text.size() > kTamanhoMaximoArquivoJson)
    throw base::Exception(NomeDoArquivo(pasta.Caminho() / kNomeArquivo) + " passaria a ter " +
                          std::to_string(text.size()) + " bytes com o NSU de \"" + key + "\", e " + kNaoLeMaior +
                          ": o NSU não foi gravado, e o arquivo ficou como estava. " + kRestaureOuMova);
  GravarArquivoDoPrograma(pasta, kNomeArquivo, text);
}

}  // namespace app

#include "nfe/xml/xml_esquemas.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/uri.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemastypes.h>

#include <climits>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/files.h"
#include "base/pastas.h"
#include "nfe/xml/xml_parse.h"

namespace nfe_xml {

namespace fs = std::filesystem;

namespace {

// The largest published schema is some 350 KB.
constexpr std::uintmax_t kTamanhoMaximo = 16u << 20;
constexpr std::string_view kEsquemaArquivo = "file://";

// The folder as an absolute path without "." or ".." and without a trailing
// separator, so two spellings of one folder name it alike.
fs::path Normalizada(const fs::path& caminho) {
  std::error_code ec;
  fs::path absoluto = fs::absolute(caminho, ec);
  if (ec) absoluto = caminho;
  absoluto = absoluto.lexically_normal();
  if (!absoluto.has_filename() && absoluto.has_relative_path()) absoluto = absoluto.parent_path();
  return absoluto;
}

struct Registro {
  std::mutex trava;
  std::map<fs::path, std::shared_ptr<const Esquemas>> pastas;
};

Registro& Registrados() {
  static Registro registro;
  return registro;
}

// libxml2 takes a schema's location as a URI and finds its includes relative to
// it: a "#" in a folder's name would begin a fragment there, and "%41" would be
// read as "A". The path is made a file URI with every byte but the unreserved ones
// and "/" escaped; the reader unescapes it again.
std::string UriDoArquivo(const std::string& caminho) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri(kEsquemaArquivo);
  for (const char ch : caminho) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri;
}

// The path a file URI names; nothing for any other address.
std::optional<fs::path> CaminhoDaUri(const char* uri) {
  const std::string_view texto(uri);
  if (!texto.starts_with(kEsquemaArquivo)) return std::nullopt;
  const std::string_view escapado = texto.substr(kEsquemaArquivo.size());
  if (escapado.empty() || escapado.front() != '/' || escapado.size() > INT_MAX) return std::nullopt;
  char* caminho = xmlURIUnescapeString(escapado.data(), static_cast<int>(escapado.size()), nullptr);
  if (!caminho) return std::nullopt;
  std::optional<fs::path> resultado = fs::path(caminho).lexically_normal();
  xmlFree(caminho);
  return resultado;
}

xmlExternalEntityLoader gLeitorDaLibXml2 = nullptr;
thread_local const LeituraDeEsquemas::Fonte* tFonte = nullptr;

}  // namespace

// The schemas of one folder: the registered set, or the folder opened.
struct LeituraDeEsquemas::Fonte {
  fs::path pasta;
  std::shared_ptr<const Esquemas> registrados;
  std::optional<base::Pasta> aberta;

  // The bytes of the schema the address names: one of the folder's own names, whose
  // schema declares no document type; nothing for anything else.
  std::optional<std::string> Ler(const char* uri) const {
    const std::optional<fs::path> caminho = uri ? CaminhoDaUri(uri) : std::nullopt;
    if (!caminho || caminho->parent_path() != pasta) return std::nullopt;
    const std::string nome = caminho->filename().string();
    std::string bytes;
    if (registrados) {
      const auto achado = registrados->find(nome);
      if (achado == registrados->end()) return std::nullopt;
      bytes = achado->second;
    } else {
      if (!aberta) return std::nullopt;
      base::ArquivoLido lido = base::LerArquivoComum(*aberta, nome, kTamanhoMaximo);
      if (lido.falha != base::ArquivoLido::Falha::Nenhuma) return std::nullopt;
      bytes = std::move(lido.bytes);
    }
    // Well-formed and without a document type (which StreamElements refuses): no
    // entity for the schema parser to load or substitute.
    if (StreamElements(bytes, [](std::string_view, std::string_view) { return true; }) != StreamResult::Complete)
      return std::nullopt;
    return bytes;
  }
};

namespace {

xmlParserInputPtr LerEsquema(const char* uri, const char* id, xmlParserCtxtPtr ctxt) {
  const LeituraDeEsquemas::Fonte* fonte = tFonte;
  if (!fonte) return gLeitorDaLibXml2(uri, id, ctxt);
  const std::optional<std::string> bytes = fonte->Ler(uri);
  if (!bytes || bytes->size() > INT_MAX) return nullptr;
  // The buffer keeps a copy of the bytes.
  xmlParserInputBufferPtr buffer =
      xmlParserInputBufferCreateMem(bytes->data(), static_cast<int>(bytes->size()), XML_CHAR_ENCODING_NONE);
  if (!buffer) return nullptr;
  xmlParserInputPtr entrada = xmlNewIOInputStream(ctxt, buffer, XML_CHAR_ENCODING_NONE);
  if (!entrada) {
    xmlFreeParserInputBuffer(buffer);
    return nullptr;
  }
  // The includes of the schema are found relative to its address.
  entrada->filename = reinterpret_cast<char*>(xmlStrdup(reinterpret_cast<const xmlChar*>(uri)));
  return entrada;
}

}  // namespace

void PrepararLeituraDeEsquemas() {
  gLeitorDaLibXml2 = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(LerEsquema);
  xmlSchemaInitTypes();
}

void RegistrarEsquemas(const fs::path& pasta, std::shared_ptr<const Esquemas> esquemas) {
  Registro& registro = Registrados();
  const std::lock_guard<std::mutex> guarda(registro.trava);
  registro.pastas[Normalizada(pasta)] = std::move(esquemas);
}

std::shared_ptr<const Esquemas> EsquemasRegistrados(const fs::path& pasta) {
  Registro& registro = Registrados();
  const std::lock_guard<std::mutex> guarda(registro.trava);
  const auto achado = registro.pastas.find(Normalizada(pasta));
  return achado == registro.pastas.end() ? nullptr : achado->second;
}

bool EsquemaExiste(const fs::path& arquivo) {
  const fs::path caminho = Normalizada(arquivo);
  if (const auto registrados = EsquemasRegistrados(caminho.parent_path()))
    return registrados->contains(caminho.filename().string());
  std::error_code ec;
  return fs::exists(arquivo, ec);
}

LeituraDeEsquemas::LeituraDeEsquemas(const fs::path& arquivo) : FFonte(std::make_unique<Fonte>()), FAnterior(tFonte) {
  // The reader is in libxml2's place from here on.
  EnsureLibXml();
  const fs::path caminho = Normalizada(arquivo);
  FFonte->pasta = caminho.parent_path();
  FFonte->registrados = EsquemasRegistrados(FFonte->pasta);
  if (!FFonte->registrados) {
    // Every file is then read in the folder opened here, whatever its path becomes.
    const int fd = ::open(FFonte->pasta.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) FFonte->aberta.emplace(fd, FFonte->pasta);
  }
  FUri = UriDoArquivo(caminho.string());
  tFonte = FFonte.get();
}

LeituraDeEsquemas::~LeituraDeEsquemas() { tFonte = FAnterior; }

}  // namespace nfe_xml

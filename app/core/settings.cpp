#include "app/core/settings.h"

#include <atomic>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "app/core/components.h"
#include "app/core/pastas.h"
#include "app/db/backends.h"
#include "base/base64.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "base/text_file.h"
#include "cloud/defaults.h"

namespace app {
namespace {

std::unique_ptr<TOstrelResources>& Instance() {
  static std::unique_ptr<TOstrelResources> instance;
  return instance;
}

std::filesystem::path& AppPathOverride() {
  static std::filesystem::path folder;
  return folder;
}

std::atomic<std::uint64_t> g_geracao{0};

// One far larger than its bound would hold the start, before any window.
constexpr std::uintmax_t kTamanhoMaximo = kTamanhoMaximoArquivoJson;

std::string ReadWholeFile(const std::filesystem::path& path) {
  // Only a regular file is read, and never past the limit: nothing else at the name
  // (a FIFO would hold the start for good) and no file too large is waited for.
  const std::string ponha =
      "Ponha nesse lugar o arquivo de configurações do programa (um arquivo JSON) e abra o programa de novo.";
  base::ArquivoLido lido = base::LerArquivoComum(path, kTamanhoMaximo);
  switch (lido.falha) {
    case base::ArquivoLido::Falha::Nenhuma:
      break;
    case base::ArquivoLido::Falha::Abrir:
      throw base::EFileNotFoundException(
          base::MensagemErroArquivo("abrir o arquivo de configurações", path, lido.erro, false));
    case base::ArquivoLido::Falha::Ler:
      throw base::Exception("Não foi possível ler o arquivo de configurações \"" + path.string() +
                            "\" (erro do sistema " + base::SystemErrorName(lido.erro) +
                            "). Verifique o disco e abra o programa de novo.");
    case base::ArquivoLido::Falha::NaoEArquivoComum:
      throw base::Exception("O arquivo de configurações \"" + path.string() + "\" não é um arquivo comum: é " +
                            base::TipoDoArquivo(lido.tipo) + ". " + ponha);
    case base::ArquivoLido::Falha::GrandeDemais:
      throw base::Exception("O arquivo de configurações \"" + path.string() + "\" tem " +
                            std::to_string(lido.tamanho) + " bytes, e o programa não lê um arquivo de configurações "
                            "de mais de 1 MB (" + std::to_string(kTamanhoMaximo) +
                            " bytes): este não é o arquivo de configurações do programa. " + ponha);
  }
  return std::move(lido.bytes);
}

std::string JsonText(const nlohmann::ordered_json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// Control characters (C0, DEL, and C1, where the code page leaves holes) cannot be
// typed into a password.
bool HasControlCharacter(const std::string& utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) return true;
  }
  return false;
}

}  // namespace

TOstrelResources::TOstrelResources() { throw base::Exception("Use the GetInstance..."); }

TOstrelResources::TOstrelResources(Token)
    : FDatabaseHost("localhost"),
      FDatabaseAlias(kDatabaseAliasPadrao),
      FDatabaseUsername("sa"),
      FVelmoraCloud("https://api.zelt.com.br"),
      FVelmoraClientId(VelmoraCloudDefaults().AuthClientId),
      FCryptoPassphrase(VelmoraCloudDefaults().CryptoPassphrase) {}

TOstrelResources& TOstrelResources::GetInstance() {
  auto& instance = Instance();
  if (!instance) {
    auto created = std::unique_ptr<TOstrelResources>(new TOstrelResources(Token{}));
    created->LoadFile();
    created->DecryptPasswords();
    instance = std::move(created);
    ++g_geracao;
  }
  return *instance;
}

void TOstrelResources::FreeInstance() {
  Instance().reset();
  ++g_geracao;
}

void TOstrelResources::SetAppPath(const std::filesystem::path& folder) {
  AppPathOverride() = folder;
  ++g_geracao;
}

std::uint64_t TOstrelResources::Geracao() { return g_geracao.load(); }

std::filesystem::path TOstrelResources::AppPath() {
  return AppPathOverride().empty() ? base::ExecutableDir() : AppPathOverride();
}

std::filesystem::path TOstrelResources::PathEmpresas() const {
  return AppPath() / "Plugin" / "Velmora" / "Conf" / "Empresas";
}

std::filesystem::path TOstrelResources::PathXmlNFCe(const std::string& id_empresa, bool criar) const {
  // The id names a folder: only the characters of a GUID's text are kept, so an id
  // from the database cannot point outside the XML folder.
  std::string name;
  for (const char c : base::LowerCase(id_empresa))
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') name += c;
  const auto folder = AppPath() / "Plugin" / "Velmora" / "NFCe" / "Conf" / "Xml" / name;
  if (criar) CriarPastaDoPrograma(folder);
  return folder;
}

db::ConnectionParams BancoDasConfiguracoes(const std::filesystem::path& pasta, const std::string& driver,
                                           const std::string& alias) {
  db::ConnectionParams p;
  p.program_folder = pasta.lexically_normal().string();
  if (p.program_folder.size() > 1 && p.program_folder.back() == '/') p.program_folder.pop_back();
  p.settings_file = (pasta / kSettingsFileName).string();
  if (base::StartsText("sqlite:", driver)) {
    p.backend = db::Backend::SQLite;
    p.file = (pasta / std::filesystem::path(driver.substr(7))).string();
    return p;
  }
  p.backend = db::Backend::ODBC;
  p.driver = driver.empty() ? "FreeTDS" : driver;
  p.database = alias;
  // SQLite's driver opens a file: a relative one is taken from the program's folder, as
  // "sqlite:" takes it, never from wherever the program was started.
  if (db::IsSqliteOdbcDriver(p.driver) && !p.database.empty() && std::filesystem::path(p.database).is_relative())
    p.database = (pasta / p.database).string();
  return p;
}

db::ConnectionParams TOstrelResources::DatabaseParams() const {
  db::ConnectionParams p = BancoDasConfiguracoes(AppPath(), FDatabaseDriver, FDatabaseAlias);
  if (p.backend != db::Backend::ODBC) return p;
  // The port and the schema are not passed: the server takes SQL Server's default
  // port, or the instance named after a backslash in the host. FreeTDS has no
  // default port of its own, so a bare host is given SQL Server's.
  p.server = FDatabaseHost;
  if (!p.server.empty() && p.server.find_first_of("\\,") == std::string::npos) p.server += ",1433";
  p.user = FDatabaseUsername;
  p.password = FDatabasePassword;
  return p;
}

std::filesystem::path TOstrelResources::TabelaServicos() const {
  if (FSefazIniServicos.empty()) return AppPath() / kTabelaServicosPadrao;
  const std::filesystem::path caminho(FSefazIniServicos);
  return caminho.is_absolute() ? caminho : AppPath() / caminho;
}

void TOstrelResources::LoadFile() {
  ApplyJson(base::RemoveLineBreaks(base::DecodeTextFile(ReadWholeFile(AppPath() / kSettingsFileName))));
  // There is no built-in password: one that is set came from the file.
  FDatabasePasswordFromFile = !FDatabasePassword.empty();
}

void TOstrelResources::ApplyJson(const std::string& text) {
  // In time that grows with the text whatever its members, up to the file's bound; no
  // deeper than a property's value can be written out.
  const auto json = base::ParseJson(text);
  if (json.is_discarded()) return;  // not JSON: the defaults stand
  if (!json.is_object()) throw base::EInvalidCast();
  struct Property {
    const char* name;
    std::string* text;
    std::int32_t* number;
  };
  const Property properties[] = {
      {"DatabaseHost", &FDatabaseHost, nullptr},         {"DatabasePort", nullptr, &FDatabasePort},
      {"DatabaseSchema", &FDatabaseSchema, nullptr},     {"DatabaseAlias", &FDatabaseAlias, nullptr},
      {"DatabaseUsername", &FDatabaseUsername, nullptr}, {"DatabasePassword", &FDatabasePassword, nullptr},
      {"DatabaseDriver", &FDatabaseDriver, nullptr},     {"VelmoraCloud", &FVelmoraCloud, nullptr},
      {"ProxyHost", &FProxyHost, nullptr},               {"ProxyPort", nullptr, &FProxyPort},
      {"ProxyUsername", &FProxyUsername, nullptr},       {"ProxyPassword", &FProxyPassword, nullptr},
      {"VelmoraClientId", &FVelmoraClientId, nullptr},   {"VelmoraClientSecret", &FVelmoraClientSecret, nullptr},
      {"CryptoPassphrase", &FCryptoPassphrase, nullptr}, {"SefazIniServicos", &FSefazIniServicos, nullptr},
      {"SefazArquivoCA", &FSefazArquivoCA, nullptr},
  };
  for (const auto& p : properties) {
    const auto member = json.find(p.name);
    if (member == json.end() || member->is_null()) continue;
    // An empty text or a plain 0 counts as missing: the default stays.
    if ((member->is_string() && member->get<std::string>().empty()) || member->dump() == "0") continue;
    try {
      const std::string value = JsonText(*member);
      if (p.text) *p.text = value;
      if (p.number) *p.number = base::StrToIntDef(base::Trim(value), 0);
    } catch (const std::exception& e) {
      throw base::Exception(base::Format("Error on read property %s from json: %s", {p.name, e.what()}));
    }
  }
}

void TOstrelResources::DecryptPasswords() {
  // Each through a short-lived hub of its own, used only for its crypto component,
  // keyed with the passphrase these settings give.
  // The cipher carries no check of its own: a value that is not Base64 text, or whose
  // decryption holds control characters, was not made with this passphrase (a
  // password typed in plain text, a damaged copy, another passphrase). It stops the
  // start with the key's name rather than log in with a wrong password.
  const auto decrypt = [this](const char* key, std::string& value) {
    if (value.empty()) return;
    std::string decoded;
    const bool base64 = base::TryDecodeBase64(value, decoded);
    const std::string plain = TOstrelComponents::New(FCryptoPassphrase)->Crypto()->Decrypt(value);
    if (!base64 || HasControlCharacter(plain))
      throw base::Exception(base::Format(
          "Não foi possível decifrar \"%s\" em %s: o valor não é uma senha criptografada com a "
          "CryptoPassphrase em vigor (texto Base64). Grave a senha criptografada, não a senha em si.",
          {key, kSettingsFileName}));
    value = plain;
  };
  decrypt("DatabasePassword", FDatabasePassword);
  decrypt("ProxyPassword", FProxyPassword);
  decrypt("VelmoraClientSecret", FVelmoraClientSecret);
  // The built-in secret is plain text: it stands in only once the file gave none.
  if (FVelmoraClientSecret.empty()) FVelmoraClientSecret = VelmoraCloudDefaults().AuthClientSecret;
}

}  // namespace app

#pragma once
// The one settings object of the process: database connection data, the Zelt cloud
// address and its proxy, read once from Velmora_NFCe_Premise.json in the program's
// folder, plus the folders derived from that folder. Created on first use, freed at
// shutdown; only the main thread uses it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/db/database.h"

namespace app {

inline constexpr const char* kSettingsFileName = "Velmora_NFCe_Premise.json";
// The program's file in its folder, as the build names it.
inline constexpr const char* kNomeDoPrograma = "velmora_nfce_sync";
// The SEFAZ services table beside the program that takes the place of the one built
// into the NF-e component, when SefazIniServicos names none.
inline constexpr const char* kTabelaServicosPadrao = "DUDeNFeServicos.ini";

// The largest settings file, or JSON store of the program, that is read: such a file
// holds a few hundred bytes. One far larger is not the program's (a disk image, a
// log copied to the name) and, read and parsed whole, it would take memory many
// times its size, at start or at every use.
inline constexpr std::uintmax_t kTamanhoMaximoArquivoJson = 1024 * 1024;

// The database alias the settings give when they name none.
inline constexpr const char* kDatabaseAliasPadrao = "VELMORA_VORNE";

// The database a driver and an alias of the settings name, as the program in `pasta`
// reaches it: "sqlite:" and a file for the embedded SQLite, otherwise the ODBC driver
// (FreeTDS when none) and its database; an SQLite file, either way, relative names
// taken from `pasta`. The server and the login are left to the caller.
db::ConnectionParams BancoDasConfiguracoes(const std::filesystem::path& pasta, const std::string& driver,
                                           const std::string& alias);

class TOstrelResources {
 public:
  // Always raises "Use the GetInstance...": the object is made by GetInstance only.
  TOstrelResources();

  // The singleton, created on the first call: defaults, then the settings file, then
  // the stored passwords decrypted. A failed creation leaves no singleton, so the
  // next call tries again. Raises base::EFileNotFoundException when the file is
  // missing and base::EInvalidCast when its JSON is not an object.
  static TOstrelResources& GetInstance();
  // The shutdown hook: frees the singleton when it exists.
  static void FreeInstance();

  // The program's folder: the executable's, unless pointed elsewhere before the
  // first GetInstance (the tests and the demo keep their files in a folder of their own).
  static void SetAppPath(const std::filesystem::path& folder);
  static std::filesystem::path AppPath();
  // Changes whenever the settings a later GetInstance gives may differ (a new
  // singleton, another AppPath): what is worked out from them once can be kept
  // until then.
  static std::uint64_t Geracao();
  // AppPath/Plugin/Velmora/Conf/Empresas: the root of the company certificate folders.
  std::filesystem::path PathEmpresas() const;
  // AppPath/Plugin/Velmora/NFCe/Conf/Xml/<id>: a company's XML folder, created when
  // missing unless `criar` is false; the id lower-cased with its braces removed.
  std::filesystem::path PathXmlNFCe(const std::string& id_empresa, bool criar = true) const;

  const std::string& DatabaseHost() const { return FDatabaseHost; }
  std::int32_t DatabasePort() const { return FDatabasePort; }
  const std::string& DatabaseSchema() const { return FDatabaseSchema; }
  const std::string& DatabaseAlias() const { return FDatabaseAlias; }
  const std::string& DatabaseUsername() const { return FDatabaseUsername; }
  const std::string& DatabasePassword() const { return FDatabasePassword; }  // plain text
  // Whether the settings file gave the database password (decrypted into DatabasePassword).
  bool DatabasePasswordFromFile() const { return FDatabasePasswordFromFile; }
  // Which database the program works on: empty for SQL Server through the FreeTDS
  // ODBC driver, another ODBC driver's name or library path for SQL Server through
  // it, or "sqlite:" followed by the database file (relative to AppPath) for SQLite.
  const std::string& DatabaseDriver() const { return FDatabaseDriver; }
  const std::string& VelmoraCloud() const { return FVelmoraCloud; }
  const std::string& ProxyHost() const { return FProxyHost; }
  std::int32_t ProxyPort() const { return FProxyPort; }
  const std::string& ProxyUsername() const { return FProxyUsername; }
  const std::string& ProxyPassword() const { return FProxyPassword; }  // plain text
  // The cloud login's client id and secret and the stored-password passphrase: the
  // built-in values unless the file gives others, so a deployment can change them
  // without a new build. The secret is stored encrypted like the passwords (with the
  // passphrase in effect); the passphrase itself is plain text.
  const std::string& VelmoraClientId() const { return FVelmoraClientId; }
  const std::string& VelmoraClientSecret() const { return FVelmoraClientSecret; }  // plain text
  const std::string& CryptoPassphrase() const { return FCryptoPassphrase; }
  // The SEFAZ services table (an INI file) and a PEM file of further authorities
  // that the SEFAZ servers' certificates are checked against (the ICP-Brasil roots).
  // Relative names are taken from AppPath. Empty: the table built into the NF-e
  // component and the system's authorities alone.
  const std::string& SefazIniServicos() const { return FSefazIniServicos; }
  const std::string& SefazArquivoCA() const { return FSefazArquivoCA; }
  // The services table file the NF-e component reads: the one SefazIniServicos names,
  // else kTabelaServicosPadrao beside the program. The table built into the component
  // stands when the file is not there.
  std::filesystem::path TabelaServicos() const;

  void SetDatabaseHost(std::string v) { FDatabaseHost = std::move(v); }
  void SetDatabasePort(std::int32_t v) { FDatabasePort = v; }
  void SetDatabaseSchema(std::string v) { FDatabaseSchema = std::move(v); }
  void SetDatabaseAlias(std::string v) { FDatabaseAlias = std::move(v); }
  void SetDatabaseUsername(std::string v) { FDatabaseUsername = std::move(v); }
  void SetDatabasePassword(std::string v) { FDatabasePassword = std::move(v); }
  void SetDatabaseDriver(std::string v) { FDatabaseDriver = std::move(v); }
  void SetVelmoraCloud(std::string v) { FVelmoraCloud = std::move(v); }
  void SetProxyHost(std::string v) { FProxyHost = std::move(v); }
  void SetProxyPort(std::int32_t v) { FProxyPort = v; }
  void SetProxyUsername(std::string v) { FProxyUsername = std::move(v); }
  void SetProxyPassword(std::string v) { FProxyPassword = std::move(v); }
  void SetVelmoraClientId(std::string v) { FVelmoraClientId = std::move(v); }
  void SetVelmoraClientSecret(std::string v) { FVelmoraClientSecret = std::move(v); }
  void SetCryptoPassphrase(std::string v) { FCryptoPassphrase = std::move(v); }
  void SetSefazIniServicos(std::string v) { FSefazIniServicos = std::move(v); }
  void SetSefazArquivoCA(std::string v) { FSefazArquivoCA = std::move(v); }

  // The connection parameters that these settings describe.
  db::ConnectionParams DatabaseParams() const;

 private:
  struct Token {};
  explicit TOstrelResources(Token);
  void LoadFile();
  void ApplyJson(const std::string& text);
  void DecryptPasswords();

  std::string FDatabaseHost;
  std::int32_t FDatabasePort = 0;
  std::string FDatabaseSchema;
  std::string FDatabaseAlias;
  std::string FDatabaseUsername;
  std::string FDatabasePassword;
  bool FDatabasePasswordFromFile = false;
  std::string FDatabaseDriver;
  std::string FVelmoraCloud;
  std::string FProxyHost;
  std::int32_t FProxyPort = 0;
  std::string FProxyUsername;
  std::string FProxyPassword;
  std::string FVelmoraClientId;
  std::string FVelmoraClientSecret;
  std::string FCryptoPassphrase;
  std::string FSefazIniServicos;
  std::string FSefazArquivoCA;
};

}  // namespace app

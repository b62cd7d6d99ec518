#include "app/core/settings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "app/db/pasta_de_dados.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "cloud/crypto.h"
#include "cloud/defaults.h"
#include "core_fixture.h"
#include "support/espera_fifo.h"

namespace {

using app::TOstrelResources;

class Settings : public coretest::ProgramFolder {};

std::string Utf16Le(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

struct Expected {
  std::string host = "localhost", alias = "VELMORA_VORNE", user = "sa", password, proxy_password;
  int port = 0, proxy_port = 0;
};

TEST_F(Settings, FilesOfEveryShape) {
  const std::string stored_proxy = TVelmoraComponentsCryptoCrypto4D::New()->Encrypt("proxy ação");
  struct Case {
    const char* name;
    std::string bytes;
    std::function<void(Expected&)> differs = [](Expected&) {};
  };
  const Case cases[] = {
      {"utf-8 with byte-order mark",
       "\xEF\xBB\xBF{\"DatabaseHost\": \"srv\\\\SQLEXPRESS\",\r\n \"DatabaseAlias\": \"Loja A\xC3\xA7\xC3\xA3o\"}",
       [](Expected& e) { e.host = "srv\\SQLEXPRESS"; e.alias = "Loja Ação"; }},
      {"no byte-order mark, Windows-1252 byte", "{\"DatabaseUsername\": \"Jo\xE3o\"}", [](Expected& e) { e.user = "João"; }},
      {"utf-16 with byte-order mark", Utf16Le(u"{\"DatabaseHost\":\"h\u00e9\"}"),
       [](Expected& e) { e.host = "hé"; }},
      {"not json", "DatabaseHost=srv"},
      {"empty file", ""},
      {"numbers for strings", "{\"DatabaseHost\": 123, \"DatabasePort\": \"1433\", \"ProxyPort\": 8080.0}",
       [](Expected& e) { e.host = "123"; e.port = 1433; }},
      {"port text that is no integer", "{\"DatabasePort\": \"14x\", \"ProxyPort\": 3128}", [](Expected& e) { e.proxy_port = 3128; }},
      {"empty, zero and null members keep the defaults",
       "{\"DatabaseAlias\": \"\", \"DatabaseUsername\": 0, \"ProxyPort\": 0, \"DatabaseHost\": null,"
       " \"DatabasePassword\": \"\", \"ProxyPassword\": \"\"}",
      },
      {"names are case-sensitive and unknown ones ignored", "{\"databasehost\": \"x\", \"Other\": 1}"},
      {"encrypted passwords",
       "{\"DatabasePassword\": \"kDzOZXtAp20=\", \"ProxyPassword\": \"" + stored_proxy + "\"}",
       [](Expected& e) { e.password = "senha123"; e.proxy_password = "proxy ação"; }},
      {"line breaks inside a stored password", "{\"DatabasePassword\": \"kDzOZ\r\nXtAp20=\"}", [](Expected& e) { e.password = "senha123"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOstrelResources::FreeInstance();
    WriteSettings(c.bytes);
    const auto& s = TOstrelResources::GetInstance();
    Expected expected;
    c.differs(expected);
    EXPECT_EQ(expected.host, s.DatabaseHost());
    EXPECT_EQ(expected.alias, s.DatabaseAlias());
    EXPECT_EQ(expected.user, s.DatabaseUsername());
    EXPECT_EQ(expected.password, s.DatabasePassword());
    EXPECT_EQ(expected.proxy_password, s.ProxyPassword());
    EXPECT_EQ(expected.port, s.DatabasePort());
    EXPECT_EQ(expected.proxy_port, s.ProxyPort());
    EXPECT_EQ("", s.DatabaseSchema());
    EXPECT_FALSE(s.VelmoraCloud().empty());
  }
}

TEST_F(Settings, AMissingFileFailsEveryTimeUntilItIsThere) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      TOstrelResources::GetInstance();
      FAIL() << "a missing settings file must fail";
    } catch (const base::EFileNotFoundException& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(app::kSettingsFileName));
    }
  }
  WriteSettings("{\"DatabaseHost\": \"h\"}");
  EXPECT_EQ("h", TOstrelResources::GetInstance().DatabaseHost());
  EXPECT_EQ(&TOstrelResources::GetInstance(), &TOstrelResources::GetInstance());
}

// What stands at the settings file's name but is no file is refused at once, naming
// it: a FIFO would hold the start, before any window, until something wrote to it.
TEST_F(Settings, ASettingsFileThatIsNotARegularFileIsRefusedNamingIt) {
  const auto arquivo = Folder() / app::kSettingsFileName;
  const std::string recusa = "O arquivo de configurações \"" + arquivo.string() + "\" não é um arquivo comum: é ";
  const std::string fazer =
      ". Ponha nesse lugar o arquivo de configurações do programa (um arquivo JSON) e abra o programa de novo.";

  // No one writes to it: a start that opened it as a file would wait for a writer.
  ASSERT_EQ(::mkfifo(arquivo.c_str(), 0600), 0);
  std::string recusa_vista;
  const bool esperou = nfce_teste::EsperouPeloFifo(arquivo, [&] {
    try {
      recusa_vista = "read: " + TOstrelResources::GetInstance().DatabaseHost();
    } catch (const base::Exception& e) {
      recusa_vista = e.what();
    }
  });
  EXPECT_FALSE(esperou) << "the start waited for a writer of the FIFO";
  EXPECT_EQ(recusa + "um FIFO (pipe com nome)" + fazer, recusa_vista);

  std::filesystem::remove(arquivo);
  std::filesystem::create_directory(arquivo);
  TOstrelResources::FreeInstance();
  try {
    TOstrelResources::GetInstance();
    ADD_FAILURE() << "a folder was taken for a file without settings";
  } catch (const base::Exception& e) {
    EXPECT_EQ(recusa + "uma pasta" + fazer, e.what());
  }
}

// A settings file holds a few hundred bytes. One of gigabytes (a disk image or a log
// copied to the name) would hold the start, before any window, while it is read and
// parsed: it is refused at once, naming it, before anything of it is read.
TEST_F(Settings, ASettingsFileOverOneMegabyteIsRefusedAtOnceNamingIt) {
  const auto arquivo = Folder() / app::kSettingsFileName;
  const std::string json = R"({"DatabaseHost": "grande"})";
  constexpr std::uintmax_t kLimite = 1024 * 1024;
  WriteSettings(json + std::string(kLimite - json.size(), ' '));
  EXPECT_EQ("grande", TOstrelResources::GetInstance().DatabaseHost());
  // What this thread has read from files so far.
  const auto lidos = [] {
    std::ifstream io("/proc/thread-self/io");
    for (std::string chave; io >> chave;) {
      std::uintmax_t valor = 0;
      io >> valor;
      if (chave == "rchar:") return valor;
    }
    return std::uintmax_t{0};
  };
  for (const std::uintmax_t tamanho : {kLimite + 1, std::uintmax_t{2} << 30}) {
    SCOPED_TRACE(tamanho);
    TOstrelResources::FreeInstance();
    WriteSettings(json);
    std::filesystem::resize_file(arquivo, tamanho);  // the rest a hole: nothing is written to the disk
    const auto antes = lidos();
    try {
      TOstrelResources::GetInstance();
      ADD_FAILURE() << "a file of " << tamanho << " bytes was taken for the settings";
    } catch (const base::Exception& e) {
      EXPECT_EQ("O arquivo de configurações \"" + arquivo.string() + "\" tem " + std::to_string(tamanho) +
                    " bytes, e o programa não lê um arquivo de configurações de mais de 1 MB (1048576 bytes): este "
                    "não é o arquivo de configurações do programa. Ponha nesse lugar o arquivo de configurações do "
                    "programa (um arquivo JSON) e abra o programa de novo.",
                e.what());
    }
    EXPECT_LT(lidos() - antes, 65536u);
  }
}

TEST_F(Settings, JsonThatIsNotAnObjectFails) {
  for (const char* text : {"[]", "5", "\"x\""}) {
    WriteSettings(text);
    EXPECT_THROW(TOstrelResources::GetInstance(), base::EInvalidCast) << text;
  }
}

// Text nested deeper than the parse takes (writing a property's value out goes one
// level of the call stack per level of nesting) or holding a NUL byte (the text would
// pass for whole up to it) is not JSON: the defaults stand, as for any text that is
// not JSON.
TEST_F(Settings, TextNestedPastTheBoundOrHoldingANulIsNotJson) {
  // The object and, inside it, a property's value of `niveis` - 1 arrays.
  const auto aninhado = [](int niveis) {
    return "{\"DatabaseHost\": \"x\", \"SefazArquivoCA\": " + std::string(niveis - 1, '[') +
           std::string(niveis - 1, ']') + "}";
  };
  const struct Case {
    const char* name;
    std::string bytes;
    const char* host;
  } cases[] = {
      {"as deep as the parse takes", aninhado(base::kMaxJsonDepth), "x"},
      {"one level deeper", aninhado(base::kMaxJsonDepth + 1), "localhost"},
      {"a NUL byte after the object", std::string("{\"DatabaseHost\": \"x\"}") + '\0' + " lixo", "localhost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOstrelResources::FreeInstance();
    WriteSettings(c.bytes);
    EXPECT_EQ(c.host, TOstrelResources::GetInstance().DatabaseHost());
  }
}

// A stored password the program cannot decrypt (typed in plain text, cut short,
// made with another passphrase) stops the creation with the key's name, instead of
// logging in with a wrong password.
TEST_F(Settings, AStoredPasswordThatDoesNotDecryptFailsNamingItsKey) {
  const std::pair<const char*, const char*> cases[] = {
      {"DatabasePassword", "senha@2024"},  // not Base64 text
      {"DatabasePassword", "sa123456"},    // Base64, but it decrypts to control characters
      {"ProxyPassword", "kDzOZXtAp"},      // cut short
      {"VelmoraClientSecret", "segredo em texto"},
  };
  for (const auto& [key, value] : cases) {
    TOstrelResources::FreeInstance();
    WriteSettings(nlohmann::json{{key, value}}.dump());
    try {
      TOstrelResources::GetInstance();
      ADD_FAILURE() << key << " " << value;
    } catch (const base::Exception& e) {
      EXPECT_EQ(std::string("Não foi possível decifrar \"") + key + "\" em " + app::kSettingsFileName +
                    ": o valor não é uma senha criptografada com a CryptoPassphrase em vigor (texto Base64). "
                    "Grave a senha criptografada, não a senha em si.",
                e.what());
    }
  }
  // Blanks around a stored value are no damage.
  TOstrelResources::FreeInstance();
  WriteSettings(R"({"DatabasePassword": " kDzOZXtAp20= "})");
  EXPECT_EQ("senha123", TOstrelResources::GetInstance().DatabasePassword());
}

TEST_F(Settings, TheConstructorRefusesDirectUse) {
  try {
    TOstrelResources direct;
    FAIL();
  } catch (const base::Exception& e) {
    EXPECT_STREQ("Use the GetInstance...", e.what());
  }
}

TEST_F(Settings, FoldersUnderTheProgramFolder) {
  WriteSettings("{}");
  const auto& s = TOstrelResources::GetInstance();
  EXPECT_EQ(Folder() / "Plugin/Velmora/Conf/Empresas", s.PathEmpresas());
  const auto xml = s.PathXmlNFCe("{ABC-12}");
  EXPECT_EQ(Folder() / "Plugin/Velmora/NFCe/Conf/Xml/abc-12", xml);
  EXPECT_TRUE(std::filesystem::is_directory(xml));
  // An id cannot lead out of the XML folder.
  EXPECT_EQ(Folder() / "Plugin/Velmora/NFCe/Conf/Xml/etc", s.PathXmlNFCe("../../../../../../etc"));
}

TEST_F(Settings, DatabaseParametersFollowTheDriverMember) {
  WriteSettings("{\"DatabaseDriver\": \"sqlite:dados/loja.db\", \"DatabaseHost\": \"h\"}");
  auto p = TOstrelResources::GetInstance().DatabaseParams();
  EXPECT_EQ(db::Backend::SQLite, p.backend);
  EXPECT_EQ((Folder() / "dados/loja.db").string(), p.file);

  TOstrelResources::FreeInstance();
  WriteSettings("{\"DatabaseHost\": \"srv\", \"DatabaseUsername\": \"u\", \"DatabasePassword\": \"kDzOZXtAp20=\","
                " \"DatabasePort\": 1500}");
  p = TOstrelResources::GetInstance().DatabaseParams();
  EXPECT_EQ(db::Backend::ODBC, p.backend);
  EXPECT_EQ("FreeTDS", p.driver);
  EXPECT_EQ("srv,1433", p.server);
  EXPECT_EQ("VELMORA_VORNE", p.database);
  EXPECT_EQ("u", p.user);
  EXPECT_EQ("senha123", p.password);
}

// The SQLite file a setting names, whichever backend opens it: a relative name is
// the program folder's, through SQLite's ODBC driver as with "sqlite:"; a server's
// database names no file.
TEST_F(Settings, TheSqliteFileASettingNamesIsTakenFromTheProgramsFolder) {
  const struct {
    const char* json;
    std::string arquivo;
    std::string database;
  } casos[] = {
      {R"({"DatabaseDriver": "sqlite:dados/loja.db"})", (Folder() / "dados/loja.db").string(), "VELMORA_VORNE"},
      {R"({"DatabaseDriver": "libsqlite3odbc.so", "DatabaseAlias": "dados/loja.db"})",
       (Folder() / "dados/loja.db").string(), (Folder() / "dados/loja.db").string()},
      {R"({"DatabaseDriver": "SQLite3", "DatabaseAlias": "/srv/loja.db"})", "/srv/loja.db", "/srv/loja.db"},
      {R"({"DatabaseDriver": "FreeTDS", "DatabaseAlias": "dados/loja.db"})", "", "dados/loja.db"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.json);
    TOstrelResources::FreeInstance();
    WriteSettings(caso.json);
    const db::ConnectionParams p = TOstrelResources::GetInstance().DatabaseParams();
    EXPECT_EQ(db::ArquivoSqlite(p), caso.arquivo);
    if (p.backend == db::Backend::ODBC) {
      EXPECT_EQ(p.database, caso.database);
    }
  }
}

TEST_F(Settings, AServerWithoutInstanceOrPortGetsSqlServersPort) {
  // FreeTDS has no port of its own: given a bare host name it refuses to connect.
  const std::pair<std::string, std::string> cases[] = {
      {"srv", "srv,1433"},
      {"192.168.0.10", "192.168.0.10,1433"},
      {"srv\\SQLEXPRESS", "srv\\SQLEXPRESS"},
      {"srv,1500", "srv,1500"},
  };
  for (const auto& [host, server] : cases) {
    TOstrelResources::FreeInstance();
    WriteSettings(nlohmann::json{{"DatabaseHost", host}}.dump());
    EXPECT_EQ(server, TOstrelResources::GetInstance().DatabaseParams().server) << host;
  }
}

}  // namespace

namespace {

TEST_F(Settings, TheShippedSampleFileHoldsTheDefaultLoginEncrypted) {
  WriteSettings(base::ReadFileBytes(std::filesystem::path(NFCE_SOURCE_DIR) / "resources" / app::kSettingsFileName));
  const auto& s = TOstrelResources::GetInstance();
  EXPECT_EQ("sa", s.DatabaseUsername());
  EXPECT_EQ("VELMORA_VORNE", s.DatabaseAlias());
  EXPECT_EQ("BRAVOLUNAKITE", s.DatabasePassword());
  EXPECT_EQ("FreeTDS", s.DatabaseParams().driver);
}

}  // namespace

namespace {

// The cloud login's client id and secret and the passphrase of the stored passwords
// are built in, and the file may replace them (a rotation needs no new build); the
// replaced passphrase is the one every stored password is decrypted with.
TEST_F(Settings, CloudLoginAndPassphraseDefaultToTheBuiltInValuesAndTheFileMayReplaceThem) {
  WriteSettings("{}");
  const auto& defaults = TOstrelResources::GetInstance();
  EXPECT_EQ(VelmoraCloudDefaults().AuthClientId, defaults.VelmoraClientId());
  EXPECT_EQ(VelmoraCloudDefaults().AuthClientSecret, defaults.VelmoraClientSecret());
  EXPECT_EQ(VelmoraCloudDefaults().CryptoPassphrase, defaults.CryptoPassphrase());

  const auto crypto = TVelmoraComponentsCryptoCrypto4D::New("OutraFrase-2025");
  TOstrelResources::FreeInstance();
  WriteSettings(nlohmann::json{{"CryptoPassphrase", "OutraFrase-2025"},
                               {"VelmoraClientId", "ID-ROTACIONADO"},
                               {"VelmoraClientSecret", crypto->Encrypt("SEGREDO-ROTACIONADO")},
                               {"DatabasePassword", crypto->Encrypt("senha-db")},
                               {"ProxyPassword", crypto->Encrypt("senha-proxy")}}
                    .dump());
  const auto& s = TOstrelResources::GetInstance();
  EXPECT_EQ("OutraFrase-2025", s.CryptoPassphrase());
  EXPECT_EQ("ID-ROTACIONADO", s.VelmoraClientId());
  EXPECT_EQ("SEGREDO-ROTACIONADO", s.VelmoraClientSecret());
  EXPECT_EQ("senha-db", s.DatabasePassword());
  EXPECT_EQ("senha-proxy", s.ProxyPassword());
}

}  // namespace

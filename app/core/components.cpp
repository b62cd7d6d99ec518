#include "app/core/components.h"

#include "app/core/settings.h"
#include "base/format.h"
#include "base/text.h"
#include "cloud/client_auth.h"
#include "cloud/defaults.h"

namespace app {

const char* const kMensagemBibliotecaBanco =
    "Erro ao tentar conectar na base de dados. Verifique as configura\xEF\xBF\xBD\xEF\xBF\xBD" "es no servidor.";

namespace {

// Lets every failure through, with two additions to the wording: a database client
// library that could not be loaded is told in the user's words, and a refused login
// gets the advice that goes with the password tried.
template <typename F>
auto ConnectionFilter(const std::function<std::string()>& conselho_login, F&& action) -> decltype(action()) {
  try {
    return action();
  } catch (const db::EDatabaseError& e) {
    if (base::ContainsText(e.Message(), "cannot load vendor library"))
      throw db::EDatabaseError(kMensagemBibliotecaBanco, e.SqlState());
    if (e.SqlState() == db::kSqlStateLoginRefused && conselho_login) {
      const std::string conselho = conselho_login();
      if (!conselho.empty()) throw db::EDatabaseError(e.Message() + "\n" + conselho, e.SqlState());
    }
    throw;
  }
}

// SQL Server refuses a wrong user and a wrong password in the same words, and the
// cipher of the stored passwords carries no check of its own: a value typed in plain
// text, or made with another passphrase, may still decrypt to printable text, which
// only the server's refusal reveals. The user is told what to check in the settings
// file, in the message itself, since a till may have the program and nothing else.
std::string ConselhoSenhaDoArquivo() {
  const auto& settings = TOstrelResources::GetInstance();
  if (!settings.DatabasePasswordFromFile()) return "";
  return base::Format(
      "O servidor recusou o usuário \"%s\" ou a senha (o SQL Server não diz qual dos dois). Confira em %s: "
      "\"DatabaseUsername\" deve ser um login do servidor, e \"DatabasePassword\" a senha desse login "
      "criptografada com a \"CryptoPassphrase\" do arquivo (ou com a padrão do programa, quando o arquivo não traz "
      "nenhuma). Uma senha gravada em texto puro, ou criptografada com outra CryptoPassphrase, chega ao servidor como "
      "outra senha.",
      {settings.DatabaseUsername(), kSettingsFileName});
}

}  // namespace

TOstrelComponentsConnection::TOstrelComponentsConnection(std::function<db::ConnectionParams()> params,
                                                         std::function<std::string()> conselho_login)
    : FParams(std::move(params)), FConselhoLogin(std::move(conselho_login)) {}

std::shared_ptr<IOstrelComponentsConnection> TOstrelComponentsConnection::New() {
  return std::make_shared<TOstrelComponentsConnection>([] { return TOstrelResources::GetInstance().DatabaseParams(); },
                                                       ConselhoSenhaDoArquivo);
}

std::shared_ptr<IOstrelComponentsConnection> TOstrelComponentsConnection::New(db::ConnectionParams params) {
  return std::make_shared<TOstrelComponentsConnection>([params] { return params; });
}

std::shared_ptr<IOstrelComponentsConnection> NewOstrelComponentsConnection() {
  return TOstrelComponentsConnection::New();
}

IOstrelComponentsConnection& TOstrelComponentsConnection::OnLog(Callback callback) {
  FOnLog = std::move(callback);
  return *this;
}

std::shared_ptr<db::Connection> TOstrelComponentsConnection::Connection() {
  return ConnectionFilter(FConselhoLogin, [this] {
    if (!FConnection) {
      if (FOnLog) FOnLog("Conectando");
      auto created = db::CreateConnection(FParams());
      created->Connect();
      FConnection = std::move(created);
      if (FOnLog) FOnLog("Conectado");
    } else if (!FConnection->Connected()) {
      FConnection->Connect();
    }
    return FConnection;
  });
}

std::shared_ptr<db::Query> TOstrelComponentsConnection::Query() { return std::make_shared<db::Query>(Connection()); }

TOstrelComponents::TOstrelComponents() : FCryptoPassphrase(VelmoraCloudDefaults().CryptoPassphrase) {}

TOstrelComponents::TOstrelComponents(std::string crypto_passphrase)
    : FCryptoPassphrase(std::move(crypto_passphrase)) {}

std::shared_ptr<IOstrelComponents> TOstrelComponents::New() { return std::make_shared<TOstrelComponents>(); }

std::shared_ptr<IOstrelComponents> TOstrelComponents::New(std::string crypto_passphrase) {
  return std::make_shared<TOstrelComponents>(std::move(crypto_passphrase));
}

std::shared_ptr<IOstrelComponents> NewOstrelComponents() { return TOstrelComponents::New(); }

std::shared_ptr<IOstrelComponentsConnection> TOstrelComponents::Connection() {
  if (!FConnection) FConnection = NewOstrelComponentsConnection();
  return FConnection;
}

IOstrelComponents& TOstrelComponents::Connection(std::shared_ptr<IOstrelComponentsConnection> value) {
  FConnection = std::move(value);
  return *this;
}

std::shared_ptr<IVelmoraComponentsCrypto> TOstrelComponents::Crypto() {
  if (!FCrypto) FCrypto = TVelmoraComponentsCryptoCrypto4D::New(FCryptoPassphrase);
  return FCrypto;
}

TVelmoraClient& TOstrelComponents::VelmoraClient(TNFCeAmbiente ambiente) {
  const auto& settings = TOstrelResources::GetInstance();
  if (!FVelmoraClient) {
    auto client = std::make_unique<TVelmoraClient>();
    client->ProxyHost(settings.ProxyHost())
        .ProxyPort(settings.ProxyPort())
        .ProxyUsername(settings.ProxyUsername())
        .ProxyPassword(settings.ProxyPassword());
    client->Auth().ClientId(settings.VelmoraClientId()).ClientSecret(settings.VelmoraClientSecret());
    FVelmoraClient = std::move(client);
  }
  // Both enumerations order production before homologation.
  FVelmoraClient->AmbienteNFCe(static_cast<TDFAmbiente>(static_cast<int>(ambiente)))
      .BaseUrl(settings.VelmoraCloud())
      .AuthUrl(settings.VelmoraCloud());
  return *FVelmoraClient;
}

std::shared_ptr<IOstrelComponentsLog> TOstrelComponents::Log() {
  if (!FLog) FLog = NewOstrelComponentsLog();
  return FLog;
}

}  // namespace app

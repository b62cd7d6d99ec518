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

// The cipher of the stored passwords carries no check of its own: a value typed in
// plain text, or made with another passphrase, may still decrypt to printable text,
// which only the server's refusal reveals. The user is told where the password came
// from and how to make the value to store.
std::string ConselhoSenhaDoArquivo() {
  if (!TOstrelResources::GetInstance().DatabasePasswordFromFile()) return "";
  return base::Format(
      "O servidor recusou o login com a senha de \"DatabasePassword\" em %s. O valor gravado pode ser a senha em "
      "texto puro ou ter sido criptografado com outra CryptoPassphrase: grave a senha criptografada com a "
      "CryptoPassphrase em vigor, feita com o comando de \"The encrypted passwords\" no README.md.",
      {kSettingsFileName});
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

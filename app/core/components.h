#pragma once
// The components hub that every service and data-access object reaches through the
// controller: the database connection component, the daily log, the crypto
// component and the one cloud client, each created on first request and kept for
// the hub's life.
#include <functional>
#include <memory>
#include <string>

#include "app/core/log.h"
#include "app/core/modelo.h"
#include "app/db/database.h"
#include "cloud/client.h"
#include "cloud/crypto.h"

namespace app {

// The text that replaces a connection failure whose cause is a database client
// library that could not be loaded.
extern const char* const kMensagemBibliotecaBanco;

// The program's one database connection: set up from the settings, opened on first
// use and opened again when found closed.
class IOstrelComponentsConnection {
 public:
  using Callback = std::function<void(const std::string&)>;
  virtual ~IOstrelComponentsConnection() = default;
  // Receives "Conectando" and "Conectado" around the first connect.
  virtual IOstrelComponentsConnection& OnLog(Callback callback) = 0;
  // The open connection.
  virtual std::shared_ptr<db::Connection> Connection() = 0;
  // A new query object on the open connection, owned by the caller.
  virtual std::shared_ptr<db::Query> Query() = 0;
};

class TOstrelComponentsConnection final : public IOstrelComponentsConnection {
 public:
  // Connects with the settings' database parameters.
  static std::shared_ptr<IOstrelComponentsConnection> New();
  // Connects with the given parameters.
  static std::shared_ptr<IOstrelComponentsConnection> New(db::ConnectionParams params);

  // `conselho_login`, when given, is added on a line of its own to a connection
  // failure whose cause is the server refusing the login (empty: nothing to add).
  explicit TOstrelComponentsConnection(std::function<db::ConnectionParams()> params,
                                       std::function<std::string()> conselho_login = {});

  IOstrelComponentsConnection& OnLog(Callback callback) override;
  std::shared_ptr<db::Connection> Connection() override;
  std::shared_ptr<db::Query> Query() override;

 private:
  std::function<db::ConnectionParams()> FParams;
  std::function<std::string()> FConselhoLogin;
  Callback FOnLog;
  std::shared_ptr<db::Connection> FConnection;  // kept only once connected
};

std::shared_ptr<IOstrelComponentsConnection> NewOstrelComponentsConnection();

class IOstrelComponents {
 public:
  virtual ~IOstrelComponents() = default;
  virtual std::shared_ptr<IOstrelComponentsConnection> Connection() = 0;
  // Replaces the kept connection component.
  virtual IOstrelComponents& Connection(std::shared_ptr<IOstrelComponentsConnection> value) = 0;
  // Keyed with the passphrase the hub was made with: the built-in one unless given.
  virtual std::shared_ptr<IVelmoraComponentsCrypto> Crypto() = 0;
  // The one cloud client, owned by the hub, set to the given NFC-e environment and
  // to the settings' cloud address on every call; its proxy and its login's client
  // id and secret are set once, on the first.
  virtual TVelmoraClient& VelmoraClient(TNFCeAmbiente ambiente) = 0;
  virtual std::shared_ptr<IOstrelComponentsLog> Log() = 0;
};

class TOstrelComponents final : public IOstrelComponents {
 public:
  static std::shared_ptr<IOstrelComponents> New();
  // A hub whose crypto component is keyed with the given passphrase.
  static std::shared_ptr<IOstrelComponents> New(std::string crypto_passphrase);

  TOstrelComponents();
  explicit TOstrelComponents(std::string crypto_passphrase);

  std::shared_ptr<IOstrelComponentsConnection> Connection() override;
  IOstrelComponents& Connection(std::shared_ptr<IOstrelComponentsConnection> value) override;
  std::shared_ptr<IVelmoraComponentsCrypto> Crypto() override;
  TVelmoraClient& VelmoraClient(TNFCeAmbiente ambiente) override;
  std::shared_ptr<IOstrelComponentsLog> Log() override;

 private:
  std::shared_ptr<IOstrelComponentsConnection> FConnection;
  std::string FCryptoPassphrase;
  std::shared_ptr<IVelmoraComponentsCrypto> FCrypto;
  std::unique_ptr<TVelmoraClient> FVelmoraClient;
  std::shared_ptr<IOstrelComponentsLog> FLog;
};

std::shared_ptr<IOstrelComponents> NewOstrelComponents();

}  // namespace app

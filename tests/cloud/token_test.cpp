// Token login and its process-wide cache.
#include "base/system.h"
#include "cloud/clients/nfce.h"
#include "cloud/support/cloud_fixture.h"

namespace {

// Tests token login and its cache against the fake service, with the token's age taken from a fake
// clock. The fixture routes a GET of note K1 to an empty JSON answer, and each test consults K1
// through a client. Each test then checks the login requests the fake recorded, the Authorization
// header the resource request carried, and the logs. Together they show that a token lasts 240
// minutes from its login and is shared per login address, client id and user. A 401 on a resource
// drops the token; a failed or malformed login caches nothing and sends no resource request.
constexpr const char* kNotaK1 = "/nfce/v1/empresa/emp-1/nfce/K1";

class TokenTest : public CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    fake.On("GET", kNotaK1, {200, "{}"});
  }
  void Consult(TVelmoraClient& c) { c.NFCe().NotaFiscal().ConsultarChaveNFCe("K1"); }

  // Declared before scoped, which is built from it; the tests advance this clock instead of
  // waiting.
  std::shared_ptr<base::FakeClock> clock =
      std::make_shared<base::FakeClock>(base::EncodeDateTime(2024, 5, 10, 8, 0, 0));
  base::ScopedClock scoped{clock};
};

TEST_F(TokenTest, OneLoginServesUntilTheTokenIs240MinutesOld) {
  fake.On("POST", fake::FakeCloud::kLoginPath,
          {200, R"({"token":"t1","expirationDate":"2099-01-01T00:00:00"})"});  // the service's expiry is ignored
  Consult(client);
  EXPECT_EQ(fake.LoginCount(), 1);
  EXPECT_EQ(fake.Requests().back().Header("Authorization"), "Bearer t1");

  // 239.9 minutes is still under 240, so the cached t1 serves.
  clock->AdvanceMinutes(239.9);
  Consult(client);
  EXPECT_EQ(fake.LoginCount(), 1);

  // The login route changes first, so a fresh login shows up as t2 rather than t1 again.
  fake.On("POST", fake::FakeCloud::kLoginPath, {200, R"({"token":"t2"})"});
  // 239.9 + 0.1 = 240 minutes: at exactly 240 the token counts as expired and a new login is made.
  clock->AdvanceMinutes(0.1);  // exactly 240 minutes after the login started
  Consult(client);
  EXPECT_EQ(fake.LoginCount(), 2);
  EXPECT_EQ(fake.Requests().back().Header("Authorization"), "Bearer t2");
}

TEST_F(TokenTest, LoginSendsTheCredentialsAndNeverLogsThem) {
  Consult(client);
  // The first recorded request is the login the consult needed before its GET.
  const auto login = fake.Requests().front();
  EXPECT_EQ(login.method, "POST");
  EXPECT_EQ(login.path, fake::FakeCloud::kLoginPath);
  EXPECT_EQ(login.Header("new"), "true");
  EXPECT_EQ(login.Header("app_name"), "nfce-sync");
  EXPECT_FALSE(login.HasHeader("ambiente"));
  EXPECT_FALSE(login.HasHeader("Authorization"));
  // The exact JSON text, key order and spacing included.
  EXPECT_EQ(login.body,
            R"({"clientId": "3C6E9A10-4B7D-4F28-9E31-7A0B5C2D8E64", "clientSecret": "5F1B7C3A-2D9E-4A06-8B5D-C4E7F0A19B32", "username": "", "password": ""})");
  // Requests are not logged, and no response log line may show the token.
  EXPECT_TRUE(request_log.empty());
  for (const auto& line : response_log) EXPECT_EQ(line.find("token-fake"), std::string::npos) << line;
}

TEST_F(TokenTest, CredentialsAreEscapedAsJsonStrings) {
  client.Auth().ClientId("id").ClientSecret("s").Username("ana\"q").Password("a\\b\n");
  EXPECT_EQ(client.Auth().Login()->token, "token-fake");
  EXPECT_EQ(fake.Requests().front().body,
            R"({"clientId": "id", "clientSecret": "s", "username": "ana\"q", "password": "a\\b\n"})");
}

TEST_F(TokenTest, RefusedLoginStopsTheRequestAndCachesNothing) {
  fake.On("POST", fake::FakeCloud::kLoginPath, {401, R"({"message":"Credenciais inválidas"})"});
  try {
    Consult(client);
    FAIL();
  } catch (const EGBRestException& e) {
    EXPECT_EQ(e.StatusCode(), 401);
    EXPECT_STREQ(e.what(), "Credenciais inválidas");
  }
  // The refused login stopped the call before any resource request, and it is logged once as a
  // response, not as an error.
  EXPECT_TRUE(fake.ResourceRequests().empty());
  EXPECT_TRUE(error_log.empty());
  ASSERT_EQ(response_log.size(), 1u);
  EXPECT_EQ(response_log[0].rfind("Code: 401", 0), 0u);

  // The refusal was not cached, so this consult logs in again and gets t3.
  fake.On("POST", fake::FakeCloud::kLoginPath, {200, R"({"token":"t3"})"});
  Consult(client);
  EXPECT_EQ(fake.LoginCount(), 2);
  EXPECT_EQ(fake.Requests().back().Header("Authorization"), "Bearer t3");
}

TEST_F(TokenTest, AnswerWithoutTokenIsAFailedLogin) {
  fake.On("POST", fake::FakeCloud::kLoginPath, {200, R"({"expirationDate":"2099-01-01"})"});
  // A 200 without a token fails as a base::Exception, and no resource request is made.
  EXPECT_THROW(Consult(client), base::Exception);
  EXPECT_TRUE(fake.ResourceRequests().empty());
  fake.On("POST", fake::FakeCloud::kLoginPath, {200, R"({"token":"t4"})"});
  Consult(client);
  EXPECT_EQ(fake.LoginCount(), 2);
}

TEST_F(TokenTest, TokenIsSharedPerLoginAddressAndClient) {
  // Same base URL, company and default credentials as client, so it reuses client's token.
  TVelmoraClient other;
  other.BaseUrl(fake.BaseUrl()).IdEmpresa("emp-1");
  Consult(client);
  Consult(other);
  EXPECT_EQ(fake.LoginCount(), 1);

  // Another client id logs in on its own.
  other.Auth().ClientId("OUTRO");
  Consult(other);
  EXPECT_EQ(fake.LoginCount(), 2);

  // Another login address too.
  fake::FakeCloud auth_server;
  TVelmoraClient third;
  // Its logins go to auth_server, so fake's login count stays at 2.
  third.BaseUrl(fake.BaseUrl()).AuthUrl(auth_server.BaseUrl()).IdEmpresa("emp-1");
  Consult(third);
  EXPECT_EQ(auth_server.LoginCount(), 1);
  EXPECT_EQ(fake.LoginCount(), 2);
}

// A token the service refuses is not kept for the rest of its four hours.
TEST_F(TokenTest, RefusedTokenIsDroppedSoTheNextRequestLogsInAgain) {
  fake.On("POST", fake::FakeCloud::kLoginPath, {200, R"({"token":"t1"})"});
  // A 401 on the resource makes the client drop t1.
  fake.On("GET", kNotaK1, {401, R"({"message":"Token inválido"})"});
  EXPECT_THROW(Consult(client), EGBRestException);
  EXPECT_EQ(fake.LoginCount(), 1);

  fake.On("POST", fake::FakeCloud::kLoginPath, {200, R"({"token":"t2"})"});
  fake.On("GET", kNotaK1, {200, "{}"});
  Consult(client);
  EXPECT_EQ(fake.LoginCount(), 2);
  EXPECT_EQ(fake.Requests().back().Header("Authorization"), "Bearer t2");

  // Other refusals leave the token alone.
  fake.On("GET", kNotaK1, {403, R"({"message":"Sem permissão"})"});
  EXPECT_THROW(Consult(client), EGBRestException);
  fake.On("GET", kNotaK1, {200, "{}"});
  Consult(client);
  EXPECT_EQ(fake.LoginCount(), 2);
}

TEST_F(TokenTest, EachUserHasATokenOfItsOwn) {
  TVelmoraClient ana, bia, ana_again;
  for (auto* c : {&ana, &bia, &ana_again}) c->BaseUrl(fake.BaseUrl()).IdEmpresa("emp-1");
  ana.Auth().Username("ana");
  bia.Auth().Username("bia");
  ana_again.Auth().Username("ana");
  fake.On("POST", fake::FakeCloud::kLoginPath, {200, R"({"token":"t-ana"})"});
  Consult(ana);
  fake.On("POST", fake::FakeCloud::kLoginPath, {200, R"({"token":"t-bia"})"});
  Consult(bia);
  EXPECT_EQ(fake.LoginCount(), 2);
  EXPECT_EQ(fake.Requests().back().Header("Authorization"), "Bearer t-bia");
  // The login route now answers t-bia, yet ana_again sends t-ana, so the cache is keyed by the
  // username.
  Consult(ana_again);
  EXPECT_EQ(fake.LoginCount(), 2);
  EXPECT_EQ(fake.Requests().back().Header("Authorization"), "Bearer t-ana");
}

// The token goes into a header of every request: anything but a plain string of
// visible characters is a failed login, and nothing is cached or sent with it.
TEST_F(TokenTest, LoginAnswerWithoutAPlainTokenFails) {
  const std::string cases[] = {
      R"({"token":12345})",
      R"({"token":{"$oid":"t"}})",
      R"({"token":["t"]})",
      R"({"token":"t\r\nX-Injected: 1"})",
      R"({"token":"t\u0000u"})",
      R"({"token":"t\tu"})",
      R"({"token":""})",
      R"(["t"])",
      "<html>login</html>",
  };
  for (const auto& answer : cases) {
    SCOPED_TRACE(answer);
    fake.ClearRequests();
    fake.On("POST", fake::FakeCloud::kLoginPath, {200, answer});
    // EGBRestException is caught first so that a resource request that went out is told apart from
    // the expected login failure.
    try {
      Consult(client);
      ADD_FAILURE() << "no exception";
    } catch (const EGBRestException&) {
      ADD_FAILURE() << "the request went out";
    } catch (const base::Exception& e) {
      EXPECT_STREQ(e.what(), "O serviço de autenticação não retornou o token de acesso.");
    }
    EXPECT_TRUE(fake.ResourceRequests().empty());
  }
  // After all the bad answers a plain token is accepted, so none of them was cached.
  fake.On("POST", fake::FakeCloud::kLoginPath, {200, R"({"token":"bom"})"});
  Consult(client);
  EXPECT_EQ(fake.Requests().back().Header("Authorization"), "Bearer bom");
}

TEST(TokenModelTest, ExpiryFollowsTheCurrentClock) {
  auto clock = std::make_shared<base::FakeClock>(base::EncodeDateTime(2024, 5, 10, 8, 0, 0));
  base::ScopedClock scoped(clock);
  // Having no token counts as expired.
  EXPECT_TRUE(TVelmoraModeloToken::Expired(nullptr));
  TVelmoraModeloToken token;
  // 1/1440 of a day is one minute, so advancing one minute reaches the expiry exactly, which
  // already counts as expired.
  token.expirationDate = clock->Now() + 1.0 / 1440;
  EXPECT_FALSE(token.Expired());
  clock->AdvanceMinutes(1);
  EXPECT_TRUE(token.Expired());
}

}  // namespace

/*
 * Runs each table row against the fake service in turn. For each row it sets that row's
 * environment flag to production, routes the row's verb and path to a 200 carrying the row's
 * answer, and clears the record. It then makes the client call and checks the one resource request
 * that came out: verb, path, query, the fixed client headers, the ambiente and Authorization
 * headers by domain, the row's extra and absent headers, and the body. It adds up the logins each
 * row needed and returns the total.
 */
#include "cloud/support/operation_table.h"

#include <gtest/gtest.h>

namespace {

// Velmora's own flag goes to homologation and only this domain's flag to production, so a request
// that read Velmora's flag instead would send "taHomologacao" and fail the ambiente check; Plain
// sets nothing.
void SetOnlyProduction(TVelmoraClient& client, Domain domain) {
  client.AmbienteVelmora(TDFAmbiente::taHomologacao);
  constexpr auto producao = TDFAmbiente::taProducao;
  switch (domain) {
    case Domain::NFCe:
      client.AmbienteNFCe(producao);
      break;
    case Domain::NFSe:
      client.AmbienteNFSe(producao);
      break;
    case Domain::MDe:
      client.AmbienteMDe(producao);
      break;
    case Domain::NFe:
      client.AmbienteNFe(producao);
      break;
    case Domain::Reinf:
      client.AmbienteReinf(producao);
      break;
    case Domain::Plain:
      break;
  }
}

}  // namespace

int RunOperationTable(fake::FakeCloud& fake, TVelmoraClient& client, const std::vector<Operation>& operations) {
  int logins = 0;
  for (const auto& op : operations) {
    SCOPED_TRACE(op.name);
    SetOnlyProduction(client, op.domain);
    // The third field is the content type, so the answer is labelled with the same type the row
    // expects in Accept.
    fake.On(op.method, op.path, {200, op.answer, op.accept});
    // Cleared after the route is set and before the call, so both the resource requests and
    // LoginCount below see only this row's traffic.
    fake.ClearRequests();
    op.call(client);
    const auto requests = fake.ResourceRequests();
    EXPECT_EQ(requests.size(), 1u);
    // With no request there is nothing to compare, and the row adds no logins.
    if (requests.empty()) continue;
    const auto& r = requests.back();
    logins += fake.LoginCount();
    EXPECT_EQ(r.method, op.method);
    EXPECT_EQ(r.path, op.path);
    EXPECT_EQ(r.query, op.query);
    EXPECT_EQ(r.Header("Accept"), op.accept);
    EXPECT_EQ(r.Header("Accept-Charset"), "utf-8, *;q=0.8");
    EXPECT_EQ(r.Header("Accept-Encoding"), "gzip, deflate");
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    EXPECT_EQ(r.Header("app_name"), "nfce-sync");
    EXPECT_EQ(r.Header("app_version"), "1.2.3");
    EXPECT_EQ(r.Header("app_hostname"), "CAIXA-01");
    if (op.domain == Domain::Plain) {
      EXPECT_FALSE(r.HasHeader("ambiente"));
      EXPECT_FALSE(r.HasHeader("Authorization"));
    } else {
      EXPECT_EQ(r.Header("ambiente"), "taProducao");
      EXPECT_EQ(r.Header("Authorization"), "Bearer token-fake");
    }
    for (const auto& [name, value] : op.headers) {
      EXPECT_TRUE(r.HasHeader(name)) << name;
      EXPECT_EQ(r.Header(name), value) << name;
    }
    for (const auto& name : op.absent_headers) EXPECT_FALSE(r.HasHeader(name)) << name;
    // A body starting with "~" only has to contain the rest; "~abc" passes for any body that holds
    // "abc".
    if (!op.body.empty() && op.body[0] == '~') {
      EXPECT_NE(r.body.find(op.body.substr(1)), std::string::npos) << r.body;
    } else {
      EXPECT_EQ(r.body, op.body);
    }
  }
  return logins;
}

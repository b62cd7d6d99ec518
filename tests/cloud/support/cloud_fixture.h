#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cloud/client.h"
#include "cloud/client_auth.h"
#include "cloud/support/fake_cloud.h"

// A root client pointed at a fresh fake service, with an empty token cache and the
// callbacks recording what they are given.
class CloudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("COMPUTERNAME", "CAIXA-01", 1);
    TVelmoraClientAuth::ClearTokenCache();
    client.BaseUrl(fake.BaseUrl()).IdEmpresa("emp-1").NomeSistema("nfce-sync").VersaoSistema("1.2.3");
    client.OnRequest([this](const std::string& s) { request_log.push_back(s); });
    client.OnResponse([this](const std::string& s) { response_log.push_back(s); });
    client.OnError([this](const EGBRestException& e) { error_log.push_back(e.what()); });
  }
  void TearDown() override { TVelmoraClientAuth::ClearTokenCache(); }

  // The one resource request the test made.
  fake::RecordedRequest OnlyRequest() const {
    const auto requests = fake.ResourceRequests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? fake::RecordedRequest{} : requests.back();
  }

  fake::FakeCloud fake;
  TVelmoraClient client;
  std::vector<std::string> request_log, response_log, error_log;
};

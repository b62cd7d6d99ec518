#pragma once
// One row per client operation: what it is called with, the request the fake service
// must have seen (verb, path, query, headers, body) and the answer it gives.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cloud/client.h"
#include "cloud/support/fake_cloud.h"

// The environment flag a request must read; Plain requests carry none and no token.
enum class Domain { NFCe, NFSe, MDe, NFe, Reinf, Plain };

struct Operation {
  std::string name;
  std::function<void(TVelmoraClient&)> call;
  std::string method;
  std::string path;
  std::string query;
  Domain domain;
  std::vector<std::pair<std::string, std::string>> headers;  // further headers expected
  std::string body;  // exact; "~x": holds x; empty: no body
  std::string answer = "{}";
  std::string accept = "application/json";
  std::vector<std::string> absent_headers = {};
};

inline std::string S(const char* a, const std::string& b) { return std::string(a) + b; }

// Runs each row on its own: only the row's own environment flag is set to
// production, so a request that read any other flag would say homologation. Gives
// the number of logins the rows made.
int RunOperationTable(fake::FakeCloud& fake, TVelmoraClient& client, const std::vector<Operation>& operations);

// What the tests of the HTTPS client share: the trust of the test PKI, a POST, and a whole
// exchange reduced to its body or its error text.
#ifndef TALLIMO_TESTS_RATES_CLIENT_HELPERS_HPP_
#define TALLIMO_TESTS_RATES_CLIENT_HELPERS_HPP_

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "http/https_client.hpp"
#include "support/test_pki.hpp"

namespace tallimo::http::testing_client {

using namespace std::chrono_literals;

// Tests of the time limit use this one; the others keep the product's limit, which a loaded
// machine cannot reach by accident.
constexpr auto shortTimeout = 300ms;
// For exchanges that move megabytes: ample even for a build run under an emulator.
constexpr auto bulkTimeout = 60s;
constexpr std::string_view json = R"({"code":0,"message":"","data":[]})";

inline std::shared_ptr<const trust::TrustPool> TestTrust() {
  static auto pool = std::make_shared<const trust::TrustPool>(test_support::Pki().RootPem());
  return pool;
}

inline Request Post(const std::string& url, std::string body = {}) {
  auto request = NewRequest("POST", url, std::move(body));
  EXPECT_TRUE(request.has_value());
  request->Header.Set("User-Agent", "tallimo-test");
  return *request;
}

// Sends and reads the whole body; the error text of whichever step failed.
inline std::expected<std::string, Error> Fetch(HttpsClient& client, const Request& request) {
  auto response = client.Send(request);
  if (!response) return std::unexpected(response.error());
  return response->ReadAll();
}

inline std::string ErrorOf(const std::expected<std::string, Error>& result) {
  return result ? "no error, body " + *result : result.error().Message;
}

}  // namespace tallimo::http::testing_client

#endif  // TALLIMO_TESTS_RATES_CLIENT_HELPERS_HPP_

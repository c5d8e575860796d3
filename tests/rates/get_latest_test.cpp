/*
 * Runs GetLatestFrom over a real TLS connection to a local test server and checks three things:
 * the exact bytes it sends, the records it decodes and the error text it returns. The tests follow
 * one path: start a server with a chosen certificate and answer, give the client its trust pool,
 * make the call, then compare. Trust has to be set before the call, because the handshake checks
 * the server's certificate against it. FetchFrom wraps these steps for tests that need one canned
 * answer; the others build the server themselves because they need its port, its URL or another
 * certificate.
 */
#include "rates/get_latest.hpp"

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "http/https_client.hpp"
#include "support/test_pki.hpp"
#include "support/tls_test_server.hpp"

namespace tallimo::rates {
namespace {

using namespace std::chrono_literals;
using test_support::Always;
using test_support::Gzip;
using test_support::HttpResponse;
using test_support::Pki;
using test_support::ReceivedRequest;
using test_support::Reply;
using test_support::TlsTestServer;

constexpr std::string_view path = "/exchanges/ns/getLatest";
// Has no trailing slash: the Origin header carries it as it stands, while Referer is expected to
// be this value plus "/".
constexpr std::string_view origin = "https://www.bank.example";

// Pairs the outcome with what the server saw, so a test can check both after FetchFrom has
// destroyed its server and client.
struct Exchange {
  std::expected<std::vector<GetLatestData>, Error> Result;
  std::vector<ReceivedRequest> Requests;
};

// Makes one call against a fresh server that gives the same reply to each request, so no state
// passes from one case to the next.
Exchange FetchFrom(Reply reply) {
  TlsTestServer server(Pki().Good, Always(reply));
  http::HttpsClient client(2s);
  client.SetTrust(std::make_shared<trust::TrustPool>(Pki().RootPem()));
  const std::string url = server.Url(path);
  auto result = GetLatestFrom(client, {url, origin});
  return {std::move(result), server.Requests()};
}

TEST(GetLatest, SendsTheSeventeenHeaderLinesInTheirOrder) {
  // The server stays in scope here because the expected Host line needs the port it listens on.
  TlsTestServer server(Pki().Good, [](const ReceivedRequest&, int) {
    return Reply::Responding(HttpResponse(200, R"({"code":0,"data":[]})"));
  });
  http::HttpsClient client(2s);
  client.SetTrust(std::make_shared<trust::TrustPool>(Pki().RootPem()));
  ASSERT_TRUE(GetLatestFrom(client, {server.Url(path), origin}).has_value());

  const std::vector<ReceivedRequest> requests = server.Requests();
  // Stops the test before requests[0] is read if nothing arrived.
  ASSERT_EQ(requests.size(), 1u);
  // Compares the whole request as one string, so an added, missing, reordered or respelled header
  // line fails, and so does a body after the final blank line.
  EXPECT_EQ(requests[0].Raw,
            "POST /exchanges/ns/getLatest HTTP/1.1\r\n"
            "Host: localhost:" +
                std::to_string(server.Port()) +
                "\r\n"
                "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, "
                "like Gecko) "
                "Chrome/116.0.0.0 Safari/537.36 Edg/116.0.1938.76\r\n"
                "Content-Length: 0\r\n"
                "Accept: */*\r\n"
                "Accept-Language: zh-CN,zh;q=0.9,en;q=0.8,en-GB;q=0.7,en-US;q=0.6\r\n"
                "Connection: keep-alive\r\n"
                "Content-Type: application/json\r\n"
                "Dnt: 1\r\n"
                "Origin: https://www.bank.example\r\n"
                "Referer: https://www.bank.example/\r\n"
                "Sec-Ch-Ua: \"Chromium\";v=\"116\", \"Not)A;Brand\";v=\"24\", \"Microsoft "
                "Edge\";v=\"116\"\r\n"
                "Sec-Ch-Ua-Mobile: ?0\r\n"
                "Sec-Ch-Ua-Platform: \"Windows\"\r\n"
                "Sec-Fetch-Dest: empty\r\n"
                "Sec-Fetch-Mode: cors\r\n"
                "Sec-Fetch-Site: same-site\r\n"
                "Accept-Encoding: gzip\r\n"
                "\r\n");
}

// The records differ on purpose: the first has an unknown key, "extra", the second lacks
// currencyENName, and the third repeats the first one's currency. Decoding has to accept the gaps
// and keep both 美元 entries.
constexpr std::string_view threeQuotes =
    R"({"code":0,"message":"ok","data":[)"
    R"({"currencyCHName":"美元","currencyENName":"USD","foreignBuy":"716.58","extra":1},)"
    R"({"currencyCHName":"港币","publishDate":"2024-05-01","publishTime":"10:30:00"},)"
    R"({"currencyCHName":"美元","currencyENName":"USD"}]})";

struct AnswerCase {
  std::string_view Name;
  Reply Server;
  // Either the currency names of the records in order, or the exact error text.
  std::variant<std::vector<std::string>, std::string> Expected;
};

// The "code" in the JSON decides the outcome, not the HTTP status: 404 and 500 with code 0 give
// records, while 200 with code 1 gives an error quoting the whole body. In the cut-off row the
// server promises 100 bytes but closes after 9, so the read error is reported rather than a JSON
// one.
TEST(GetLatest, TurnsEachAnswerIntoRecordsOrTheUsersError) {
  const std::string codeOne = R"({"code":1,"message":"系统繁忙","data":null})";
  const AnswerCase cases[] = {
      {"records in order, duplicates kept", Reply::Responding(HttpResponse(200, threeQuotes)),
       std::vector<std::string>{"美元", "港币", "美元"}},
      {"empty list", Reply::Responding(HttpResponse(200, R"({"code":0,"message":"","data":[]})")),
       std::vector<std::string>{}},
      {"null body", Reply::Responding(HttpResponse(200, "null")), std::vector<std::string>{}},
      {"status 404 with code 0 succeeds", Reply::Responding(HttpResponse(404, threeQuotes)),
       std::vector<std::string>{"美元", "港币", "美元"}},
      {"gzip in upper case",
       Reply::Responding(HttpResponse(500, Gzip(threeQuotes), {{"Content-Encoding", "GZIP"}})),
       std::vector<std::string>{"美元", "港币", "美元"}},
      {"code 1 with status 200", Reply::Responding(HttpResponse(200, codeOne)),
       "resp code is 1, body is " + codeOne},
      {"CODE in capitals", Reply::Responding(HttpResponse(200, R"({"CODE":-5})")),
       std::string(R"(resp code is -5, body is {"CODE":-5})")},
      {"empty body", Reply::Responding(HttpResponse(200, "")),
       std::string("unexpected end of JSON input")},
      {"an HTML page", Reply::Responding(HttpResponse(502, "<html>Bad Gateway</html>")),
       std::string("invalid character '<' looking for beginning of value")},
      {"another content coding is not decoded",
       Reply::Responding(HttpResponse(200, Gzip(threeQuotes), {{"Content-Encoding", "br"}})),
       std::string("invalid character '\\x1f' looking for beginning of value")},
      {"a type error inside a record",
       Reply::Responding(HttpResponse(
           200, R"({"code":0,"data":[{"reference":6.98},{"currencyCHName":"美元"}]})")),
       std::string(
           "json: cannot unmarshal number into field GetLatestData.data.reference of type string")},
      {"a body cut short",
       Reply::Closing("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"code\":0"),
       std::string("unexpected EOF")},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const Exchange exchange = FetchFrom(c.Server);
    // One request a row, even when the answer is an error: a failed call is not retried.
    EXPECT_EQ(exchange.Requests.size(), 1u);
    if (const auto* names = std::get_if<std::vector<std::string>>(&c.Expected)) {
      // The message is evaluated only when the assertion fails, which matters because error() may
      // not be called on a result that holds a value.
      ASSERT_TRUE(exchange.Result.has_value()) << exchange.Result.error().Message;
      std::vector<std::string> got;
      // Only the names are compared here, which is enough to show count, order and duplicates.
      for (const GetLatestData& quote : *exchange.Result) got.push_back(quote.CurrencyCHName);
      EXPECT_EQ(got, *names);
    } else {
      ASSERT_FALSE(exchange.Result.has_value());
      EXPECT_EQ(exchange.Result.error().Message, std::get<std::string>(c.Expected));
    }
  }
}

// Spaces around a name and trailing zeros, as in "716.5800", must survive, so values may not be
// trimmed or passed through a number type.
TEST(GetLatest, KeepsEveryFieldExactlyAsSent) {
  const Exchange exchange = FetchFrom(Reply::Responding(HttpResponse(
      200,
      R"({"code":0,"data":[{"currencyType":"1","currencyCHName":" 美元 ","currencyENName":"USD",)"
      R"("reference":"716.2","foreignBuy":"716.5800","foreignSell":"719.46","cashBuy":"710.91",)"
      R"("cashSell":"719.46","publishDate":"2024-05-01","publishTime":"10:30:00"}]})")));
  ASSERT_TRUE(exchange.Result.has_value()) << exchange.Result.error().Message;
  ASSERT_EQ(exchange.Result->size(), 1u);
  // The values are positional, so changing the member order of GetLatestData means changing this
  // list too.
  const GetLatestData expected{"1",      " 美元 ", "USD",    "716.2",      "716.5800",
                               "719.46", "710.91", "719.46", "2024-05-01", "10:30:00"};
  EXPECT_EQ(exchange.Result->front(), expected);
}

// The handshake fails before a request can be sent, so the handler's empty reply plays no part.
// The error must name the URL, port included, followed by the TLS cause.
TEST(GetLatest, HandsOnTheClientsErrorUnchanged) {
  // A server whose certificate chains to a root the client does not trust.
  TlsTestServer server(Pki().Untrusted, [](const ReceivedRequest&, int) { return Reply{}; });
  http::HttpsClient client(2s);
  client.SetTrust(std::make_shared<trust::TrustPool>(Pki().RootPem()));
  const std::string url = server.Url(path);
  const auto result = GetLatestFrom(client, {url, origin});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(
      result.error().Message,
      "Post \"" + url +
          "\": tls: failed to verify certificate: x509: certificate signed by unknown authority");

  // The IPv6 bracket is never closed, so the URL cannot be parsed. Only a non-empty error is
  // required, not its wording.
  const auto malformed = GetLatestFrom(client, {"https://[::1", origin});
  ASSERT_FALSE(malformed.has_value());
  EXPECT_FALSE(malformed.error().Message.empty());
}

}  // namespace
}  // namespace tallimo::rates

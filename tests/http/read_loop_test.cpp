// The HTTPS client reading responses: interim responses, gzip, framing by length, chunks or the
// end of the connection, the status line, and the faults of a body with their words.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client_helpers.hpp"
#include "http/https_client.hpp"
#include "support/test_pki.hpp"
#include "support/tls_test_server.hpp"

namespace tallimo::http {
namespace {

using namespace std::chrono_literals;
using test_support::Always;
using test_support::HttpResponse;
using test_support::Pki;
using test_support::Reply;
using test_support::TlsTestServer;
using testing_client::bulkTimeout;
using testing_client::ErrorOf;
using testing_client::json;
using testing_client::Post;
using testing_client::TestTrust;

// The server sends one byte every 100 ms, so a timeout counted afresh for each read would never
// run out. The test therefore shows that one deadline covers both Send and ReadAll, and that
// running out of it midway through a body is an error, not a short body.
TEST(HttpsClient, EndsATrickledBodyAtTheDeadline) {
  TlsTestServer server(Pki().Good,
                       Always(Reply::Trickling("HTTP/1.1 200 OK\r\nContent-Length: 60\r\n\r\n",
                                               std::vector<std::string>(60, "x"), 100ms)));
  // Room for the header block even under an emulator, not for the 6 s body.
  HttpsClient client(TestTrust(), 2500ms);
  auto response = client.Send(Post(server.Url("/")));
  // The checks before each use of the response are ASSERTs, since dereferencing an expected that
  // holds an error is undefined.
  ASSERT_TRUE(response.has_value()) << response.error().Message;
  // The text carries no Post "url" prefix: that belongs to the errors of a request that got no
  // response, while this one arises in ReadAll.
  EXPECT_EQ(
      ErrorOf(response->ReadAll()),
      "context deadline exceeded (Client.Timeout or context cancellation while reading body)");
}

TEST(HttpsClient, SkipsInterimResponses) {
  // Both heads leave the server as one run of bytes, so the client must go on to the second head
  // within input it may already hold.
  TlsTestServer server(Pki().Good, Always(Reply::Responding("HTTP/1.1 100 Continue\r\n\r\n" +
                                                            HttpResponse(200, json))));
  HttpsClient client(TestTrust());
  auto response = client.Send(Post(server.Url("/")));
  ASSERT_TRUE(response.has_value()) << response.error().Message;
  EXPECT_EQ(response->Status(), 200);
  // The fallback "failed" differs from the expected body, so an error in ReadAll fails the
  // comparison instead of ending the test with an exception.
  EXPECT_EQ(response->ReadAll().value_or("failed"), json);
}

TEST(HttpsClient, DecodesGzipOnlyWhenItAskedForIt) {
  const std::string packed = test_support::Gzip(json);
  struct Case {
    const char* Coding;
    // A caller who sets Accept-Encoding takes over the decoding, even when the value is the very
    // "gzip" the client would have sent.
    bool SetsAcceptEncoding;
    bool Decoded;
  } cases[] = {
      {"gzip", false, true}, {"GZIP", false, true}, {"gzip", true, false}, {"br", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Coding) + (c.SetsAcceptEncoding ? " asked by caller" : ""));
    TlsTestServer server(
        Pki().Good,
        Always(Reply::Responding(HttpResponse(200, packed, {{"Content-Encoding", c.Coding}}))));
    HttpsClient client(TestTrust());
    Request request = Post(server.Url("/"));
    if (c.SetsAcceptEncoding) request.Header.Set("Accept-Encoding", "gzip");
    auto response = client.Send(request);
    ASSERT_TRUE(response.has_value()) << response.error().Message;
    // Both fields describe the packed bytes. Once the client unpacks them neither is true of what
    // ReadAll returns, so they vanish together; for "br", or when the caller asked, both stay and
    // the body is passed on as served.
    EXPECT_EQ(response->Field("Content-Encoding").has_value(), !c.Decoded);
    EXPECT_EQ(response->Field("Content-Length").has_value(), !c.Decoded);
    EXPECT_EQ(response->ReadAll().value_or("failed"), c.Decoded ? std::string(json) : packed);
  }
}

// Send succeeds in every case here, since each head is complete and well formed; the faults show
// only in ReadAll. In "gzip cut short" the chunks end properly and only the gzip stream inside
// them stops after 5 bytes, so that error comes from the decoder, not from the framing.
TEST(HttpsClient, ReportsBodyFaultsWithoutPrefix) {
  const std::string packed = test_support::Gzip(json);
  struct Case {
    const char* Name;
    Reply Served;
    // Holding both outcomes in one string works because no expected body begins with "error: ".
    std::string Result;  // the body, or the error text after "error: "
  } cases[] = {
      {"length cut short",
       Reply::Closing("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"),
       "error: unexpected EOF"},
      {"chunks cut short",
       Reply::Closing("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n"),
       "error: unexpected EOF"},
      {"gzip cut short",
       Reply::Responding(
           "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n" +
           packed.substr(0, 5) + "\r\n0\r\n\r\n"),
       "error: unexpected EOF"},
      {"malformed gzip",
       Reply::Responding(HttpResponse(200, "not gzip at all", {{"Content-Encoding", "gzip"}})),
       "error: gzip: incorrect header check"},
      {"chunked body",
       Reply::Responding(
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"),
       "abcde"},
      {"body up to the end of the connection",
       Reply::Closing("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil close"), "until close"},
      {"status line ending at its code",
       Reply::Responding("HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok"), "ok"},
      {"status line with an empty reason",
       Reply::Responding("HTTP/1.1 200 \r\nContent-Length: 2\r\n\r\nok"), "ok"},
      {"lines ended by a bare LF", Reply::Responding("HTTP/1.1 200 OK\nContent-Length: 2\n\nok"),
       "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TlsTestServer server(Pki().Good, Always(c.Served));
    HttpsClient client(TestTrust());
    auto response = client.Send(Post(server.Url("/")));
    ASSERT_TRUE(response.has_value()) << response.error().Message;
    EXPECT_EQ(response->Status(), 200);
    auto body = response->ReadAll();
    // Folds the body or the error into the form of Result, so that an unexpected outcome is
    // printed in full.
    EXPECT_EQ(body ? *body : "error: " + body.error().Message, c.Result);
  }
}

TEST(HttpsClient, RefusesABodyThatInflatesPastTheCap) {
  // A run of zeros packs to a small fraction of its length, so the bytes on the wire stay far
  // under the cap and only a count of the inflated bytes can trip it. One byte over, 67108865 in
  // all, is the smallest body that must be refused.
  const std::string bomb = test_support::Gzip(std::string(maxBodyBytes + 1, '\0'));
  TlsTestServer server(
      Pki().Good,
      Always(Reply::Responding(HttpResponse(200, bomb, {{"Content-Encoding", "gzip"}}))));
  HttpsClient client(TestTrust(), bulkTimeout);
  auto response = client.Send(Post(server.Url("/")));
  // The head is accepted although the body will be refused: the size is known only by inflating,
  // which happens while the body is read.
  ASSERT_TRUE(response.has_value()) << response.error().Message;
  EXPECT_EQ(ErrorOf(response->ReadAll()), "response body exceeds the limit of 67108864 bytes");
}

}  // namespace
}  // namespace tallimo::http

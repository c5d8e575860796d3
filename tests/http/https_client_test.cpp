/*
 * Runs the HTTPS client against TLS servers started inside the tests and checks both ends of each
 * exchange. A handler picks the reply by the index of the request; the client's result is reduced
 * to a body or an error text, and the server's records show the raw requests, ClientHellos, groups
 * and connections. Expected texts take the address from the running server. A handler that
 * redirects to its own server reads the address through a pointer, which has to be set after the
 * server is built and before the first request.
 */
#include "http/https_client.hpp"

#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client_helpers.hpp"
#include "support/scoped_environment.hpp"
#include "support/test_pki.hpp"
#include "support/tls_test_server.hpp"
#include "text/quoted.hpp"

namespace tallimo::http {
namespace {

using namespace std::chrono_literals;
using test_support::Always;
using test_support::HttpResponse;
using test_support::Pki;
using test_support::ReceivedRequest;
using test_support::Reply;
using test_support::TlsTestServer;

using testing_client::bulkTimeout;
using testing_client::ErrorOf;
using testing_client::Fetch;
using testing_client::json;
using testing_client::Post;
using testing_client::shortTimeout;
using testing_client::TestTrust;

TEST(HeaderEntries, CanonicalisesNamesAndReplacesValues) {
  // The first letter and each letter after a hyphen become upper case, the others lower case. A
  // doubled hyphen and an empty name pass through without a special result.
  const std::pair<std::string_view, std::string_view> cases[] = {{"DNT", "Dnt"},
                                                                 {"sec-ch-ua", "Sec-Ch-Ua"},
                                                                 {"content-TYPE", "Content-Type"},
                                                                 {"x--y", "X--Y"},
                                                                 {"", ""}};
  for (const auto& [name, canonical] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CanonicalHeaderName(name), canonical);
  }
  // All three spellings share one entry: the second Set replaces "a" with "b", and Add then
  // appends "c" to the same list.
  HeaderEntries entries;
  entries.Set("accept", "a");
  entries.Set("ACCEPT", "b");
  entries.Add("Accept", "c");
  ASSERT_NE(entries.Find("Accept"), nullptr);
  EXPECT_EQ(*entries.Find("accept"), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(entries.All().size(), 1u);
}

TEST(HttpsClient, WritesThePostAsLaidOut) {
  TlsTestServer server(Pki().Good, Always(Reply::Responding(HttpResponse(200, json))));
  Request request = Post(server.Url("/exchanges/ns/getLatest"));
  // The entries in the order the request code sets them; the wire order is the client's.
  const std::pair<const char*, const char*> entries[] = {
      {"Accept", "*/*"},
      {"Accept-Language", "zh-CN,zh;q=0.9,en;q=0.8,en-GB;q=0.7,en-US;q=0.6"},
      {"Connection", "keep-alive"},
      {"Content-Length", "0"},
      {"DNT", "1"},
      {"Origin", "https://www.example.com"},
      {"Referer", "https://www.example.com/"},
      {"Sec-Fetch-Dest", "empty"},
      {"Sec-Fetch-Mode", "cors"},
      {"Sec-Fetch-Site", "same-site"},
      {"User-Agent", "Agent/1.0"},
      {"sec-ch-ua", R"("Chromium";v="116", "Not)A;Brand";v="24", "Microsoft Edge";v="116")"},
      {"sec-ch-ua-mobile", "?0"},
      {"sec-ch-ua-platform", R"("Windows")"},
      {"Content-Type", "application/json"},
  };
  // Set replaces the User-Agent that Post has already put in, so the header goes out once, with
  // the value from this list.
  for (const auto& [name, value] : entries) request.Header.Set(name, value);

  HttpsClient client(TestTrust());
  EXPECT_EQ(Fetch(client, request).value_or("failed"), json);

  // Host, User-Agent and Content-Length come first, then the other entries sorted by canonical
  // name, whatever order they were set in. Accept-Encoding is not in the list above: the client
  // adds it, and puts it last.
  const std::string expected =
      "POST /exchanges/ns/getLatest HTTP/1.1\r\n"
      "Host: localhost:" +
      std::to_string(server.Port()) +
      "\r\n"
      "User-Agent: Agent/1.0\r\n"
      "Content-Length: 0\r\n"
      "Accept: */*\r\n"
      "Accept-Language: zh-CN,zh;q=0.9,en;q=0.8,en-GB;q=0.7,en-US;q=0.6\r\n"
      "Connection: keep-alive\r\n"
      "Content-Type: application/json\r\n"
      "Dnt: 1\r\n"
      "Origin: https://www.example.com\r\n"
      "Referer: https://www.example.com/\r\n"
      "Sec-Ch-Ua: \"Chromium\";v=\"116\", \"Not)A;Brand\";v=\"24\", \"Microsoft "
      "Edge\";v=\"116\"\r\n"
      "Sec-Ch-Ua-Mobile: ?0\r\n"
      "Sec-Ch-Ua-Platform: \"Windows\"\r\n"
      "Sec-Fetch-Dest: empty\r\n"
      "Sec-Fetch-Mode: cors\r\n"
      "Sec-Fetch-Site: same-site\r\n"
      "Accept-Encoding: gzip\r\n"
      "\r\n";
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Raw, expected);
}

// A target past the length the request copies goes out from the URL itself, between the
// request line's other bytes; a URL without a path asks for "/" either way.
TEST(HttpsClient, SendsTargetsOfAnyLengthAsTheyAre) {
  // The question mark makes the query one byte longer than copiedTargetBytes, so the first two
  // targets exceed the limit, and "?short" covers the short way.
  const std::string query = "?" + std::string(copiedTargetBytes, 'q');
  const struct {
    std::string Path;
    std::string Target;
  } cases[] = {
      {"/p" + query, "/p" + query},
      {query, "/" + query},
      {"?short", "/?short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Target.substr(0, 20));
    TlsTestServer server(Pki().Good, Always(Reply::Responding(HttpResponse(200, json))));
    HttpsClient client(TestTrust());
    // The path is appended to the bare server address, so a case that begins with "?" yields a URL
    // with no path at all.
    Request request = Post(server.Url("") + c.Path, "{}");
    EXPECT_EQ(Fetch(client, request).value_or("failed"), json);
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string raw = server.Requests()[0].Raw;
    EXPECT_TRUE(raw.starts_with("POST " + c.Target + " HTTP/1.1\r\nHost: localhost:"))
        << raw.substr(0, 40);
    // The two-byte body must follow the blank line directly, which shows that a long target has
    // not upset what is written after it.
    EXPECT_TRUE(raw.ends_with("\r\nAccept-Encoding: gzip\r\n\r\n{}"))
        << raw.substr(raw.size() - 40);
  }
}

TEST(HttpsClient, RefusesHeaderValuesThatWouldSplitTheRequest) {
  HttpsClient client(TestTrust());
  // No server is started here. The error names the header and not a failed connection, so the
  // value is checked before the client dials.
  Request request = Post("https://localhost:1/");
  request.Header.Set("X-Bad", "a\r\nInjected: yes");
  EXPECT_EQ(ErrorOf(Fetch(client, request)),
            "Post \"https://localhost:1/\": invalid header field value for \"X-Bad\"");
}

// An IP literal of a version the client does not know (RFC 3986 section 3.2.2, "v" 1*HEXDIG "."
// 1*( unreserved / sub-delims / ":" )) fails before any lookup; one that breaks that grammar is
// no URL at all, and neither, to the URL parser, is one with an upper-case "V".
TEST(HttpsClient, RefusesAnIpvFutureHostBeforeAnyLookup) {
  // The third host uses upper-case hexadecimal digits in its version, then a colon, the unreserved
  // punctuation and the sub-delimiters, so the accepted grammar is tried broadly. The rows with an
  // empty Host each break one rule.
  const struct {
    std::string Url;
    std::string Host;  // quoted in the error; empty: the URL does not parse
  } cases[] = {
      {"https://[v1.x]:443/future", "[v1.x]"},
      {"https://[v7.abc]/p?q", "[v7.abc]"},
      {"https://[vFF0.a:b-._~!$&'()*+,;=]/", "[vFF0.a:b-._~!$&'()*+,;=]"},
      {"https://[V1.x]/", ""},
      {"https://[v.x]/", ""},      // no version digit
      {"https://[vg.x]/", ""},     // the version is hexadecimal
      {"https://[v1.]/", ""},      // nothing after the dot
      {"https://[v1.x%41]/", ""},  // no escapes inside the brackets
      {"https://[v1.x/y]/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Url);
    auto request = NewRequest("POST", c.Url);
    if (c.Host.empty()) {
      EXPECT_FALSE(request.has_value());
      continue;
    }
    // Parsing accepts these hosts; it is Send that refuses them. The assertion also guards the
    // dereference below.
    ASSERT_TRUE(request.has_value());
    HttpsClient client(TestTrust());
    EXPECT_EQ(ErrorOf(Fetch(client, *request)), "Post " + text::QuotedString(c.Url) +
                                                    ": unsupported address mechanism in host " +
                                                    text::QuotedString(c.Host));
  }
}

struct FailureCase {
  const char* Name;
  // Points at an identity held by the test PKI, which has to outlive the case.
  const test_support::Identity* Server;
  Reply Served;
  std::chrono::milliseconds Timeout;
  std::string Cause;  // after `Post "<url>": `; a trailing '*' matches any rest
};

// Writes `bytes`, then holds the connection open without a word more.
Reply Held(std::string bytes) {
  Reply reply = Reply::Responding(std::move(bytes));
  reply.Stall = true;
  return reply;
}

TEST(HttpsClient, FailsBeforeTheResponseInTheFixedWords) {
  // Each row pairs a server certificate and a reply with the exact error. The time limit is short
  // just where running out of time is the expected result, and long where megabytes of header must
  // arrive first. A connection closed before any byte gives "EOF", one cut inside the headers
  // "unexpected EOF". The header value alone is as long as the whole block may be, so the status
  // line and field name push it over. In the row with a line break the raw string holds
  // backslashes, so the name's control characters must come out escaped.
  const FailureCase cases[] = {
      {"untrusted", &Pki().Untrusted, Reply::Responding(HttpResponse(200, json)), clientTimeout,
       "tls: failed to verify certificate: x509: certificate signed by unknown authority"},
      {"wrong host", &Pki().WrongHost, Reply::Responding(HttpResponse(200, json)), clientTimeout,
       "tls: failed to verify certificate: x509: certificate is valid for wrong.example, not "
       "localhost"},
      {"expired", &Pki().Expired, Reply::Responding(HttpResponse(200, json)), clientTimeout,
       "tls: failed to verify certificate: x509: certificate has expired or is not yet valid: "
       "current time *"},
      {"host only in the common name", &Pki().CommonNameOnly,
       Reply::Responding(HttpResponse(200, json)), clientTimeout,
       "tls: failed to verify certificate: x509: certificate is valid for no names, not "
       "localhost (no DNS name or IP address in subjectAltName; the common name \"localhost\" "
       "does not count)"},
      {"root's name over another key", &Pki().ImpostorLeaf,
       Reply::Responding(HttpResponse(200, json)), clientTimeout,
       "tls: failed to verify certificate: x509: certificate signed by unknown authority"},
      {"CA certificate first, not naming the host", &Pki().Reversed,
       Reply::Responding(HttpResponse(200, json)), clientTimeout,
       "tls: failed to verify certificate: x509: certificate is valid for no names, not "
       "localhost (no DNS name or IP address in subjectAltName; the common name \"Tallimo Test "
       "Intermediate\" does not count)"},
      {"line break in a DNS name", &Pki().LineBreakName, Reply::Responding(HttpResponse(200, json)),
       clientTimeout,
       R"(tls: failed to verify certificate: x509: certificate is valid for evil.example\x0d\n)"
       "2099/01/01 00:00:00 forged line, not localhost"},
      {"stalled", &Pki().Good, Reply::Stalling(), shortTimeout,
       "context deadline exceeded (Client.Timeout exceeded while awaiting headers)"},
      {"header block too large", &Pki().Good,
       Reply::Responding(
           HttpResponse(200, json, {{"X-Big", std::string(maxHeaderBlockBytes, 'a')}})),
       bulkTimeout, "response header block exceeds 10485760 bytes"},
      {"closed without a response", &Pki().Good, Reply::Closing(""), clientTimeout, "EOF"},
      // A malformed line fails when it ends, not when the time limit runs out.
      {"another protocol's greeting", &Pki().Good, Held("SSH-2.0-OpenSSH_9.2\r\n"), clientTimeout,
       R"(malformed HTTP response: bad version in status line "SSH-2.0-OpenSSH_9.2")"},
      {"field line without a colon", &Pki().Good, Held("HTTP/1.1 200 OK\r\nno colon\r\n"),
       clientTimeout, R"(malformed HTTP response: bad field in header field line "no colon")"},
      {"cut inside the header block", &Pki().Good, Reply::Closing("HTTP/1.1 200 OK\r\nContent-"),
       clientTimeout, "unexpected EOF"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new server and client for each case, so that no kept connection or earlier handshake
    // carries over into the next.
    TlsTestServer server(*c.Server, Always(c.Served));
    HttpsClient client(TestTrust(), c.Timeout);
    std::string url = server.Url("/q");
    std::string message = ErrorOf(Fetch(client, Post(url)));
    std::string expected = "Post \"" + url + "\": " + c.Cause;
    // The star is removed and the rest compared as a prefix: the message for an expired
    // certificate ends in the current time, which cannot be written down beforehand.
    if (expected.ends_with('*')) {
      expected.pop_back();
      EXPECT_TRUE(message.starts_with(expected)) << message;
    } else {
      EXPECT_EQ(message, expected);
    }
  }
}

TEST(HttpsClient, IgnoresTheSystemStoreAndItsEnvironment) {
  // The test root is offered through every variable the library would read for its default
  // store; the client must not trust it.
  std::string file = ::testing::TempDir() + "tallimo_system_roots.pem";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a client could read it.
  std::ofstream(file) << Pki().RootPem();
  test_support::ScopedEnvironment environment;
  environment.Set("SSL_CERT_FILE", file);
  environment.Set("SSL_CERT_DIR", ::testing::TempDir());
  TlsTestServer server(Pki().Good, Always(Reply::Responding(HttpResponse(200, json))));
  // If either client consulted the default store, its request would succeed and ErrorOf would
  // return "no error, body ..." in place of this text.
  const std::string refused =
      "Post \"" + server.Url("/") +
      "\": tls: failed to verify certificate: x509: certificate signed by unknown authority";

  // Two ways of not having the right root: a pool that holds a different one, and a client built
  // without a pool.
  HttpsClient otherTrust(
      std::make_shared<trust::TrustPool>(test_support::ToPem(Pki().OtherRoot.Cert.get())));
  EXPECT_EQ(ErrorOf(Fetch(otherTrust, Post(server.Url("/")))), refused);
  HttpsClient noTrust;
  EXPECT_EQ(ErrorOf(Fetch(noTrust, Post(server.Url("/")))), refused);
}

TEST(HttpsClient, IgnoresProxyVariables) {
  const char* names[] = {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY",
                         "http_proxy",  "ALL_PROXY",   "all_proxy"};
  test_support::ScopedEnvironment environment;
  // Both spellings of each variable name a proxy on port 9 of this machine. A client that obeyed
  // one would connect there, and the server below would not get the request directly.
  for (const char* name : names) environment.Set(name, "http://127.0.0.1:9");
  TlsTestServer server(Pki().Good, Always(Reply::Responding(HttpResponse(200, json))));
  HttpsClient client(TestTrust());
  EXPECT_EQ(Fetch(client, Post(server.Url("/"))).value_or("failed"), json);
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(HttpsClient, OffersTls12And13WithSniForNamesOnlyAndNoAlpn) {
  TlsTestServer server(Pki().Good, Always(Reply::Responding(HttpResponse(200, json))));
  HttpsClient client(TestTrust());
  // Both URLs lead to the same server and port, but the host differs, so the second request makes
  // its own connection and its own ClientHello.
  ASSERT_TRUE(Fetch(client, Post(server.Url("/", "localhost"))).has_value());
  ASSERT_TRUE(Fetch(client, Post(server.Url("/", "127.0.0.1"))).has_value());

  std::vector<test_support::ClientHelloFacts> hellos = server.Hellos();
  ASSERT_EQ(hellos.size(), 2u);
  EXPECT_EQ(hellos[0].ServerName, "localhost");
  EXPECT_EQ(hellos[1].ServerName, "");
  for (const auto& hello : hellos) {
    EXPECT_FALSE(hello.HasAlpn);
    // TLS 1.3 (0x0304) stands before TLS 1.2 (0x0303); the comparison fixes the order as well as
    // the contents.
    EXPECT_EQ(hello.Versions, (std::vector<int>{0x0304, 0x0303}));
    // X25519MLKEM768, X25519, P-256, P-384, P-521; key shares for the first two.
    EXPECT_EQ(hello.Groups, (std::vector<int>{0x11ec, 29, 23, 24, 25}));
    EXPECT_EQ(hello.KeyShares, (std::vector<int>{0x11ec, 29}));
  }
}

// A server takes the hybrid group or X25519 from the first ClientHello; one that accepts
// only P-256 asks for its key share with a HelloRetryRequest, so the client says hello twice.
TEST(HttpsClient, AgreesOnTheGroupTheServerPicks) {
  struct Case {
    const char* ServerGroups;
    const char* Negotiated;
    std::size_t Hellos;
  };
  // The names for setting a group and for reporting it differ: a server set to "P-256" reports
  // "secp256r1". In the second case X25519 wins with one hello, because the client has already
  // sent a key share for it.
  for (const Case& c : {Case{"X25519MLKEM768:X25519", "X25519MLKEM768", 1},
                        Case{"X25519:P-256", "x25519", 1}, Case{"P-256", "secp256r1", 2}}) {
    SCOPED_TRACE(c.ServerGroups);
    TlsTestServer server(Pki().Good, Always(Reply::Responding(HttpResponse(200, json))));
    server.AcceptGroups(c.ServerGroups);
    HttpsClient client(TestTrust());
    EXPECT_EQ(Fetch(client, Post(server.Url("/"))).value_or("failed"), json);
    // A single entry means a single completed handshake, even where the retry made the client send
    // two hellos.
    EXPECT_EQ(server.NegotiatedGroups(), std::vector<std::string>{c.Negotiated});
    EXPECT_EQ(server.Hellos().size(), c.Hellos);
  }
}

TEST(HttpsClient, AcceptsAnIpv6AddressNamedByTheCertificate) {
  // The first URL names the address, and so does the Location of its redirect.
  const TlsTestServer* serverRef = nullptr;
  TlsTestServer server(
      Pki().Good,
      [&serverRef](const ReceivedRequest&, int index) {
        // Request 0 gets the redirect, later ones the JSON body; without the index the client
        // would be redirected again and again.
        if (index > 0) return Reply::Responding(HttpResponse(200, json));
        return Reply::Responding(
            HttpResponse(302, "", {{"Location", serverRef->Url("/v6", "[::1]")}}));
      },
      /*ipv6=*/true);
  serverRef = &server;
  HttpsClient client(TestTrust());
  std::string url = server.Url("/", "[::1]");
  EXPECT_EQ(Fetch(client, Post(url)).value_or("failed"), json);
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[1].Target, "/v6");
  // Both the first request and the redirected one must keep the brackets and the port in Host,
  // since a bare "::1:443" could not be split into address and port.
  for (const ReceivedRequest& got : server.Requests()) {
    EXPECT_NE(got.Raw.find("\r\nHost: [::1]:" + std::to_string(server.Port()) + "\r\n"),
              std::string::npos);
  }
}

TEST(HttpsClient, GivesAStalledServerTheRealFiveSeconds) {
  TlsTestServer server(Pki().Good, Always(Reply::Stalling()));
  // No limit is passed, so the client's default applies and this test lasts as long as that limit.
  HttpsClient client(TestTrust());
  EXPECT_EQ(ErrorOf(Fetch(client, Post(server.Url("/")))),
            "Post \"" + server.Url("/") +
                "\": context deadline exceeded (Client.Timeout exceeded while awaiting headers)");
}

TEST(HttpsClient, DialsAgainWhenTheServerClosedTheKeptConnection) {
  // The first response leaves its connection idle in the client; the server then closes it. The
  // test waits for that close, so the client finds the connection closed rather than racing it.
  TlsTestServer server(Pki().Good, [](const ReceivedRequest&, int index) {
    // Closing sends the full response and then ends the connection, so the first fetch succeeds
    // and the break shows only afterwards.
    return index == 0 ? Reply::Closing(HttpResponse(200, json))
                      : Reply::Responding(HttpResponse(200, json));
  });
  HttpsClient client(TestTrust());
  EXPECT_EQ(Fetch(client, Post(server.Url("/"))).value_or("failed"), json);
  // Polls for up to 5000 sleeps of a millisecond, roughly five seconds or a little more. Without
  // the wait the second POST could be written to a connection about to close and fail with EOF, as
  // the 307 case of the next test does.
  for (int i = 0; i < 5000 && server.ClosedConnections() < 1; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(server.ClosedConnections(), 1);
  EXPECT_EQ(Fetch(client, Post(server.Url("/again"))).value_or("failed"), json);
  // One connection for each fetch: the second had to dial again.
  EXPECT_EQ(server.Connections(), 2);
}

TEST(HttpsClient, SendsAGetOnceMoreWhenTheKeptConnectionDropsIt) {
  // The redirect leaves its connection idle; the server then closes it on the next request
  // without a response. Only a GET may go out again, on a new connection.
  const TlsTestServer* serverRef = nullptr;
  // A 302 turns the POST into a GET, while a 307 repeats the POST. That is the sole difference
  // between the two rounds, so it decides whether the dropped request may be sent again.
  for (int status : {302, 307}) {
    SCOPED_TRACE(status);
    TlsTestServer server(Pki().Good, [&serverRef, status](const ReceivedRequest&, int index) {
      if (index == 0)
        return Reply::Responding(HttpResponse(status, "", {{"Location", serverRef->Url("/next")}}));
      if (index == 1) return Reply::Closing("");
      return Reply::Responding(HttpResponse(200, json));
    });
    // Each round has its own server, so the pointer must be set again before the fetch; the old
    // value would lead to a destroyed object.
    serverRef = &server;
    HttpsClient client(TestTrust());
    auto result = Fetch(client, Post(server.Url("/")));
    if (status == 302) {
      EXPECT_EQ(result.value_or("failed"), json);
      EXPECT_EQ(server.Connections(), 2);
      // The POST, the GET that was dropped and the GET sent again; the first two share a
      // connection and the third opens the second one.
      EXPECT_EQ(server.Requests().size(), 3u);
    } else {
      // The error names the URL of the redirect, not the first one, and the server has seen just
      // the POST and its one repeat.
      EXPECT_EQ(ErrorOf(result), "Post \"" + server.Url("/next") + "\": EOF");
      EXPECT_EQ(server.Requests().size(), 2u);
    }
  }
}

TEST(HttpsClient, SurvivesAWriteToAResetConnection) {
  // Runs with SIGPIPE at its default action: a write that raised it would end the test binary.
  TlsTestServer server(Pki().Good, Always(Reply::Responding(HttpResponse(200, json))));
  // The server resets the connection once the headers have arrived, while the client still has the
  // body to send.
  server.ResetAfterHeaderBlock();
  HttpsClient client(TestTrust(), bulkTimeout);
  // The body is 16 MiB, far more than socket buffers usually hold, so the client is still writing
  // when the reset comes. The long limit leaves time for this on a slow machine.
  std::string message = ErrorOf(Fetch(client, Post(server.Url("/"), std::string(16 << 20, 'x'))));
  // The cause after the URL is left open. A fetch that succeeded would begin with "no error" and
  // fail here, and merely reaching this line shows that the process was not ended by the signal.
  EXPECT_TRUE(message.starts_with("Post \"" + server.Url("/") + "\": ")) << message;
}

}  // namespace
}  // namespace tallimo::http

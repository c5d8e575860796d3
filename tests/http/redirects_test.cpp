// The redirect rules of the HTTPS client: how far it follows, what it sends next, and how it
// reads Location values.
#include "http/https_client.hpp"

#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/url/parse.hpp>

#include "client_helpers.hpp"
#include "http/location.hpp"
#include "support/scoped_environment.hpp"
#include "support/test_pki.hpp"
#include "support/tls_test_server.hpp"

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

// Both limits come to ten requests. With nine redirects, requests 1 to 9 are redirected and the
// tenth gets the body. With ten, the tenth response is a redirect too, and the client gives up
// without asking for /r/11, though its error names that URL.
TEST(HttpsClient, FollowsNineRedirectsAndStopsAtTheTenth) {
  struct Case {
    const char* Name;
    int Redirects;
    // The fragment shows up in the URL of the error but must not reach the server, which the check
    // of the targets below confirms.
    std::string Fragment;  // on every Location
    std::string Result;    // the body, or the error text after "error: "
  } cases[] = {
      {"nine", 9, "", std::string(json)},
      {"ten", 10, "", "error: Post \"/r/11\": stopped after 10 redirects"},
      {"ten with a fragment", 10, "#part",
       "error: Post \"/r/11#part\": stopped after 10 redirects"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Request n (from 1) asks for /r/n and, while n is at most Redirects, is sent to /r/n+1.
    TlsTestServer server(Pki().Good, [&c](const ReceivedRequest&, int index) {
      // The index counts from 0, so with Redirects at 9 the indexes 0 to 8 redirect and index 9
      // answers with the body.
      if (index >= c.Redirects) return Reply::Responding(HttpResponse(200, json));
      // Index 0 serves /r/1 and must point to /r/2, hence the 2 added.
      return Reply::Responding(HttpResponse(
          302, "moved", {{"Location", "/r/" + std::to_string(index + 2) + c.Fragment}}));
    });
    HttpsClient client(TestTrust());
    auto result = Fetch(client, Post(server.Url("/r/1")));
    EXPECT_EQ(result ? *result : "error: " + result.error().Message, c.Result);
    std::vector<ReceivedRequest> got = server.Requests();
    // Ten holds for every case: the last redirect of the "ten" cases is received but not followed.
    ASSERT_EQ(got.size(), 10u);
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i].Target, "/r/" + std::to_string(i + 1));
    EXPECT_EQ(server.Connections(), 1);  // every redirect rode the kept connection
  }
}

// The first request goes to /exchanges/ns/getLatest, so a relative value replaces getLatest:
// "./a/../b/./c/." becomes /exchanges/ns/b/c/. Climbing above the root stops there, as
// "../../../x" shows. Characters that a URL may not hold are escaped, while valid escapes are
// neither decoded nor doubled: "%41" stays, but the lone "%" of "/100%" becomes "%25".
TEST(HttpsClient, ReadsLocationValuesAsABrowserDoes) {
  struct Case {
    const char* Location;
    // A leading slash marks a target and so a followed redirect; no error cause begins with one.
    std::string Result;              // the target of the next request, or the error's cause
    // Set when the Location resolved but its target was refused, because the error then names the
    // target, without dot segments. A Location that cannot be parsed yields no target, so the
    // error names the first request.
    const char* ErrorUrl = nullptr;  // the URL of the error when not that of the first request
  } cases[] = {
      {"/x y", "/x%20y"},
      {"/路", "/%E8%B7%AF"},
      {"/100%?q=a b&r=%41#one#two", "/100%25?q=a%20b&r=%41"},
      {"no scheme:here", "/exchanges/ns/no%20scheme:here"},
      // Resolved as RFC 3986 resolves a reference: escapes stay as sent, dot segments go.
      {"/a%2Fb", "/a%2Fb"},
      {"/%3A%40%21%24%26%2e?%2F", "/%3A%40%21%24%26%2e?%2F"},
      {"../../../x", "/x"},
      {"./a/../b/./c/.", "/exchanges/ns/b/c/"},
      {"%2E%2E/x", "/exchanges/ns/%2E%2E/x"},
      {"?q", "/exchanges/ns/getLatest?q"},
      {"//localhost:{port}/p/../q", "/q"},
      {"http://localhost/x/../a%2Fb", R"(unsupported protocol scheme "http")",
       "http://localhost/a%2Fb"},
      {"https://exa mple/", R"(failed to parse Location header "https://exa mple/": invalid )"
                            R"(authority "exa mple")"},
      {"https://localhost:port/", R"(failed to parse Location header "https://localhost:port/": )"
                                  R"(invalid authority "localhost:port")"},
      // The tool never downgrades to a plain connection.
      {"http://localhost/plain", R"(unsupported protocol scheme "http")", "http://localhost/plain"},
      // An address of a version the client does not know goes nowhere, not even to a lookup.
      {"https://[v1.x]:443/future", R"(unsupported address mechanism in host "[v1.x]")",
       "https://[v1.x]:443/future"},
      {"//[v7.abc]/p", R"(unsupported address mechanism in host "[v7.abc]")", "https://[v7.abc]/p"},
      {"//[V7.abc]/p", R"(failed to parse Location header "//[V7.abc]/p": invalid authority )"
                       R"("[V7.abc]")"},
      {"https://[v1.]/", R"(failed to parse Location header "https://[v1.]/": invalid )"
                         R"(authority "[v1.]")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Location);
    // The handler needs the port of the server it is passed to, which does not exist yet while its
    // arguments are built. It captures this pointer by reference and reads it only when a request
    // comes in.
    const TlsTestServer* serverRef = nullptr;
    TlsTestServer server(Pki().Good, [&c, &serverRef](const ReceivedRequest&, int index) {
      std::string location = c.Location;
      // The 6 is the length of "{port}". The real port is filled in here because the table is
      // written before any server runs.
      if (const auto at = location.find("{port}"); at != std::string::npos)
        location.replace(at, 6, std::to_string(serverRef->Port()));
      return Reply::Responding(index == 0 ? HttpResponse(302, "moved", {{"Location", location}})
                                          : HttpResponse(200, json));
    });
    // Must come before the first Fetch, or the handler would follow a null pointer for a case
    // holding "{port}".
    serverRef = &server;
    HttpsClient client(TestTrust());
    const std::string first = server.Url("/exchanges/ns/getLatest");
    auto result = Fetch(client, Post(first));
    std::vector<ReceivedRequest> got = server.Requests();
    if (c.Result.starts_with('/')) {
      EXPECT_EQ(result.value_or("failed"), json);
      ASSERT_EQ(got.size(), 2u);
      EXPECT_EQ(got[1].Target, c.Result);
    } else {
      // The cause alone is not enough: the prefix also pins which URL the client blames.
      EXPECT_EQ(ErrorOf(result),
                "Post \"" + (c.ErrorUrl ? std::string(c.ErrorUrl) : first) + "\": " + c.Result);
      // Only the request that drew the redirect arrived; the refused target led to no second one.
      EXPECT_EQ(got.size(), 1u);
    }
  }
}

TEST(ResolveLocation, GivesTheResultsOfRfc3986Section5Point4) {
  // The examples of RFC 3986 5.4.1 and 5.4.2 (the strict reading of "http:g"), fragments
  // dropped as the client drops them.
  const std::pair<const char*, const char*> cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q"},
      {"g?y#s", "http://a/b/c/g?y"},
      {";x", "http://a/b/c/;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g#s/../x", "http://a/b/c/g"},
      {"http:g", "http:g"},
      // Escapes are not normalised.
      {"a%2Fb/%2E%2E/c", "http://a/b/c/a%2Fb/%2E%2E/c"},
  };
  // The parsed URL is a view into its text, so that text must outlive it; a string literal does.
  const auto base = boost::urls::parse_uri("http://a/b/c/d;p?q");
  ASSERT_TRUE(base.has_value());
  for (const auto& [reference, resolved] : cases) {
    SCOPED_TRACE(reference);
    const auto target = ResolveLocation(*base, reference);
    ASSERT_TRUE(target.has_value()) << target.error();
    EXPECT_EQ(*target, resolved);
    // The planned size is an upper bound, not the exact length: dot segments and fragments can
    // make the result shorter than its parts. A result longer than its plan would break whoever
    // relies on the bound.
    EXPECT_LE(target->size(), PlanLocation(*base, reference).Size);
  }
  // A base without a path merges as if it had the root; its fragment never stays.
  const struct {
    const char* Base;
    const char* Reference;
    const char* Resolved;
  } edges[] = {
      {"https://h", "g", "https://h/g"},          {"https://h", "../g", "https://h/g"},
      {"https://h", "?y", "https://h?y"},         {"https://h", "#f", "https://h"},
      {"https://h/p?q#f", "#x", "https://h/p?q"}, {"https://h/p?q#f", "?y#x", "https://h/p?y"},
  };
  for (const auto& e : edges) {
    SCOPED_TRACE(std::string(e.Base) + " " + e.Reference);
    // The view made from Base lasts through this call, as its text is a literal in the table.
    EXPECT_EQ(ResolveLocation(*boost::urls::parse_uri(e.Base), e.Reference).value_or("failed"),
              e.Resolved);
  }
}

// The second request is compared byte for byte, so the order of the fields is pinned along with
// their presence. On 302 the method becomes GET and the body goes, and Content-Length must go with
// it, or the server would wait for two bytes that never come. On 307 the method, body and length
// are all repeated.
TEST(HttpsClient, TurnsAPostIntoAGetOn302AndRepeatsItOn307) {
  for (int status : {302, 307}) {
    SCOPED_TRACE(status);
    // The Location is relative: it resolves against the URL of the request it responds to.
    TlsTestServer server(Pki().Good, [status](const ReceivedRequest&, int index) {
      return Reply::Responding(index == 0 ? HttpResponse(status, "moved", {{"Location", "r1"}})
                                          : HttpResponse(200, json));
    });
    HttpsClient client(TestTrust());
    Request request = Post(server.Url("/first"), "{}");
    // A Referer set by the caller is kept across the redirect as it stands, not replaced by the
    // URL of the first request.
    request.Header.Set("Referer", "https://www.example.com/");
    // Set by hand to show that the caller's value goes out once on 307, with no second
    // Content-Length added by the client.
    request.Header.Set("Content-Length", "2");
    ASSERT_EQ(Fetch(client, request).value_or("failed"), json);

    std::vector<ReceivedRequest> got = server.Requests();
    ASSERT_EQ(got.size(), 2u);
    // The port is part of Host because it is not the default one for HTTPS.
    const std::string host = "Host: localhost:" + std::to_string(server.Port()) + "\r\n";
    const std::string entries = "User-Agent: tallimo-test\r\n";
    // The test never sets Accept-Encoding; the client adds it and does so again on the redirected
    // request.
    const std::string tail = "Referer: https://www.example.com/\r\nAccept-Encoding: gzip\r\n\r\n";
    std::string expected = status == 302 ? "GET /r1 HTTP/1.1\r\n" + host + entries + tail
                                         : "POST /r1 HTTP/1.1\r\n" + host + entries +
                                               "Content-Length: 2\r\n" + tail + "{}";
    EXPECT_EQ(got[1].Raw, expected);
  }
}

TEST(HttpsClient, KeepsCredentialsFromOtherHostsOnRedirect) {
  const TlsTestServer* serverRef = nullptr;
  TlsTestServer server(Pki().Good, [&serverRef](const ReceivedRequest&, int index) {
    if (index > 0) return Reply::Responding(HttpResponse(200, json));
    return Reply::Responding(
        HttpResponse(302, "", {{"Location", serverRef->Url("/elsewhere", "127.0.0.1")}}));
  });
  // The handler reads this pointer on the first request, so it must be set before Fetch.
  serverRef = &server;
  HttpsClient client(TestTrust());
  Request request = Post(server.Url("/"));
  request.Header.Set("Authorization", "Bearer secret");
  request.Header.Set("Origin", "https://www.example.com");
  ASSERT_EQ(Fetch(client, request).value_or("failed"), json);
  std::vector<ReceivedRequest> got = server.Requests();
  ASSERT_EQ(got.size(), 2u);
  // Proves that the credential was sent at first; without this, its absence below could mean it
  // was never sent at all.
  EXPECT_NE(got[0].Raw.find("\r\nAuthorization: Bearer secret\r\n"), std::string::npos);
  // Searches for the bare name, so the field is caught whatever its value.
  EXPECT_EQ(got[1].Raw.find("Authorization"), std::string::npos);
  EXPECT_NE(got[1].Raw.find("\r\nOrigin: https://www.example.com\r\n"), std::string::npos);
}

// With nowhere to go, the 302 is handed to the caller as an ordinary response, its body still
// readable, rather than turned into an error. Resolving an empty reference would give the URL just
// asked for, and the client would ask again until its redirect limit.
TEST(HttpsClient, ReturnsARedirectWithoutLocationAsItIs) {
  // A Location of nothing but white space, folded or not, is an empty one.
  const std::vector<std::pair<std::string, std::string>> fields[] = {
      {}, {{"Location", ""}}, {{"Location", " \t "}}, {{"Location", " \r\n\t"}}};
  for (const auto& f : fields) {
    // The first case has no fields, so front() may be called only after the check for empty.
    SCOPED_TRACE(f.empty() ? "no Location" : "Location \"" + f.front().second + "\"");
    TlsTestServer server(Pki().Good,
                         Always(Reply::Responding(HttpResponse(302, "no location", f))));
    HttpsClient client(TestTrust());
    auto response = client.Send(Post(server.Url("/")));
    ASSERT_TRUE(response.has_value()) << response.error().Message;
    EXPECT_EQ(response->Status(), 302);
    EXPECT_EQ(response->ReadAll().value_or("failed"), "no location");
    // A single request shows that the empty value was not resolved against the URL and followed.
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

}  // namespace
}  // namespace tallimo::http

// Connecting to a host of several addresses: the order of the attempts and the race between
// them (RFC 8305), on loopback and in an isolated network where ::1 drops every packet.
#include "net/transport.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/ip/address.hpp>
#include <boost/url/parse.hpp>

#include "support/isolated_test.hpp"
#include "support/test_pki.hpp"
#include "support/tls_test_server.hpp"
#include "text/quoted.hpp"

namespace tallimo::net {
namespace {

using namespace std::chrono_literals;
using tcp = boost::asio::ip::tcp;

constexpr auto never = std::chrono::hours(1);
// What a step that misses its deadline fails with: the owner's words, given to the transport.
constexpr std::string_view lateCause = "deadline exceeded";

Endpoints Parse(const std::string& addresses, std::uint16_t port = 443) {
  Endpoints endpoints;
  for (std::size_t at = 0; at < addresses.size();) {
    const std::size_t end = std::min(addresses.find(' ', at), addresses.size());
    endpoints.emplace_back(boost::asio::ip::make_address(addresses.substr(at, end - at)), port);
    at = end + 1;
  }
  return endpoints;
}

std::string Text(const Endpoints& endpoints) {
  std::string text;
  for (const auto& e : endpoints) {
    if (!text.empty()) text += ' ';
    text += e.address().to_string();
  }
  return text;
}

// A loopback port: `listening` on 127.0.0.1 (the kernel completes handshakes without accept),
// or bound there without listening, so that connections are refused; on ::1 always bound
// without listening.
class LoopbackPort {
 public:
  explicit LoopbackPort(bool listening) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof v4;
    ::bind(v4_, reinterpret_cast<sockaddr*>(&v4), sizeof v4);
    ::getsockname(v4_, reinterpret_cast<sockaddr*>(&v4), &length);
    if (listening) ::listen(v4_, 8);
    port_ = ntohs(v4.sin_port);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    v6.sin6_port = v4.sin_port;
    ::bind(v6_, reinterpret_cast<sockaddr*>(&v6), sizeof v6);
  }
  ~LoopbackPort() {
    ::close(v4_);
    ::close(v6_);
  }
  std::uint16_t Number() const { return port_; }

 private:
  int v4_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int v6_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::uint16_t port_ = 0;
};

int OpenSockets() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    count += std::filesystem::read_symlink(entry.path(), ec).string().starts_with("socket:");
  }
  return count;
}

TEST(Transport, AlternatesTheAddressFamiliesFromTheFirstAddresssFamily) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"::1", "::1"},
      {"::1 ::2 ::3 10.0.0.1", "::1 10.0.0.1 ::2 ::3"},
      {"10.0.0.1 10.0.0.2 ::1 ::2", "10.0.0.1 ::1 10.0.0.2 ::2"},
      {"10.0.0.1 ::1 ::2 10.0.0.2 10.0.0.3", "10.0.0.1 ::1 10.0.0.2 ::2 10.0.0.3"},
      {"10.0.0.3 10.0.0.2 10.0.0.1", "10.0.0.3 10.0.0.2 10.0.0.1"},
  };
  for (const auto& [given, tried] : cases) EXPECT_EQ(Text(InterleaveFamilies(Parse(given))), tried);
}

TEST(Transport, TriesTheNextAddressAtOnceWhenOneIsRefused) {
  Transport transport(std::make_shared<const trust::TrustPool>(std::string_view()),
                      std::string(lateCause));
  LoopbackPort open(true), closed(false);
  const auto deadline = Clock::now() + 30s;
  // With a delay of an hour between attempts, only a failure can start the second one.
  auto socket =
      transport.Connect(Parse("::1 127.0.0.1", open.Number()), "localhost", deadline, never);
  ASSERT_TRUE(socket.has_value()) << socket.error().Message;
  EXPECT_EQ(socket->remote_endpoint(), tcp::endpoint(Parse("127.0.0.1", open.Number())[0]));

  // Every address refused: the cause is that of the first, and no attempt waits for its turn.
  const std::string name = "localhost:" + std::to_string(closed.Number());
  auto failed = transport.Connect(Parse("::1 127.0.0.1", closed.Number()), name, deadline, never);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message, "connect " + name + ": Connection refused");
}

TEST(Transport, RacesPastAnAddressThatDropsEveryPacket) {
  test_support::Isolation isolation;
  isolation.DropIpv6Loopback = true;
  test_support::RunIsolatedTest(isolation, [] {
    Transport transport(std::make_shared<const trust::TrustPool>(std::string_view()),
                        std::string(lateCause));
    LoopbackPort open(true);
    const int before = OpenSockets();
    const auto start = Clock::now();
    auto socket = transport.Connect(Parse("::1 127.0.0.1", open.Number()), "localhost", start + 5s);
    const auto took = Clock::now() - start;
    ASSERT_TRUE(socket.has_value()) << socket.error().Message;
    EXPECT_EQ(socket->remote_endpoint().address().to_string(), "127.0.0.1");
    // The second attempt waited its turn, and the first one is closed: only the winner is open.
    EXPECT_GE(took, connectionAttemptDelay);
    EXPECT_EQ(OpenSockets(), before + 1);

    // Nothing answers: the deadline ends the attempt, and its socket goes too.
    auto silent = transport.Connect(Parse("::1", open.Number()), "localhost", Clock::now() + 300ms);
    ASSERT_FALSE(silent.has_value());
    EXPECT_EQ(silent.error().Message, lateCause);
    EXPECT_EQ(OpenSockets(), before + 1);
  });
}

// Dials `url` with `pool` as the only trust: "ok", or the error.
std::string DialResult(const std::string& pemText, const std::string& url) {
  Transport transport(std::make_shared<const trust::TrustPool>(pemText), std::string(lateCause));
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return "bad url";
  auto connection = transport.Dial(*parsed, Clock::now() + 30s);
  return connection ? "ok" : connection.error().Message;
}

TEST(Transport, TrustsAChainThatEndsAtAnIntermediateOfThePool) {
  using test_support::Pki;
  const std::string intermediate = test_support::ToPem(Pki().Intermediate.Cert.get());
  const std::string unknown =
      "tls: failed to verify certificate: x509: certificate signed by "
      "unknown authority";
  const struct {
    std::string Pool;
    const test_support::Identity& Server;
    std::string Result;
  } cases[] = {
      {intermediate, Pki().Good, "ok"},  // leaf + intermediate, the intermediate alone trusted
      {Pki().RootPem(), Pki().Good, "ok"},
      {intermediate + Pki().RootPem(), Pki().Good, "ok"},
      {intermediate, Pki().Untrusted, unknown},
      {test_support::ToPem(Pki().Good.Cert.get()), Pki().Untrusted, unknown},
  };
  for (const auto& c : cases) {
    test_support::TlsTestServer server(c.Server,
                                       test_support::Always(test_support::Reply::Stalling()));
    EXPECT_EQ(DialResult(c.Pool, server.Url("/")), c.Result);
  }
}

// A leaf under an intermediate whose name constraints are `constraints`, with the root that
// signed the intermediate.
struct ConstrainedChain {
  test_support::Identity Root;
  test_support::Identity Leaf;
};

ConstrainedChain MakeConstrainedChain(const std::string& constraints,
                                      const std::vector<std::string>& dnsNames,
                                      const std::vector<std::string>& ipAddresses = {}) {
  ConstrainedChain chain{test_support::MakeRoot("Tallimo Constrained Root"), {}};
  test_support::CertProfile intermediate{"Tallimo Constrained Intermediate", {}, {}, true};
  intermediate.NameConstraints = constraints;
  const test_support::Identity issuer = test_support::MakeCertificate(intermediate, chain.Root);
  chain.Leaf = test_support::MakeCertificate({"leaf", dnsNames, ipAddresses}, issuer);
  return chain;
}

constexpr std::string_view excluded =
    "tls: failed to verify certificate: x509: excluded subtree violation";
constexpr std::string_view notPermitted =
    "tls: failed to verify certificate: x509: permitted subtree violation";

TEST(Transport, RefusesACertificateNameOutsideTheNameConstraints) {
  // The chain's own check of the names a certificate carries, and its words.
  const test_support::Identity crowdedRoot = test_support::MakeRoot("Tallimo Crowded Root");
  const struct {
    std::string Name;
    ConstrainedChain Chain;
    std::string Host;
    std::string_view Result;
  } cases[] = {
      {"name in an excluded subtree", MakeConstrainedChain("excluded;DNS:localhost", {"localhost"}),
       "localhost", excluded},
      {"name outside the permitted subtree",
       MakeConstrainedChain("permitted;DNS:example.com", {"localhost"}), "localhost", notPermitted},
      {"IP host outside a permitted subtree",
       MakeConstrainedChain("permitted;IP:10.0.0.0/255.0.0.0", {}, {"127.0.0.1"}), "127.0.0.1",
       notPermitted},
      {"IP host inside a permitted subtree",
       MakeConstrainedChain("permitted;IP:127.0.0.0/255.0.0.0", {}, {"127.0.0.1"}), "127.0.0.1",
       "ok"},
      // The library compares at most 2^20 names times constraints: 1025 names (1023 DNS names
      // and the subject's two entries) against 1023 constraints, not against 1024.
      {"names times constraints within the library's limit",
       {crowdedRoot, test_support::MakeCrowdedLeaf(1023, 1023, crowdedRoot)},
       "localhost",
       "ok"},
      {"names times constraints past the library's limit",
       {crowdedRoot, test_support::MakeCrowdedLeaf(1023, 1024, crowdedRoot)},
       "localhost",
       "tls: failed to verify certificate: x509: too many names or name constraints to check"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    test_support::TlsTestServer server(c.Chain.Leaf,
                                       test_support::Always(test_support::Reply::Stalling()));
    EXPECT_EQ(DialResult(test_support::ToPem(c.Chain.Root.Cert.get()), server.Url("/", c.Host)),
              c.Result);
  }
}

TEST(Transport, RefusesAHostThroughAWildcardThatTheNameConstraintsExclude) {
  // The wildcard name lies outside the excluded subtree and passes the chain's check; the host
  // it stands for must not pass as well.
  test_support::Isolation isolation;
  isolation.EtcFiles = {{"hosts", "127.0.0.1 bar.example.com foo.example.com\n"},
                        {"resolv.conf", "nameserver 127.0.0.1\n"},
                        {"nsswitch.conf", "hosts: files\n"}};
  test_support::RunIsolatedTest(isolation, [] {
    const ConstrainedChain chain =
        MakeConstrainedChain("excluded;DNS:bar.example.com", {"*.example.com"});
    const std::string roots = test_support::ToPem(chain.Root.Cert.get());
    test_support::TlsTestServer server(chain.Leaf,
                                       test_support::Always(test_support::Reply::Stalling()));
    EXPECT_EQ(DialResult(roots, server.Url("/", "bar.example.com")), excluded);
    EXPECT_EQ(DialResult(roots, server.Url("/", "foo.example.com")), "ok");
  });
}

TEST(Transport, ShowsAHostFromOutsideEscapedAndCutInItsErrors) {
  // No name server but a closed port on loopback: every lookup fails at once.
  test_support::Isolation isolation;
  isolation.EtcFiles = {{"hosts", "127.0.0.1 localhost\n"},
                        {"resolv.conf", "nameserver 127.0.0.1\n"},
                        {"nsswitch.conf", "hosts: files dns\n"}};
  test_support::RunIsolatedTest(isolation, [] {
    // A percent-decoded host could end the failure line and forge the next one.
    const std::string forged = DialResult("", "https://evil%0D%0A2099%2F01%2F01%20forged/x");
    EXPECT_TRUE(forged.starts_with("lookup evil\\x0d\\n2099/01/01 forged: ")) << forged;
    const std::string longHost = DialResult("", "https://" + std::string(1 << 20, 'a') + "/x");
    EXPECT_TRUE(longHost.starts_with("lookup " + std::string(text::maxQuotedBytes, 'a') + "...: "))
        << longHost.substr(0, 80);
    for (const std::string& message : {forged, longHost}) {
      EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos);
      EXPECT_LT(message.size(), text::maxQuotedBytes + 100);
    }
  });
}

TEST(Transport, PresentsAnAbsoluteHostWithoutItsTrailingDot) {
  test_support::TlsTestServer server(test_support::Pki().Good,
                                     test_support::Always(test_support::Reply::Stalling()));
  // The machine's hosts file knows localhost; the certificate names it without the dot.
  EXPECT_EQ(DialResult(test_support::Pki().RootPem(), server.Url("/x", "localhost.")), "ok");
  const auto hellos = server.Hellos();
  ASSERT_EQ(hellos.size(), 1u);
  EXPECT_EQ(hellos[0].ServerName, "localhost");
}

}  // namespace
}  // namespace tallimo::net

// Name lookups as the system's files say, each test in an isolated network whose /etc holds
// the test's hosts file, resolv.conf and nsswitch.conf, with a DNS responder on 127.0.0.1:53.
#include "net/resolver.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>

#include "http/https_client.hpp"
#include "support/dns_responder.hpp"
#include "support/isolated_test.hpp"

namespace tallimo::net {
namespace {

using namespace std::chrono_literals;
using test_support::DnsResponder;
using test_support::DnsZone;
using test_support::Isolation;
using test_support::RunIsolatedTest;

const DnsZone zone = {
    {"dns.test", {{"192.0.2.20", "2001:db8::20"}}},
    {"both.test", {{"192.0.2.21"}}},
    {"v6only.test", {{"2001:db8::6"}}},
    {"broken.test", {{}, 2}},    // SERVFAIL
    {"refusing.test", {{}, 5}},  // REFUSED
    {"silent.test", {{}, 0, true}},
    {"inner.corp.test", {{"192.0.2.30"}}},
};

// The isolated /etc: a hosts file, `resolvConf` (by default the responder as the only name
// server), and `hostsLine` as the hosts: line of nsswitch.conf.
Isolation SystemFiles(
    const std::string& hostsLine,
    const std::string& resolvConf = "nameserver 127.0.0.1\noptions timeout:2 attempts:1\n") {
  Isolation isolation;
  isolation.EtcFiles = {
      {"hosts",
       "127.0.0.1 localhost\n"
       "192.0.2.10 files.test\n"
       "192.0.2.11 both.test\n"
       "127.0.0.1 dual.test\n"
       "::1 dual.test\n"},
      {"resolv.conf", resolvConf},
      {"nsswitch.conf", "passwd: files\nhosts: " + hostsLine + "\n"},
  };
  return isolation;
}

// What looking `host` up gave within `limit`: its addresses in the resolver's order, or
// "error: <cause>".
std::string Lookup(const std::string& host, std::chrono::seconds limit = 10s) {
  boost::asio::io_context io;
  Resolver resolver(io);
  std::string result = "no result within " + std::to_string(limit.count()) + " s";
  bool done = false;
  resolver.AsyncResolve(host, 443, [&](const boost::system::error_code& ec, Endpoints found) {
    done = true;
    result.clear();
    if (ec) result.append("error: ").append(ec.message());
    for (const auto& endpoint : found) {
      if (!result.empty()) result += ' ';
      result += endpoint.address().to_string();
      if (endpoint.port() != 443) result.append(":").append(std::to_string(endpoint.port()));
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done && io.run_one_until(deadline) != 0) {}
  return result;
}

// The same addresses, in ascending order: for answers whose order is not the point.
std::string Sorted(const std::string& addresses) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at < addresses.size();) {
    const std::size_t end = std::min(addresses.find(' ', at), addresses.size());
    words.push_back(addresses.substr(at, end - at));
    at = end + 1;
  }
  std::sort(words.begin(), words.end());
  std::string joined;
  for (const auto& w : words) {
    if (!joined.empty()) joined += ' ';
    joined += w;
  }
  return joined;
}

TEST(Resolver, LooksUpInTheHostsFileAndThroughTheNameServers) {
  RunIsolatedTest(SystemFiles("files dns"), [] {
    DnsResponder responder(zone, "127.0.0.1", 53);
    const struct {
      std::string Host;
      std::string Expected;
      bool AnyOrder = false;
    } cases[] = {
        {"files.test", "192.0.2.10"},
        {"FILES.Test", "192.0.2.10"},
        {"dual.test", "::1 127.0.0.1"},  // IPv6 loopback first (RFC 6724), whatever the file says
        {"192.0.2.10", "192.0.2.10"},
        {"dns.test", "192.0.2.20 2001:db8::20", true},
        {"v6only.test", "2001:db8::6"},
        {"both.test", "192.0.2.11"},  // the hosts file comes first
        {"nosuch.test", "error: no such host"},
        {"broken.test", "error: the name server failed to answer (server failure)"},
        {"refusing.test", "error: the name server refused the query"},
        {std::string("bad\0name.test", 13), "error: invalid host name"},
        // Absolute names: the hosts file knows them without the dot.
        {"files.test.", "192.0.2.10"},
        {"dns.test.", "192.0.2.20 2001:db8::20", true},
        {"nosuch.test.", "error: no such host"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Host);
      const std::string found = Lookup(c.Host);
      EXPECT_EQ(c.AnyOrder ? Sorted(found) : found, c.Expected);
    }
    const std::vector<std::string> asked = responder.Questions();
    for (const char* question : {"dns.test A", "dns.test AAAA"})
      EXPECT_NE(std::find(asked.begin(), asked.end(), question), asked.end()) << question;
    for (const auto& question : asked) EXPECT_FALSE(question.starts_with("files.test")) << question;
  });
}

TEST(Resolver, FollowsTheHostsLineOfNsswitchConf) {
  const struct {
    std::string HostsLine;
    std::string Host;
    std::string Expected;
  } cases[] = {
      {"files dns", "both.test", "192.0.2.11"},
      {"dns files", "both.test", "192.0.2.21"},
      {"files", "dns.test", "error: no such host"},
      {"dns", "files.test", "error: no such host"},
      // A common default: the modules named are not loaded, the rest is kept in order.
      {"files mdns4_minimal [NOTFOUND=return] dns myhostname", "v6only.test", "2001:db8::6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("hosts: " + c.HostsLine);
    RunIsolatedTest(SystemFiles(c.HostsLine), [&] {
      DnsResponder responder(zone, "127.0.0.1", 53);
      EXPECT_EQ(Lookup(c.Host), c.Expected);
      if (c.HostsLine == "files") {
        EXPECT_TRUE(responder.Questions().empty());
      }
    });
  }
}

TEST(Resolver, TriesNoSearchDomainForAnAbsoluteName) {
  Isolation isolation = SystemFiles("files dns");
  isolation.EtcFiles["resolv.conf"] = "nameserver 127.0.0.1\nsearch corp.test\n";
  RunIsolatedTest(isolation, [] {
    DnsResponder responder(zone, "127.0.0.1", 53);
    EXPECT_EQ(Lookup("inner"), "192.0.2.30");
    EXPECT_EQ(Lookup("inner."), "error: no such host");
    EXPECT_EQ(Lookup("files.test"), "192.0.2.10");
  });
}

TEST(Resolver, NeverReadsAResolverFileThatIsNoRegularFile) {
  // Each file as a FIFO nobody writes (an open that waits for a writer would never end) and as
  // a link to /dev/zero (a read without end); the lookups end at once, as if the file were
  // missing. c-ares (1.26 and later; the build takes 1.34) reads nsswitch.conf itself
  // whatever the options say, so an unusable one fails the lookup at once instead.
  const std::string unreadableOrder = "error: cannot read the resolver configuration";
  const struct {
    const char* File;
    std::string FilesTest;  // what files.test gives
    std::string DnsTest;    // what dns.test gives
  } cases[] = {
      {"hosts", "error: no such host", "192.0.2.20 2001:db8::20"},
      // The default name server is the responder's address.
      {"resolv.conf", "192.0.2.10", "192.0.2.20 2001:db8::20"},
      {"nsswitch.conf", unreadableOrder, unreadableOrder},
  };
  for (const auto& c : cases) {
    for (const bool fifo : {true, false}) {
      SCOPED_TRACE(std::string(c.File) + (fifo ? " as a FIFO" : " as /dev/zero"));
      RunIsolatedTest(SystemFiles("files dns"), [&] {
        const std::string path = std::string("/etc/") + c.File;
        ASSERT_EQ(::unlink(path.c_str()), 0);
        ASSERT_EQ(fifo ? ::mkfifo(path.c_str(), 0644) : ::symlink("/dev/zero", path.c_str()), 0);
        ::alarm(30);  // a stall ends the isolated child, and fails the test, instead of hanging
        DnsResponder responder(zone, "127.0.0.1", 53);
        EXPECT_EQ(Lookup("files.test"), c.FilesTest);
        const std::string dns = Lookup("dns.test");
        EXPECT_EQ(dns.starts_with("error: ") ? dns : Sorted(dns), c.DnsTest);
      });
    }
  }
}

// A first name server that nothing listens on refuses the query at once (ICMP port
// unreachable): the lookup moves on to the next server without waiting out the time-out of 5 s
// that resolv.conf leaves at its default.
TEST(Resolver, PassesOverARefusingFirstNameServer) {
  RunIsolatedTest(SystemFiles("files dns", "nameserver 127.0.0.9\nnameserver 127.0.0.1\n"), [] {
    DnsResponder responder(zone, "127.0.0.1", 53);
    for (int run = 0; run < 3; ++run) {
      SCOPED_TRACE(run);
      EXPECT_EQ(Sorted(Lookup("dns.test", 2s)), "192.0.2.20 2001:db8::20");
    }
  });
  RunIsolatedTest(SystemFiles("files dns", "nameserver 127.0.0.9\n"), [] {
    EXPECT_EQ(Lookup("dns.test", 2s),
              "error: the name servers could not be reached or failed to answer");
  });
}

// options timeout: and attempts: of resolv.conf: a silent server is asked `attempts` times
// for each of A and AAAA, a second apart, and then the lookup gives up.
TEST(Resolver, TakesTimeoutAndAttemptsFromResolvConf) {
  for (int attempts : {1, 2}) {
    SCOPED_TRACE(attempts);
    const std::string conf =
        "nameserver 127.0.0.1\noptions timeout:1 attempts:" + std::to_string(attempts) + "\n";
    RunIsolatedTest(SystemFiles("files dns", conf), [&] {
      DnsResponder responder(zone, "127.0.0.1", 53);
      EXPECT_EQ(Lookup("silent.test", std::chrono::seconds(attempts + 2)),
                "error: no answer from the name servers");
      const std::vector<std::string> asked = responder.Questions();
      EXPECT_EQ(std::count(asked.begin(), asked.end(), "silent.test A"), attempts);
      EXPECT_EQ(std::count(asked.begin(), asked.end(), "silent.test AAAA"), attempts);
    });
  }
}

TEST(Resolver, EndsWithTheExchangesDeadlineAndStaysUsable) {
  RunIsolatedTest(SystemFiles("files dns"), [] {
    DnsResponder responder(zone, "127.0.0.1", 53);
    // The name server's own time-out (2 s) comes after the client's.
    http::HttpsClient client(std::make_shared<const trust::TrustPool>(std::string_view()), 300ms);
    auto send = [&](const std::string& url) {
      auto request = http::NewRequest("POST", url);
      auto response = client.Send(*request);
      return response ? std::string("no error") : response.error().Message;
    };
    EXPECT_EQ(send("https://silent.test/q"),
              "Post \"https://silent.test/q\": context deadline exceeded (Client.Timeout exceeded "
              "while awaiting headers)");
    EXPECT_EQ(send("https://nosuch.test/q"),
              "Post \"https://nosuch.test/q\": lookup nosuch.test: no such host");
  });
}

}  // namespace
}  // namespace tallimo::net

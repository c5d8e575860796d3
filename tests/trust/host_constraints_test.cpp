#include "trust/host_constraints.hpp"

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "support/test_pki.hpp"
#include "trust/root_bundle.hpp"
#include "trust/trust_index.hpp"
#include "trust/trust_pool.hpp"

namespace tallimo::trust {
namespace {

using test_support::CertProfile;
using test_support::Identity;

// What the handshake's verification of `leaf` (sent with its chain) for `host` gives with
// `root` as the only trust, now or at the time `at`: X509_V_OK or the error. The host is a DNS
// name checked with the handshake's flags, or with `ip` an address.
int VerifyFor(const Identity& root, const Identity& leaf, const std::string& host, bool ip = false,
              std::optional<std::time_t> at = std::nullopt) {
  const TrustPool pool(test_support::ToPem(root.Cert.get()));
  const X509StorePtr store = pool.NewStore();
  STACK_OF(X509)* untrusted = sk_X509_new_null();
  for (const auto& c : leaf.Chain) sk_X509_push(untrusted, c.get());
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(ctx, store.get(), leaf.Cert.get(), untrusted);
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
  if (ip) {
    X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
  } else {
    X509_VERIFY_PARAM_set_hostflags(
        param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
  }
  if (at) X509_VERIFY_PARAM_set_time(param, *at);
  const int result =
      VerifyChainForHost(ctx, nullptr) == 1 ? X509_V_OK : X509_STORE_CTX_get_error(ctx);
  X509_STORE_CTX_free(ctx);
  sk_X509_free(untrusted);
  return result;
}

// Whether `host` is an IP address rather than a DNS name.
bool IsAddress(const std::string& host) {
  return host.find_first_not_of("0123456789.:") == std::string::npos;
}

TEST(HostConstraints, HoldTheHostToTheSubtreesOfEveryCaOfTheChain) {
  const int ok = X509_V_OK;
  const int excluded = X509_V_ERR_EXCLUDED_VIOLATION;
  const int notPermitted = X509_V_ERR_PERMITTED_VIOLATION;
  const struct {
    std::string Name;
    std::string Constraints;  // of the intermediate, or with OnAnchor of the root
    bool OnAnchor;
    std::string LeafName;  // the leaf's one subjectAltName, a DNS name or an IP address
    std::string Host;
    int Result;
  } cases[] = {
      // The wildcard name lies outside the excluded subtree; the host it stands for does not.
      {"excluded host through a wildcard", "excluded;DNS:bar.example.com", false, "*.example.com",
       "bar.example.com", excluded},
      {"excluded host in other letter case", "excluded;DNS:bar.example.com", false, "*.example.com",
       "BAR.Example.COM", excluded},
      {"another host through the same wildcard", "excluded;DNS:bar.example.com", false,
       "*.example.com", "foo.example.com", ok},
      {"a subtree holds whole labels only", "excluded;DNS:ar.example.com", false, "*.example.com",
       "bar.example.com", ok},
      {"excluded by the trust anchor", "excluded;DNS:bar.example.com", true, "*.example.com",
       "bar.example.com", excluded},
      // A wildcard name inside a permitted subtree stands only for hosts inside it, and one
      // outside fails the chain's own check whatever the host.
      {"host inside a permitted subtree", "permitted;DNS:example.com", false, "*.example.com",
       "bar.example.com", ok},
      {"wildcard name outside the permitted subtree", "permitted;DNS:foo.example.com", false,
       "*.example.com", "bar.example.com", notPermitted},
      {"host outside a permitted subtree that holds only the wildcard name",
       "permitted;DNS:*.example.com", false, "*.example.com", "bar.example.com", notPermitted},
      {"host outside a subtree of the trust anchor", "permitted;DNS:*.example.com", true,
       "*.example.com", "bar.example.com", notPermitted},
      {"subtrees of addresses leave a DNS host free", "permitted;IP:10.0.0.0/255.0.0.0", false,
       "*.example.com", "bar.example.com", ok},
      // An IP host is held to the subtrees of addresses.
      {"IP host outside a permitted subtree", "permitted;IP:10.0.0.0/255.0.0.0", false, "127.0.0.1",
       "127.0.0.1", notPermitted},
      {"IP host inside an excluded subtree", "excluded;IP:127.0.0.0/255.0.0.0", false, "127.0.0.1",
       "127.0.0.1", excluded},
      {"IP host inside a permitted subtree", "permitted;IP:127.0.0.0/255.0.0.0", false, "127.0.0.1",
       "127.0.0.1", ok},
      {"IPv6 host and only IPv4 subtrees", "permitted;IP:127.0.0.0/255.0.0.0", false, "::1", "::1",
       notPermitted},
      {"subtrees of names leave an IP host free", "excluded;DNS:example.com", false, "127.0.0.1",
       "127.0.0.1", ok},
      // Without constraints nothing changes: the host is checked against the names alone.
      {"no constraints", "", false, "*.example.com", "bar.example.com", ok},
      {"no constraints, another host", "", false, "*.example.com", "example.org",
       X509_V_ERR_HOSTNAME_MISMATCH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    CertProfile root{"Tallimo Constrained Root", {}, {}, true};
    root.NotAfter = std::chrono::hours(24 * 3650);
    if (c.OnAnchor) root.NameConstraints = c.Constraints;
    const Identity rootId = test_support::MakeSelfSigned(root);
    CertProfile intermediate{"Tallimo Constrained Intermediate", {}, {}, true};
    if (!c.OnAnchor) intermediate.NameConstraints = c.Constraints;
    const Identity intermediateId = test_support::MakeCertificate(intermediate, rootId);
    CertProfile leaf{"leaf", {}, {}};
    (IsAddress(c.LeafName) ? leaf.IpAddresses : leaf.DnsNames).push_back(c.LeafName);
    const Identity leafId = test_support::MakeCertificate(leaf, intermediateId);
    const int result = VerifyFor(rootId, leafId, c.Host, IsAddress(c.Host));
    EXPECT_EQ(result, c.Result) << X509_verify_cert_error_string(result);
  }
}

TEST(HostConstraints, LeaveEveryRootOfTheBundleVerifyingALeafIssuedUnderIt) {
  // Each root over a key of the test's own, its names, dates and extensions (constraints
  // included) unchanged, issues a leaf for localhost, verified in the middle of its validity.
  auto timeOf = [](const ASN1_TIME* t) {
    std::tm tm{};
    EXPECT_EQ(ASN1_TIME_to_tm(t, &tm), 1);
    return timegm(&tm);
  };
  const std::vector<std::string> blocks = CertificateBlocks(rootBundle);
  ASSERT_EQ(blocks.size(), 148u);
  for (const std::string& der : blocks) {
    const X509Ptr original = ParseWholeCertificate(der);
    ASSERT_NE(original, nullptr);
    const Identity root = test_support::Rekeyed(original.get());
    const std::time_t from = timeOf(X509_get0_notBefore(original.get()));
    const std::time_t at = from + (timeOf(X509_get0_notAfter(original.get())) - from) / 2;
    CertProfile leafProfile{"localhost", {"localhost"}, {"127.0.0.1"}};
    const auto untilThen = std::chrono::duration_cast<std::chrono::hours>(
        std::chrono::system_clock::from_time_t(at) - std::chrono::system_clock::now());
    leafProfile.NotBefore = untilThen - std::chrono::hours(24);
    leafProfile.NotAfter = untilThen + std::chrono::hours(24);
    const Identity leaf = test_support::MakeCertificate(leafProfile, root);
    char name[256];
    X509_NAME_oneline(X509_get_subject_name(original.get()), name, sizeof name);
    SCOPED_TRACE(name);
    EXPECT_EQ(VerifyFor(root, leaf, "localhost", false, at), X509_V_OK);
    EXPECT_EQ(VerifyFor(root, leaf, "127.0.0.1", true, at), X509_V_OK);
  }
}

}  // namespace
}  // namespace tallimo::trust

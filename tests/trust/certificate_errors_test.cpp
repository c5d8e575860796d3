#include "trust/certificate_errors.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "support/test_pki.hpp"

namespace tallimo::trust {
namespace {

using test_support::Identity;

// The library's unspecified failure is worded as too many names only where that is its cause:
// the failing certificate's names times the constraints of a CA certificate above it in the
// chain pass the library's limit.
TEST(VerifyCause, SaysTooManyNamesOnlyWhereTheyAreTheCause) {
  const Identity root = test_support::MakeRoot("Tallimo Crowded Root");
  const Identity past = test_support::MakeCrowdedLeaf(1023, 1024, root);
  const Identity within = test_support::MakeCrowdedLeaf(1023, 1023, root);
  const std::string tooMany = "x509: too many names or name constraints to check";
  const std::string unspecified = "x509: unspecified certificate verification error";
  const auto chainOf = [&root](const Identity& leaf) {
    std::vector<X509*> chain{leaf.Cert.get()};
    for (const auto& c : leaf.Chain) chain.push_back(c.get());
    chain.push_back(root.Cert.get());
    return chain;
  };
  const struct {
    const char* Name;
    std::vector<X509*> Chain;
    const X509* Current;
    std::string Cause;
  } cases[] = {
      {"leaf past the limit", chainOf(past), past.Cert.get(), tooMany},
      {"leaf within the limit", chainOf(within), within.Cert.get(), unspecified},
      // Only the certificates above it count, and only in the chain it is part of.
      {"constraints below it",
       {past.Chain.front().get(), past.Cert.get()},
       past.Cert.get(),
       unspecified},
      {"certificate outside the chain",
       {past.Chain.front().get(), root.Cert.get()},
       past.Cert.get(),
       unspecified},
      {"no chain", {}, past.Cert.get(), unspecified},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    STACK_OF(X509)* chain = c.Chain.empty() ? nullptr : sk_X509_new_null();
    for (X509* cert : c.Chain) sk_X509_push(chain, cert);
    EXPECT_EQ(VerifyCause(X509_V_ERR_UNSPECIFIED, c.Current, c.Chain.empty() ? nullptr : c.Chain[0],
                          chain, "localhost"),
              c.Cause);
    sk_X509_free(chain);
  }
}

}  // namespace
}  // namespace tallimo::trust

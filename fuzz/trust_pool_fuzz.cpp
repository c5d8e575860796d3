// Any bytes as a PEM bundle: the walk must not crash; every block it yields that parses as a
// certificate is one the pool serves for that certificate's subject; the index is ordered as
// the lookup expects; and a good block appended on a line of its own is never lost.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <openssl/x509.h>

#include "trust/root_bundle.hpp"
#include "trust/trust_pool.hpp"

namespace {

using namespace tallimo::trust;

[[noreturn]] void Fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "trust_pool_fuzz: %s\n", what);
  if (std::getenv("TALLIMO_FUZZ_VERBOSE") != nullptr) {
    std::fwrite(detail.data(), 1, detail.size(), stdout);
    std::fflush(stdout);
  }
  std::abort();
}

std::string Der(X509* cert) {
  unsigned char* out = nullptr;
  int len = i2d_X509(cert, &out);
  std::string der =
      len > 0 ? std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(len)) : "";
  OPENSSL_free(out);
  return der;
}

// Whether `pool` serves `cert` when asked for its subject.
bool Serves(const TrustPool& pool, X509* cert) {
  bool found = false;
  for (const X509Ptr& candidate : pool.FindBySubject(X509_get_subject_name(cert))) {
    found = found || Der(candidate.get()) == Der(cert);
  }
  return found;
}

// The last certificate block of the compiled-in bundle, PEM text and certificate.
struct GoodBlock {
  std::string Pem;
  X509Ptr Cert;
};
const GoodBlock& Good() {
  static const GoodBlock good = [] {
    const std::size_t begin = rootBundle.rfind("-----BEGIN CERTIFICATE-----");
    GoodBlock g{std::string(rootBundle.substr(begin)), nullptr};
    g.Cert = ParseWholeCertificate(CertificateBlocks(g.Pem).at(0));
    return g;
  }();
  return good;
}

void CheckIndexOrder(const TrustTablesView& tables) {
  const auto byKey = [&](std::uint32_t a, std::uint32_t b) {
    const std::string_view ka = tables.KeyOf(tables.Roots[a]), kb = tables.KeyOf(tables.Roots[b]);
    return ka < kb || (ka == kb && a < b);
  };
  if (!std::is_sorted(tables.ByKey.begin(), tables.ByKey.end(), byKey)) Fail("ByKey out of order");
  if (tables.ByKey.size() + tables.Unkeyed.size() != tables.Roots.size()) {
    Fail("a root neither keyed nor unkeyed");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const OwnedTrustTables index = IndexCertificates(text);
  CheckIndexOrder(index.View());
  const TrustPool pool(text);
  const auto blocks = CertificateBlocks(text);
  if (pool.CandidateCount() > blocks.size()) Fail("more candidates than certificate blocks");

  for (const std::string& block : blocks) {
    X509Ptr cert = ParseWholeCertificate(block);
    if (cert != nullptr && !Serves(pool, cert.get())) {
      Fail("a certificate block of the bundle is missing from the pool", block);
    }
  }

  const TrustPool appended(std::string(text) + "\n" + Good().Pem);
  if (!Serves(appended, Good().Cert.get())) Fail("a good block after the input was lost", text);

  const X509StorePtr store = pool.NewStore();
  return 0;
}

// Any bytes as a PEM bundle: the walk must not crash, and every block it yields that parses as
// a certificate is one the pool serves for that certificate's subject.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <openssl/x509.h>

#include "rates/trust_pool.hpp"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "trust_pool_fuzz: %s\n", what);
  std::abort();
}

// The certificate of `der` when all of it is one DER certificate, else null.
X509* ParseWhole(const std::string& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (cert != nullptr && p != reinterpret_cast<const unsigned char*>(der.data() + der.size())) {
    X509_free(cert);
    return nullptr;
  }
  return cert;
}

std::string Der(X509* cert) {
  unsigned char* out = nullptr;
  int len = i2d_X509(cert, &out);
  std::string der =
      len > 0 ? std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(len)) : "";
  OPENSSL_free(out);
  return der;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tallimo::rates::TrustPool pool(text);
  const auto blocks = tallimo::rates::CertificateBlocks(text);
  if (pool.CandidateCount() > blocks.size()) Fail("more candidates than certificate blocks");

  for (const std::string& block : blocks) {
    X509* cert = ParseWhole(block);
    if (cert == nullptr) continue;
    bool found = false;
    for (const tallimo::rates::X509Ptr& candidate :
         pool.FindBySubject(X509_get_subject_name(cert))) {
      found = found || Der(candidate.get()) == Der(cert);
    }
    X509_free(cert);
    if (!found) {
      if (std::getenv("TALLIMO_FUZZ_VERBOSE") != nullptr) {
        std::fwrite(block.data(), 1, block.size(), stdout);
        std::fflush(stdout);
      }
      Fail("a certificate block of the bundle is missing from the pool");
    }
  }

  const tallimo::rates::X509StorePtr store = pool.NewStore();
  return 0;
}

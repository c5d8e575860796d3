// A test PKI made at run time: root CAs, an intermediate and leaves for the loopback server.
#ifndef TALLIMO_TESTS_SUPPORT_TEST_PKI_HPP_
#define TALLIMO_TESTS_SUPPORT_TEST_PKI_HPP_

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/types.h>

namespace tallimo::test_support {

using CertPtr = std::shared_ptr<X509>;
using KeyPtr = std::shared_ptr<EVP_PKEY>;

// A certificate, its private key and the intermediates a server sends after it.
struct Identity {
  CertPtr Cert;
  KeyPtr Key;
  std::vector<CertPtr> Chain;
};

// What a new certificate says about itself; times are offsets from now.
struct CertProfile {
  std::string CommonName;
  std::vector<std::string> DnsNames;
  std::vector<std::string> IpAddresses;
  bool IsCa = false;
  std::chrono::hours NotBefore{-24};
  std::chrono::hours NotAfter{24 * 30};
  bool KeyIdentifiers = true;  // subject and authority key identifier extensions
  // A name constraints extension, in the library's configuration syntax
  // ("permitted;DNS:example.com,excluded;IP:10.0.0.0/255.0.0.0"), when not empty.
  std::string NameConstraints{};
};

// A self-signed root CA named `commonName`.
[[nodiscard]] Identity MakeRoot(std::string_view commonName);
// A self-signed certificate described by `profile`.
[[nodiscard]] Identity MakeSelfSigned(const CertProfile& profile);
// A certificate described by `profile`, signed by `issuer`; its chain is the issuer's chain with
// the issuer in front, unless the issuer is self-signed.
[[nodiscard]] Identity MakeCertificate(const CertProfile& profile, const Identity& issuer);
// A copy of the self-signed `cert`, its names, dates and extensions as they are, over a new key
// and signed by it: a root of someone else's that the tests can issue under.
[[nodiscard]] Identity Rekeyed(const X509* cert);

// A leaf with `dnsNames` DNS names in all (localhost, n1.localhost, ...) under a CA certificate
// issued by `root` that excludes `constraints` DNS subtrees (x1.example, ...), none of which
// holds a name of the leaf: a chain sized against the library's limit on the names of a
// certificate (its subject's two entries count too) times the constraints above it.
[[nodiscard]] Identity MakeCrowdedLeaf(int dnsNames, int constraints, const Identity& root);

// The certificate in PEM.
[[nodiscard]] std::string ToPem(X509* cert);
// The certificate in DER.
[[nodiscard]] std::string ToDer(X509* cert);

// The shared test PKI, generated once per process.
struct TestPki {
  Identity Root;            // the trusted root
  Identity Intermediate;    // issued by Root
  Identity Good;            // localhost, 127.0.0.1 and ::1, issued by Intermediate
  Identity WrongHost;       // wrong.example only
  Identity Expired;         // localhost, expired yesterday
  Identity OtherRoot;       // a root nobody trusts
  Identity Untrusted;       // localhost, issued by OtherRoot
  Identity CommonNameOnly;  // localhost as subject CN, no subjectAltName, issued by Intermediate
  Identity Impostor;        // Root's subject over another key, no key identifiers
  Identity ImpostorLeaf;    // localhost, issued by Impostor, no key identifiers
  Identity Reversed;        // Intermediate's certificate and key, Good sent after it
  Identity LineBreakName;   // a DNS name holding CR LF and a forged line, issued by Intermediate

  [[nodiscard]] std::string RootPem() const { return ToPem(Root.Cert.get()); }
};

[[nodiscard]] const TestPki& Pki();

}  // namespace tallimo::test_support

#endif  // TALLIMO_TESTS_SUPPORT_TEST_PKI_HPP_

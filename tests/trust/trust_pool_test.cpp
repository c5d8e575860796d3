#include "trust/trust_pool.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "support/test_pki.hpp"
#include "trust/root_bundle.hpp"

namespace tallimo::trust {
namespace {

using test_support::Pki;
using test_support::ToDer;
using test_support::ToPem;

std::string DerOf(X509* cert) { return ToDer(cert); }

// The DER of `cert` with the tag of its outer signature algorithm broken: the subject can still
// be sliced out, but the certificate does not parse.
std::string UnparsableDer(X509* cert) {
  std::string der = ToDer(cert);
  auto headerLength = [&](std::size_t at) {
    auto first = static_cast<unsigned char>(der[at + 1]);
    return first < 0x80 ? std::size_t{2} : std::size_t{2} + (first & 0x7f);
  };
  auto contentLength = [&](std::size_t at) {
    auto first = static_cast<unsigned char>(der[at + 1]);
    if (first < 0x80) return std::size_t{first};
    std::size_t length = 0;
    for (std::size_t i = 0; i < (first & 0x7fu); ++i)
      length = (length << 8) | static_cast<unsigned char>(der[at + 2 + i]);
    return length;
  };
  std::size_t tbs = headerLength(0);
  std::size_t algorithm = tbs + headerLength(tbs) + contentLength(tbs);
  der[algorithm] = 0x31;  // SET where a SEQUENCE belongs
  return der;
}

std::string PemBlock(std::string_view label, std::string_view der, std::string_view headers = "") {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  for (std::size_t i = 0; i < der.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(der[i]) << 16;
    if (i + 1 < der.size()) v |= static_cast<unsigned char>(der[i + 1]) << 8;
    if (i + 2 < der.size()) v |= static_cast<unsigned char>(der[i + 2]);
    b64 += alphabet[(v >> 18) & 63];
    b64 += alphabet[(v >> 12) & 63];
    b64 += i + 1 < der.size() ? alphabet[(v >> 6) & 63] : '=';
    b64 += i + 2 < der.size() ? alphabet[v & 63] : '=';
  }
  std::string out = "-----BEGIN " + std::string(label) + "-----\n" + std::string(headers);
  for (std::size_t i = 0; i < b64.size(); i += 64) out += b64.substr(i, 64) + "\n";
  return out + "-----END " + std::string(label) + "-----\n";
}

// Whether `store` verifies `leaf` sent with `chain`, now or at the time `at`; the verify error
// otherwise.
int Verify(X509_STORE* store, X509* leaf, const std::vector<test_support::CertPtr>& chain,
           std::optional<std::time_t> at = std::nullopt) {
  STACK_OF(X509)* untrusted = sk_X509_new_null();
  for (const auto& c : chain) sk_X509_push(untrusted, c.get());
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(ctx, store, leaf, untrusted);
  if (at) X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(ctx), *at);
  int result = X509_verify_cert(ctx) == 1 ? X509_V_OK : X509_STORE_CTX_get_error(ctx);
  X509_STORE_CTX_free(ctx);
  sk_X509_free(untrusted);
  return result;
}

bool Finds(const TrustPool& pool, X509* cert) {
  bool found = false;
  for (const X509Ptr& c : pool.FindBySubject(X509_get_subject_name(cert))) {
    found = found || DerOf(c.get()) == DerOf(cert);
  }
  return found;
}

TEST(TrustPool, WalksOnlyPlainCertificateBlocks) {
  X509* root = Pki().Root.Cert.get();
  X509* other = Pki().OtherRoot.Cert.get();
  std::string brokenDer = UnparsableDer(Pki().Intermediate.Cert.get());
  std::string text = "## comment line\n\nTitle\n=====\n" + ToPem(root) + "\n" +
                     PemBlock("PRIVATE KEY", DerOf(other)) +
                     PemBlock("CERTIFICATE", DerOf(other), "Proc-Type: 4,ENCRYPTED\n\n") +
                     "-----BEGIN CERTIFICATE-----\n!!not base64!!\n-----END CERTIFICATE-----\n" +
                     PemBlock("CERTIFICATE", "not a certificate") +
                     PemBlock("CERTIFICATE", brokenDer) + ToPem(root) + "trailing text\n";

  std::vector<std::string> blocks = CertificateBlocks(text);
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0], DerOf(root));
  EXPECT_EQ(blocks[1], "not a certificate");
  EXPECT_EQ(blocks[2], brokenDer);
  EXPECT_EQ(blocks[3], DerOf(root));

  TrustPool pool(text);
  EXPECT_TRUE(Finds(pool, root));
  EXPECT_FALSE(Finds(pool, other));  // only inside a skipped block
  // The broken block shares the intermediate's subject but never parses, so it is never served.
  EXPECT_TRUE(pool.FindBySubject(X509_get_subject_name(Pki().Intermediate.Cert.get())).empty());
}

TEST(TrustPool, PassesOverABeginLineThatStartsNoBlockAndKeepsWhatFollows) {
  const std::string root = DerOf(Pki().Root.Cert.get());
  const std::string other = DerOf(Pki().OtherRoot.Cert.get());
  const std::string good = PemBlock("CERTIFICATE", root);
  const std::string b64 =
      good.substr(good.find('\n') + 1, good.find("-----END") - good.find('\n') - 1);
  const struct {
    std::string Name, Text;
    std::vector<std::string> Blocks;
  } cases[] = {
      {"BEGIN CERTIFICATE without its END line",
       "-----BEGIN CERTIFICATE-----\n" + b64 + good,
       {root}},
      {"the next END line carries another label",
       "-----BEGIN CERTIFICATE-----\n" + b64 + "-----END PRIVATE KEY-----\n" + good,
       {root}},
      {"a block of another label without its END line",
       "-----BEGIN PRIVATE KEY-----\nAAAA\n" + good,
       {root}},
      {"an END line with text after the dashes is no END line",
       "-----BEGIN CERTIFICATE-----\n" + b64 + "-----END CERTIFICATE----- x\n" + good,
       {root}},
      {"nor is it the last line of a block",
       "-----BEGIN CERTIFICATE-----\n" + b64 + "-----END CERTIFICATE-----x\n",
       {}},
      {"white space after the dashes and a missing last line feed",
       "-----BEGIN CERTIFICATE-----\r\n" + b64 + "-----END CERTIFICATE----- \r",
       {root}},
      {"a BEGIN marker inside a line starts nothing",
       "x-----BEGIN CERTIFICATE-----\n" + PemBlock("CERTIFICATE", other),
       {other}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(CertificateBlocks(c.Text), c.Blocks);
  }
}

TEST(TrustPool, DecodesBase64BlocksWithPaddingOnlyAtTheEnd) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"TW\nFu TQ\r\n= =", "ManM"},  // white space anywhere
      {"", ""},
      {"TWF", std::nullopt},  // not a whole group
      {"T===", std::nullopt},
      {"TW=u", std::nullopt},  // data after padding
      {"TQ==TWFu", std::nullopt},
      {"TQ===", std::nullopt},
      {"TW!u", std::nullopt},
  };
  for (const auto& [body, decoded] : cases) {
    SCOPED_TRACE(body);
    const std::string text =
        "-----BEGIN CERTIFICATE-----\n" + std::string(body) + "\n-----END CERTIFICATE-----\n";
    const std::vector<std::string> blocks = CertificateBlocks(text);
    if (decoded) {
      ASSERT_EQ(blocks.size(), 1u);
      EXPECT_EQ(blocks[0], *decoded);
    } else {
      EXPECT_TRUE(blocks.empty());
    }
  }
}

TEST(TrustPool, KeepsEachCertificateOnce) {
  std::string root = ToPem(Pki().Root.Cert.get());
  TrustPool pool(root + root + ToPem(Pki().OtherRoot.Cert.get()) + root);
  EXPECT_EQ(pool.CandidateCount(), 2u);
  std::vector<X509Ptr> found = pool.FindBySubject(X509_get_subject_name(Pki().Root.Cert.get()));
  EXPECT_EQ(found.size(), 1u);
}

TEST(TrustPool, CompiledTablesAreTheWalkOfTheBundle) {
  const OwnedTrustTables walked = IndexCertificates(rootBundle);
  const TrustTablesView& compiled = rootBundleTables;
  auto same = [](auto a, auto b) { return std::ranges::equal(a, b); };
  EXPECT_TRUE(same(compiled.Der, walked.Der));
  EXPECT_TRUE(same(compiled.Keys, walked.Keys));
  EXPECT_TRUE(same(compiled.ByKey, walked.ByKey));
  EXPECT_TRUE(same(compiled.Unkeyed, walked.Unkeyed));
  ASSERT_EQ(compiled.Roots.size(), walked.Roots.size());
  for (std::size_t i = 0; i < walked.Roots.size(); ++i) {
    const TrustRoot &a = compiled.Roots[i], &b = walked.Roots[i];
    EXPECT_EQ(
        std::tie(a.DerOffset, a.DerSize, a.SubjectOffset, a.SubjectSize, a.KeyOffset, a.KeySize),
        std::tie(b.DerOffset, b.DerSize, b.SubjectOffset, b.SubjectSize, b.KeyOffset, b.KeySize))
        << "root " << i;
  }
}

TEST(TrustPool, FindsEveryCertificateOfTheBundleByItsSubject) {
  std::vector<std::string> blocks = CertificateBlocks(rootBundle);
  ASSERT_EQ(blocks.size(), 148u);
  TrustPool pool(rootBundleTables);
  EXPECT_EQ(pool.CandidateCount(), 148u);
  EXPECT_TRUE(rootBundleTables.Unkeyed.empty());
  for (const std::string& der : blocks) {
    X509Ptr cert = ParseWholeCertificate(der);
    ASSERT_NE(cert, nullptr);
    EXPECT_TRUE(Finds(pool, cert.get()));
  }
}

TEST(TrustPool, VerifiesChainsToItsRootsOnly) {
  TrustPool pool(Pki().RootPem());
  X509StorePtr store = pool.NewStore();
  EXPECT_EQ(Verify(store.get(), Pki().Good.Cert.get(), Pki().Good.Chain), X509_V_OK);
  EXPECT_EQ(Verify(store.get(), Pki().Untrusted.Cert.get(), Pki().Untrusted.Chain),
            X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);

  // Each store is destroyed before its pool, as NewStore requires.
  TrustPool empty("");
  X509StorePtr emptyStore = empty.NewStore();
  EXPECT_EQ(Verify(emptyStore.get(), Pki().Good.Cert.get(), Pki().Good.Chain),
            X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
}

TEST(TrustPool, TrustsAnIntermediateOfThePoolAsAnAnchor) {
  // The intermediate alone as the pool: the chain ends at it, sent by the server or not.
  TrustPool pool(test_support::ToPem(Pki().Intermediate.Cert.get()));
  X509StorePtr store = pool.NewStore();
  EXPECT_EQ(Verify(store.get(), Pki().Good.Cert.get(), Pki().Good.Chain), X509_V_OK);
  EXPECT_EQ(Verify(store.get(), Pki().Good.Cert.get(), {}), X509_V_OK);
  // Its anchor status does not reach past it: another root's leaf stays untrusted, and an
  // expired leaf below it stays expired.
  EXPECT_EQ(Verify(store.get(), Pki().Untrusted.Cert.get(), Pki().Untrusted.Chain),
            X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
  EXPECT_EQ(Verify(store.get(), Pki().Expired.Cert.get(), Pki().Expired.Chain),
            X509_V_ERR_CERT_HAS_EXPIRED);
  EXPECT_FALSE(pool.TakeLookupFailure());
}

// Times past January 2038, where a 32-bit time_t wraps: a chain valid from 2037 to 2040 is
// valid in 2039 and in no year outside.
TEST(TrustPool, VerifiesAtTimesBeyond2038) {
  EXPECT_EQ(sizeof(std::time_t), 8u);
  using namespace std::chrono;
  auto hoursUntil = [](year_month_day day) {
    return duration_cast<hours>(sys_days(day) - system_clock::now());
  };
  auto at = [](year_month_day day) {
    return static_cast<std::time_t>(
        duration_cast<seconds>(sys_days(day).time_since_epoch()).count());
  };
  test_support::CertProfile valid;
  valid.NotBefore = hoursUntil(2037y / January / 1);
  valid.NotAfter = hoursUntil(2040y / January / 1);
  valid.CommonName = "Tallimo 2037 Root";
  valid.IsCa = true;
  const test_support::Identity root = test_support::MakeSelfSigned(valid);
  valid.CommonName = "localhost";
  valid.IsCa = false;
  valid.DnsNames = {"localhost"};
  const test_support::Identity leaf = test_support::MakeCertificate(valid, root);

  TrustPool pool(ToPem(root.Cert.get()));
  X509StorePtr store = pool.NewStore();
  EXPECT_EQ(Verify(store.get(), leaf.Cert.get(), {}, at(2039y / June / 1)), X509_V_OK);
  EXPECT_EQ(Verify(store.get(), leaf.Cert.get(), {}, at(2036y / June / 1)),
            X509_V_ERR_CERT_NOT_YET_VALID);
  EXPECT_EQ(Verify(store.get(), leaf.Cert.get(), {}, at(2040y / June / 1)),
            X509_V_ERR_CERT_HAS_EXPIRED);
}

TEST(TrustPool, KeepsACertificateWhoseSubjectOnlyOpenSslReads) {
  // The subject's SEQUENCE tag without its constructed bit: the slice refuses it, OpenSSL
  // parses the certificate all the same, so the pool must serve it.
  X509* root = Pki().Root.Cert.get();
  std::string der = ToDer(root);
  unsigned char* name = nullptr;
  int length = i2d_X509_NAME(X509_get_subject_name(root), &name);
  ASSERT_GT(length, 0);
  const std::string subject(reinterpret_cast<char*>(name), static_cast<std::size_t>(length));
  OPENSSL_free(name);
  const std::size_t at = der.find(subject, der.find(subject) + 1);  // the issuer comes first
  ASSERT_NE(at, std::string::npos);
  der[at] = 0x10;
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(cert, nullptr);

  TrustPool pool(PemBlock("CERTIFICATE", der) + PemBlock("CERTIFICATE", der));
  EXPECT_EQ(pool.CandidateCount(), 1u);
  EXPECT_TRUE(Finds(pool, cert));
  X509_free(cert);
}

TEST(TrustPool, MatchesIssuerNamesAsOpenSslComparesThem) {
  // An issuer written as PrintableString in other letter case and spacing names the same
  // (UTF8String) root after canonicalisation; a lookup by raw DER bytes would miss it.
  test_support::Identity leaf =
      test_support::MakeCertificate({"localhost", {"localhost"}, {}}, Pki().Root);
  X509_NAME* issuer = X509_NAME_new();
  X509_NAME_add_entry_by_txt(issuer, "O", V_ASN1_PRINTABLESTRING,
                             reinterpret_cast<const unsigned char*>("TALLIMO  tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(issuer, "CN", V_ASN1_PRINTABLESTRING,
                             reinterpret_cast<const unsigned char*>(" tallimo test ROOT"), -1, -1,
                             0);
  X509_set_issuer_name(leaf.Cert.get(), issuer);
  X509_NAME_free(issuer);
  ASSERT_GT(X509_sign(leaf.Cert.get(), Pki().Root.Key.get(), EVP_sha256()), 0);

  TrustPool pool(Pki().RootPem());
  X509StorePtr store = pool.NewStore();
  EXPECT_EQ(Verify(store.get(), leaf.Cert.get(), {}), X509_V_OK);
}

}  // namespace
}  // namespace tallimo::trust

/*
 * Generates keys and certificates in memory with OpenSSL, so that tests need no certificate files.
 * Apart from copies put over a new key, certificates go through one builder, which fills in a
 * profile, adds the extensions and signs with the issuer's key or, without an issuer, with the new
 * key itself. An issuer must therefore exist before what it signs, and its chain is handed down to
 * the certificates below it. The shared set is built on first use in that order.
 */
#include "support/test_pki.hpp"

#include <atomic>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tallimo::test_support {

namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

KeyPtr NewKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  Check(key != nullptr, "key generation");
  return KeyPtr(key, EVP_PKEY_free);
}

// The value is in OpenSSL's configuration syntax. The context names both certificates because some
// values are computed from them: "hash" from the subject's public key, "keyid:always" from the
// issuer's key identifier.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Check(ext != nullptr, "extension");
  // The certificate takes a copy, put after the extensions it has, so the original is freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A null issuer means self-signed: the new certificate then stands in as its own signer in the
// steps below.
Identity Build(const CertProfile& profile, const Identity* issuer) {
  // Shared by all threads and raised for each certificate, so that no two from this builder in one
  // process carry the same serial number.
  static std::atomic<long> serial{1000};
  Identity id;
  id.Key = NewKey();
  X509* cert = X509_new();
  id.Cert = CertPtr(cert, X509_free);
  // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
  // The profile's hours become seconds from the current time: the default of -24 hours gives
  // -86400, a start one day ago.
  X509_gmtime_adj(X509_getm_notBefore(cert), std::chrono::seconds(profile.NotBefore).count());
  X509_gmtime_adj(X509_getm_notAfter(cert), std::chrono::seconds(profile.NotAfter).count());
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Tallimo Tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(profile.CommonName.c_str()), -1,
                             -1, 0);
  X509* signer = issuer != nullptr ? issuer->Cert.get() : cert;
  EVP_PKEY* signingKey = issuer != nullptr ? issuer->Key.get() : id.Key.get();
  // For a self-signed certificate this copies its own subject, so the subject must be complete by
  // now.
  X509_set_issuer_name(cert, X509_get_subject_name(signer));
  // The key must be in place before the extensions, as the subject key identifier is a hash of it.
  X509_set_pubkey(cert, id.Key.get());

  if (profile.IsCa) {
    AddExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert, signer, NID_key_usage, "critical,digitalSignature");
    AddExtension(cert, signer, NID_ext_key_usage, "serverAuth");
  }
  if (profile.KeyIdentifiers) {
    AddExtension(cert, signer, NID_subject_key_identifier, "hash");
    // An issuer without a key identifier of its own (some roots of the bundle) gets none.
    if (issuer != nullptr && X509_get0_subject_key_id(signer) != nullptr)
      AddExtension(cert, signer, NID_authority_key_identifier, "keyid:always");
  }
  std::string sans;
  for (const auto& dns : profile.DnsNames) sans += (sans.empty() ? "DNS:" : ",DNS:") + dns;
  for (const auto& ip : profile.IpAddresses) sans += (sans.empty() ? "IP:" : ",IP:") + ip;
  if (!sans.empty()) AddExtension(cert, signer, NID_subject_alt_name, sans);
  if (!profile.NameConstraints.empty()) {
    AddExtension(cert, signer, NID_name_constraints, "critical," + profile.NameConstraints);
  }

  // The signature covers everything set above, so a later change to the certificate would
  // invalidate it.
  Check(X509_sign(cert, signingKey, EVP_sha256()) > 0, "signing");
  if (issuer != nullptr && !issuer->Chain.empty()) id.Chain = issuer->Chain;
  // A self-signed issuer is not put in the chain, as clients hold roots themselves. Good thus gets
  // a chain of just Intermediate, while Intermediate, issued by Root, gets an empty one.
  if (issuer != nullptr && X509_check_issued(issuer->Cert.get(), issuer->Cert.get()) != X509_V_OK) {
    id.Chain.insert(id.Chain.begin(), issuer->Cert);
  }
  return id;
}

}  // namespace

Identity MakeRoot(std::string_view commonName) {
  CertProfile profile;
  profile.CommonName = std::string(commonName);
  profile.IsCa = true;
  profile.NotAfter = std::chrono::hours(24 * 3650);
  return Build(profile, nullptr);
}

Identity MakeSelfSigned(const CertProfile& profile) { return Build(profile, nullptr); }

Identity MakeCertificate(const CertProfile& profile, const Identity& issuer) {
  return Build(profile, &issuer);
}

// With 3 names and 2 constraints, the leaf holds localhost, n1.localhost and n2.localhost, and its
// issuer excludes x1.example and x2.example. The loop over names stops one short because localhost
// is the first of them.
Identity MakeCrowdedLeaf(int dnsNames, int constraints, const Identity& root) {
  CertProfile ca{"Tallimo Crowded Intermediate", {}, {}, true};
  // Appended piece by piece: g++ 12 at -O3 takes a chain of temporaries here for overlapping
  // copies (-Wrestrict).
  for (int i = 1; i <= constraints; ++i) {
    if (i > 1) ca.NameConstraints += ',';
    ca.NameConstraints.append("excluded;DNS:x").append(std::to_string(i)).append(".example");
  }
  CertProfile leaf{"localhost", {"localhost"}, {}};
  for (int i = 1; i < dnsNames; ++i) {
    std::string name = "n";
    name.append(std::to_string(i)).append(".localhost");
    leaf.DnsNames.push_back(std::move(name));
  }
  return MakeCertificate(leaf, MakeCertificate(ca, root));
}

// Only the key and the signature change. A subject key identifier in the source is copied as it
// is, and certificates issued under the copy repeat it.
Identity Rekeyed(const X509* cert) {
  Identity id;
  id.Key = NewKey();
  id.Cert = CertPtr(X509_dup(cert), X509_free);
  Check(id.Cert != nullptr, "copy");
  Check(X509_set_pubkey(id.Cert.get(), id.Key.get()) == 1, "new key");
  Check(X509_sign(id.Cert.get(), id.Key.get(), EVP_sha256()) > 0, "signing");
  return id;
}

std::string ToPem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  // The memory belongs to the BIO, so it is copied before the BIO is freed.
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

std::string ToDer(X509* cert) {
  unsigned char* data = nullptr;
  // Given a null pointer, OpenSSL allocates the buffer itself, and it must be released with
  // OPENSSL_free.
  int size = i2d_X509(cert, &data);
  std::string der(reinterpret_cast<char*>(data), static_cast<std::size_t>(size));
  OPENSSL_free(data);
  return der;
}

const TestPki& Pki() {
  // The language makes the first caller build the set while other threads wait; if building
  // throws, the next call tries again.
  static const TestPki pki = [] {
    TestPki p;
    p.Root = MakeRoot("Tallimo Test Root");
    CertProfile intermediate{"Tallimo Test Intermediate", {}, {}, true};
    p.Intermediate = MakeCertificate(intermediate, p.Root);
    p.Good = MakeCertificate({"localhost", {"localhost"}, {"127.0.0.1", "::1"}}, p.Intermediate);
    p.WrongHost = MakeCertificate({"wrong.example", {"wrong.example"}, {}}, p.Intermediate);
    CertProfile expired{"localhost", {"localhost"}, {"127.0.0.1"}};
    expired.NotBefore = std::chrono::hours(-48);
    expired.NotAfter = std::chrono::hours(-24);
    p.Expired = MakeCertificate(expired, p.Intermediate);
    p.OtherRoot = MakeRoot("Tallimo Other Root");
    p.Untrusted = MakeCertificate({"localhost", {"localhost"}, {"127.0.0.1"}}, p.OtherRoot);
    p.CommonNameOnly = MakeCertificate({"localhost", {}, {}}, p.Intermediate);
    // With Root's name and no key identifiers, nothing but the key and signature tells this
    // certificate from Root when an issuer is looked up by name.
    CertProfile impostor{"Tallimo Test Root", {}, {}, true};
    impostor.NotAfter = std::chrono::hours(24 * 3650);
    impostor.KeyIdentifiers = false;
    p.Impostor = MakeSelfSigned(impostor);
    CertProfile impostorLeaf{"localhost", {"localhost"}, {"127.0.0.1"}};
    impostorLeaf.KeyIdentifiers = false;
    p.ImpostorLeaf = MakeCertificate(impostorLeaf, p.Impostor);
    p.Reversed = Identity{p.Intermediate.Cert, p.Intermediate.Key, {p.Good.Cert}};
    p.LineBreakName = MakeCertificate(
        {"forged", {"evil.example\r\n2099/01/01 00:00:00 forged line"}, {}}, p.Intermediate);
    return p;
  }();
  return pki;
}

}  // namespace tallimo::test_support

#include "trust/trust_pool.hpp"

#include <algorithm>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace tallimo::trust {

namespace {

X509LookupMethodPtr NewLookupMethod();

}  // namespace

struct TrustPool::Parsed {
  std::once_flag NameParsed;
  X509NamePtr Subject;  // null when the name does not parse
  std::once_flag CertParsed;
  X509Ptr Cert;  // null when the DER does not parse
};

TrustPool::TrustPool(std::string_view pemText)
    : owned_(IndexCertificates(pemText)),
      tables_(owned_->View()),
      parsed_(std::make_unique<Parsed[]>(tables_.Roots.size())),
      method_(NewLookupMethod()) {}

TrustPool::TrustPool(const TrustTablesView& tables)
    : tables_(tables),
      parsed_(std::make_unique<Parsed[]>(tables_.Roots.size())),
      method_(NewLookupMethod()) {}

TrustPool::~TrustPool() = default;

std::size_t TrustPool::CandidateCount() const { return tables_.Roots.size(); }

// The subject as OpenSSL compares it, parsed on first use; taken from the parsed certificate
// when the walk could not slice it out.
const X509_NAME* TrustPool::NameOf(std::size_t root) const {
  Parsed& p = parsed_[root];
  std::call_once(p.NameParsed, [&] {
    const std::string_view subject = tables_.SubjectOf(tables_.Roots[root]);
    if (subject.empty()) {
      X509* cert = CertificateOf(root);
      if (cert != nullptr) p.Subject.reset(X509_NAME_dup(X509_get_subject_name(cert)));
      return;
    }
    const auto* der = reinterpret_cast<const unsigned char*>(subject.data());
    p.Subject.reset(d2i_X509_NAME(nullptr, &der, static_cast<long>(subject.size())));
  });
  return p.Subject.get();
}

X509* TrustPool::CertificateOf(std::size_t root) const {
  Parsed& p = parsed_[root];
  std::call_once(p.CertParsed,
                 [&] { p.Cert = ParseWholeCertificate(tables_.DerOf(tables_.Roots[root])); });
  return p.Cert.get();
}

std::vector<X509Ptr> TrustPool::FindBySubject(const X509_NAME* subject) const {
  std::vector<X509Ptr> found;
  auto consider = [&](std::size_t root) {
    const X509_NAME* name = NameOf(root);
    if (name == nullptr || X509_NAME_cmp(name, subject) != 0) return;
    X509* cert = CertificateOf(root);
    if (cert != nullptr && X509_up_ref(cert) == 1) found.emplace_back(cert);
  };
  std::optional<std::string> key;
  unsigned char* der = nullptr;
  const int length = i2d_X509_NAME(subject, &der);
  const OpenSslBytes derOwner(der);
  if (length > 0)
    key = LooseNameKey(
        std::string_view(reinterpret_cast<char*>(der), static_cast<std::size_t>(length)));
  if (!key) {
    // An odd name: compare with every root.
    for (std::size_t root = 0; root < tables_.Roots.size(); ++root) consider(root);
    return found;
  }
  const auto keyOf = [this](std::uint32_t root) { return tables_.KeyOf(tables_.Roots[root]); };
  auto hit =
      std::lower_bound(tables_.ByKey.begin(), tables_.ByKey.end(), *key,
                       [&](std::uint32_t root, std::string_view k) { return keyOf(root) < k; });
  for (; hit != tables_.ByKey.end() && keyOf(*hit) == *key; ++hit) consider(*hit);
  for (std::uint32_t root : tables_.Unkeyed) consider(root);
  return found;
}

void TrustPool::AttachTo(X509_STORE* store) const {
  if (method_ == nullptr) return;  // no memory for it: the store finds no issuer
  X509_LOOKUP* lookup = X509_STORE_add_lookup(store, method_.get());
  if (lookup != nullptr) X509_LOOKUP_set_method_data(lookup, const_cast<TrustPool*>(this));
}

X509StorePtr TrustPool::NewStore() const {
  X509StorePtr store(X509_STORE_new());
  if (store == nullptr) return store;
  AttachTo(store.get());
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
  return store;
}

namespace {

// Adds every pool certificate with the asked-for subject to the store's cache, where the chain
// builder looks for all issuers of that name, and answers with the first one.
int GetBySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                 X509_OBJECT* ret) {
  if (type != X509_LU_X509 || name == nullptr) return 0;
  const auto* pool = static_cast<const TrustPool*>(X509_LOOKUP_get_method_data(lookup));
  if (pool == nullptr) return 0;
  std::vector<X509Ptr> certs;
  try {
    certs = pool->FindBySubject(name);
  } catch (const std::bad_alloc&) {
    // Nothing may unwind through the library's frames; the caller hears why no issuer came.
    pool->NoteLookupFailure();
    return 0;
  }
  if (certs.empty()) return 0;
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  bool ok = true;
  // Adding a certificate the store holds already succeeds; a failure is one of memory.
  for (const X509Ptr& cert : certs) ok = X509_STORE_add_cert(store, cert.get()) == 1 && ok;
  if (!ok) pool->NoteLookupFailure();
  // The caller takes its own reference to the answer, so the one set1 took is given back at
  // once; the store's cache keeps the certificate alive.
  ok = ok && X509_OBJECT_set1_X509(ret, certs.front().get()) == 1;
  if (ok) X509_free(certs.front().get());
  return ok ? 1 : 0;
}

X509LookupMethodPtr NewLookupMethod() {
  X509LookupMethodPtr method(X509_LOOKUP_meth_new("tallimo trust pool"));
  if (method != nullptr) X509_LOOKUP_meth_set_get_by_subject(method.get(), GetBySubject);
  return method;
}

}  // namespace

}  // namespace tallimo::trust

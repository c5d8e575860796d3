// Trust (trust/): the set of trusted root certificates, served from the walk's tables and parsed
// only when a check needs one.
#ifndef TALLIMO_TRUST_TRUST_POOL_HPP_
#define TALLIMO_TRUST_TRUST_POOL_HPP_

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <openssl/types.h>

#include "trust/openssl_ptr.hpp"
#include "trust/trust_index.hpp"

namespace tallimo::trust {

// Trust anchors taken from the CERTIFICATE blocks of a PEM text, each certificate once (by DER).
//
// The pool serves from tables that IndexCertificates makes: the certificates' DER and keys read
// from their subjects. A subject and its certificate are parsed only the first time a chain asks
// for that name. The pool then trusts exactly what a pool of all fully parsed certificates would
// trust: a certificate that turns out not to parse is left out at that point, as the walk would
// have left it out.
//
// Thread-safe after construction.
class TrustPool {
 public:
  // Walks `pemText` (IndexCertificates) and serves what the walk kept.
  explicit TrustPool(std::string_view pemText);
  // Serves `tables`, made by IndexCertificates, without copying them: a build step emits the
  // compiled-in roots this way. REQUIRES: `tables` outlive the pool.
  explicit TrustPool(const TrustTablesView& tables);
  ~TrustPool();
  TrustPool(const TrustPool&) = delete;
  TrustPool& operator=(const TrustPool&) = delete;

  // Number of distinct certificate candidates the walk kept (those that parse lazily included).
  [[nodiscard]] std::size_t CandidateCount() const;

  // The certificates of the pool whose subject equals `subject` under OpenSSL's name comparison,
  // parsed on first use. Candidates that fail to parse are left out. Each owner holds one
  // reference of its own.
  [[nodiscard]] std::vector<X509Ptr> FindBySubject(const X509_NAME* subject) const;

  // Makes `store` serve this pool's certificates through a lookup by subject name.
  // REQUIRES: the pool outlives `store`.
  void AttachTo(X509_STORE* store) const;

  // A new store that trusts this pool and nothing else. Every certificate of the pool is a
  // trust anchor, self-signed or not: a chain that reaches an intermediate CA of the pool
  // ends there (X509_V_FLAG_PARTIAL_CHAIN). REQUIRES: the pool outlives the store.
  [[nodiscard]] X509StorePtr NewStore() const;

  // Whether a lookup in this pool failed for want of memory since the last call, which
  // clears it: a chain that then found no issuer is not thereby untrusted.
  [[nodiscard]] bool TakeLookupFailure() const { return lookupFailed_.exchange(false); }

  // Notes that a lookup could not answer for want of memory (the pool's own lookup does so).
  void NoteLookupFailure() const { lookupFailed_ = true; }

 private:
  struct Parsed;  // what a root's DER gave on first use
  const X509_NAME* NameOf(std::size_t root) const;
  X509* CertificateOf(std::size_t root) const;

  std::optional<OwnedTrustTables> owned_;  // the walk's tables, when built from PEM text
  TrustTablesView tables_;
  std::unique_ptr<Parsed[]> parsed_;  // one for each of tables_.Roots
  X509LookupMethodPtr method_;        // the lookup by subject that stores of the pool use
  mutable std::atomic<bool> lookupFailed_ = false;
};

}  // namespace tallimo::trust

#endif  // TALLIMO_TRUST_TRUST_POOL_HPP_

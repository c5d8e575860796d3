// The set of trusted root certificates, read from PEM text and parsed only when a check needs one.
#ifndef TALLIMO_RATES_TRUST_POOL_HPP_
#define TALLIMO_RATES_TRUST_POOL_HPP_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <openssl/types.h>

#include "rates/openssl_ptr.hpp"

namespace tallimo::rates {

// Trust anchors taken from the CERTIFICATE blocks of a PEM text, each certificate once (by DER).
//
// Building the pool walks and decodes the PEM blocks and indexes them by a key read from the
// subject's DER; a subject and its certificate are parsed only the first time a chain asks for
// that name. The pool then
// trusts exactly what a pool of all fully parsed certificates would trust: a block that turns out
// not to parse is skipped at that point, as the walk would have skipped it.
//
// Thread-safe after construction.
class TrustPool {
 public:
  // Walks `pemText`: text outside blocks, blocks not labelled CERTIFICATE, blocks with PEM
  // header lines and blocks that do not decode are skipped; a DER already seen is not added again.
  explicit TrustPool(std::string_view pemText);
  ~TrustPool();
  TrustPool(const TrustPool&) = delete;
  TrustPool& operator=(const TrustPool&) = delete;

  // Number of distinct certificate candidates the walk kept (blocks that parse lazily included).
  [[nodiscard]] std::size_t CandidateCount() const;

  // The certificates of the pool whose subject equals `subject` under OpenSSL's name comparison,
  // parsed on first use. Candidates that fail to parse are left out. Each owner holds one
  // reference of its own.
  [[nodiscard]] std::vector<X509Ptr> FindBySubject(const X509_NAME* subject) const;

  // Makes `store` serve this pool's certificates through a lookup by subject name.
  // REQUIRES: the pool outlives `store`.
  void AttachTo(X509_STORE* store) const;

  // A new store that trusts this pool and nothing else. REQUIRES: the pool outlives the store.
  [[nodiscard]] X509StorePtr NewStore() const;

 private:
  struct Entry;
  std::vector<std::unique_ptr<Entry>> entries_;                       // in bundle order
  std::unordered_map<std::string, std::vector<const Entry*>> index_;  // by a key of the subject
  std::vector<const Entry*> unindexed_;  // subjects the key cannot read
};

// The certificate blocks of `pemText` as the pool's walk sees them, decoded to DER, in order,
// duplicates included. Text outside blocks and blocks that do not qualify are skipped.
[[nodiscard]] std::vector<std::string> CertificateBlocks(std::string_view pemText);

}  // namespace tallimo::rates

#endif  // TALLIMO_RATES_TRUST_POOL_HPP_

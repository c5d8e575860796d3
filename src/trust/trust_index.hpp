// Trust (trust/): the walk of a PEM bundle into the tables the trust pool serves from. The same
// walk builds a pool from PEM text at run time and, at build time, the constant tables of the
// compiled-in roots.
#ifndef TALLIMO_TRUST_TRUST_INDEX_HPP_
#define TALLIMO_TRUST_TRUST_INDEX_HPP_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trust/openssl_ptr.hpp"

namespace tallimo::trust {

// One certificate the walk kept. Offsets are into the tables' byte arrays.
struct TrustRoot {
  std::uint32_t DerOffset;  // the certificate's DER, in TrustTablesView::Der
  std::uint32_t DerSize;
  std::uint32_t SubjectOffset;  // the subject's DER, from the start of the certificate's
  std::uint32_t SubjectSize;    // 0 when the subject could not be sliced out
  std::uint32_t KeyOffset;      // the subject's LooseNameKey, in TrustTablesView::Keys
  std::uint32_t KeySize;
};

// The trust pool's data: every certificate once, in bundle order, and an index of their
// subject keys. Plain constant data, so that a build step can emit it as C++ tables.
struct TrustTablesView {
  std::span<const unsigned char> Der;
  std::span<const unsigned char> Keys;
  std::span<const TrustRoot> Roots;
  std::span<const std::uint32_t> ByKey;    // positions in Roots of the keyed roots, by key
                                           // (byte order), equal keys by position
  std::span<const std::uint32_t> Unkeyed;  // positions of the roots whose subject has no key

  [[nodiscard]] std::string_view DerOf(const TrustRoot& root) const {
    return {reinterpret_cast<const char*>(Der.data()) + root.DerOffset, root.DerSize};
  }
  [[nodiscard]] std::string_view SubjectOf(const TrustRoot& root) const {
    return DerOf(root).substr(root.SubjectOffset, root.SubjectSize);
  }
  [[nodiscard]] std::string_view KeyOf(const TrustRoot& root) const {
    return {reinterpret_cast<const char*>(Keys.data()) + root.KeyOffset, root.KeySize};
  }
};

// The tables owned, as the walk produces them; View() lends them as a TrustTablesView.
struct OwnedTrustTables {
  std::vector<unsigned char> Der;
  std::vector<unsigned char> Keys;
  std::vector<TrustRoot> Roots;
  std::vector<std::uint32_t> ByKey;
  std::vector<std::uint32_t> Unkeyed;

  [[nodiscard]] TrustTablesView View() const { return {Der, Keys, Roots, ByKey, Unkeyed}; }
};

// The certificate blocks of `pemText`, decoded to DER, in order, duplicates included.
//
// A block runs from a line "-----BEGIN <label>-----" to the next END line, a line that is
// exactly "-----END <label>-----" (trailing white space aside). Text outside blocks is skipped.
// A BEGIN line whose block meets another BEGIN line or an END line of another label first,
// or never ends, is skipped, and the walk goes on after that BEGIN line. Of the complete
// blocks, those labelled CERTIFICATE without PEM header lines whose body is base64 are kept.
[[nodiscard]] std::vector<std::string> CertificateBlocks(std::string_view pemText);

// Walks `pemText` (CertificateBlocks) and keeps each block that may be a certificate once by
// DER: a block whose subject cannot be sliced out of its DER is kept only when OpenSSL parses
// it. Whether the others parse is found out when a chain first asks for their subject.
[[nodiscard]] OwnedTrustTables IndexCertificates(std::string_view pemText);

// The certificate `der` holds when all of it is one DER certificate, else null.
[[nodiscard]] X509Ptr ParseWholeCertificate(std::string_view der);

// An index key that two names always share when OpenSSL's comparison finds them equal, read
// from the name's DER; none for DER that is not a name this key can read.
[[nodiscard]] std::optional<std::string> LooseNameKey(std::string_view nameDer);

}  // namespace tallimo::trust

#endif  // TALLIMO_TRUST_TRUST_INDEX_HPP_

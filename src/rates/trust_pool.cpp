#include "rates/trust_pool.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_set>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace tallimo::rates {

namespace {

constexpr std::string_view beginMarker = "-----BEGIN ";
constexpr std::string_view endMarker = "-----END ";
constexpr std::string_view dashes = "-----";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

constexpr std::array<std::int8_t, 256> MakeBase64Table() {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  }
  return table;
}
constexpr auto base64Table = MakeBase64Table();

// Standard base64 with padding; white space anywhere is ignored, anything else is an error.
std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string chars;
  chars.reserve(text.size());
  for (char c : text) {
    if (!IsSpace(c)) chars.push_back(c);
  }
  if (chars.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(chars.size() / 4 * 3);
  for (std::size_t i = 0; i < chars.size(); i += 4) {
    bool last = i + 4 == chars.size();
    int padding = 0;
    if (last && chars[i + 3] == '=') padding = chars[i + 2] == '=' ? 2 : 1;
    std::uint32_t group = 0;
    for (int k = 0; k < 4 - padding; ++k) {
      int v = base64Table[static_cast<unsigned char>(chars[i + k])];
      if (v < 0) return std::nullopt;
      group |= static_cast<std::uint32_t>(v) << (18 - 6 * k);
    }
    out.push_back(static_cast<char>(group >> 16));
    if (padding < 2) out.push_back(static_cast<char>(group >> 8));
    if (padding < 1) out.push_back(static_cast<char>(group));
  }
  return out;
}

// One DER element: the whole element and its contents. Definite lengths only.
struct DerElement {
  std::string_view Whole;
  std::string_view Contents;
  unsigned char Tag;
};

std::optional<DerElement> ReadDer(std::string_view& in) {
  if (in.size() < 2) return std::nullopt;
  auto tag = static_cast<unsigned char>(in[0]);
  std::size_t length = static_cast<unsigned char>(in[1]);
  std::size_t header = 2;
  if (length & 0x80) {
    std::size_t octets = length & 0x7f;
    if (octets == 0 || octets > 4 || in.size() < 2 + octets) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < octets; ++i) {
      length = (length << 8) | static_cast<unsigned char>(in[2 + i]);
    }
    header += octets;
  }
  if (in.size() - header < length) return std::nullopt;
  DerElement e{in.substr(0, header + length), in.substr(header, length), tag};
  in.remove_prefix(header + length);
  return e;
}

// The DER subject name of a certificate, sliced out of the TBSCertificate without parsing the rest.
std::optional<std::string_view> SliceSubject(std::string_view der) {
  auto cert = ReadDer(der);
  if (!cert || cert->Tag != 0x30 || !der.empty()) return std::nullopt;
  std::string_view certBody = cert->Contents;
  auto tbs = ReadDer(certBody);
  if (!tbs || tbs->Tag != 0x30) return std::nullopt;
  std::string_view fields = tbs->Contents;
  if (!fields.empty() && static_cast<unsigned char>(fields[0]) == 0xa0 && !ReadDer(fields)) {
    return std::nullopt;  // malformed version
  }
  constexpr unsigned char skipped[] = {0x02, 0x30, 0x30, 0x30};  // serial, algorithm, issuer, validity
  for (unsigned char tag : skipped) {
    auto e = ReadDer(fields);
    if (!e || e->Tag != tag) return std::nullopt;
  }
  auto subject = ReadDer(fields);
  if (!subject || subject->Tag != 0x30) return std::nullopt;
  return subject->Whole;
}

X509_LOOKUP_METHOD* PoolLookupMethod();

}  // namespace

struct TrustPool::Entry {
  std::string Der;
  X509_NAME* Subject = nullptr;  // owned; OpenSSL keeps its canonical form for comparisons
  mutable std::once_flag Parsed;
  mutable X509* Cert = nullptr;  // owned; null when the DER does not parse

  ~Entry() {
    X509_NAME_free(Subject);
    X509_free(Cert);
  }

  X509* Certificate() const {
    std::call_once(Parsed, [this] {
      const auto* p = reinterpret_cast<const unsigned char*>(Der.data());
      X509* x = d2i_X509(nullptr, &p, static_cast<long>(Der.size()));
      if (x != nullptr && p != reinterpret_cast<const unsigned char*>(Der.data() + Der.size())) {
        X509_free(x);  // trailing bytes: not a DER certificate
        x = nullptr;
      }
      Cert = x;
    });
    return Cert;
  }
};

std::vector<std::string> CertificateBlocks(std::string_view pemText) {
  std::vector<std::string> blocks;
  std::size_t pos = 0;
  while (true) {
    std::size_t begin = pemText.find(beginMarker, pos);
    if (begin == std::string_view::npos) break;
    pos = begin + beginMarker.size();
    if (begin != 0 && pemText[begin - 1] != '\n') continue;  // a marker starts a line

    std::size_t lineEnd = pemText.find('\n', pos);
    if (lineEnd == std::string_view::npos) break;
    std::string_view typeLine = TrimRight(pemText.substr(pos, lineEnd - pos));
    if (!typeLine.ends_with(dashes)) continue;
    std::string_view label = typeLine.substr(0, typeLine.size() - dashes.size());

    std::string end = "\n";
    end += endMarker;
    end += label;
    end += dashes;
    std::size_t endAt = pemText.find(end, lineEnd);
    if (endAt == std::string_view::npos) continue;
    std::string_view inner = pemText.substr(lineEnd + 1, endAt - lineEnd);
    std::size_t after = pemText.find('\n', endAt + end.size());
    pos = after == std::string_view::npos ? pemText.size() : after + 1;

    if (label != "CERTIFICATE") continue;
    std::string_view firstLine = inner.substr(0, inner.find('\n'));
    if (firstLine.find(':') != std::string_view::npos) continue;  // PEM header lines
    if (auto der = DecodeBase64(inner)) blocks.push_back(std::move(*der));
  }
  return blocks;
}

TrustPool::TrustPool(std::string_view pemText) {
  std::unordered_set<std::string_view> seen;
  std::vector<std::string> blocks = CertificateBlocks(pemText);
  entries_.reserve(blocks.size());
  for (std::string& der : blocks) {
    auto subject = SliceSubject(der);
    if (!subject) continue;  // cannot be a certificate
    const auto* p = reinterpret_cast<const unsigned char*>(subject->data());
    X509_NAME* name = d2i_X509_NAME(nullptr, &p, static_cast<long>(subject->size()));
    if (name == nullptr) continue;
    auto entry = std::make_unique<Entry>();
    entry->Der = std::move(der);
    entry->Subject = name;
    if (!seen.insert(entry->Der).second) continue;
    entries_.push_back(std::move(entry));
  }
  std::stable_sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
    return X509_NAME_cmp(a->Subject, b->Subject) < 0;
  });
}

TrustPool::~TrustPool() = default;

std::size_t TrustPool::CandidateCount() const { return entries_.size(); }

std::vector<X509*> TrustPool::FindBySubject(const X509_NAME* subject) const {
  auto first = std::lower_bound(entries_.begin(), entries_.end(), subject,
                                [](const auto& e, const X509_NAME* n) { return X509_NAME_cmp(e->Subject, n) < 0; });
  std::vector<X509*> found;
  for (auto it = first; it != entries_.end() && X509_NAME_cmp((*it)->Subject, subject) == 0; ++it) {
    X509* cert = (*it)->Certificate();
    if (cert != nullptr && X509_up_ref(cert) == 1) found.push_back(cert);
  }
  return found;
}

void TrustPool::AttachTo(X509_STORE* store) const {
  X509_LOOKUP* lookup = X509_STORE_add_lookup(store, PoolLookupMethod());
  if (lookup != nullptr) X509_LOOKUP_set_method_data(lookup, const_cast<TrustPool*>(this));
}

X509_STORE* TrustPool::NewStore() const {
  X509_STORE* store = X509_STORE_new();
  if (store != nullptr) AttachTo(store);
  return store;
}

namespace {

// Adds every pool certificate with the asked-for subject to the store's cache, where the chain
// builder looks for all issuers of that name, and answers with the first one.
int GetBySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* ret) {
  if (type != X509_LU_X509 || name == nullptr) return 0;
  auto* pool = static_cast<const TrustPool*>(X509_LOOKUP_get_method_data(lookup));
  if (pool == nullptr) return 0;
  std::vector<X509*> certs = pool->FindBySubject(name);
  if (certs.empty()) return 0;
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  bool ok = true;
  for (X509* cert : certs) ok = X509_STORE_add_cert(store, cert) == 1 && ok;
  // The caller takes its own reference to the answer; the store's cache keeps it alive.
  ok = ok && X509_OBJECT_set1_X509(ret, certs.front()) == 1;
  if (ok) X509_free(certs.front());
  for (X509* cert : certs) X509_free(cert);
  return ok ? 1 : 0;
}

X509_LOOKUP_METHOD* PoolLookupMethod() {
  static X509_LOOKUP_METHOD* method = [] {
    X509_LOOKUP_METHOD* m = X509_LOOKUP_meth_new("tallimo trust pool");
    X509_LOOKUP_meth_set_get_by_subject(m, GetBySubject);
    return m;
  }();
  return method;
}

}  // namespace

}  // namespace tallimo::rates

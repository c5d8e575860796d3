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

#include "text/ascii.hpp"

namespace tallimo::rates {

namespace {

constexpr std::string_view beginMarker = "-----BEGIN ";
constexpr std::string_view endMarker = "-----END ";
constexpr std::string_view dashes = "-----";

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
// One pass over the text, writing into a buffer sized up front: the bundle holds about
// 230 KB of it, decoded at every start.
std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t written = 0;
  std::uint32_t group = 0;
  int sextets = 0;  // in `group`, padding included
  int padding = 0;
  for (char c : text) {
    const int v = base64Table[static_cast<unsigned char>(c)];
    if (v < 0) {
      if (text::IsAsciiSpace(c)) continue;
      // "=" stands for the last one or two sextets of the final group only.
      if (c != '=' || sextets < 2 || (padding == 1 && sextets != 3) || padding == 2)
        return std::nullopt;
      ++padding;
    } else if (padding > 0) {
      return std::nullopt;  // data after padding
    }
    group = (group << 6) | static_cast<std::uint32_t>(v < 0 ? 0 : v);
    if (++sextets < 4) continue;
    out[written] = static_cast<char>(group >> 16);
    out[written + 1] = static_cast<char>(group >> 8);
    out[written + 2] = static_cast<char>(group);
    written += 3 - static_cast<std::size_t>(padding);
    group = 0;
    sextets = 0;
    if (padding > 0) padding = 2;  // nothing may follow a padded group
  }
  if (sextets != 0) return std::nullopt;
  out.resize(written);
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
  constexpr unsigned char skipped[] = {0x02, 0x30, 0x30,
                                       0x30};  // serial, algorithm, issuer, validity
  for (unsigned char tag : skipped) {
    auto e = ReadDer(fields);
    if (!e || e->Tag != tag) return std::nullopt;
  }
  auto subject = ReadDer(fields);
  if (!subject || subject->Tag != 0x30) return std::nullopt;
  return subject->Whole;
}

bool IsCanonicalisedText(unsigned char tag) {
  // UTF8String, PrintableString, T61String, IA5String, UniversalString, VisibleString, BMPString
  return tag == 12 || tag == 19 || tag == 20 || tag == 22 || tag == 28 || tag == 26 || tag == 30;
}

// An index key that two names always share when OpenSSL's comparison finds them equal.
// OpenSSL compares canonical forms: text values turned into UTF-8 with white space trimmed
// and collapsed and ASCII letters in lower case, each RDN's values in set order, empty RDNs
// gone. The key keeps less than that: per value the attribute type and, for text, only the
// ASCII letters and digits in lower case; RDNs keep their values sorted. Names with the same
// key are then compared in full.
std::optional<std::string> LooseNameKey(std::string_view nameDer) {
  auto name = ReadDer(nameDer);
  if (!name || name->Tag != 0x30) return std::nullopt;
  std::string key;
  std::string_view rdns = name->Contents;
  while (!rdns.empty()) {
    auto rdn = ReadDer(rdns);
    if (!rdn || rdn->Tag != 0x31) return std::nullopt;
    std::vector<std::string> values;
    std::string_view avas = rdn->Contents;
    while (!avas.empty()) {
      auto ava = ReadDer(avas);
      if (!ava || ava->Tag != 0x30) return std::nullopt;
      std::string_view fields = ava->Contents;
      auto type = ReadDer(fields);
      auto value = ReadDer(fields);
      if (!type || !value || type->Tag != 0x06) return std::nullopt;
      std::string v(type->Whole);
      if (IsCanonicalisedText(value->Tag)) {
        std::size_t unit = value->Tag == 30 ? 2 : value->Tag == 28 ? 4 : 1;
        std::string_view text = value->Contents;
        v += 'S';
        for (std::size_t i = 0; i + unit <= text.size(); i += unit) {
          std::uint32_t c = 0;
          for (std::size_t k = 0; k < unit; ++k)
            c = (c << 8) | static_cast<unsigned char>(text[i + k]);
          if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
          if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) v += static_cast<char>(c);
        }
      } else {
        v += 'R';  // compared byte for byte
        v += value->Whole;
      }
      values.push_back(std::move(v));
    }
    if (values.empty()) continue;
    std::sort(values.begin(), values.end());
    for (const std::string& v : values) {
      key += std::to_string(v.size());
      key += ':';
      key += v;
    }
    key += '/';
  }
  return key;
}

X509_LOOKUP_METHOD* PoolLookupMethod();

}  // namespace

struct TrustPool::Entry {
  std::string Der;
  std::string_view SubjectDer;  // inside Der
  mutable std::once_flag NameParsed;
  mutable X509NamePtr Subject;  // null when the name does not parse
  mutable std::once_flag Parsed;
  mutable X509Ptr Cert;  // null when the DER does not parse

  // The subject as OpenSSL compares it, parsed on first use; taken from the parsed certificate
  // when the slice could not find it.
  const X509_NAME* Name() const {
    std::call_once(NameParsed, [this] {
      if (SubjectDer.empty()) {
        X509* cert = Certificate();
        if (cert != nullptr) Subject.reset(X509_NAME_dup(X509_get_subject_name(cert)));
        return;
      }
      const auto* p = reinterpret_cast<const unsigned char*>(SubjectDer.data());
      Subject.reset(d2i_X509_NAME(nullptr, &p, static_cast<long>(SubjectDer.size())));
    });
    return Subject.get();
  }

  X509* Certificate() const {
    std::call_once(Parsed, [this] {
      const auto* p = reinterpret_cast<const unsigned char*>(Der.data());
      X509Ptr x(d2i_X509(nullptr, &p, static_cast<long>(Der.size())));
      if (x != nullptr && p != reinterpret_cast<const unsigned char*>(Der.data() + Der.size())) {
        x.reset();  // trailing bytes: not a DER certificate
      }
      Cert = std::move(x);
    });
    return Cert.get();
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
    std::string_view typeLine = text::TrimAsciiSpaceRight(pemText.substr(pos, lineEnd - pos));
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
    auto entry = std::make_unique<Entry>();
    entry->Der = std::move(der);
    // OpenSSL's parser takes some encodings the slice refuses (a SEQUENCE tag without its
    // constructed bit); such a block is kept, unindexed, exactly when it parses in full.
    auto subject = SliceSubject(entry->Der);
    if (!subject && entry->Certificate() == nullptr) continue;  // cannot be a certificate
    if (!seen.insert(entry->Der).second) continue;
    if (!subject) {
      unindexed_.push_back(entry.get());
      entries_.push_back(std::move(entry));
      continue;
    }
    entry->SubjectDer = *subject;
    if (auto key = LooseNameKey(*subject)) {
      index_[std::move(*key)].push_back(entry.get());
    } else {
      unindexed_.push_back(entry.get());
    }
    entries_.push_back(std::move(entry));
  }
}

TrustPool::~TrustPool() = default;

std::size_t TrustPool::CandidateCount() const { return entries_.size(); }

std::vector<X509Ptr> TrustPool::FindBySubject(const X509_NAME* subject) const {
  std::vector<X509Ptr> found;
  auto consider = [&](const Entry* e) {
    const X509_NAME* name = e->Name();
    if (name == nullptr || X509_NAME_cmp(name, subject) != 0) return;
    X509* cert = e->Certificate();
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
    for (const auto& e : entries_) consider(e.get());  // an odd name: compare with every entry
    return found;
  }
  if (auto hit = index_.find(*key); hit != index_.end()) {
    for (const Entry* e : hit->second) consider(e);
  }
  for (const Entry* e : unindexed_) consider(e);
  return found;
}

void TrustPool::AttachTo(X509_STORE* store) const {
  X509_LOOKUP* lookup = X509_STORE_add_lookup(store, PoolLookupMethod());
  if (lookup != nullptr) X509_LOOKUP_set_method_data(lookup, const_cast<TrustPool*>(this));
}

X509StorePtr TrustPool::NewStore() const {
  X509StorePtr store(X509_STORE_new());
  if (store != nullptr) AttachTo(store.get());
  return store;
}

namespace {

// Adds every pool certificate with the asked-for subject to the store's cache, where the chain
// builder looks for all issuers of that name, and answers with the first one.
int GetBySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                 X509_OBJECT* ret) {
  if (type != X509_LU_X509 || name == nullptr) return 0;
  auto* pool = static_cast<const TrustPool*>(X509_LOOKUP_get_method_data(lookup));
  if (pool == nullptr) return 0;
  std::vector<X509Ptr> certs = pool->FindBySubject(name);
  if (certs.empty()) return 0;
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  bool ok = true;
  for (const X509Ptr& cert : certs) ok = X509_STORE_add_cert(store, cert.get()) == 1 && ok;
  // The caller takes its own reference to the answer, so the one set1 took is given back at
  // once; the store's cache keeps the certificate alive.
  ok = ok && X509_OBJECT_set1_X509(ret, certs.front().get()) == 1;
  if (ok) X509_free(certs.front().get());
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

#include "trust/trust_index.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <unordered_set>

#include <openssl/x509.h>

#include "text/ascii.hpp"

namespace tallimo::trust {

namespace {

constexpr std::string_view beginMarker = "-----BEGIN ";
constexpr std::string_view endMarker = "-----END ";
constexpr std::string_view dashes = "-----";

// The value of each base64 digit; notBase64 for every other byte.
constexpr std::uint8_t notBase64 = 0xFF;
constexpr std::array<std::uint8_t, 256> MakeBase64Table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(notBase64);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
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
    const std::uint8_t v = base64Table[static_cast<unsigned char>(c)];
    if (v == notBase64) {
      if (text::IsAsciiSpace(c)) continue;
      // "=" stands for the last one or two sextets of the final group only.
      if (c != '=' || sextets < 2 || (padding == 1 && sextets != 3) || padding == 2)
        return std::nullopt;
      ++padding;
    } else if (padding > 0) {
      return std::nullopt;  // data after padding
    }
    group = (group << 6) | (v == notBase64 ? 0U : v);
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

// The label of `line` (without its line feed) when it is `marker`, the label and five dashes,
// white space after them aside.
std::optional<std::string_view> MarkerLabel(std::string_view line, std::string_view marker) {
  if (!line.starts_with(marker)) return std::nullopt;
  line = text::TrimAsciiSpaceRight(line.substr(marker.size()));
  if (!line.ends_with(dashes)) return std::nullopt;
  return line.substr(0, line.size() - dashes.size());
}

// Where the block whose BEGIN line ends at `bodyStart` ends: the start of its END line and the
// position after that line. None when another BEGIN line or an END line of another label comes
// first, or no END line at all.
struct BlockEnd {
  std::size_t BodyEnd;
  std::size_t After;
};
std::optional<BlockEnd> FindBlockEnd(std::string_view pem, std::size_t bodyStart,
                                     std::string_view label) {
  for (std::size_t at = bodyStart; at < pem.size();) {
    const std::size_t lineEnd = std::min(pem.find('\n', at), pem.size());
    const std::string_view line = pem.substr(at, lineEnd - at);
    if (line.starts_with(beginMarker)) return std::nullopt;
    if (auto end = MarkerLabel(line, endMarker)) {
      if (*end != label) return std::nullopt;
      return BlockEnd{at, std::min(lineEnd + 1, pem.size())};
    }
    at = lineEnd + 1;
  }
  return std::nullopt;
}

// Appends the ASCII letters and digits of a string value, in lower case, to `out`. The value
// is read in code units of `unit` bytes, big-endian (BMPString 2, UniversalString 4).
void AppendLooseText(std::string& out, std::string_view text, std::size_t unit) {
  for (std::size_t i = 0; i + unit <= text.size(); i += unit) {
    std::uint32_t c = 0;
    for (std::size_t k = 0; k < unit; ++k) c = (c << 8) | static_cast<unsigned char>(text[i + k]);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += static_cast<char>(c);
  }
}

// The key of one AttributeTypeAndValue: the type's DER, then "S" and the value's loose text
// for a string type, or "R" and the value's whole DER, compared byte for byte. None when the
// element is no such pair.
std::optional<std::string> AttributeKey(const DerElement& ava) {
  if (ava.Tag != 0x30) return std::nullopt;
  std::string_view fields = ava.Contents;
  auto type = ReadDer(fields);
  auto value = ReadDer(fields);
  if (!type || !value || type->Tag != 0x06) return std::nullopt;
  std::string key(type->Whole);
  if (IsCanonicalisedText(value->Tag)) {
    const std::size_t unit = value->Tag == 30 ? 2 : value->Tag == 28 ? 4 : 1;
    key += 'S';
    AppendLooseText(key, value->Contents, unit);
  } else {
    key += 'R';
    key += value->Whole;
  }
  return key;
}

// Appends the key of one RDN to `key`: its values' keys in sorted order, each after its
// length, and a "/"; nothing for an RDN without values. False when the element is no RDN.
bool AppendRdnKey(std::string& key, const DerElement& rdn) {
  if (rdn.Tag != 0x31) return false;
  std::vector<std::string> values;
  std::string_view avas = rdn.Contents;
  while (!avas.empty()) {
    auto ava = ReadDer(avas);
    if (!ava) return false;
    auto value = AttributeKey(*ava);
    if (!value) return false;
    values.push_back(std::move(*value));
  }
  if (values.empty()) return true;
  std::sort(values.begin(), values.end());
  for (const std::string& v : values) {
    key += std::to_string(v.size());
    key += ':';
    key += v;
  }
  key += '/';
  return true;
}

}  // namespace

std::vector<std::string> CertificateBlocks(std::string_view pemText) {
  std::vector<std::string> blocks;
  std::size_t pos = 0;
  while (pos < pemText.size()) {
    const std::size_t begin = pemText.find(beginMarker, pos);
    if (begin == std::string_view::npos) break;
    const std::size_t lineEnd = std::min(pemText.find('\n', begin), pemText.size());
    pos = lineEnd + 1;  // a BEGIN line that starts no block is passed over alone
    if (begin != 0 && pemText[begin - 1] != '\n') continue;  // a marker starts a line
    auto label = MarkerLabel(pemText.substr(begin, lineEnd - begin), beginMarker);
    if (!label) continue;
    auto end = FindBlockEnd(pemText, lineEnd + 1, *label);
    if (!end) continue;
    pos = end->After;

    if (*label != "CERTIFICATE") continue;
    const std::string_view inner = pemText.substr(lineEnd + 1, end->BodyEnd - (lineEnd + 1));
    const std::string_view firstLine = inner.substr(0, inner.find('\n'));
    if (firstLine.find(':') != std::string_view::npos) continue;  // PEM header lines
    if (auto der = DecodeBase64(inner)) blocks.push_back(std::move(*der));
  }
  return blocks;
}

X509Ptr ParseWholeCertificate(std::string_view der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  if (cert != nullptr && p != reinterpret_cast<const unsigned char*>(der.data() + der.size())) {
    cert.reset();  // trailing bytes: not a DER certificate
  }
  return cert;
}

OwnedTrustTables IndexCertificates(std::string_view pemText) {
  OwnedTrustTables index;
  const std::vector<std::string> blocks = CertificateBlocks(pemText);
  std::unordered_set<std::string_view> seen;
  for (const std::string& der : blocks) {
    // OpenSSL's parser takes some encodings the slice refuses (a SEQUENCE tag without its
    // constructed bit); such a block is kept, unkeyed, exactly when it parses in full.
    auto subject = SliceSubject(der);
    if (!subject && ParseWholeCertificate(der) == nullptr) continue;  // cannot be a certificate
    constexpr std::size_t limit = std::numeric_limits<std::uint32_t>::max();
    if (der.size() > limit - index.Der.size()) break;  // beyond what the offsets can hold
    if (!seen.insert(der).second) continue;

    const auto position = static_cast<std::uint32_t>(index.Roots.size());
    TrustRoot root{static_cast<std::uint32_t>(index.Der.size()),
                   static_cast<std::uint32_t>(der.size()),
                   0,
                   0,
                   0,
                   0};
    std::optional<std::string> key;
    if (subject) {
      root.SubjectOffset = static_cast<std::uint32_t>(subject->data() - der.data());
      root.SubjectSize = static_cast<std::uint32_t>(subject->size());
      key = LooseNameKey(*subject);
    }
    if (key && key->size() <= limit - index.Keys.size()) {
      root.KeyOffset = static_cast<std::uint32_t>(index.Keys.size());
      root.KeySize = static_cast<std::uint32_t>(key->size());
      index.Keys.insert(index.Keys.end(), key->begin(), key->end());
      index.ByKey.push_back(position);
    } else {
      index.Unkeyed.push_back(position);
    }
    index.Der.insert(index.Der.end(), der.begin(), der.end());
    index.Roots.push_back(root);
  }
  const TrustTablesView tables = index.View();
  std::stable_sort(index.ByKey.begin(), index.ByKey.end(), [&](std::uint32_t a, std::uint32_t b) {
    return tables.KeyOf(tables.Roots[a]) < tables.KeyOf(tables.Roots[b]);
  });
  return index;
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
    if (!rdn || !AppendRdnKey(key, *rdn)) return std::nullopt;
  }
  return key;
}

}  // namespace tallimo::trust

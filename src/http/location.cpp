#include "http/location.hpp"

#include <algorithm>
#include <cstddef>

#include <boost/url/parse.hpp>

#include "text/ascii.hpp"
#include "text/quoted.hpp"

namespace tallimo::http {
namespace {

namespace urls = boost::urls;
using text::IsAsciiAlpha;
using text::IsAsciiDigit;
using text::IsAsciiHexDigit;

// A Location value as [scheme ":"] ["//" authority] rest, the rest being path, query and
// fragment.
struct LocationParts {
  std::string_view Head;       // scheme and authority with their delimiters, as sent
  std::string_view Authority;  // without "//"
  bool HasAuthority = false;
  std::string_view Rest;
};

LocationParts SplitLocation(std::string_view value) {
  std::size_t pos = 0;
  if (!value.empty() && IsAsciiAlpha(value[0])) {
    std::size_t end = 1;
    while (end < value.size() && (IsAsciiAlpha(value[end]) || IsAsciiDigit(value[end]) ||
                                  value[end] == '+' || value[end] == '-' || value[end] == '.'))
      ++end;
    if (end < value.size() && value[end] == ':') pos = end + 1;
  }
  LocationParts parts;
  if (value.substr(pos).starts_with("//")) {
    const std::size_t end = std::min(value.find_first_of("/?#", pos + 2), value.size());
    parts.Authority = value.substr(pos + 2, end - pos - 2);
    parts.HasAuthority = true;
    pos = end;
  }
  parts.Head = value.substr(0, pos);
  parts.Rest = value.substr(pos);
  return parts;
}

// A port as a URL may name it: up to five digits, at most 65535 (an empty port is none).
bool IsPort(std::string_view port) {
  if (port.size() > 5 || !std::ranges::all_of(port, IsAsciiDigit)) return false;
  unsigned number = 0;
  for (char c : port) number = number * 10 + static_cast<unsigned>(c - '0');
  return number <= 65535;
}

}  // namespace

std::expected<std::string, std::string> ParseLocation(std::string_view value) {
  static constexpr std::string_view kept = "-._~!$&'()*+,;=:@/?";
  const LocationParts parts = SplitLocation(value);
  const std::string_view rest = parts.Rest;
  std::string lenient(parts.Head);
  if (parts.Head.empty() && !rest.starts_with('/') &&
      rest.substr(0, rest.find_first_of("/?#")).find(':') != std::string_view::npos) {
    lenient = "./";
  }
  // Whether rest[i] goes as it is; otherwise it is percent-encoded.
  bool inFragment = false;
  const auto asSent = [&rest, &inFragment](std::size_t i) {
    const char c = rest[i];
    const bool escape = c == '%' && i + 2 < rest.size() && IsAsciiHexDigit(rest[i + 1]) &&
                        IsAsciiHexDigit(rest[i + 2]);
    if (c == '#' && !inFragment) {
      inFragment = true;
      return true;
    }
    return escape || IsAsciiAlpha(c) || IsAsciiDigit(c) || kept.find(c) != std::string_view::npos;
  };
  // Sized first, then written: a Location can be megabytes, each byte taking three.
  std::size_t size = lenient.size();
  for (std::size_t i = 0; i < rest.size(); ++i) size += asSent(i) ? 1 : 3;
  lenient.reserve(size);
  inFragment = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (asSent(i)) {
      lenient += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      lenient += '%';
      lenient += text::upperHexDigits[byte >> 4];
      lenient += text::upperHexDigits[byte & 15];
    }
  }
  const auto invalidAuthority = [&parts] {
    return std::unexpected("invalid authority " + text::QuotedString(parts.Authority));
  };
  const auto reference = urls::parse_uri_reference(lenient);
  if (!reference) {
    if (parts.HasAuthority) return invalidAuthority();
    return std::unexpected(reference.error().message());
  }
  // Boost.URL reads "h:port/" as host "h", an empty port and the path "port/".
  const std::string_view path = reference->encoded_path();
  if (reference->has_authority() &&
      ((!path.empty() && !path.starts_with('/')) || !IsPort(reference->port()))) {
    return invalidAuthority();
  }
  return lenient;
}

namespace {

// Appends to `out` the segments of a path, `segments` being the path after its first '/',
// with its "." and ".." segments applied: a ".." drops the last segment appended after `root`,
// none past it. With `ends`, `segments` ends the path, and a last "." or ".." leaves a '/'.
void AppendSegments(std::string& out, std::size_t root, std::string_view segments, bool ends) {
  for (;;) {
    const std::size_t end = segments.find('/');
    const std::string_view segment = segments.substr(0, end);
    const bool last = ends && end == std::string_view::npos;
    if (segment == "." || segment == "..") {
      if (segment == "..") {
        const std::size_t slash = out.rfind('/');
        if (slash != std::string::npos && slash >= root) out.erase(slash);
      }
      if (last) out += '/';
    } else {
      out += '/';
      out += segment;
    }
    if (end == std::string_view::npos) return;
    segments.remove_prefix(end + 1);
  }
}

}  // namespace

std::string RemoveDotSegments(std::string_view path) {
  std::string out;
  if (path.empty()) return out;
  out.reserve(path.size());
  // A relative path (a reference with a scheme and no authority) goes as if it had a root.
  const bool rooted = path.starts_with('/');
  AppendSegments(out, 0, rooted ? path.substr(1) : path, true);
  if (!rooted) out.erase(0, 1);
  return out;
}

std::string ResolveReference(const urls::url_view& base, const urls::url_view& reference) {
  // The authority comes from the reference when it has a scheme or an authority of its own.
  const bool own = reference.has_scheme() || reference.has_authority();
  const urls::url_view& authorityFrom = own ? reference : base;
  const std::string_view scheme = reference.has_scheme() ? reference.scheme() : base.scheme();
  const std::string_view authority = authorityFrom.encoded_authority();
  const std::string_view path = reference.encoded_path();
  bool hasQuery = reference.has_query();
  std::string_view query = reference.encoded_query();
  if (!own && path.empty() && !hasQuery) {
    hasQuery = base.has_query();
    query = base.encoded_query();
  }

  // Written in one string of its final size at most: a Location can be megabytes.
  std::string target;
  target.reserve(scheme.size() + authority.size() + base.encoded_path().size() + path.size() +
                 query.size() + 5);
  target.append(scheme).append(":");
  if (authorityFrom.has_authority()) target.append("//").append(authority);
  const std::size_t root = target.size();
  if (path.starts_with('/')) {
    AppendSegments(target, root, path.substr(1), true);
  } else if (own) {
    target += RemoveDotSegments(path);
  } else if (path.empty()) {
    target += base.encoded_path();
  } else {
    // Merged with the base path up to its last '/' (RFC 3986 §5.2.3): the base's segments
    // before that '/', then the reference's.
    const std::string_view basePath = base.encoded_path();
    const std::size_t slash = basePath.rfind('/');
    if (slash != std::string_view::npos && slash > 0)
      AppendSegments(target, root, basePath.substr(1, slash - 1), false);
    AppendSegments(target, root, path, true);
  }
  if (hasQuery) target.append("?").append(query);
  return target;
}

}  // namespace tallimo::http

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

std::expected<boost::urls::url, std::string> ParseLocation(std::string_view value) {
  static constexpr std::string_view kept = "-._~!$&'()*+,;=:@/?";
  static constexpr std::string_view hex = "0123456789ABCDEF";
  const LocationParts parts = SplitLocation(value);
  const std::string_view rest = parts.Rest;
  std::string lenient(parts.Head);
  if (parts.Head.empty() && !rest.starts_with('/') &&
      rest.substr(0, rest.find_first_of("/?#")).find(':') != std::string_view::npos) {
    lenient = "./";
  }
  bool inFragment = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    const bool escape = c == '%' && i + 2 < rest.size() && IsAsciiHexDigit(rest[i + 1]) &&
                        IsAsciiHexDigit(rest[i + 2]);
    if (c == '#' && !inFragment) {
      inFragment = true;
      lenient += c;
    } else if (escape || IsAsciiAlpha(c) || IsAsciiDigit(c) || kept.find(c) != kept.npos) {
      lenient += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      lenient += '%';
      lenient += hex[byte >> 4];
      lenient += hex[byte & 15];
    }
  }
  const auto invalidAuthority = [&parts] {
    return std::unexpected("invalid authority " + text::QuotedString(parts.Authority));
  };
  auto reference = urls::parse_uri_reference(lenient);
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
  return urls::url(*reference);
}

}  // namespace tallimo::http

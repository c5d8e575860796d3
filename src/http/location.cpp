#include "http/location.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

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

// What a Location value names, by its start: a URL of its own (a scheme or an authority), an
// absolute path, nothing but a query (or nothing at all), or a path relative to the base's.
enum class Reference { Own, AbsolutePath, EmptyPath, RelativePath };

Reference KindOf(const LocationParts& parts) {
  if (!parts.Head.empty()) return Reference::Own;
  if (parts.Rest.starts_with('/')) return Reference::AbsolutePath;
  if (parts.Rest.empty() || parts.Rest.starts_with('?')) return Reference::EmptyPath;
  return Reference::RelativePath;
}

// The parts of `value` that resolving it reads: the fragment left out.
LocationParts SplitWithoutFragment(std::string_view value) {
  LocationParts parts = SplitLocation(value);
  parts.Rest = parts.Rest.substr(0, parts.Rest.find('#'));
  return parts;
}

// Whether a relative path needs "./" in front: its first segment holds a ':' and would read as
// a scheme.
bool NeedsDotSlash(const LocationParts& parts) {
  const std::string_view rest = parts.Rest;
  return parts.Head.empty() && !rest.starts_with('/') &&
         rest.substr(0, rest.find_first_of("/?")).find(':') != std::string_view::npos;
}

// The bytes a URI reference holds as they are after its authority: letters, digits and
// "-._~!$&'()*+,;=:@/?". A table, since a Location of megabytes is read twice byte by byte.
constexpr std::array<bool, 256> keptBytes = [] {
  std::array<bool, 256> kept{};
  for (int c = 0; c < 256; ++c) {
    kept[c] = IsAsciiAlpha(static_cast<char>(c)) || IsAsciiDigit(static_cast<char>(c));
  }
  for (const char c : std::string_view("-._~!$&'()*+,;=:@/?"))
    kept[static_cast<unsigned char>(c)] = true;
  return kept;
}();

// Whether rest[i] goes as it is (a kept byte, or a '%' that starts an escape); otherwise it is
// percent-encoded. The rest holds no fragment.
bool GoesAsSent(std::string_view rest, std::size_t i) {
  const char c = rest[i];
  if (c == '%') {
    return i + 2 < rest.size() && IsAsciiHexDigit(rest[i + 1]) && IsAsciiHexDigit(rest[i + 2]);
  }
  return keptBytes[static_cast<unsigned char>(c)];
}

std::size_t EncodedSize(std::string_view rest) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < rest.size(); ++i) size += GoesAsSent(rest, i) ? 1 : 3;
  return size;
}

// Removes the "." and ".." segments of the path data[begin, end) in place (RFC 3986 §5.2.4)
// and returns its new end; the path only ever moves towards its start. A ".." at the root is
// dropped, and a last "." or ".." leaves a '/'. A rootless path (a reference with a scheme
// and no authority) is read as if it had a root, which is then left out.
std::size_t RemoveDotSegmentsInPlace(char* data, std::size_t begin, std::size_t end) {
  if (begin == end) return end;
  const bool rooted = data[begin] == '/';
  std::size_t read = rooted ? begin + 1 : begin;
  std::size_t write = begin;
  for (;;) {
    const auto stop =  // the end of this segment
        static_cast<std::size_t>(std::find(data + read, data + end, '/') - data);
    const std::string_view segment(data + read, stop - read);
    const bool last = stop == end;
    // Before a segment written after another, or after the root, goes its '/'.
    const bool slash = rooted || write > begin;
    if (segment == "." || segment == "..") {
      if (segment == "..") {
        // The last segment written goes, with the '/' before it.
        const std::string_view written(data + begin, write - begin);
        const std::size_t at = written.rfind('/');
        write = at == std::string_view::npos ? begin : begin + at;
      }
      if (last && (rooted || write > begin)) data[write++] = '/';
    } else {
      if (slash) data[write++] = '/';
      if (write != read) std::memmove(data + write, data + read, segment.size());
      write += segment.size();
    }
    if (last) return write;
    read = stop + 1;
  }
}

// Appends `rest` to `target`, each byte that may not go as it is percent-encoded; the bytes
// between go by the run.
void AppendEncoded(std::string& target, std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size()) {
    std::size_t run = i;
    while (run < rest.size() && GoesAsSent(rest, run)) ++run;
    target.append(rest.substr(i, run - i));
    if (run == rest.size()) return;
    const auto byte = static_cast<unsigned char>(rest[run]);
    target += '%';
    target += text::upperHexDigits[byte >> 4];
    target += text::upperHexDigits[byte & 15];
    i = run + 1;
  }
}

// Whether `reference`, the Location `parts` as written, parses as a URI reference; the cause
// when it does not. Its fragment is left out: written as the rest is, it would always parse.
std::expected<void, std::string> CheckReference(std::string_view reference,
                                                const LocationParts& parts) {
  const auto invalidAuthority = [&parts] {
    return std::unexpected("invalid authority " + text::QuotedString(parts.Authority));
  };
  const auto parsed = urls::parse_uri_reference(reference);
  if (!parsed) {
    if (parts.HasAuthority) return invalidAuthority();
    return std::unexpected(parsed.error().message());
  }
  // Boost.URL reads "h:port/" as host "h", an empty port and the path "port/".
  const std::string_view path = parsed->encoded_path();
  if (parsed->has_authority() &&
      ((!path.empty() && !path.starts_with('/')) || !IsPort(parsed->port()))) {
    return invalidAuthority();
  }
  return {};
}

}  // namespace

std::string_view WithoutFragment(std::string_view value) {
  const LocationParts parts = SplitWithoutFragment(value);
  return value.substr(0, parts.Head.size() + parts.Rest.size());
}

LocationPlan PlanLocation(const urls::url_view& base, std::string_view value) {
  const LocationParts parts = SplitWithoutFragment(value);
  const std::string_view buffer = base.buffer();
  const std::string_view path = base.encoded_path();
  LocationPlan plan;
  plan.BasePath = static_cast<std::size_t>(path.data() - buffer.data());
  switch (KindOf(parts)) {
    case Reference::Own:
      // A reference without a scheme takes the base's, which begins the base.
      plan.KeptBase = parts.Head.starts_with("//") ? base.scheme().size() + 1 : 0;
      break;
    case Reference::AbsolutePath:
      plan.KeptBase = plan.BasePath;
      break;
    case Reference::EmptyPath:
      // The base's path, and its query unless the reference brings one; never its fragment.
      if (parts.Rest.starts_with('?')) {
        plan.KeptBase = plan.BasePath + path.size();
      } else {
        plan.KeptBase =
            base.has_fragment()
                ? static_cast<std::size_t>(base.encoded_fragment().data() - 1 - buffer.data())
                : buffer.size();
      }
      break;
    case Reference::RelativePath: {
      // Merged with the base path up to its last '/' (RFC 3986 §5.2.3), or with a root.
      const std::size_t slash = path.rfind('/');
      plan.AddsSlash = slash == std::string_view::npos;
      plan.KeptBase = plan.BasePath + (plan.AddsSlash ? 0 : slash + 1);
      break;
    }
  }
  plan.Size = plan.KeptBase + (plan.AddsSlash ? 1 : 0) + parts.Head.size() +
              (NeedsDotSlash(parts) ? 2 : 0) + EncodedSize(parts.Rest);
  return plan;
}

std::expected<void, std::string> ResolveLocation(std::string& target, const LocationPlan& plan,
                                                 std::string_view value) {
  const LocationParts parts = SplitWithoutFragment(value);
  // Written at the final size: a Location can be megabytes, each byte taking three.
  target.reserve(plan.Size);
  if (plan.AddsSlash) target += '/';
  const std::size_t referenceAt = target.size();
  target += parts.Head;
  if (NeedsDotSlash(parts)) target += "./";
  AppendEncoded(target, parts.Rest);
  if (auto checked = CheckReference(std::string_view(target).substr(referenceAt), parts);
      !checked) {
    return checked;
  }
  // Dot segments go from the path the target gets from the reference, merged with the base's
  // when it is relative; a path taken from the base alone stays as it is.
  std::size_t pathAt = 0;
  switch (KindOf(parts)) {
    case Reference::Own:
      pathAt = referenceAt + parts.Head.size();
      break;
    case Reference::AbsolutePath:
      pathAt = referenceAt;
      break;
    case Reference::RelativePath:
      pathAt = plan.BasePath;
      break;
    case Reference::EmptyPath:
      return {};
  }
  const std::size_t pathEnd = std::min(target.find('?', pathAt), target.size());
  const std::size_t end = RemoveDotSegmentsInPlace(target.data(), pathAt, pathEnd);
  target.erase(end, pathEnd - end);
  return {};
}

std::expected<std::string, std::string> ResolveLocation(const urls::url_view& base,
                                                        std::string_view value) {
  const LocationPlan plan = PlanLocation(base, value);
  std::string target(base.buffer().substr(0, plan.KeptBase));
  if (auto resolved = ResolveLocation(target, plan, value); !resolved)
    return std::unexpected(std::move(resolved).error());
  return target;
}

}  // namespace tallimo::http

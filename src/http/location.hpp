// The HTTP/1.1 exchange (http/): the Location value of a redirect, read as a browser reads it and
// resolved as RFC 3986 resolves a reference: escapes stay as the server wrote them.
#ifndef TALLIMO_HTTP_LOCATION_HPP_
#define TALLIMO_HTTP_LOCATION_HPP_

#include <expected>
#include <string>
#include <string_view>

#include <boost/url/url_view.hpp>

namespace tallimo::http {

// The URI reference `value` names, as text. After the scheme and authority, every byte a URI
// reference may not hold there (a space, a control, a non-ASCII byte, a '%' that starts no
// escape, a second '#', ...) is percent-encoded, and a relative path whose first segment holds
// a ':' gets "./" in front so that the segment is no scheme. The scheme and authority are
// taken as sent. Fails with the cause: "invalid authority <quoted>" for an authority that does
// not parse, else the URL parser's message.
[[nodiscard]] std::expected<std::string, std::string> ParseLocation(std::string_view value);

// `path` with its "." and ".." segments removed (RFC 3986 §5.2.4); a ".." at the root is
// dropped. Escapes are not segments: "%2E%2E" stays.
[[nodiscard]] std::string RemoveDotSegments(std::string_view path);

// The absolute URL that the reference `reference` (as ParseLocation gives it) names from
// `base`, without its fragment (RFC 3986 §5.2.2, no normalisation: "%2F" and "%41" stay).
[[nodiscard]] std::string ResolveReference(const boost::urls::url_view& base,
                                           const boost::urls::url_view& reference);

}  // namespace tallimo::http

#endif  // TALLIMO_HTTP_LOCATION_HPP_

// The Location value of a redirect, read as a browser reads it.
#ifndef TALLIMO_HTTP_LOCATION_HPP_
#define TALLIMO_HTTP_LOCATION_HPP_

#include <expected>
#include <string>
#include <string_view>

#include <boost/url/url.hpp>

namespace tallimo::http {

// The URI reference `value` names. After the scheme and authority, every byte a URI reference
// may not hold there (a space, a control, a non-ASCII byte, a '%' that starts no escape, a
// second '#', ...) is percent-encoded, and a relative path whose first segment holds a ':'
// gets "./" in front so that the segment is no scheme. The scheme and authority are taken as
// sent. Fails with the cause: "invalid authority <quoted>" for an authority that does not
// parse, else the URL parser's message.
[[nodiscard]] std::expected<boost::urls::url, std::string> ParseLocation(std::string_view value);

}  // namespace tallimo::http

#endif  // TALLIMO_HTTP_LOCATION_HPP_

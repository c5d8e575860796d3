// The HTTP/1.1 exchange (http/): redirects: which responses are ones, what the next request
// keeps of the one before, and the URL a redirect leads to, resolved from its Location within
// maxRedirectUrlBytes.
#ifndef TALLIMO_HTTP_REDIRECTS_HPP_
#define TALLIMO_HTTP_REDIRECTS_HPP_

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/url/url_view.hpp>

#include "http/request.hpp"
#include "http/response.hpp"
#include "net/transport.hpp"

namespace tallimo::http {

// Whether a response of `status` redirects: 301, 302, 303, 307 and 308.
[[nodiscard]] bool IsRedirect(int status);

// Turns the request before into the next request of a redirect with `status`: 301, 302 and
// 303 drop the body and turn every method but GET and HEAD into GET; 307 and 308 keep both.
// Credentials (Authorization, Www-Authenticate, Cookie, Cookie2) stay with `firstHost`, the
// host they were meant for, when `nextHost` is another; every other entry follows.
void FollowRedirect(int status, std::string_view nextHost, std::string_view firstHost,
                    std::string& method, std::string& body, HeaderEntries& entries);

// Why a redirect leads nowhere: the URL the error names, already quoted, and the cause.
struct RedirectFailure {
  std::string QuotedUrl;
  std::string Cause;
};

// What the redirect `response` to the request for `base` leads to: the URL of the next
// request, closing `response` first (its body read when it is short, so that the connection
// can carry the next request), or none when it names no target (no Location, or an empty one
// or one of white space alone) and is the final response. `owned` is the string `base` views
// when the client made it (a redirect's target), else empty; it is used up. Without
// `mayFollow` (the exchange has made every request it may) a target fails as "stopped after 10
// redirects", the Location quoted. Other failures name `base`: the headers time-out once
// `deadline` has passed, before any step; redirectUrlTooLong; "failed to parse Location header
// <quoted>: <cause>".
//
// A Location of megabytes makes a target of up to three times its size, and the base can be
// such a target too. So the base is given up, or cut to the part the target keeps, before the
// target is written, and the Location (without its fragment) is copied out so that the
// response can go before: writing the target holds the Location and the target, and the
// base's part only where the target keeps a long one, never the base and the response too.
[[nodiscard]] std::expected<std::optional<std::string>, RedirectFailure> NextUrl(
    Response& response, const boost::urls::url_view& base, std::string& owned, bool mayFollow,
    net::Clock::time_point deadline);

}  // namespace tallimo::http

#endif  // TALLIMO_HTTP_REDIRECTS_HPP_

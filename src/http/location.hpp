// The HTTP/1.1 exchange (http/): the Location value of a redirect, read as a browser reads it and
// resolved as RFC 3986 resolves a reference: escapes stay as the server wrote them. The target
// is written once, in one string, so that a Location of megabytes is never held in more than
// that string and the value itself.
#ifndef TALLIMO_HTTP_LOCATION_HPP_
#define TALLIMO_HTTP_LOCATION_HPP_

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <boost/url/url_view.hpp>

namespace tallimo::http {

// How the target of a Location value is made from the URL of the request it redirects.
struct LocationPlan {
  std::size_t KeptBase = 0;  // the target begins with the first KeptBase bytes of the base
  std::size_t BasePath = 0;  // where the base's path begins in them
  std::size_t Size = 0;      // the target's length at most: dot segments can only shorten it
  bool AddsSlash = false;    // the base's path is empty and the reference merges with it
};

// The plan for resolving the Location `value` against `base`, from the lengths alone.
[[nodiscard]] LocationPlan PlanLocation(const boost::urls::url_view& base, std::string_view value);

// Completes `target`, which holds the first `plan.KeptBase` bytes of the base that `plan` was
// made for (a copy, or the base's own string cut to them), into the absolute URL that
// `value` names, without its fragment (RFC 3986 §5.2.2, no normalisation: "%2F" and "%41"
// stay, dot segments go). The value is read as a browser reads it: after the scheme and
// authority, every byte a URI reference may not hold there (a space, a control, a non-ASCII
// byte, a '%' that starts no escape, ...) is percent-encoded, and a relative path whose first
// segment holds a ':' gets "./" in front so that the segment is no scheme; the scheme and
// authority are taken as sent. Fails with the cause: "invalid authority <quoted>" for an
// authority that does not parse, else the URL parser's message; `target` is then unspecified.
[[nodiscard]] std::expected<void, std::string> ResolveLocation(std::string& target,
                                                               const LocationPlan& plan,
                                                               std::string_view value);

// PlanLocation and ResolveLocation in one, the target a string of its own.
[[nodiscard]] std::expected<std::string, std::string> ResolveLocation(
    const boost::urls::url_view& base, std::string_view value);

// The Location value without its fragment: all that resolving it reads.
[[nodiscard]] std::string_view WithoutFragment(std::string_view value);

}  // namespace tallimo::http

#endif  // TALLIMO_HTTP_LOCATION_HPP_

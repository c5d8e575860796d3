// The connection (net/): the host's trailing-dot rule, one for the lookup and the TLS set-up.
// "name." is the absolute form of "name": looked up without search domains, and found in the
// hosts file, presented in SNI and checked against the certificate without the dot.
#ifndef TALLIMO_NET_HOST_NAME_HPP_
#define TALLIMO_NET_HOST_NAME_HPP_

#include <string_view>

namespace tallimo::net {

// Whether `host` is written as an absolute name, with a trailing dot ("localhost."). A lone
// "." is not one.
[[nodiscard]] constexpr bool IsAbsoluteName(std::string_view host) {
  return host.size() > 1 && host.ends_with('.');
}

// `host` without the one trailing dot of an absolute name (RFC 6066, section 3: SNI carries
// none); any other name as it is.
[[nodiscard]] constexpr std::string_view WithoutTrailingDot(std::string_view host) {
  return IsAbsoluteName(host) ? host.substr(0, host.size() - 1) : host;
}

}  // namespace tallimo::net

#endif  // TALLIMO_NET_HOST_NAME_HPP_

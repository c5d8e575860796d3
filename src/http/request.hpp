// The HTTP/1.1 exchange (http/): a request of the HTTPS client: its header entries, their checks,
// and the bytes it is sent as.
#ifndef TALLIMO_HTTP_REQUEST_HPP_
#define TALLIMO_HTTP_REQUEST_HPP_

#include <cstddef>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <boost/url/url.hpp>

#include "text/error.hpp"

namespace tallimo::http {

using text::Error;

// `name` with its first letter and every letter after a hyphen in upper case, all others lower.
[[nodiscard]] std::string CanonicalHeaderName(std::string_view name);

// Header entries of a request, keyed by canonical name and kept in ascending byte order.
class HeaderEntries {
 public:
  // Replaces any earlier values under the canonical form of `name` with `value`.
  void Set(std::string_view name, std::string_view value);
  // Adds `value` after any earlier values under the canonical form of `name`.
  void Add(std::string_view name, std::string_view value);
  // Removes every value under `name` (any letter case).
  void Remove(std::string_view name);
  // The values under `name` (any letter case), or null.
  [[nodiscard]] const std::vector<std::string>* Find(std::string_view name) const;
  [[nodiscard]] const std::map<std::string, std::vector<std::string>>& All() const {
    return entries_;
  }

 private:
  std::map<std::string, std::vector<std::string>> entries_;
};

// One request: an absolute https URL, parsed once, its header entries and an optional body.
struct Request {
  std::string Method = "GET";
  boost::urls::url Url;  // its text, as given, is Url.buffer()
  HeaderEntries Header;
  std::string Body;
};

// A request for `url`. Fails with the URL parser's message when `url` is not an absolute URL.
[[nodiscard]] std::expected<Request, Error> NewRequest(std::string_view method,
                                                       std::string_view url, std::string body = {});

// Checks the entries the client writes as given: every name a token, no value with a line
// break or NUL, which would split the request.
[[nodiscard]] std::expected<void, Error> CheckEntries(const HeaderEntries& entries);

// A request as it goes on the wire: the bytes, in order, of Head, Target and Tail. A short
// target is copied into Head and Target is empty; a long one (a redirect's Location can make
// one of megabytes) is a view into the caller's URL, which must outlive the request.
struct WireRequest {
  std::string Head;
  std::string_view Target;
  std::string Tail;
  // Whether the client asked for a gzip body itself, and so decodes it.
  bool AddsGzip = false;
};

// Targets longer than this are sent from the URL itself instead of a copy.
inline constexpr std::size_t copiedTargetBytes = 16 * 1024;

// The bytes of `method` for request target `target` (path and query; a '/' is put in front
// of one that does not begin with it, as for a URL with an empty path) on `hostAndPort`: the
// request line, then Host, User-Agent (the first value) and Content-Length, then the other
// entries in the order of their names, then Accept-Encoding when the client adds it, and the
// body. Entries the client writes itself, or must not send, are left out.
[[nodiscard]] WireRequest SerializeRequest(std::string_view method, std::string_view target,
                                           std::string_view hostAndPort,
                                           const HeaderEntries& entries, std::string_view body);

}  // namespace tallimo::http

#endif  // TALLIMO_HTTP_REQUEST_HPP_

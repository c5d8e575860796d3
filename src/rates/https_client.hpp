// The process-wide HTTPS client: HTTP/1.1 over TLS with its own trust anchors and one time
// limit for a whole exchange, redirects and body included.
#ifndef TALLIMO_RATES_HTTPS_CLIENT_HPP_
#define TALLIMO_RATES_HTTPS_CLIENT_HPP_

#include <chrono>
#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rates/error.hpp"
#include "rates/trust_pool.hpp"

namespace tallimo::rates {

// Time limit for a whole exchange: resolve, connect, handshake, redirects and body.
inline constexpr std::chrono::seconds clientTimeout{5};
// Largest answer header block accepted, in bytes.
inline constexpr std::size_t maxHeaderBlockBytes = 10485760;
// Largest body handed to the caller, after decoding: a small gzip body can inflate to gigabytes.
inline constexpr std::size_t maxBodyBytes = 64 * 1024 * 1024;
// Requests made for one exchange at most, the first one and its redirects.
inline constexpr int maxRequests = 10;
// Idle connections kept per host for later requests.
inline constexpr std::size_t maxIdlePerHost = 2;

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
  [[nodiscard]] const std::map<std::string, std::vector<std::string>>& All() const { return entries_; }

 private:
  std::map<std::string, std::vector<std::string>> entries_;
};

// One request: an absolute https URL, its header entries and an optional body.
struct Request {
  std::string Method = "GET";
  std::string Url;
  HeaderEntries Header;
  std::string Body;
};

// A request for `url`. Fails with the URL parser's message when `url` is not an absolute URL.
[[nodiscard]] std::expected<Request, Error> NewRequest(std::string_view method, std::string_view url,
                                                       std::string body = {});

// One header field of an answer, as received.
struct HeaderField {
  std::string Name;
  std::string Value;
};

class Transport;

// An answer whose header block has arrived. The body is read on the caller's thread, still
// under the exchange's time limit. Closing (also on destruction) keeps the connection for a
// later request when the body was read to its end, and drops it otherwise.
class Response {
 public:
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  [[nodiscard]] int Status() const { return status_; }
  // Header fields in the order received; without Content-Encoding and Content-Length when the
  // client decodes a gzip body.
  [[nodiscard]] const std::vector<HeaderField>& Fields() const { return fields_; }
  // The first value of field `name` (any letter case).
  [[nodiscard]] std::optional<std::string_view> Field(std::string_view name) const;

  // Reads the rest of the body, decoded when the client asked for gzip. Errors carry no
  // method-and-URL prefix: "unexpected EOF" for a body cut short, the body time-limit text,
  // the decompressor's message, or the size cap.
  [[nodiscard]] std::expected<std::string, Error> ReadAll();
  // Reads and discards at most `limit` bytes of the body; true when the body ended within them.
  bool Discard(std::size_t limit);
  void Close();

  struct Body;

 private:
  friend class HttpsClient;
  Response(int status, std::vector<HeaderField> fields, std::unique_ptr<Body> body);

  int status_ = 0;
  std::vector<HeaderField> fields_;
  std::unique_ptr<Body> body_;
};

// Sends requests over HTTPS trusting only a given pool.
//
// Example:
//   auto request = NewRequest("POST", url);
//   request->Header.Set("Accept", "*/*");
//   auto response = httpsClient.Send(*request);
//   if (!response) return std::unexpected(response.error());
//   auto body = response->ReadAll();
class HttpsClient {
 public:
  // A client without trust anchors: every handshake fails until SetTrust.
  explicit HttpsClient(std::chrono::nanoseconds timeout = clientTimeout);
  // A client that trusts `trust` and nothing else.
  explicit HttpsClient(std::shared_ptr<const TrustPool> trust,
                       std::chrono::nanoseconds timeout = clientTimeout);
  ~HttpsClient();
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;

  // Installs a fresh transport that trusts `trust` and nothing else; the time limit stays.
  void SetTrust(std::shared_ptr<const TrustPool> trust);

  // Sends `request`, follows redirects, and returns once the final answer's header block has
  // arrived. Errors read "Post \"<url>\": <cause>" with the request's method word.
  [[nodiscard]] std::expected<Response, Error> Send(const Request& request);

 private:
  std::chrono::nanoseconds timeout_;
  std::shared_ptr<Transport> transport_;
};

// The one HTTPS client of the process; SetupClient gives it the trust of `rootBundle`.
extern HttpsClient httpsClient;

}  // namespace tallimo::rates

#endif  // TALLIMO_RATES_HTTPS_CLIENT_HPP_

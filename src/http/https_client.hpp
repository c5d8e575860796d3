// The HTTP/1.1 exchange (http/): the HTTPS client: HTTP/1.1 over TLS with its own trust anchors and
// one time limit for a whole exchange, redirects and body included.
#ifndef TALLIMO_HTTP_HTTPS_CLIENT_HPP_
#define TALLIMO_HTTP_HTTPS_CLIENT_HPP_

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>

#include "http/request.hpp"
#include "http/response.hpp"
#include "text/error.hpp"
#include "trust/trust_pool.hpp"

namespace tallimo::net {
class Transport;
}  // namespace tallimo::net

namespace tallimo::http {

using text::Error;

// Time limit for a whole exchange: resolve, connect, handshake, redirects and body.
inline constexpr std::chrono::seconds clientTimeout{5};
// Requests made for one exchange at most, the first one and its redirects.
inline constexpr int maxRequests = 10;

// Sends requests over HTTPS trusting only a given pool.
//
// Example:
//   auto request = NewRequest("POST", url);
//   request->Header.Set("Accept", "*/*");
//   auto response = client.Send(*request);
//   if (!response) return std::unexpected(response.error());
//   auto body = response->ReadAll();
class HttpsClient {
 public:
  // A client without trust anchors: every handshake fails until SetTrust.
  explicit HttpsClient(std::chrono::nanoseconds timeout = clientTimeout);
  // A client that trusts `trust` and nothing else.
  explicit HttpsClient(std::shared_ptr<const trust::TrustPool> trust,
                       std::chrono::nanoseconds timeout = clientTimeout);
  ~HttpsClient();
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;

  // Installs a fresh transport that trusts `trust` and nothing else; the time limit stays.
  void SetTrust(std::shared_ptr<const trust::TrustPool> trust);

  // Sends `request`, follows redirects, and returns once the final response's header block has
  // arrived. Errors read "Post \"<url>\": <cause>" with the request's method word.
  [[nodiscard]] std::expected<Response, Error> Send(const Request& request);

 private:
  std::chrono::nanoseconds timeout_;
  std::shared_ptr<net::Transport> transport_;
};

}  // namespace tallimo::http

#endif  // TALLIMO_HTTP_HTTPS_CLIENT_HPP_

// The connection (net/): the HTTPS client's transport: TLS connections dialled with every check on
// (the host looked up in-process, its addresses raced), the connections kept idle between requests,
// and the wait for each network step under the exchange's deadline.
#ifndef TALLIMO_NET_TRANSPORT_HPP_
#define TALLIMO_NET_TRANSPORT_HPP_

#include <chrono>
#include <cstddef>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/system/error_code.hpp>
#include <boost/url/url_view.hpp>

#include "net/resolver.hpp"
#include "text/error.hpp"
#include "trust/trust_pool.hpp"

namespace tallimo::net {

using text::Error;

using Clock = std::chrono::steady_clock;

// Idle connections kept per host for later requests.
inline constexpr std::size_t maxIdlePerHost = 2;
// How long a connection attempt has before the next address is tried beside it (RFC 8305).
inline constexpr std::chrono::milliseconds connectionAttemptDelay{250};

// One TLS connection to a host, with its read buffer.
struct Connection {
  Connection(boost::asio::io_context& io, boost::asio::ssl::context& tls) : Stream(io, tls) {}
  boost::asio::ssl::stream<boost::asio::ip::tcp::socket> Stream;
  boost::beast::flat_buffer Buffer;
  std::string Key;          // ConnectionKey of its URL, for keeping it idle
  std::string VerifyCause;  // the first certificate check that failed, if any

  void Close() {
    boost::system::error_code ignored;
    Stream.lowest_layer().close(ignored);
  }
};

// "host:port" of `url`, port 443 when it names none: the key connections are kept under.
[[nodiscard]] std::string ConnectionKey(const boost::urls::url_view& url);

// `endpoints` in the order they are tried: the families alternate, beginning with the family
// of the first, each family keeping its own order (RFC 8305, section 4).
[[nodiscard]] Endpoints InterleaveFamilies(const Endpoints& endpoints);

// What an asynchronous step completed with: its own error, if any, and the bytes it moved.
struct Completion {
  boost::system::error_code Ec;
  std::size_t Bytes = 0;
};

// The completion handler Await gives a step; called as (ec) or (ec, bytes). It shares the
// result with the wait, and may outlive a wait that timed out.
class CompletionHandler {
 public:
  struct Pending {
    bool Done = false;
    Completion Result;
  };

  explicit CompletionHandler(std::shared_ptr<Pending> pending) : pending_(std::move(pending)) {}
  void operator()(boost::system::error_code ec, std::size_t bytes = 0) const {
    pending_->Done = true;
    pending_->Result = {ec, bytes};
  }

 private:
  std::shared_ptr<Pending> pending_;
};

// The transport a client installs with its trust: TLS configuration, event loop and kept
// connections. Used by one thread at a time.
class Transport {
 public:
  // A transport that trusts `pool` alone. A step of Dial or Connect that misses its deadline
  // fails with `timeoutCause`, the wording of the client that owns the transport.
  Transport(std::shared_ptr<const trust::TrustPool> pool, std::string timeoutCause);
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Starts a step with `start(handler)` and runs the event loop until the step completes or
  // `deadline` passes. On time-out calls `cancel` and fails with `timeoutCause`; otherwise
  // gives what the step completed with, its own failure included.
  template <class Start, class Cancel>
  [[nodiscard]] std::expected<Completion, Error> Await(Start&& start, Cancel&& cancel,
                                                       Clock::time_point deadline,
                                                       std::string_view timeoutCause);

  // Resolves, connects and completes the TLS handshake with every check on. Errors are the
  // cause alone: "lookup ...", "connect ...", "tls: ..." or the time-out. A host with a
  // trailing dot is looked up as an absolute name and presented (SNI, certificate check)
  // without the dot. Fails at once when the event loop could not be set up.
  [[nodiscard]] std::expected<std::unique_ptr<Connection>, Error> Dial(
      const boost::urls::url_view& url, Clock::time_point deadline);

  // Opens a TCP connection to one of `endpoints`, tried in InterleaveFamilies order: each
  // attempt gets `attemptDelay` before the next starts beside it, a failed one makes way for
  // the next at once, and the first to complete its handshake is kept while the others are
  // closed. Fails with "connect <hostAndPort>: " and the first address's cause, or the time-out.
  [[nodiscard]] std::expected<boost::asio::ip::tcp::socket, Error> Connect(
      const Endpoints& endpoints, std::string_view hostAndPort, Clock::time_point deadline,
      std::chrono::milliseconds attemptDelay = connectionAttemptDelay);

  // A kept connection to `key` that still looks usable, or null.
  [[nodiscard]] std::unique_ptr<Connection> TakeIdle(const std::string& key);
  // Keeps `connection` for a later request to its host, or closes it when enough are kept.
  void PutIdle(std::unique_ptr<Connection> connection);

 private:
  [[nodiscard]] std::expected<std::unique_ptr<Connection>, Error> DialSteps(
      const boost::urls::url_view& url, Clock::time_point deadline);
  boost::asio::ssl::context& TlsContext();
  [[nodiscard]] std::expected<Endpoints, Error> Resolve(const boost::urls::url_view& url,
                                                        Clock::time_point deadline);

  std::shared_ptr<const trust::TrustPool> pool_;
  std::string timeoutCause_;
  boost::asio::io_context io_;
  // After io_: its sockets and timer belong to the loop. Absent when the loop's descriptors
  // could not be made (too few descriptors, no memory); setupFailure_ then says why.
  std::optional<Resolver> resolver_;
  std::optional<Error> setupFailure_;
  std::optional<boost::asio::ssl::context> tls_;
  std::map<std::string, std::deque<std::unique_ptr<Connection>>> idle_;
};

template <class Start, class Cancel>
std::expected<Completion, Error> Transport::Await(Start&& start, Cancel&& cancel,
                                                  Clock::time_point deadline,
                                                  std::string_view timeoutCause) {
  auto pending = std::make_shared<CompletionHandler::Pending>();
  start(CompletionHandler(pending));
  io_.restart();
  while (!pending->Done && io_.run_one_until(deadline) != 0) {}
  if (pending->Done) return pending->Result;
  cancel();
  // Cancelled steps complete at once, and their handlers only touch `pending`.
  io_.restart();
  io_.poll();
  return std::unexpected(Error{std::string(timeoutCause)});
}

}  // namespace tallimo::net

#endif  // TALLIMO_NET_TRANSPORT_HPP_

#include "net/transport.hpp"

#include <poll.h>

#include <charconv>
#include <new>
#include <vector>

#include <openssl/err.h>
#include <openssl/opensslv.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>

#include "net/host_name.hpp"
#include "text/quoted.hpp"
#include "trust/certificate_errors.hpp"
#include "trust/host_constraints.hpp"

// The library's version, kept in the executable's .comment section (readelf -p .comment) beside
// the compiler's: which OpenSSL a shipped binary carries can be read off the file.
asm(".pushsection .comment\n.asciz \"" OPENSSL_VERSION_TEXT "\"\n.popsection");

namespace tallimo::net {
namespace {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
namespace urls = boost::urls;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Key-exchange groups in order of preference. A key share goes with each of the first two (the
// "*"), so a server without the hybrid group takes X25519 without a HelloRetryRequest.
constexpr const char* offeredGroups = "*X25519MLKEM768:*X25519:P-256:P-384:P-521";

bool IsIpLiteral(const urls::url_view& url) {
  return url.host_type() == urls::host_type::ipv4 || url.host_type() == urls::host_type::ipv6;
}

std::string PortOf(const urls::url_view& url) {
  return url.has_port() && !url.port().empty() ? std::string(url.port()) : "443";
}

// The connection attempts of one Connect, raced as RFC 8305 describes. Handlers hold the race,
// so it outlives a Connect that gave up at its deadline.
class AttemptRace : public std::enable_shared_from_this<AttemptRace> {
 public:
  AttemptRace(asio::io_context& io, Endpoints endpoints, std::chrono::milliseconds delay)
      : io_(io), endpoints_(std::move(endpoints)), delay_(delay), timer_(io) {}

  void Start(CompletionHandler done) {
    done_.emplace(std::move(done));
    StartNext();
  }
  // Closes every attempt; the race ends as cancelled.
  void Cancel() { Finish(asio::error::operation_aborted); }
  tcp::socket& Winner() { return winner_; }

 private:
  struct Attempt {
    explicit Attempt(asio::io_context& io) : Socket(io) {}
    tcp::socket Socket;
    std::size_t Index = 0;  // of its endpoint
  };

  void StartNext() {
    const unsigned generation = ++timerGeneration_;
    timer_.cancel();
    while (next_ < endpoints_.size()) {
      auto attempt = std::make_shared<Attempt>(io_);
      attempt->Index = next_++;
      const tcp::endpoint& endpoint = endpoints_[attempt->Index];
      error_code ec;
      attempt->Socket.open(endpoint.protocol(), ec);  // fails where the family is missing
      if (ec) {
        NoteFailure(*attempt, ec);
        continue;
      }
      attempts_.push_back(attempt);
      attempt->Socket.async_connect(endpoint, [self = shared_from_this(), attempt](error_code e) {
        self->OnConnected(attempt, e);
      });
      if (next_ < endpoints_.size()) {
        timer_.expires_after(delay_);
        timer_.async_wait([self = shared_from_this(), generation](error_code e) {
          if (!e && !self->finished_ && generation == self->timerGeneration_) self->StartNext();
        });
      }
      return;
    }
    if (attempts_.empty()) Finish(firstFailure_);
  }

  void OnConnected(const std::shared_ptr<Attempt>& attempt, error_code ec) {
    if (finished_) return;
    std::erase(attempts_, attempt);
    if (!ec) {
      winner_ = std::move(attempt->Socket);
      Finish({});
      return;
    }
    NoteFailure(*attempt, ec);
    StartNext();
  }

  // The cause reported when all fail: that of the most preferred address.
  void NoteFailure(const Attempt& attempt, error_code ec) {
    if (!firstFailure_ || attempt.Index < firstFailureIndex_) {
      firstFailure_ = ec;
      firstFailureIndex_ = attempt.Index;
    }
  }

  void Finish(error_code ec) {
    if (finished_) return;
    finished_ = true;
    ++timerGeneration_;
    timer_.cancel();
    for (auto& attempt : attempts_) {
      error_code ignored;
      attempt->Socket.close(ignored);
    }
    attempts_.clear();
    if (done_) (*done_)(ec);
  }

  asio::io_context& io_;
  Endpoints endpoints_;
  std::chrono::milliseconds delay_;
  asio::steady_timer timer_;
  unsigned timerGeneration_ = 0;
  std::size_t next_ = 0;
  std::vector<std::shared_ptr<Attempt>> attempts_;  // started and still pending
  error_code firstFailure_ = asio::error::host_not_found;
  std::size_t firstFailureIndex_ = static_cast<std::size_t>(-1);
  std::optional<CompletionHandler> done_;
  bool finished_ = false;
  tcp::socket winner_{io_};
};

}  // namespace

std::string ConnectionKey(const urls::url_view& url) {
  return url.host_address() + ":" + PortOf(url);
}

Endpoints InterleaveFamilies(const Endpoints& endpoints) {
  if (endpoints.empty()) return {};
  const bool firstIsV6 = endpoints.front().address().is_v6();
  Endpoints first;
  Endpoints other;
  for (const auto& e : endpoints) (e.address().is_v6() == firstIsV6 ? first : other).push_back(e);
  Endpoints order;
  order.reserve(endpoints.size());
  for (std::size_t i = 0; i < first.size() || i < other.size(); ++i) {
    if (i < first.size()) order.push_back(first[i]);
    if (i < other.size()) order.push_back(other[i]);
  }
  return order;
}

Transport::Transport(std::shared_ptr<const trust::TrustPool> pool, std::string timeoutCause)
    : pool_(std::move(pool)), timeoutCause_(std::move(timeoutCause)) {
  // The I/O services (event loop, socket and timer services) are made here, once, rather than
  // inside the first exchange's time limit. They need descriptors of their own (epoll, its
  // wake-up, its timer); without them every dial fails with the reason instead.
  try {
    tcp::socket socket(io_);
    resolver_.emplace(io_);
  } catch (const boost::system::system_error& e) {
    setupFailure_ = Error{"cannot set up the event loop: " + e.code().message()};
  } catch (const std::bad_alloc&) {
    setupFailure_ = Error{"cannot set up the event loop: out of memory"};
  }
}

Transport::~Transport() {
  for (auto& [key, connections] : idle_) {
    for (auto& c : connections) c->Close();
  }
  idle_.clear();
}

// The TLS configuration, made on first use: a run that sends nothing (the about block)
// never pays for the library's algorithm fetching.
ssl::context& Transport::TlsContext() {
  if (tls_) return *tls_;
  // TLS behaviour is the program's own: no system or OPENSSL_CONF configuration file may
  // change versions, groups or ciphers, or load modules.
  OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
  tls_.emplace(ssl::context::tls_client);
  SSL_CTX* ctx = tls_->native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
  // Every handshake is a full one: no tickets, no session cache.
  SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  // The library is always the project's own 3.5 build (cmake/libraries.cmake), which has every
  // one of these groups, so the list cannot be refused.
  SSL_CTX_set1_groups_list(ctx, offeredGroups);
  // The pool is the only trust; the default paths (and SSL_CERT_FILE/SSL_CERT_DIR) are never
  // loaded.
  SSL_CTX_set_cert_store(ctx, pool_->NewStore().release());  // the context takes the store
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  // The chain as the library verifies it, then the host against the CAs' name constraints.
  SSL_CTX_set_cert_verify_callback(ctx, trust::VerifyChainForHost, nullptr);
  return *tls_;
}

std::expected<Endpoints, Error> Transport::Resolve(const urls::url_view& url,
                                                   Clock::time_point deadline) {
  const std::string host = url.host_address();
  const std::string portText = PortOf(url);
  std::uint16_t port = 0;
  const char* end = portText.data() + portText.size();
  if (auto [stop, ec] = std::from_chars(portText.data(), end, port);
      ec != std::errc() || stop != end)
    return std::unexpected(Error{"invalid port " + text::EscapedText(portText)});
  if (IsIpLiteral(url)) {
    error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (!ec) return Endpoints{tcp::endpoint(address, port)};
  }

  auto endpoints = std::make_shared<Endpoints>();
  auto resolved = Await(
      [&](const CompletionHandler& done) {
        resolver_->AsyncResolve(host, port,
                                [done, endpoints](const error_code& ec, Endpoints found) {
                                  *endpoints = std::move(found);
                                  done(ec);
                                });
        // While the name servers answer, make the TLS configuration.
        TlsContext();
      },
      [&] { resolver_->Cancel(); }, deadline, timeoutCause_);
  if (!resolved) return std::unexpected(std::move(resolved).error());
  if (resolved->Ec) {
    return std::unexpected(
        Error{"lookup " + text::EscapedText(host) + ": " + resolved->Ec.message()});
  }
  return std::move(*endpoints);
}

std::expected<tcp::socket, Error> Transport::Connect(const Endpoints& endpoints,
                                                     std::string_view hostAndPort,
                                                     Clock::time_point deadline,
                                                     std::chrono::milliseconds attemptDelay) {
  auto race = std::make_shared<AttemptRace>(io_, InterleaveFamilies(endpoints), attemptDelay);
  auto connected = Await([&](CompletionHandler done) { race->Start(std::move(done)); },
                         [&] { race->Cancel(); }, deadline, timeoutCause_);
  if (!connected) return std::unexpected(std::move(connected).error());
  if (connected->Ec) {
    return std::unexpected(
        Error{"connect " + text::EscapedText(hostAndPort) + ": " + connected->Ec.message()});
  }
  return std::move(race->Winner());
}

std::expected<std::unique_ptr<Connection>, Error> Transport::Dial(const urls::url_view& url,
                                                                  Clock::time_point deadline) {
  if (setupFailure_) return std::unexpected(*setupFailure_);
  // The library's objects throw when they cannot be made (no memory, no descriptor for a
  // timer); such a dial fails like any other.
  try {
    return DialSteps(url, deadline);
  } catch (const boost::system::system_error& e) {
    return std::unexpected(Error{"dial: " + e.code().message()});
  } catch (const std::bad_alloc&) {
    return std::unexpected(Error{"dial: out of memory"});
  }
}

std::expected<std::unique_ptr<Connection>, Error> Transport::DialSteps(const urls::url_view& url,
                                                                       Clock::time_point deadline) {
  // The name the server is asked for and checked against: an absolute name without its dot.
  std::string host = url.host_address();
  if (!IsIpLiteral(url)) host.resize(WithoutTrailingDot(host).size());
  auto endpoints = Resolve(url, deadline);
  if (!endpoints) return std::unexpected(std::move(endpoints).error());
  auto socket = Connect(*endpoints, url.encoded_host_and_port(), deadline);
  if (!socket) return std::unexpected(std::move(socket).error());

  auto conn = std::make_unique<Connection>(io_, TlsContext());
  conn->Key = ConnectionKey(url);
  conn->Stream.next_layer() = std::move(*socket);
  // The request follows the handshake's last flight at once; waiting for that flight's
  // acknowledgement (Nagle) would cost a delayed-ACK interval on every exchange.
  error_code ignored;
  conn->Stream.lowest_layer().set_option(tcp::no_delay(true), ignored);

  SSL* ssl = conn->Stream.native_handle();
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  if (IsIpLiteral(url)) {
    X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());  // no SNI for an address
  } else {
    SSL_set_tlsext_host_name(ssl, host.c_str());
    // Only subjectAltName names a host; the subject's common name never does.
    X509_VERIFY_PARAM_set_hostflags(
        param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
  }
  Connection* raw = conn.get();
  const trust::TrustPool* pool = pool_.get();
  (void)pool->TakeLookupFailure();
  conn->Stream.set_verify_callback([raw, pool, host](bool preverified, ssl::verify_context& vc) {
    if (preverified || !raw->VerifyCause.empty()) return preverified;
    X509_STORE_CTX* ctx = vc.native_handle();
    try {
      // An issuer that could not be looked up for want of memory is not an unknown one.
      raw->VerifyCause = pool->TakeLookupFailure()
                             ? "x509: out of memory while looking up the issuer"
                             : trust::VerifyCause(X509_STORE_CTX_get_error(ctx),
                                                  X509_STORE_CTX_get_current_cert(ctx),
                                                  X509_STORE_CTX_get0_cert(ctx),
                                                  X509_STORE_CTX_get0_chain(ctx), host);
    } catch (const std::bad_alloc&) {
      // Nothing may unwind through OpenSSL; the handshake fails with the library's cause.
    }
    return false;
  });

  auto shaken = Await(
      [&](CompletionHandler done) { conn->Stream.async_handshake(ssl::stream_base::client, done); },
      [&] { conn->Close(); }, deadline, timeoutCause_);
  if (!shaken) return std::unexpected(std::move(shaken).error());
  if (!conn->VerifyCause.empty()) {
    return std::unexpected(Error{"tls: failed to verify certificate: " + conn->VerifyCause});
  }
  if (shaken->Ec) return std::unexpected(Error{"tls: handshake failed: " + shaken->Ec.message()});
  return conn;
}

std::unique_ptr<Connection> Transport::TakeIdle(const std::string& key) {
  auto found = idle_.find(key);
  while (found != idle_.end() && !found->second.empty()) {
    std::unique_ptr<Connection> c = std::move(found->second.back());
    found->second.pop_back();
    // An idle connection has nothing to say: readable means closed by the peer or broken.
    pollfd p{c->Stream.lowest_layer().native_handle(), POLLIN, 0};
    if (c->Buffer.size() == 0 && ::poll(&p, 1, 0) == 0) return c;
    c->Close();
  }
  return nullptr;
}

void Transport::PutIdle(std::unique_ptr<Connection> connection) {
  auto& list = idle_[connection->Key];
  if (list.size() >= maxIdlePerHost) {
    connection->Close();
    return;
  }
  list.push_back(std::move(connection));
}

}  // namespace tallimo::net

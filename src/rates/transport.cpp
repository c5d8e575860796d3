#include "rates/transport.hpp"

#include <poll.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ssl.hpp>

#include "rates/certificate_errors.hpp"

namespace tallimo::rates {
namespace {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace urls = boost::urls;
using tcp = net::ip::tcp;
using boost::system::error_code;

// Key-exchange groups in order of preference; the first is offered where the library has it.
constexpr const char* preferredGroups = "X25519MLKEM768:X25519:P-256:P-384:P-521";
constexpr const char* classicGroups = "X25519:P-256:P-384:P-521";

bool IsIpLiteral(const urls::url_view& url) {
  return url.host_type() == urls::host_type::ipv4 || url.host_type() == urls::host_type::ipv6;
}

std::string PortOf(const urls::url_view& url) {
  return url.has_port() && !url.port().empty() ? std::string(url.port()) : "443";
}

}  // namespace

std::string ConnectionKey(const urls::url_view& url) {
  return url.host_address() + ":" + PortOf(url);
}

Transport::Transport(std::shared_ptr<const TrustPool> pool) : pool_(std::move(pool)) {
  // The I/O services (event loop, socket and resolver services) are made here, once, rather
  // than inside the first exchange's time limit.
  tcp::socket socket(io_);
  tcp::resolver resolver(io_);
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
  if (SSL_CTX_set1_groups_list(ctx, preferredGroups) != 1) {
    ERR_clear_error();  // the library lacks the hybrid group: offer the rest in order
    SSL_CTX_set1_groups_list(ctx, classicGroups);
  }
  // The pool is the only trust; the default paths (and SSL_CERT_FILE/SSL_CERT_DIR) are never
  // loaded.
  SSL_CTX_set_cert_store(ctx, pool_->NewStore().release());  // the context takes the store
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  return *tls_;
}

std::expected<std::unique_ptr<Connection>, Error> Transport::Dial(const urls::url_view& url,
                                                                  Clock::time_point deadline) {
  std::string host = url.host_address();
  std::string port = PortOf(url);

  auto resolver = std::make_shared<tcp::resolver>(io_);
  auto endpoints = std::make_shared<tcp::resolver::results_type>();
  auto resolved = Await(
      [&](CompletionHandler done) {
        resolver->async_resolve(
            host, port, [done, endpoints, resolver](error_code ec, tcp::resolver::results_type r) {
              *endpoints = std::move(r);
              done(ec);
            });
        // The lookup runs on the resolver's own thread; make the TLS configuration meanwhile.
        TlsContext();
      },
      [&] { resolver->cancel(); }, deadline);
  if (!resolved) return std::unexpected(std::move(resolved).error());
  if (resolved->Ec) return std::unexpected(Error{"lookup " + host + ": " + resolved->Ec.message()});

  auto conn = std::make_unique<Connection>(io_, TlsContext());
  conn->Key = ConnectionKey(url);
  auto connected = Await(
      [&](CompletionHandler done) {
        net::async_connect(conn->Stream.lowest_layer(), *endpoints,
                           [done](error_code ec, const tcp::endpoint&) { done(ec); });
      },
      [&] { conn->Close(); }, deadline);
  if (!connected) return std::unexpected(std::move(connected).error());
  if (connected->Ec) {
    return std::unexpected(Error{"connect " + std::string(url.encoded_host_and_port()) + ": " +
                                 connected->Ec.message()});
  }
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
  conn->Stream.set_verify_callback([raw, host](bool preverified, ssl::verify_context& vc) {
    if (!preverified && raw->VerifyCause.empty()) {
      X509_STORE_CTX* ctx = vc.native_handle();
      raw->VerifyCause =
          VerifyCause(X509_STORE_CTX_get_error(ctx), X509_STORE_CTX_get_current_cert(ctx),
                      X509_STORE_CTX_get0_cert(ctx), host);
    }
    return preverified;
  });

  auto shaken = Await(
      [&](CompletionHandler done) { conn->Stream.async_handshake(ssl::stream_base::client, done); },
      [&] { conn->Close(); }, deadline);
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

}  // namespace tallimo::rates

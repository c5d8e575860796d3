// Any bytes as the whole response to the latest-quotes request, status line, header block and
// body: they reach the client over a real TLS connection on loopback, so the same header
// parsing, limits, chunked and length framing, gzip decoding and JSON decoding run as in the
// program.
//
// Input: one mode byte, then the response. Mode bit 0 ends the response with a TLS close_notify
// (otherwise the connection just closes). Bit 1 expands the response (expand.hpp), so that a
// short input makes fields of megabytes, blocks of 100,000 fields or bodies at the cap. Bit 2
// compresses everything after the first empty line with gzip, for the response to declare or
// not. Bits 3 to 7 pick where the response is split into two TLS records.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <openssl/ssl.h>

#include "expand.hpp"
#include "http/https_client.hpp"
#include "rates/get_latest.hpp"
#include "support/socket_bio.hpp"
#include "support/test_pki.hpp"
#include "support/tls_test_server.hpp"

namespace {

using tallimo::test_support::Gzip;
using tallimo::test_support::Pki;

// A loopback TLS server that serves one connection at a time with the current response.
class ResponseServer {
 public:
  ResponseServer() {
    ctx_ = SSL_CTX_new(TLS_server_method());
    const auto& id = Pki().Good;
    if (SSL_CTX_use_certificate(ctx_, id.Cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx_, id.Key.get()) != 1) {
      Die("cannot load the server identity");
    }
    for (const auto& c : id.Chain) SSL_CTX_add1_chain_cert(ctx_, c.get());
    SSL_CTX_set_num_tickets(ctx_, 0);  // nothing unread may be left when a connection closes

    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      Die("cannot listen on loopback");
    }
    port_ = ntohs(addr.sin_port);
    std::thread([this] { Serve(); }).detach();
  }

  [[nodiscard]] std::uint16_t Port() const { return port_; }

  void SetResponse(std::string response, bool closeNotify, std::size_t split) {
    std::lock_guard lock(mutex_);
    response_ = std::move(response);
    closeNotify_ = closeNotify;
    split_ = split;
  }

  // Waits until the server holds no connection.
  void WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !busy_; });
  }

 private:
  [[noreturn]] static void Die(const char* what) {
    std::fprintf(stderr, "https_response_fuzz: %s\n", what);
    std::abort();
  }

  void Serve() {
    while (true) {
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      {
        std::lock_guard lock(mutex_);
        busy_ = true;
      }
      timeval limit{2, 0};  // a client that stops talking cannot hold the server
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      int on = 1;  // the two records of a split response must not wait for a delayed ACK
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
      Respond(fd);
      ::close(fd);
      {
        std::lock_guard lock(mutex_);
        busy_ = false;
      }
      idle_.notify_all();
    }
  }

  void Respond(int fd) {
    SSL* ssl = SSL_new(ctx_);
    if (tallimo::test_support::SetSocket(ssl, fd) && SSL_accept(ssl) == 1 && ReadRequestHead(ssl)) {
      std::string response;
      bool closeNotify = false;
      std::size_t split = 0;
      {
        std::lock_guard lock(mutex_);
        response = response_;
        closeNotify = closeNotify_;
        split = std::min(split_, response_.size());
      }
      bool written = Write(ssl, std::string_view(response).substr(0, split)) &&
                     Write(ssl, std::string_view(response).substr(split));
      if (written && closeNotify) SSL_shutdown(ssl);
    }
    SSL_free(ssl);
  }

  // The request carries no body: its head ends at the empty line.
  static bool ReadRequestHead(SSL* ssl) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      // The client's Nagle algorithm holds its request until its last record is acknowledged.
      int on = 1;
      ::setsockopt(SSL_get_fd(ssl), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
      int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) return false;
      head.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }

  static bool Write(SSL* ssl, std::string_view bytes) {
    return bytes.empty() || SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
  }

  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable idle_;
  bool busy_ = false;
  std::string response_;
  bool closeNotify_ = false;
  std::size_t split_ = 0;
};

// A redirect would leave loopback: every "Location" field name (any letter case) is spoilt.
TALLIMO_FUZZ_HARNESS void SpoilLocation(std::string& response) {
  static constexpr char name[] = "location";
  constexpr std::size_t length = sizeof name - 1;
  // Raw access: the string's own members are instrumented, and not inlined into harness code.
  char* const text = response.data();
  const std::size_t size = response.size();
  for (std::size_t i = 0; i + length <= size; ++i) {
    std::size_t k = 0;
    while (k < length && (text[i + k] | 0x20) == name[k]) ++k;
    if (k == length) text[i] = '_';
  }
}

struct Fixture {
  Fixture() {
    ::signal(SIGPIPE, SIG_IGN);
    endpoint = "https://127.0.0.1:" + std::to_string(server.Port()) + "/exchanges/ns/getLatest";
    client.SetTrust(std::make_shared<tallimo::trust::TrustPool>(Pki().RootPem()));
  }
  ResponseServer server;
  tallimo::http::HttpsClient client{std::chrono::seconds(3)};
  std::string endpoint;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture* fixture = new Fixture;  // lives for the process: its server thread never ends
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string response = (data[0] & 2) != 0 ? tallimo::fuzz::Expand(input) : std::string(input);
  if (const std::size_t head = response.find("\r\n\r\n");
      (data[0] & 4) != 0 && head != std::string::npos) {
    response =
        response.substr(0, head + 4) + Gzip(std::string_view(response).substr(head + 4),
                                            /*level=*/1);  // fast: bodies reach tens of megabytes
  }
  SpoilLocation(response);
  const std::size_t split = response.size() * (data[0] >> 3) / 32;
  fixture->server.SetResponse(std::move(response), (data[0] & 1) != 0, split);

  const tallimo::rates::RatesService service{fixture->endpoint, "https://origin.test"};
  auto quotes = tallimo::rates::GetLatestFrom(fixture->client, service);
  static const bool verbose = std::getenv("TALLIMO_FUZZ_VERBOSE") != nullptr;
  if (verbose) {
    std::fprintf(stderr, "outcome: %s\n",
                 quotes ? ("records " + std::to_string(quotes->size())).c_str()
                        : quotes.error().Message.c_str());
  }
  if (!quotes && quotes.error().Message.empty()) {
    std::fprintf(stderr, "https_response_fuzz: failure without a message\n");
    std::abort();
  }
  fixture->server.WaitIdle();
  return 0;
}

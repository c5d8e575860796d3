// Start-up cost of the HTTPS client and the cost of one whole exchange over loopback, beside
// the same exchange made with plain OpenSSL calls.
#include <netdb.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "http/https_client.hpp"
#include "support/socket_bio.hpp"
#include "support/test_pki.hpp"
#include "support/tls_test_server.hpp"
#include "trust/root_bundle.hpp"
#include "trust/trust_pool.hpp"

namespace {

using namespace tallimo;

constexpr std::string_view answerBody = R"({"code":0,"message":"","data":[]})";

// One server for every exchange; each answer closes its connection, so every exchange makes
// a new connection and a full handshake.
test_support::TlsTestServer& Server() {
  static test_support::TlsTestServer server(
      test_support::Pki().Good,
      test_support::Always(test_support::Reply::Closing(
          test_support::HttpResponse(200, answerBody, {{"Connection", "close"}}))));
  return server;
}

// The client the program sets up, once a process.
http::HttpsClient& ProgramClient() {
  static http::HttpsClient client;
  return client;
}

// What the program does at start-up: a pool over the compiled-in tables and a fresh transport.
void BM_SetupClient(benchmark::State& state) {
  for (auto _ : state) {
    ProgramClient().SetTrust(std::make_shared<trust::TrustPool>(trust::rootBundleTables));
  }
}
BENCHMARK(BM_SetupClient)->Unit(benchmark::kMicrosecond);

// The same from the bundle's PEM text, walked at run time, as before the tables were compiled in.
void BM_SetupClientFromPem(benchmark::State& state) {
  for (auto _ : state) {
    ProgramClient().SetTrust(std::make_shared<trust::TrustPool>(trust::rootBundle));
  }
}
BENCHMARK(BM_SetupClientFromPem)->Unit(benchmark::kMicrosecond);

// What building a pool of fully parsed certificates costs, for comparison.
void BM_ParseWholeBundle(benchmark::State& state) {
  for (auto _ : state) {
    X509_STORE* store = X509_STORE_new();
    BIO* bio =
        BIO_new_mem_buf(trust::rootBundle.data(), static_cast<int>(trust::rootBundle.size()));
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
      X509_STORE_add_cert(store, cert);
      X509_free(cert);
    }
    BIO_free(bio);
    X509_STORE_free(store);
  }
}
BENCHMARK(BM_ParseWholeBundle)->Unit(benchmark::kMillisecond);

// The client as the program uses it, once set up: a fresh pool of the whole bundle (with
// the test root added) and a fresh transport, made outside the timing; then one POST with the
// body read to its end. The timing includes the TLS configuration, which the transport makes
// for its first connection, and the trust work of the handshake: finding the root by subject
// and parsing it on first use.
void BM_ClientExchange(benchmark::State& state) {
  const std::string url = Server().Url("/exchanges/ns/getLatest");
  const std::string bundle = std::string(trust::rootBundle) + test_support::Pki().RootPem();
  for (auto _ : state) {
    state.PauseTiming();
    auto client = std::make_unique<http::HttpsClient>(std::make_shared<trust::TrustPool>(bundle));
    auto request = http::NewRequest("POST", url);
    request->Header.Set("User-Agent", "bench");
    request->Header.Set("Content-Type", "application/json");
    state.ResumeTiming();

    auto response = client->Send(*request);
    if (!response) {
      state.SkipWithError(response.error().Message.c_str());
      return;
    }
    auto body = response->ReadAll();
    if (!body || *body != answerBody) {
      state.SkipWithError("unexpected body");
      return;
    }

    state.PauseTiming();
    client.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ClientExchange)->Unit(benchmark::kMillisecond);

// Later exchanges on one transport: the root is parsed and the I/O services run already.
void BM_ClientExchangeAgain(benchmark::State& state) {
  const std::string url = Server().Url("/exchanges/ns/getLatest");
  http::HttpsClient client(std::make_shared<trust::TrustPool>(std::string(trust::rootBundle) +
                                                              test_support::Pki().RootPem()));
  for (auto _ : state) {
    auto request = http::NewRequest("POST", url);
    request->Header.Set("User-Agent", "bench");
    request->Header.Set("Content-Type", "application/json");
    auto response = client.Send(*request);
    if (!response) {
      state.SkipWithError(response.error().Message.c_str());
      return;
    }
    auto body = response->ReadAll();
    if (!body || *body != answerBody) {
      state.SkipWithError("unexpected body");
      return;
    }
  }
}
BENCHMARK(BM_ClientExchangeAgain)->Unit(benchmark::kMillisecond);

// The same exchange with blocking OpenSSL calls. Like the client's, its configuration is fresh
// for every exchange and made inside the timing: a context with a store holding the test root
// alone. Timed as well: resolving the name, connecting, the handshake with SNI and host check,
// the request and the answer read up to its Content-Length.
void BM_BareExchange(benchmark::State& state) {
  signal(SIGPIPE, SIG_IGN);  // plain write(2) under SSL_write
  const std::string port = std::to_string(Server().Port());
  const std::string request =
      "POST /exchanges/ns/getLatest HTTP/1.1\r\nHost: localhost:" + port +
      "\r\nUser-Agent: bench\r\nContent-Length: 0\r\nContent-Type: application/json\r\n"
      "Accept-Encoding: gzip\r\n\r\n";
  const std::string rootPem = test_support::Pki().RootPem();
  for (auto _ : state) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    BIO* bio = BIO_new_mem_buf(rootPem.data(), static_cast<int>(rootPem.size()));
    X509* root = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx), root);
    X509_free(root);
    BIO_free(bio);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);

    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo("localhost", port.c_str(), &hints, &found) != 0) {
      state.SkipWithError("resolve");
      return;
    }
    int fd = socket(found->ai_family, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    bool ok = connect(fd, found->ai_addr, found->ai_addrlen) == 0;
    freeaddrinfo(found);
    SSL* ssl = SSL_new(ctx);
    ok = ok && test_support::SetSocket(ssl, fd);
    SSL_set_tlsext_host_name(ssl, "localhost");
    SSL_set1_host(ssl, "localhost");
    ok = ok && SSL_connect(ssl) == 1 &&
         SSL_write(ssl, request.data(), static_cast<int>(request.size())) > 0;
    std::string answer;
    char buf[4096];
    while (ok) {
      int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) break;
      answer.append(buf, static_cast<std::size_t>(n));
      std::size_t head = answer.find("\r\n\r\n");
      if (head != std::string::npos && answer.size() >= head + 4 + answerBody.size()) break;
    }
    SSL_free(ssl);
    close(fd);
    if (!ok || !answer.ends_with(answerBody)) {
      state.SkipWithError("bare exchange failed");
      return;
    }

    state.PauseTiming();
    SSL_CTX_free(ctx);  // the client's teardown is outside its timing too
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BareExchange)->Unit(benchmark::kMillisecond);

}  // namespace

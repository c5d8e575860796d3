// The least a program can do for one quotes exchange: connect, TLS handshake trusting one
// CA file, POST, read the answer to the end of its Content-Length body, exit. The yardstick
// for whole-process timings of tallimo against the same local stand-in.
//
// Usage: bare_exchange <ca-pem> <port>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bare_exchange <ca-pem> <port>\n");
    return 2;
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  if (SSL_CTX_load_verify_locations(ctx, argv[1], nullptr) != 1) return 1;
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);

  // Resolve "localhost" as the program resolves its host, then try each address in turn.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo("localhost", argv[2], &hints, &found) != 0) return 1;
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, SOCK_STREAM, 0);
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) return 1;
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // as the client does

  SSL* ssl = SSL_new(ctx);
  // OpenSSL is built without its socket BIO; a descriptor BIO reads and writes alike.
  BIO* bio = BIO_new_fd(fd, BIO_NOCLOSE);
  if (bio == nullptr) return 1;
  SSL_set_bio(ssl, bio, bio);
  SSL_set_tlsext_host_name(ssl, "localhost");
  SSL_set1_host(ssl, "localhost");
  if (SSL_connect(ssl) != 1) return 1;

  const std::string request =
      "POST /exchanges/ns/getLatest HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n"
      "Accept-Encoding: identity\r\n\r\n";
  if (SSL_write(ssl, request.data(), static_cast<int>(request.size())) <= 0) return 1;

  std::string answer;
  char buffer[16384];
  std::size_t need = std::string::npos;
  while (need == std::string::npos || answer.size() < need) {
    const int n = SSL_read(ssl, buffer, sizeof buffer);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
    const std::size_t end = answer.find("\r\n\r\n");
    if (need == std::string::npos && end != std::string::npos) {
      const char* length = strcasestr(answer.c_str(), "\r\ncontent-length:");
      if (length == nullptr) return 1;
      need = end + 4 + std::strtoul(length + 17, nullptr, 10);
    }
  }
  std::fwrite(answer.data(), 1, answer.size(), stdout);
  return answer.size() == need ? 0 : 1;
}

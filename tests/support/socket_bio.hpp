// TLS over a connected socket for the test servers, clients and benchmarks. OpenSSL is built
// without its socket code (no SSL_set_fd); a descriptor BIO reads and writes a socket the same
// way, with the same retry and end-of-file handling.
#ifndef TALLIMO_TESTS_SUPPORT_SOCKET_BIO_HPP_
#define TALLIMO_TESTS_SUPPORT_SOCKET_BIO_HPP_

#include <openssl/bio.h>
#include <openssl/ssl.h>

namespace tallimo::test_support {

// Makes `fd` both BIOs of `ssl`; freeing `ssl` frees the BIO and leaves `fd` open. False when
// the BIO cannot be made (out of memory).
inline bool SetSocket(SSL* ssl, int fd) {
  BIO* bio = BIO_new_fd(fd, BIO_NOCLOSE);
  if (bio == nullptr) return false;
  SSL_set_bio(ssl, bio, bio);
  return true;
}

}  // namespace tallimo::test_support

#endif  // TALLIMO_TESTS_SUPPORT_SOCKET_BIO_HPP_

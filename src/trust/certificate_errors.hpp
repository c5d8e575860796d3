// Trust (trust/): the words the user sees for a certificate check that failed during the TLS
// handshake.
#ifndef TALLIMO_TRUST_CERTIFICATE_ERRORS_HPP_
#define TALLIMO_TRUST_CERTIFICATE_ERRORS_HPP_

#include <string>

#include <openssl/x509.h>

namespace tallimo::trust {

// The cause for certificate check `error` (an X509_V_ERR_ code) that failed on `current`,
// in `chain` (as verified so far, the leaf first) for `leaf` presented for `host`: "x509: ..."
// with the names the leaf is valid for, the validity time that failed, or that a certificate
// has more names than the library checks against the name constraints above it.
// `current`, `leaf` and `chain` may be null.
[[nodiscard]] std::string VerifyCause(int error, const X509* current, const X509* leaf,
                                      const STACK_OF(X509) * chain, const std::string& host);

}  // namespace tallimo::trust

#endif  // TALLIMO_TRUST_CERTIFICATE_ERRORS_HPP_

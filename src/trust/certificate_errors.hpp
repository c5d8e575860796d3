// Trust (trust/): the words the user sees for a certificate check that failed during the TLS
// handshake.
#ifndef TALLIMO_TRUST_CERTIFICATE_ERRORS_HPP_
#define TALLIMO_TRUST_CERTIFICATE_ERRORS_HPP_

#include <string>

#include <openssl/types.h>

namespace tallimo::trust {

// The cause for certificate check `error` (an X509_V_ERR_ code) that failed on `current`,
// in a chain for `leaf` presented for `host`: "x509: ..." with the names the leaf is valid
// for, or the validity time that failed. `current` and `leaf` may be null.
[[nodiscard]] std::string VerifyCause(int error, const X509* current, const X509* leaf,
                                      const std::string& host);

}  // namespace tallimo::trust

#endif  // TALLIMO_TRUST_CERTIFICATE_ERRORS_HPP_

// Trust (trust/): the host a chain is verified for, held to the name constraints of the CA
// certificates of that chain. The library checks each name a certificate carries against its
// issuers' constraints and the host against those names, but never the host against the
// constraints: a wildcard name outside an excluded subtree can still stand for a host inside it.
#ifndef TALLIMO_TRUST_HOST_CONSTRAINTS_HPP_
#define TALLIMO_TRUST_HOST_CONSTRAINTS_HPP_

#include <openssl/types.h>

namespace tallimo::trust {

// Verifies the chain of `ctx` as X509_verify_cert does. Once it has verified, the host of
// `ctx`'s verify parameters (its DNS name, or its IP address) is checked against the permitted
// and excluded subtrees of that type in every CA certificate of the chain (RFC 5280, section
// 4.2.1.10), matched as the chain's own check matches a subjectAltName. A host outside them
// fails as such a name does: X509_V_ERR_PERMITTED_VIOLATION or X509_V_ERR_EXCLUDED_VIOLATION,
// with that CA certificate current, handed to `ctx`'s verify callback. Returns 1 when the
// chain and the host pass, 0 or less when not. The signature is that of a callback for
// SSL_CTX_set_cert_verify_callback; `unused` is not read.
[[nodiscard]] int VerifyChainForHost(X509_STORE_CTX* ctx, void* unused);

}  // namespace tallimo::trust

#endif  // TALLIMO_TRUST_HOST_CONSTRAINTS_HPP_

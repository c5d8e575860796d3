// Trust (trust/): the compiled-in root certificates, the program's only trust anchors.
#ifndef TALLIMO_TRUST_ROOT_BUNDLE_HPP_
#define TALLIMO_TRUST_ROOT_BUNDLE_HPP_

#include <string_view>

#include "trust/trust_index.hpp"

namespace tallimo::trust {

// The trust pool's tables for the bundle named by TALLIMO_ROOT_BUNDLE, made by
// IndexCertificates at build time (tallimo_trust_tables) and compiled in as constant data.
extern const TrustTablesView rootBundleTables;

// The PEM text of that bundle, byte for byte. Only the library tallimo_root_bundle_pem, which
// tests and benchmarks link, defines it; the program carries the tables alone.
extern const std::string_view rootBundle;

}  // namespace tallimo::trust

#endif  // TALLIMO_TRUST_ROOT_BUNDLE_HPP_

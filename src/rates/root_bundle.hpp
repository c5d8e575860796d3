// The compiled-in root certificates, the program's only trust anchors.
#ifndef TALLIMO_RATES_ROOT_BUNDLE_HPP_
#define TALLIMO_RATES_ROOT_BUNDLE_HPP_

#include <string_view>

namespace tallimo::rates {

// PEM text of the bundle named by TALLIMO_ROOT_BUNDLE at build time, byte for byte.
extern const std::string_view rootBundle;

}  // namespace tallimo::rates

#endif  // TALLIMO_RATES_ROOT_BUNDLE_HPP_

// Environments for tests: a fixed lookup for code that takes one, and (scoped_environment.hpp)
// a guard for code that reads the process environment.
#ifndef TALLIMO_TESTS_SUPPORT_ENVIRONMENT_HPP_
#define TALLIMO_TESTS_SUPPORT_ENVIRONMENT_HPP_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "support/scoped_environment.hpp"
#include "sys/environment.hpp"

namespace tallimo::test_support {

// A lookup that knows exactly `vars`.
inline sys::EnvironmentLookup FixedEnvironment(
    std::map<std::string, std::string, std::less<>> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace tallimo::test_support

#endif  // TALLIMO_TESTS_SUPPORT_ENVIRONMENT_HPP_

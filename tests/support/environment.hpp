// An environment made of a fixed list of variables, for tests of the width rules.
#ifndef TALLIMO_TESTS_CONSOLE_TEST_ENVIRONMENT_HPP_
#define TALLIMO_TESTS_CONSOLE_TEST_ENVIRONMENT_HPP_

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "console/environment.hpp"

namespace tallimo::console {

inline EnvironmentLookup FixedEnvironment(std::map<std::string, std::string, std::less<>> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace tallimo::console

#endif  // TALLIMO_TESTS_CONSOLE_TEST_ENVIRONMENT_HPP_

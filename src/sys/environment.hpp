// The platform floor (sys/): a read-only view of environment variables, passed to the rules
// that consult them so that tests need not change the real environment.
#ifndef TALLIMO_SYS_ENVIRONMENT_HPP_
#define TALLIMO_SYS_ENVIRONMENT_HPP_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tallimo::sys {

// Returns the value of the variable `name`, or nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment (getenv).
[[nodiscard]] EnvironmentLookup SystemEnvironment();

// The value of `name`, or nothing when it is unset or empty.
[[nodiscard]] std::optional<std::string> NonEmptyVariable(const EnvironmentLookup& env,
                                                          std::string_view name);

}  // namespace tallimo::sys

#endif  // TALLIMO_SYS_ENVIRONMENT_HPP_

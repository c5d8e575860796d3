/*
 * Reads environment variables through a replaceable lookup function, queried afresh on every call,
 * and folds empty values into unset ones.
 */
#include "sys/environment.hpp"

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace tallimo::sys {

EnvironmentLookup SystemEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a terminated string, which a string_view does not promise, hence the temporary
    // copy.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    // Copied, since a later setenv or putenv may invalidate getenv's pointer.
    return std::string(value);
  };
}

std::optional<std::string> NonEmptyVariable(const EnvironmentLookup& env, std::string_view name) {
  std::optional<std::string> value = env(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

}  // namespace tallimo::sys

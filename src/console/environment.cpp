/*
 * Reads environment variables through a lookup function passed in by the caller, can treat empty
 * values as unset, and lower-cases UTF-8 text one code point at a time.
 */
#include "console/environment.hpp"

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "text/unicode_tables.hpp"
#include "text/utf8.hpp"

namespace tallimo::console {

EnvironmentLookup SystemEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a terminated string, which a string_view does not guarantee.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    // Copied, since a later setenv may change getenv's storage.
    return std::string(value);
  };
}

std::optional<std::string> NonEmptyVariable(const EnvironmentLookup& env, std::string_view name) {
  std::optional<std::string> value = env(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::string LowerCase(std::string_view text) {
  std::string lower;
  // Only a first guess: a mapped character may need more bytes, as U+023A (two) becoming U+2C65
  // (three).
  lower.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const text::Decoded d = text::DecodeUtf8(text, pos);
    const char32_t mapped = text::SimpleLowerCase(d.CodePoint);
    // An invalid byte decodes as U+FFFD, which maps to itself: it is copied unchanged.
    if (mapped == d.CodePoint) {
      lower.append(text.substr(pos, d.Length));
    } else {
      text::AppendUtf8(lower, mapped);
    }
    pos += d.Length;
  }
  return lower;
}

}  // namespace tallimo::console

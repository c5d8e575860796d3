// JSON in general (json/): reading the strings of a validated JSON text: escapes resolved, bytes
// that are not UTF-8 repaired, and keys compared with field names under simple case folding.
#ifndef TALLIMO_JSON_STRING_HPP_
#define TALLIMO_JSON_STRING_HPP_

#include <cstddef>
#include <string>
#include <string_view>

namespace tallimo::json {

// Reads the string whose opening quote is at `p`, in a text that ValidateJson has accepted and
// that ends at `end`, and sets `next` past its closing quote. Returns a view of the input when
// the string is plain ASCII without escapes (the common case, which copies nothing), else its
// decoded text, kept in `buffer`: escapes resolved (surrogate pairs combined), and each byte
// that is not part of valid UTF-8 and each unpaired surrogate escape as U+FFFD.
[[nodiscard]] std::string_view ReadString(const char* p, const char* end, std::string& buffer,
                                          const char*& next);

// True when `key` (valid UTF-8) equals the ASCII `name` under simple case folding.
[[nodiscard]] bool EqualsFolded(std::string_view key, std::string_view name);

// Index of the name that `key` matches, exactly or else under simple case folding; -1 for none.
template <std::size_t N>
[[nodiscard]] int MatchKey(std::string_view key, const std::string_view (&names)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (key == names[i]) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (EqualsFolded(key, names[i])) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace tallimo::json

#endif  // TALLIMO_JSON_STRING_HPP_

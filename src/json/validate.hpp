// JSON in general (json/): syntax check of a JSON text (RFC 8259), reporting the first fault as the
// user is shown it.
#ifndef TALLIMO_JSON_VALIDATE_HPP_
#define TALLIMO_JSON_VALIDATE_HPP_

#include <cstddef>
#include <expected>
#include <string_view>

#include "text/error.hpp"

namespace tallimo::json {

using text::Error;

// What validation learns on its way that helps a decoder size its output.
struct JsonOutline {
  // The most objects and nulls held by one array that is the value of a member of the
  // top-level object whose key matches the counted key (exactly, else under simple case
  // folding, as MatchKey matches): room enough for the longest list a decoder fills from the
  // objects under that key. Arrays under other keys, and other values in the array, do not
  // count.
  std::size_t ObjectsUnderKey = 0;
};

// Checks that `text` is exactly one JSON value with nothing but whitespace around it and
// returns its outline, counting the objects under `countedKey` (ASCII; none when empty). Fails
// with "unexpected end of JSON input" when the text ends before the value does (an empty or
// all-whitespace text included), or with "invalid character " + the character in single
// quotes + " " + what was expected there, e.g. "invalid character '<' looking for beginning of
// value". Runs in one pass, linear in the size of `text`, without recursion; open containers
// cost one bit each.
[[nodiscard]] std::expected<JsonOutline, Error> ValidateJson(std::string_view text,
                                                             std::string_view countedKey = {});

}  // namespace tallimo::json

#endif  // TALLIMO_JSON_VALIDATE_HPP_

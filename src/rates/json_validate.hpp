// Syntax check of a JSON text (RFC 8259), reporting the first fault as the user is shown it.
#ifndef TALLIMO_RATES_JSON_VALIDATE_HPP_
#define TALLIMO_RATES_JSON_VALIDATE_HPP_

#include <cstddef>
#include <expected>
#include <string_view>

#include "rates/error.hpp"

namespace tallimo::rates {

// What validation learns on its way that helps a decoder size its output.
struct JsonOutline {
  // The most objects and nulls held by one array that is the value of a `data` member of the
  // top-level object (the key matched as the decoder matches it): the records of the longest
  // quote list. Arrays under other keys do not count.
  std::size_t DataRecords = 0;
};

// Checks that `text` is exactly one JSON value with nothing but whitespace around it and
// returns its outline. Fails with "unexpected end of JSON input" when the text ends before the
// value does (an empty or all-whitespace text included), or with "invalid character " + the
// character in single quotes + " " + what was expected there, e.g. "invalid character '<' looking
// for beginning of value". Runs in one pass, linear in the size of `text`, without recursion;
// open containers cost one bit each.
[[nodiscard]] std::expected<JsonOutline, Error> ValidateJson(std::string_view text);

}  // namespace tallimo::rates

#endif  // TALLIMO_RATES_JSON_VALIDATE_HPP_

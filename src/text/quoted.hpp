// Texts written as double-quoted strings with backslash escapes, for messages that must
// show a value exactly and unambiguously (an option value, a URL).
#ifndef TALLIMO_TEXT_QUOTED_HPP_
#define TALLIMO_TEXT_QUOTED_HPP_

#include <cstddef>
#include <string>
#include <string_view>

namespace tallimo::text {

// `value` between double quotes: a backslash before a double quote or backslash; control
// characters, other non-printable characters and bytes that are not valid UTF-8 as
// backslash escapes (\n, \t, \x01, \u00a0, \U000e0001, \xff); every other character,
// Chinese ones included, unchanged.
[[nodiscard]] std::string QuotedString(std::string_view value);

// The one character that starts at `text[pos]` (a UTF-8 sequence, or a single byte that
// starts none) between single quotes, escaped as QuotedString escapes, a single quote
// instead of a double quote. REQUIRES: pos < text.size().
[[nodiscard]] std::string QuotedCharacter(std::string_view text, std::size_t pos);

}  // namespace tallimo::text

#endif  // TALLIMO_TEXT_QUOTED_HPP_

// Text (text/): texts written as double-quoted strings with backslash escapes, for messages that
// must show a value exactly and unambiguously (an option value, a URL, a name from a certificate).
// Every text from outside reaches a message through here, so a message stays one line.
#ifndef TALLIMO_TEXT_QUOTED_HPP_
#define TALLIMO_TEXT_QUOTED_HPP_

#include <cstddef>
#include <string>
#include <string_view>

namespace tallimo::text {

// How many bytes the escaped form of one outside text may take in a message: a longer one is
// cut at a character and followed by "..." (after the closing quote), so that a hostile
// value of megabytes makes a line of a few KiB.
inline constexpr std::size_t maxQuotedBytes = 4096;

// `value` between double quotes: a backslash before a double quote or backslash; a line
// feed as \n and a tab as \t; every other ASCII control byte (CR and DEL included) and every
// byte that is not valid UTF-8 as \x and two lower-case hex digits (\x0d, \x7f, \xff);
// a non-printable code point beyond ASCII (a C1 control, a format character, a separator
// other than the space, private use, unassigned) as \u and four lower-case hex digits, or
// \U and eight above U+FFFF (\u0085, \u200b, \U000e0001); every other character, Chinese
// ones included, unchanged. Letters, marks, numbers, punctuation, symbols and the space
// are printable. Past maxQuotedBytes of escaped text the rest is left out and "..." follows
// the closing quote.
[[nodiscard]] std::string QuotedString(std::string_view value);

// The escaped text of QuotedString(value) without the quotes (a double quote still escaped),
// cut alike with "..." at its end: for a name that a message shows bare, such as a host or
// a certificate's DNS name.
[[nodiscard]] std::string EscapedText(std::string_view value);

// The one character that starts at `text[pos]` (a UTF-8 sequence, or a single byte that
// starts none) between single quotes, escaped as QuotedString escapes, a single quote
// instead of a double quote. REQUIRES: pos < text.size().
[[nodiscard]] std::string QuotedCharacter(std::string_view text, std::size_t pos);

}  // namespace tallimo::text

#endif  // TALLIMO_TEXT_QUOTED_HPP_

// Text (text/): ASCII-only helpers for protocol and file text: letter case, white space and line
// breaks read the same whatever the locale.
#ifndef TALLIMO_TEXT_ASCII_HPP_
#define TALLIMO_TEXT_ASCII_HPP_

#include <cstddef>
#include <string>
#include <string_view>

namespace tallimo::text {

// `c` with A-Z turned into a-z; every other byte as it is.
[[nodiscard]] inline constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `c` with a-z turned into A-Z; every other byte as it is.
[[nodiscard]] inline constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `s` with every byte passed through AsciiLower.
[[nodiscard]] inline std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// Whether `a` and `b` are equal once ASCII letters are put in one case.
[[nodiscard]] inline constexpr bool EqualsIgnoringAsciiCase(std::string_view a,
                                                            std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// 0-9.
[[nodiscard]] inline constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// 0-9, a-f or A-F.
[[nodiscard]] inline constexpr bool IsAsciiHexDigit(char c) {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The hex digits in order: lowerHexDigits[v] is the digit of 0 <= v < 16 in lower case,
// upperHexDigits[v] in upper case.
inline constexpr std::string_view lowerHexDigits = "0123456789abcdef";
inline constexpr std::string_view upperHexDigits = "0123456789ABCDEF";

// A-Z or a-z.
[[nodiscard]] inline constexpr bool IsAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A token character of HTTP (RFC 9110, section 5.6.2), of which field names and methods are
// made: a letter, a digit or one of !#$%&'*+-.^_`|~.
[[nodiscard]] inline constexpr bool IsTokenChar(char c) {
  return IsAsciiAlpha(c) || IsAsciiDigit(c) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Space, tab, carriage return or line feed: the white space of line-based text formats and
// of JSON.
[[nodiscard]] inline constexpr bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// `s` without IsAsciiSpace bytes at its end.
[[nodiscard]] inline constexpr std::string_view TrimAsciiSpaceRight(std::string_view s) {
  while (!s.empty() && IsAsciiSpace(s.back())) s.remove_suffix(1);
  return s;
}

[[nodiscard]] inline constexpr bool IsTabOrLineFeed(char c) { return c == '\t' || c == '\n'; }

// Whether `s` holds a tab or a line feed. One branch-free pass over the whole text: the texts
// asked about are short, and most hold neither byte.
[[nodiscard]] inline constexpr bool HasTabOrLineFeed(std::string_view s) {
  bool found = false;
  for (char c : s) found |= static_cast<unsigned char>(c - '\t') < 2;  // '\t' is 9, '\n' is 10
  return found;
}

}  // namespace tallimo::text

#endif  // TALLIMO_TEXT_ASCII_HPP_

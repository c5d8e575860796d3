// Text (text/): UTF-8 decoding and encoding in which every invalid byte stands for one U+FFFD.
#ifndef TALLIMO_TEXT_UTF8_HPP_
#define TALLIMO_TEXT_UTF8_HPP_

#include <cstddef>
#include <string>
#include <string_view>

namespace tallimo::text {

inline constexpr char32_t replacementCharacter = 0xFFFD;

// One code point read from UTF-8 text.
struct Decoded {
  char32_t CodePoint;  // U+FFFD for a byte that starts no valid sequence
  std::size_t Length;  // bytes consumed, 1 to 4; 1 for an invalid byte
};

// Decodes the code point that starts at `text[pos]`.
// REQUIRES: pos < text.size().
// Overlong forms, surrogates, values above U+10FFFF and truncated sequences are invalid:
// the first byte then decodes as U+FFFD of length 1 and decoding resumes after it.
[[nodiscard]] Decoded DecodeUtf8(std::string_view text, std::size_t pos);

// True when `text` is entirely valid UTF-8.
[[nodiscard]] bool IsValidUtf8(std::string_view text);

// Appends the UTF-8 encoding of `codePoint`; surrogates and values above U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace tallimo::text

#endif  // TALLIMO_TEXT_UTF8_HPP_

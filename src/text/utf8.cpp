/*
 * Converts between UTF-8 bytes and code points, keeping no state between calls. Decoding picks
 * length and second-byte bounds from the lead byte, then folds in six bits per continuation byte;
 * validation walks a text with that decoder, and encoding does the reverse. A decoded length is at
 * least 1, so a loop that advances by it ends.
 */
#include "text/utf8.hpp"

namespace tallimo::text {

Decoded DecodeUtf8(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1};

  std::size_t length;
  char32_t cp;
  // Bounds for the second byte exclude overlong forms, surrogates and values past U+10FFFF.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    // ED A0 80 would give U+D800, the first surrogate; stopping at 9F keeps the result at or below
    // U+D7FF.
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {replacementCharacter, 1};
  }
  // Must come before the continuation reads, which index the view unchecked.
  if (pos + length > text.size()) return {replacementCharacter, 1};
  const unsigned char b1 = byte(pos + 1);
  if (b1 < lo || b1 > hi) return {replacementCharacter, 1};
  cp = (cp << 6) | (b1 & 0x3F);
  for (std::size_t i = 2; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return {replacementCharacter, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, length};
}

bool IsValidUtf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Decoded d = DecodeUtf8(text, pos);
    // A U+FFFD properly encoded in the text (EF BF BD) has length 3, so only the length tells it
    // from an invalid byte.
    if (d.CodePoint == replacementCharacter && d.Length == 1) return false;
    pos += d.Length;
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  const bool surrogateOrTooLarge =
      (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF;
  const char32_t cp = surrogateOrTooLarge ? replacementCharacter : codePoint;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace tallimo::text

// JSON in general (json/): word-at-a-time scans over JSON string contents, shared by the validator
// and the decoder.
#ifndef TALLIMO_JSON_SCAN_HPP_
#define TALLIMO_JSON_SCAN_HPP_

#include <bit>
#include <cstdint>
#include <cstring>

namespace tallimo::json {

inline constexpr std::uint64_t eachByte = 0x0101010101010101ULL;
inline constexpr std::uint64_t highBits = 0x8080808080808080ULL;

// Eight bytes from `p`, the first byte in the lowest position whatever the machine's byte order.
inline std::uint64_t LoadWord(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// Sets the high bit of the lowest byte of `word` that is below `bound` (bound <= 0x80).
// Borrows may mark bytes above it as well, so only the lowest mark is exact.
inline std::uint64_t BytesBelow(std::uint64_t word, unsigned bound) {
  return (word - eachByte * bound) & ~word & highBits;
}

// Sets the high bit of the lowest byte of `word` equal to `c`; only the lowest mark is exact.
inline std::uint64_t BytesEqual(std::uint64_t word, unsigned char c) {
  return BytesBelow(word ^ (eachByte * c), 1);
}

// The byte at `p` that carries the lowest mark of `mask`.
// REQUIRES: mask != 0.
inline const char* FirstMarked(const char* p, std::uint64_t mask) {
  return p + (std::countr_zero(mask) >> 3);
}

// The first byte in [p, end) that `stops(word)` marks (for whole words) or for which
// `stopByte(byte)` holds (for the tail); `end` when there is none.
template <typename WordTest, typename ByteTest>
inline const char* FindFirst(const char* p, const char* end, WordTest stops, ByteTest stopByte) {
  while (end - p >= 8) {
    if (const std::uint64_t mask = stops(LoadWord(p)); mask != 0) return FirstMarked(p, mask);
    p += 8;
  }
  while (p != end && !stopByte(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// First '"', '\\' or control character (below 0x20) in [p, end): where a string's plain run ends
// in text not yet validated.
inline const char* FindStringSpecial(const char* p, const char* end) {
  return FindFirst(
      p, end,
      [](std::uint64_t w) {
        return BytesEqual(w, '"') | BytesEqual(w, '\\') | BytesBelow(w, 0x20);
      },
      [](unsigned char c) { return c == '"' || c == '\\' || c < 0x20; });
}

// First '"', '\\' or non-ASCII byte in [p, end): where a validated string stops being plain ASCII.
inline const char* FindQuoteBackslashOrHigh(const char* p, const char* end) {
  return FindFirst(
      p, end,
      [](std::uint64_t w) { return BytesEqual(w, '"') | BytesEqual(w, '\\') | (w & highBits); },
      [](unsigned char c) { return c == '"' || c == '\\' || c >= 0x80; });
}

// First '"' or '\\' in [p, end).
inline const char* FindQuoteOrBackslash(const char* p, const char* end) {
  return FindFirst(
      p, end, [](std::uint64_t w) { return BytesEqual(w, '"') | BytesEqual(w, '\\'); },
      [](unsigned char c) { return c == '"' || c == '\\'; });
}

}  // namespace tallimo::json

#endif  // TALLIMO_JSON_SCAN_HPP_

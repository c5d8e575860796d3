// Lookups in the generated Unicode range tables: a table for ASCII, binary search above it.
#include "text/unicode_tables.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace tallimo::text {
namespace {

inline constexpr char32_t maxCodePoint = 0x10FFFF;

struct CodePointRange {
  char32_t First;
  char32_t Last;
};

struct CaseRange {
  char32_t First;
  char32_t Last;
  std::int32_t Delta;
  std::uint8_t Stride;
};

#include "text/unicode_data.inc"

// Value of the packed range that holds `cp`. The tables start at U+0000 and partition the
// whole code space, so a range always exists.
template <std::size_t N>
std::uint8_t PackedValue(const std::uint32_t (&table)[N], char32_t cp) {
  const std::uint32_t key = (static_cast<std::uint32_t>(cp) << 8) | 0xFFu;
  const std::uint32_t* entry = std::upper_bound(std::begin(table), std::end(table), key) - 1;
  return static_cast<std::uint8_t>(*entry & 0xFFu);
}

template <std::size_t N>
char32_t MapCase(const CaseRange (&table)[N], char32_t cp) {
  const CaseRange* after = std::upper_bound(
      std::begin(table), std::end(table), cp,
      [](char32_t value, const CaseRange& range) { return value < range.First; });
  if (after == std::begin(table)) return cp;
  const CaseRange& range = *(after - 1);
  if (cp > range.Last || (cp - range.First) % range.Stride != 0) return cp;
  return static_cast<char32_t>(static_cast<std::int32_t>(cp) + range.Delta);
}

}  // namespace

GeneralCategory GeneralCategoryOf(char32_t cp) {
  if (cp < 0x80) return asciiCategory[cp];
  if (cp > maxCodePoint) return GeneralCategory::Cn;
  return static_cast<GeneralCategory>(PackedValue(categoryRanges, cp));
}

EastAsianWidth EastAsianWidthOf(char32_t cp) {
  if (cp < 0x80) return asciiEastAsianWidth[cp];
  if (cp > maxCodePoint) return EastAsianWidth::Neutral;
  return static_cast<EastAsianWidth>(PackedValue(eastAsianWidthRanges, cp));
}

bool IsWhiteSpace(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  for (const CodePointRange& range : whiteSpaceRanges) {
    if (cp < range.First) return false;
    if (cp <= range.Last) return true;
  }
  return false;
}

char32_t SimpleUpperCase(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 0x20 : cp;
  return MapCase(upperCaseRanges, cp);
}

char32_t SimpleCaseFold(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 0x20 : cp;
  return MapCase(caseFoldRanges, cp);
}

}  // namespace tallimo::text

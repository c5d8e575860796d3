// Lookups in the generated Unicode range tables: a table for ASCII, binary search above it.
#include "text/unicode_tables.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "text/utf8.hpp"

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

inline constexpr std::size_t blockCount = (maxCodePoint >> 8) + 1;

constexpr std::uint32_t PackedKey(char32_t cp) {
  return (static_cast<std::uint32_t>(cp) << 8) | 0xFFu;
}

// For each block of 256 code points, the index of the packed entry that holds its first code
// point, so that a lookup searches only the few entries of one block.
template <std::size_t N>
constexpr std::array<std::uint16_t, blockCount + 1> BlockIndex(const std::uint32_t (&table)[N]) {
  static_assert(N <= 0xFFFF, "block index entries are 16 bits");
  std::array<std::uint16_t, blockCount + 1> index{};
  for (std::size_t block = 0; block < blockCount; ++block) {
    const auto first = static_cast<char32_t>(block << 8);
    index[block] = static_cast<std::uint16_t>(
        std::upper_bound(std::begin(table), std::end(table), PackedKey(first)) - std::begin(table) -
        1);
  }
  index[blockCount] = static_cast<std::uint16_t>(N - 1);
  return index;
}

constexpr auto categoryBlocks = BlockIndex(categoryRanges);
constexpr auto eastAsianWidthBlocks = BlockIndex(eastAsianWidthRanges);

// Value of the packed range that holds `cp`. The tables start at U+0000 and partition the
// whole code space, so a range always exists. REQUIRES: cp <= maxCodePoint.
template <std::size_t N>
std::uint8_t PackedValue(const std::uint32_t (&table)[N],
                         const std::array<std::uint16_t, blockCount + 1>& blocks, char32_t cp) {
  const std::size_t block = cp >> 8;
  // The entry holding `cp` lies between those holding the first code points of its block
  // and of the next block.
  const std::uint32_t* begin = table + blocks[block];
  const std::uint32_t* end = table + blocks[block + 1] + 1;
  const std::uint32_t* entry = std::upper_bound(begin, end, PackedKey(cp)) - 1;
  return static_cast<std::uint8_t>(*entry & 0xFFu);
}

template <std::size_t N>
char32_t MapCase(const CaseRange (&table)[N], char32_t cp) {
  const CaseRange* after =
      std::upper_bound(std::begin(table), std::end(table), cp,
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
  return static_cast<GeneralCategory>(PackedValue(categoryRanges, categoryBlocks, cp));
}

EastAsianWidth EastAsianWidthOf(char32_t cp) {
  if (cp < 0x80) return asciiEastAsianWidth[cp];
  if (cp > maxCodePoint) return EastAsianWidth::Neutral;
  return static_cast<EastAsianWidth>(PackedValue(eastAsianWidthRanges, eastAsianWidthBlocks, cp));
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

char32_t SimpleLowerCase(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 0x20 : cp;
  return MapCase(lowerCaseRanges, cp);
}

char32_t SimpleCaseFold(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 0x20 : cp;
  return MapCase(caseFoldRanges, cp);
}

std::string LowerCase(std::string_view text) {
  std::string lower;
  lower.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = DecodeUtf8(text, pos);
    const char32_t mapped = SimpleLowerCase(d.CodePoint);
    // An invalid byte decodes as U+FFFD, which maps to itself: it is copied unchanged.
    if (mapped == d.CodePoint) {
      lower.append(text.substr(pos, d.Length));
    } else {
      AppendUtf8(lower, mapped);
    }
    pos += d.Length;
  }
  return lower;
}

}  // namespace tallimo::text

#include "console/display_width.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/ascii.hpp"
#include "text/unicode_tables.hpp"
#include "text/utf8.hpp"

namespace tallimo::console {
namespace {

constexpr char escape = '\x1B';

// Length of the CSI sequence (ESC [ params intermediates final) at `pos`, or 0.
std::size_t CsiLength(std::string_view text, std::size_t pos) {
  std::size_t i = pos + 2;
  while (i < text.size() && text[i] >= 0x30 && text[i] <= 0x3F) ++i;
  while (i < text.size() && text[i] >= 0x20 && text[i] <= 0x2F) ++i;
  if (i < text.size() && text[i] >= 0x40 && text[i] <= 0x7E) return i + 1 - pos;
  return 0;
}

// Length of the OSC sequence (ESC ] text, ended by ESC \ or BEL) at `pos`, or 0. The text
// may not cross a line feed; the first terminator ends it.
std::size_t OscLength(std::string_view text, std::size_t pos) {
  for (std::size_t i = pos + 2; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') return 0;
    if (c == '\a') return i + 1 - pos;
    if (c == escape && i + 1 < text.size() && text[i + 1] == '\\') return i + 2 - pos;
  }
  return 0;
}

// `text` without its CSI and OSC sequences, removed from left to right.
std::string WithoutEscapes(std::string_view text) {
  std::string rest;
  rest.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t length = 0;
    if (text[pos] == escape && pos + 1 < text.size()) {
      if (text[pos + 1] == '[') length = CsiLength(text, pos);
      if (text[pos + 1] == ']') length = OscLength(text, pos);
    }
    if (length > 0) {
      pos += length;
    } else {
      rest.push_back(text[pos++]);
    }
  }
  return rest;
}

// Where a sum of widths stopped early.
enum class Stop { None, Escape, TabOrLineFeed };

struct Sum {
  std::size_t Width;
  Stop StoppedAt;
};

// Sum of the widths of the code points of `text`. Stops at the first ESC when
// `stopAtEscape` is set, and at the first tab or line feed when `stopAtTabOrLineFeed` is.
Sum SumOfWidths(std::string_view text, const WidthRules& rules, bool stopAtEscape,
                bool stopAtTabOrLineFeed) {
  std::size_t width = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte - 0x20u < 0x5Fu) {  // printable ASCII, the usual case
      ++width;
      ++pos;
      continue;
    }
    if (byte < 0x80) {
      if (text::IsTabOrLineFeed(text[pos])) {
        if (stopAtTabOrLineFeed) return {width, Stop::TabOrLineFeed};
        if (byte == '\t') width += static_cast<std::size_t>(rules.TabWidth());
      } else if (byte == escape && stopAtEscape) {
        return {width, Stop::Escape};
      }
      ++pos;
      continue;
    }
    const text::Decoded d = text::DecodeUtf8(text, pos);
    width += static_cast<std::size_t>(CodePointWidth(d.CodePoint, rules));
    pos += d.Length;
  }
  return {width, Stop::None};
}

}  // namespace

int CodePointWidth(char32_t cp, const WidthRules& rules) {
  if (cp == '\t') return rules.TabWidth();
  if (cp < 0x20 || cp == 0x7F) return 0;
  if (cp < 0x7F) return 1;
  if (cp >= 0x2500 && cp <= 0x257F && rules.NarrowBoxDrawing) return 1;

  using text::GeneralCategory;
  switch (text::GeneralCategoryOf(cp)) {
    case GeneralCategory::Mn:
    case GeneralCategory::Me:
    case GeneralCategory::Cf:
    case GeneralCategory::Cc:
      return 0;
    default:
      break;
  }
  if (cp == 0x2028 || cp == 0x2029 || cp == 0xFFFE || cp == 0xFFFF) return 0;

  using text::EastAsianWidth;
  const EastAsianWidth eastAsianWidth = text::EastAsianWidthOf(cp);
  if (eastAsianWidth == EastAsianWidth::Wide || eastAsianWidth == EastAsianWidth::Fullwidth) {
    return 2;
  }
  if (cp >= 0x1F1E6 && cp <= 0x1F1FF) return 2;  // regional indicators pair into flags
  if (eastAsianWidth == EastAsianWidth::Ambiguous && cp != text::replacementCharacter) {
    return rules.EastAsian ? 2 : 1;
  }
  return 1;
}

std::size_t DisplayWidth(std::string_view text, const WidthRules& rules) {
  if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80) {
    return text[0] == '\t' ? static_cast<std::size_t>(rules.TabWidth()) : 1;
  }
  // One pass for the usual text; one that holds an ESC is counted again without its
  // escape sequences.
  const Sum sum = SumOfWidths(text, rules, true, false);
  if (sum.StoppedAt != Stop::Escape) return sum.Width;
  return SumOfWidths(WithoutEscapes(text), rules, false, false).Width;
}

std::optional<std::size_t> PlainDisplayWidth(std::string_view text, const WidthRules& rules) {
  const Sum sum = SumOfWidths(text, rules, true, true);
  if (sum.StoppedAt == Stop::TabOrLineFeed) return std::nullopt;
  if (sum.StoppedAt == Stop::Escape && text::HasTabOrLineFeed(text)) return std::nullopt;
  // The single-byte rule and escape sequences take the full measure.
  if (sum.StoppedAt == Stop::Escape || text.size() == 1) return DisplayWidth(text, rules);
  return sum.Width;
}

}  // namespace tallimo::console

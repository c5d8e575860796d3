#include "table/display_width.hpp"

#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

#include "text/ascii.hpp"
#include "text/unicode_tables.hpp"
#include "text/utf8.hpp"

namespace tallimo::table {
namespace {

constexpr char escape = '\x1B';

// Length of the CSI sequence (ESC [ params intermediates final) at `pos`, or 0. With
// `tabsAsSpaces`, a tab stands for the spaces it expands to, which are intermediate bytes.
std::size_t CsiLength(std::string_view text, std::size_t pos, bool tabsAsSpaces) {
  std::size_t i = pos + 2;
  while (i < text.size() && text[i] >= 0x30 && text[i] <= 0x3F) ++i;
  while (i < text.size() &&
         ((text[i] >= 0x20 && text[i] <= 0x2F) || (tabsAsSpaces && text[i] == '\t'))) {
    ++i;
  }
  if (i < text.size() && text[i] >= 0x40 && text[i] <= 0x7E) return i + 1 - pos;
  return 0;
}

// Length of the OSC sequence (ESC ] text, ended by ESC \ or BEL) at `pos`, or 0. The text
// may not cross a line feed; the first terminator ends it. When there is none, `searched`
// becomes where the search stopped: no OSC that starts before it has an end either.
std::size_t OscLength(std::string_view text, std::size_t pos, std::size_t& searched) {
  for (std::size_t i = pos + 2; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      searched = i;
      return 0;
    }
    if (c == '\a') return i + 1 - pos;
    if (c == escape && i + 1 < text.size() && text[i + 1] == '\\') return i + 2 - pos;
  }
  searched = text.size();
  return 0;
}

// Adds up the widths of code points fed one byte at a time, decoding as DecodeUtf8 does on
// the whole text: a sequence is decoded once four bytes are waiting or the text has ended.
class WidthCounter {
 public:
  explicit WidthCounter(const WidthRules& rules) : rules_(rules) {}
  void Add(char byte) {
    pending_[size_++] = byte;
    if (size_ == sizeof pending_) DecodeOne();
  }
  [[nodiscard]] std::size_t Finish() {
    while (size_ > 0) DecodeOne();
    return width_;
  }

 private:
  void DecodeOne() {
    const text::Decoded d = text::DecodeUtf8(std::string_view(pending_, size_), 0);
    if (d.CodePoint == '\t') {
      if (tabWidth_ == 0) tabWidth_ = static_cast<std::size_t>(rules_.TabWidth());
      width_ += tabWidth_;
    } else {
      width_ += static_cast<std::size_t>(CodePointWidth(d.CodePoint, rules_));
    }
    size_ -= d.Length;
    std::memmove(pending_, pending_ + d.Length, size_);
  }

  const WidthRules& rules_;
  char pending_[4] = {};
  std::size_t size_ = 0;
  std::size_t width_ = 0;
  std::size_t tabWidth_ = 0;
};

// Width of `text` without its CSI and OSC sequences, removed from left to right; the text
// itself is not copied. A tab counts the tab width, and with `tabsAsSpaces` also reads as the
// spaces it expands to within a CSI sequence.
std::size_t WidthWithoutEscapes(std::string_view text, const WidthRules& rules, bool tabsAsSpaces) {
  WidthCounter counter(rules);
  std::size_t oscSearched = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t length = 0;
    if (text[pos] == escape && pos + 1 < text.size()) {
      if (text[pos + 1] == '[') length = CsiLength(text, pos, tabsAsSpaces);
      if (text[pos + 1] == ']' && pos >= oscSearched) length = OscLength(text, pos, oscSearched);
    }
    if (length > 0) {
      pos += length;
    } else {
      counter.Add(text[pos++]);
    }
  }
  return counter.Finish();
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
  std::size_t tabWidth = 0;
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
        if (byte == '\t') {
          if (tabWidth == 0) tabWidth = static_cast<std::size_t>(rules.TabWidth());
          width += tabWidth;
        }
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
  return WidthWithoutEscapes(text, rules, false);
}

std::size_t ExpandedDisplayWidth(std::string_view text, const WidthRules& rules) {
  // A tab and the spaces it expands to count alike and end a UTF-8 sequence alike; they
  // differ only inside a CSI sequence, and as a whole text of one byte when the tab width
  // is 1, which DisplayWidth counts as the tab width too.
  if (text.size() == 1) return DisplayWidth(text, rules);
  const Sum sum = SumOfWidths(text, rules, true, false);
  if (sum.StoppedAt != Stop::Escape) return sum.Width;
  return WidthWithoutEscapes(text, rules, true);
}

std::optional<std::size_t> PlainDisplayWidth(std::string_view text, const WidthRules& rules) {
  const Sum sum = SumOfWidths(text, rules, true, true);
  if (sum.StoppedAt == Stop::TabOrLineFeed) return std::nullopt;
  if (sum.StoppedAt == Stop::Escape && text::HasTabOrLineFeed(text)) return std::nullopt;
  // The single-byte rule and escape sequences take the full measure.
  if (sum.StoppedAt == Stop::Escape || text.size() == 1) return DisplayWidth(text, rules);
  return sum.Width;
}

}  // namespace tallimo::table

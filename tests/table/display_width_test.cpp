#include "table/display_width.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace tallimo::table {
namespace {

struct WidthCase {
  std::string_view Text;
  std::size_t Normal;     // East Asian mode off
  std::size_t EastAsian;  // East Asian mode on
};

// One row per rule, each with the smallest text that shows it.
constexpr WidthCase widthCases[] = {
    {"", 0, 0},
    {"USD", 3, 3},
    {"美元", 4, 4},
    {"716.58", 6, 6},
    {"2024-05-01 10:30:00", 19, 19},
    {"现汇买入价", 10, 10},
    {"\r", 1, 1},  // a lone ASCII byte counts 1 whatever it is
    {"\x1B", 1, 1},
    {"\x7F", 1, 1},
    {"a\rb", 2, 2},  // the same bytes inside a longer text count 0
    {"a\x1B"
     "b",
     2, 2},
    {"\xC3\xA9", 1, 2},                                      // é, ambiguous
    {"\xC2\xB7", 1, 2},                                      // ·, ambiguous
    {"e\xCC\x81", 1, 1},                                     // e and a combining acute accent
    {"\xE2\x9D\xA4\xEF\xB8\x8F", 1, 1},                      // ❤ and VS16: no grouping
    {"\xF0\x9F\x98\x80", 2, 2},                              // U+1F600
    {"\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3", 4, 4},              // regional indicators C and N
    {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", 4, 4},  // two emoji joined by ZWJ
    {"\xC2\xAD"
     "a\xE2\x80\x8B\xEF\xBB\xBF",
     1, 1},  // soft hyphen, ZWSP, BOM: 0
    {"\xC2\x85"
     "a",
     1, 1},                               // C1 control
    {"a\xE2\x80\xA8\xEF\xBF\xBE", 1, 1},  // U+2028, U+FFFE
    {"\xEF\xBF\xBD", 1, 1},               // U+FFFD is ambiguous but stays 1
    {"\xFF"
     "a\xE7\xBE",
     4, 4},                              // each invalid byte is one U+FFFD
    {"\xE2\x94\x80", 1, 2},              // box drawing, ambiguous
    {"\xEF\xBC\xA1\xEF\xBD\xA1", 3, 3},  // fullwidth A 2, halfwidth full stop 1
    {"\xF0\x9E\x80\x80", 0, 0},          // U+1E000, a nonspacing mark of Unicode 15.0
    {"\xF0\x90\xBB\xBC"
     "a",
     2, 2},                        // U+10EFC, a mark first encoded after 15.0, counts 1
    {"\x1B[31mred\x1B[0m", 3, 3},  // CSI sequences count nothing
    {"\x1B[1;38;5;196mX", 1, 1},
    {"\x1B]8;;http://x\x1B\\link\x1B]8;;\x07", 4, 4},  // OSC ended by ST and by BEL
    {"\x1B]0;t\nab\x07", 6, 6},  // no OSC across a line feed: "]0;t" and "ab" count
    {"\x1B[31", 3, 3},           // an unfinished CSI stays text: "[31"
};

TEST(DisplayWidth, CountsColumnsAsTheTerminalDrawsThem) {
  const WidthRules normal;
  const WidthRules eastAsian{.EastAsian = true};
  for (const WidthCase& c : widthCases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(DisplayWidth(c.Text, normal), c.Normal);
    EXPECT_EQ(DisplayWidth(c.Text, eastAsian), c.EastAsian);
  }
}

TEST(DisplayWidth, PlainWidthAgreesAndRefusesTabsAndLineFeeds) {
  const WidthRules rules{.EastAsian = true};
  for (const WidthCase& c : widthCases) {
    SCOPED_TRACE(c.Text);
    const bool plain = c.Text.find_first_of("\t\n") == std::string_view::npos;
    EXPECT_EQ(PlainDisplayWidth(c.Text, rules),
              plain ? std::optional<std::size_t>(c.EastAsian) : std::nullopt);
  }
  for (std::string_view text : {"\t", "\n", "a\tb", "x\n", "\x1B[31m\tx", "\x1B[1m\n"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(PlainDisplayWidth(text, rules), std::nullopt);
  }
}

TEST(DisplayWidth, NarrowBoxDrawingKeepsOnlyBoxDrawingNarrow) {
  const WidthRules rules{.EastAsian = true, .NarrowBoxDrawing = true};
  EXPECT_EQ(DisplayWidth("\xE2\x94\x80\xE2\x95\xBF", rules), 2u);  // U+2500, U+257F
  EXPECT_EQ(DisplayWidth("\xE2\x96\x80", rules), 2u);              // U+2580, beyond the block
  EXPECT_EQ(DisplayWidth("\xC2\xB7", rules), 2u);
}

TEST(DisplayWidth, AsksForTheTabWidthOnlyWhenThereIsATab) {
  int asked = 0;
  const WidthRules rules{.TabWidth = [&] {
    ++asked;
    return 4;
  }};
  EXPECT_EQ(DisplayWidth("a b", rules), 3u);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(DisplayWidth("\t", rules), 4u);
  EXPECT_EQ(DisplayWidth("a\tb", rules), 6u);
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace tallimo::table

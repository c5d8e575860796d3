/*
 * Checks how table titles and row cells become display lines, and how wide a row text is. Titles
 * are trimmed, split into words, upper-cased and tab-expanded, while RowLines hands out row cells
 * as given, one line at a time. Two AllLines overloads gather either result into nested vectors,
 * so that one comparison covers both the number of lines and their cells. Tab widths come from a
 * callback in WidthRules, so the expected widths do not depend on a terminal.
 */
#include "table/cells.hpp"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tallimo::table {
namespace {

using Lines = std::vector<std::vector<std::string_view>>;

// The result holds views, not copies, so the text behind them must outlive it. In the title test
// the temporary DisplayLines lasts until EXPECT_EQ has compared.
Lines AllLines(const DisplayLines& lines) {
  Lines all;
  for (std::size_t i = 0; i < lines.LineCount(); ++i) all.push_back(lines.LineTexts(i));
  return all;
}

const WidthRules tabsOfEight{.TabWidth = [] { return 8; }};

TEST(Cells, FormatsTitles) {
  // Words break where the class of character changes: XMLParser breaks before the P, the last
  // capital of its run, and v2 between letter and digit, while 汇率( stays one run.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"unit_price", "UNIT PRICE"},
      {"rateUSD", "RATE USD"},
      {"XMLParser", "XML PARSER"},
      {"Parser", "PARSER"},
      {"item.name", "ITEM . NAME"},
      {"1.5", "1 . 5"},
      {".5", ". 5"},
      {"现汇.价", "现汇 价"},
      {"汇率(USD)", "汇率( USD )"},
      {"a__b", "A    B"},
      {"_", ""},
      {"._", " "},  // all white space after the changes, but not empty before them
      {"", ""},
      {"币种", "币种"},
      {"现汇买入价", "现汇买入价"},
      {"straße", "STRAßE"},   // the simple mapping keeps ß
      {"ǅungla", "Ǆ UNGLA"},  // a title-case letter is neither upper nor lower case
      {"v2", "V 2"},
      {"a\xFF"
       "b_c",
       "A\xEF\xBF\xBD"
       "B C"},  // invalid UTF-8: one run, U+FFFD
  };
  for (const auto& [title, formatted] : cases) {
    SCOPED_TRACE(title);
    EXPECT_EQ(FormatTitle(title), formatted);
  }
}

TEST(Cells, PreparesTitlesIntoDisplayLines) {
  struct TitleCase {
    std::string_view Name;
    std::vector<std::string_view> Titles;
    Lines Expected;
  };
  const TitleCase cases[] = {
      {"trimmed",
       {"  USD ",
        "\xE3\x80\x80"
        "价\t"},
       {{"USD", "价"}}},
      {"inner tab", {"现\t汇", "a\tb"}, {{"现        汇", "A B"}}},
      {"line feed between letters is dropped", {"a\nb"}, {{"A B"}}},
      {"line feed inside other characters splits",
       {"现汇\n买入", "x"},
       {{"现汇", "X"}, {"买入", ""}}},
      {"empty title", {"", "a"}, {{"", "A"}}},
      {"no titles", {}, {}},
  };
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(AllLines(PrepareTitles(c.Titles, tabsOfEight)), c.Expected);
  }
}

// Next() advances the object, so it is taken by value and used up here. An empty span means the
// end, not a blank line: a blank line still has one empty view per cell.
Lines AllLines(RowLines lines) {
  Lines all;
  for (std::span<const std::string_view> line = lines.Next(); !line.empty(); line = lines.Next()) {
    all.emplace_back(line.begin(), line.end());
  }
  return all;
}

TEST(Cells, SplitsRowsWithoutTrimmingAndDropsBlankLines) {
  struct RowCase {
    std::string_view Name;
    std::vector<std::string_view> Texts;
    Lines Expected;
  };
  // A later line is dropped only when it is blank in each cell. In "cells of different lengths"
  // the second line is empty on the left but holds "c" on the right, so it stays.
  const RowCase cases[] = {
      {"kept as given", {"  USD ", "usd_rate"}, {{"  USD ", "usd_rate"}}},
      {"tab stays for the drawing", {"a\tb"}, {{"a\tb"}}},
      {"trailing line feed", {"x\n", "y"}, {{"x", "y"}}},
      {"two lines", {"x\ny", "z"}, {{"x", "z"}, {"y", ""}}},
      {"blank line in the middle", {"x\n\ny", ""}, {{"x", ""}, {"y", ""}}},
      {"first line is never dropped", {"\nx", ""}, {{"", ""}, {"x", ""}}},
      {"only line feeds", {"\n\n", "\n"}, {{"", ""}}},
      {"carriage return stays", {"a\r\nb"}, {{"a\r"}, {"b"}}},
      {"empty texts", {"", ""}, {{"", ""}}},
      {"cells of different lengths",
       {"a\n\nb\n", "\nc\n\nd"},
       {{"a", ""}, {"", "c"}, {"b", ""}, {"", "d"}}},
      {"no texts", {}, {}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(AllLines(RowLines(c.Texts)), c.Expected);
  }
}

TEST(Cells, MeasuresARowTextByItsWidestLineWithTabsExpanded) {
  // Tabs count a fixed eight columns, not up to a tab stop: "a\tb" is 1 + 8 + 1 = 10.
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"", 0},
      {"美元", 4},
      {"a\nbcd\nef", 3},
      {"\n\n", 0},
      {"a\tb", 10},
      {"\t", 8},
      {"x\n\t\t", 16},
      // Expanded, the tab is spaces, which a CSI sequence takes as intermediate bytes.
      {"\x1B[\tm", 0},
      {"\x1B[1\t\tmab", 2},
      {"\x1B[31mred\x1B[0m\nab", 3},
  };
  for (const auto& [text, width] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(RowTextWidth(text, tabsOfEight), width);
  }
}

TEST(Cells, AsksForTheTabWidthOnlyWhenATextHoldsATab) {
  int asked = 0;
  const WidthRules rules{.TabWidth = [&] {
    ++asked;
    return 2;
  }};
  // The tabs here are at the ends of the title and are trimmed away before any expansion, so the
  // callback must stay uncalled.
  const DisplayLines lines = PrepareTitles(std::vector<std::string_view>{"\tUSD\t", "美元"}, rules);
  EXPECT_EQ(RowTextWidth("a\nb", rules), 1u);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(RowTextWidth("a\tb", rules), 4u);
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace tallimo::table

/*
 * Draws whole tables into a StringSink and compares the text byte for byte with the expected
 * drawing. Each test sets a header, adds rows and only then calls Draw, because a column's width
 * depends on the widest cell among the title and the rows. The tests cover layout, cells around
 * and beyond 255 columns, and characters whose width depends on the East Asian mode.
 */
#include "table/table.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "table/line_sink.hpp"

namespace tallimo::table {
namespace {

using Texts = std::vector<std::string_view>;

// One table and its complete drawing, final line feed included. Header and Rows may differ in
// length; the drawing has as many columns as the longest of them.
struct DrawCase {
  std::string_view Name;
  Texts Header;
  std::vector<Texts> Rows;
  std::string_view Expected;
};

TEST(Table, DrawsWholeTables) {
  // A border has the column's width plus two dashes, one for each margin. In "two rows" 美元(USD) is
  // 4 + 5 = 9 columns wide, giving 11 dashes; the title 名称 takes 4 of the 9, and the 5 left over
  // are split 2 before and 3 after. Row cells are left-aligned instead.
  const DrawCase cases[] = {
      {"two rows",
       {"名称", "price"},
       {{"美元(USD)", "716.58"}, {"港币", "91.2"}},
       "+-----------+--------+\n"
       "|   名称    | PRICE  |\n"
       "+-----------+--------+\n"
       "| 美元(USD) | 716.58 |\n"
       "| 港币      | 91.2   |\n"
       "+-----------+--------+\n"},
      {"no rows",
       {"名称", "price"},
       {},
       "+------+-------+\n"
       "| 名称 | PRICE |\n"
       "+------+-------+\n"},
      {"rows of several lines",
       {"名称", "price"},
       {{"美元\n(USD)", "716.58"}, {"港币", "91.2\n"}},
       "+-------+--------+\n"
       "| 名称  | PRICE  |\n"
       "+-------+--------+\n"
       "| 美元  | 716.58 |\n"
       "| (USD) |        |\n"
       "| 港币  | 91.2   |\n"
       "+-------+--------+\n"},
      {"empty column is two wide",
       {"a", ""},
       {{"x", ""}},
       "+---+--+\n"
       "| A |  |\n"
       "+---+--+\n"
       "| x |  |\n"
       "+---+--+\n"},
      {"odd free space goes right",
       {"ab"},
       {{"abcde"}},
       "+-------+\n"
       "|  AB   |\n"
       "+-------+\n"
       "| abcde |\n"
       "+-------+\n"},
      {"short row is padded",
       {"a", "b", "c"},
       {{"x"}},
       "+---+---+---+\n"
       "| A | B | C |\n"
       "+---+---+---+\n"
       "| x |   |   |\n"
       "+---+---+---+\n"},
      {"long row adds columns with blank titles",
       {"a"},
       {{"x", "yy", ""}},
       "+---+----+--+\n"
       "| A |    |  |\n"
       "+---+----+--+\n"
       "| x | yy |  |\n"
       "+---+----+--+\n"},
      {"header of two lines",
       {"现汇\n买入", "x"},
       {{"1", "2"}},
       "+------+---+\n"
       "| 现汇 | X |\n"
       "| 买入 |   |\n"
       "+------+---+\n"
       "| 1    | 2 |\n"
       "+------+---+\n"},
      {"tabs are expanded before measuring",
       {"t\ta"},
       {{"美\t"}},
       "+------------+\n"
       "|    T A     |\n"
       "+------------+\n"
       "| 美         |\n"
       "+------------+\n"},
      {"escape sequences are printed but not counted",
       {"c"},
       {{"\x1B[31mred\x1B[0m"}, {"abcd"}},
       "+------+\n"
       "|  C   |\n"
       "+------+\n"
       "| \x1B[31mred\x1B[0m  |\n"
       "| abcd |\n"
       "+------+\n"},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.Name);
    StringSink out;
    const WidthRules rules;
    Table table(out, rules);
    table.SetHeader(c.Header);
    for (const Texts& row : c.Rows) table.AddRow(row);
    table.Draw();
    EXPECT_EQ(out.Text(), c.Expected);
    // The sink's line count must match the line feeds in the drawing, so a row of several lines
    // counts once for each line drawn.
    EXPECT_EQ(out.Lines(),
              static_cast<std::size_t>(std::count(c.Expected.begin(), c.Expected.end(), '\n')));
  }
}

TEST(Table, LinesUpCellsOfAnyWidth) {
  // The widths lie on both sides of 255, the largest value one byte can hold, so a width cut to a
  // byte would show up as a misaligned column.
  for (std::size_t width : {254u, 255u, 256u, 1000u}) {
    SCOPED_TRACE(width);
    const std::string wide(width, 'x');
    // With a tab one column wide, width - 1 letters and the tab fill the column exactly, so this
    // row must not widen it.
    std::string wideWithTab(width - 1, 'y');
    wideWithTab.push_back('\t');
    StringSink out;
    const WidthRules rules{.TabWidth = [] { return 1; }};
    Table table(out, rules);
    table.SetHeader({"h"});
    table.AddRow({wide});
    table.AddRow({"z"});
    table.AddRow({wideWithTab});
    table.Draw();

    std::string border = "+";
    border.append(width + 2, '-').append("+\n");
    // For width 254 this is 253: 126 columns go left and 127 right. With the margins that makes
    // 127 spaces, the H and 128 spaces, 256 in total like the dashes of the border.
    const std::size_t free = width - 1;  // the title is one column wide
    std::string expected = border;
    expected.append("|").append(free / 2 + 1, ' ').append("H");
    expected.append(free - free / 2 + 1, ' ').append("|\n");
    expected.append(border);
    expected.append("| ").append(wide).append(" |\n");
    expected.append("| z").append(width, ' ').append("|\n");
    // The two spaces are the expanded tab and the right margin.
    expected.append("| ").append(width - 1, 'y').append("  |\n");
    expected.append(border);
    EXPECT_EQ(out.Text(), expected);
  }
}

TEST(Table, CountsAmbiguousCharactersAsTheModeSays) {
  for (bool eastAsian : {false, true}) {
    SCOPED_TRACE(eastAsian);
    StringSink out;
    const WidthRules rules{.EastAsian = eastAsian};
    Table table(out, rules);
    table.SetHeader({"x"});
    table.AddRow({"\xC2\xB7"});  // ·
    table.Draw();
    // The row's bytes are the same in both modes; only the layout around them changes. At two
    // columns the dot needs a border of four dashes, and the title gets its spare column on the
    // right.
    EXPECT_EQ(out.Text(), eastAsian ? "+----+\n| X  |\n+----+\n| \xC2\xB7 |\n+----+\n"
                                    : "+---+\n| X |\n+---+\n| \xC2\xB7 |\n+---+\n");
  }
}

}  // namespace
}  // namespace tallimo::table

/*
 * Draws the quotes table from records in memory and compares the output byte for byte, then bounds
 * the memory that drawing takes. Small tables go into a string sink that also counts lines. Tables
 * with megabyte cells go into a digest sink that keeps a length and a hash for each run of equal
 * lines, and the expected lines pass through a second sink of the same type, so the two sides can
 * be compared without storing either output.
 */
#include "console/quotes_table.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/heap_meter.hpp"
#include "table/cells.hpp"
#include "table/draw.hpp"
#include "table/line_sink.hpp"

namespace tallimo::console {
namespace {

using table::DisplayLines;
using table::DrawTable;
using table::lineBufferLimit;
using table::LineSink;
using table::PrepareTitles;
using table::StringSink;
using table::WidthRules;

// Stands in for the service's record: the fields the table reads, plus two it never shows.
struct Quote {
  std::string CurrencyType;
  std::string CurrencyCHName;
  std::string CurrencyENName;
  std::string Reference;
  // The fields go foreign buy, foreign sell, cash buy, cash sell, but the columns go foreign buy,
  // cash buy, foreign sell, cash sell. Initialisers below follow the fields, so their second and
  // third prices appear swapped in the expected rows.
  std::string ForeignBuy;
  std::string ForeignSell;
  std::string CashBuy;
  std::string CashSell;
  std::string PublishDate;
  std::string PublishTime;
};

// Widths count screen columns, not bytes: a Chinese character takes two. The first title needs 4
// columns plus a space on each side, hence 6 dashes; the last column holds a 19-character date and
// time, hence 21.
constexpr std::string_view border =
    "+------+------+------------+------------+------------+------------+---------------------+\n";
// Titles are centred and an odd space goes to the right: 19 columns less 8 for the last title
// leave 11, split 5 and 6 inside the padding.
constexpr std::string_view titleLine =
    "| 币种 | 缩写 | 现汇买入价 | 现钞买入价 | 现汇卖出价 | 现钞卖出价 |      发布时间       |\n";
constexpr std::string_view notes =
    "备注：\n"
    "1. 单位：人民币/100外币。\n"
    "2. 本牌价展示的汇率仅供参考，成交价以各地分行实际交易汇率为准。\n";

std::string Print(const std::vector<Quote>& quotes, std::size_t* lines = nullptr) {
  StringSink out;
  PrintTable(std::span<const Quote>(quotes), WidthRules{}, out);
  if (lines != nullptr) *lines = out.Lines();
  return out.Text();
}

TEST(QuotesTable, DrawsOneRecordUnderTheTitlesThenTheNotes) {
  const std::vector<Quote> quotes = {{"014", "美元", "USD", "hidden", "716.58", "719.46", "710.91",
                                      "719.46", "2024-05-01", "10:30:00"}};
  std::size_t lines = 0;
  const std::string expected = std::string(border) + std::string(titleLine) + std::string(border) +
                               "| 美元 | USD  | 716.58     | 710.91     | 719.46     | 719.46     "
                               "| 2024-05-01 10:30:00 |\n" +
                               std::string(border) + std::string(notes);
  EXPECT_EQ(Print(quotes, &lines), expected);
  // Three lines for the borders and titles, one record, the closing border and three lines of
  // notes.
  EXPECT_EQ(lines, 8u);
}

TEST(QuotesTable, DrawsTitlesAloneForNoRecords) {
  std::size_t lines = 0;
  // Without records no closing border follows the titles, and the last column shrinks to its
  // title: 8 columns and 2 of padding.
  const std::string expected =
      "+------+------+------------+------------+------------+------------+----------+\n"
      "| 币种 | 缩写 | 现汇买入价 | 现钞买入价 | 现汇卖出价 | 现钞卖出价 | 发布时间 |\n"
      "+------+------+------------+------------+------------+------------+----------+\n";
  EXPECT_EQ(Print({}, &lines), expected + std::string(notes));
  EXPECT_EQ(lines, 6u);
}

TEST(QuotesTable, ShowsFieldsExactlyAndInListOrder) {
  // Equal records stay separate rows, and the spaces in " JPY " count, which makes that column 5
  // wide. Date and time are joined by a space even when one is empty, so "2024-05-01" takes 11
  // columns and its border 13 dashes.
  const std::vector<Quote> quotes = {
      {"1", "日元", " JPY ", "r", "4.6512345", "4.7", "4.5", "4.8", "", ""},
      {"1", "日元", " JPY ", "r", "4.6512345", "4.7", "4.5", "4.8", "", ""},
      {"2", "港币", "HKD", "r", "91.2", "91.5", "90.5", "91.5", "2024-05-01", ""},
  };
  const std::string expected =
      "+------+-------+------------+------------+------------+------------+-------------+\n"
      "| 币种 | 缩写  | 现汇买入价 | 现钞买入价 | 现汇卖出价 | 现钞卖出价 |  发布时间   |\n"
      "+------+-------+------------+------------+------------+------------+-------------+\n"
      "| 日元 |  JPY  | 4.6512345  | 4.5        | 4.7        | 4.8        |             |\n"
      "| 日元 |  JPY  | 4.6512345  | 4.5        | 4.7        | 4.8        |             |\n"
      "| 港币 | HKD   | 91.2       | 90.5       | 91.5       | 91.5       | 2024-05-01  |\n"
      "+------+-------+------------+------------+------------+------------+-------------+\n";
  EXPECT_EQ(Print(quotes), expected + std::string(notes));
}

std::string Joined(std::initializer_list<std::string_view> pieces) {
  std::string joined;
  for (std::string_view piece : pieces) joined.append(piece);
  return joined;
}

std::string Spaces(std::size_t count) { return std::string(count, ' '); }

// Keeps of each line only its length and a hash, runs of equal lines as one entry, so that
// output of gigabytes can be checked in a few bytes; and the largest piece it was handed.
class LineDigest final : public LineSink {
 public:
  struct Run {
    std::size_t Length;
    std::uint64_t Hash;
    std::size_t Count;
    bool operator==(const Run&) const = default;
  };
  void WriteLine(std::string_view line) override {
    // A line may arrive as several parts with WriteLine bringing the last. They add up in one
    // running length and hash, so "ab" then "c\n" gives the same entry as "abc\n".
    WritePart(line);
    if (!runs_.empty() && runs_.back().Length == length_ && runs_.back().Hash == hash_) {
      ++runs_.back().Count;
    } else {
      runs_.push_back({length_, hash_, 1});
    }
    length_ = 0;
    hash_ = offsetBasis;
  }
  void WritePart(std::string_view part) override {
    largestPiece_ = std::max(largestPiece_, part.size());
    length_ += part.size();
    // The cast keeps bytes of 0x80 and above from being sign-extended into the upper bits of the
    // hash; the multiplication wraps modulo 2^64.
    for (char c : part) hash_ = (hash_ ^ static_cast<unsigned char>(c)) * 0x100000001B3;
  }
  [[nodiscard]] const std::vector<Run>& Runs() const { return runs_; }
  [[nodiscard]] std::size_t LargestPiece() const { return largestPiece_; }

 private:
  static constexpr std::uint64_t offsetBasis = 0xCBF29CE484222325;
  std::vector<Run> runs_;
  std::size_t length_ = 0;
  std::uint64_t hash_ = offsetBasis;
  std::size_t largestPiece_ = 0;
};

// A cell of a megabyte of line feeds or tabs: the output is as large as the cells make it,
// the memory is one line's buffer whatever they hold, and every line arrives whole.
TEST(QuotesTable, TakesOneLineOfMemoryWhateverTheCellsHold) {
  constexpr std::size_t MiB = std::size_t{1} << 20;
  struct BigCase {
    std::string_view Name;
    std::string Cell;
    std::vector<std::string> Expected;  // the table's lines, each given with its repeat count
    // Runs parallel to Expected: entry i says how often line i is repeated.
    std::vector<std::size_t> Repeats;
  };
  const std::string title =
      "| 币种 | 缩写 | 现汇买入价 | 现钞买入价 | 现汇卖出价 | 现钞卖出价 | 发布时间 |\n";
  const std::string rest =
      "+------+------------+------------+------------+------------+----------+\n";
  const std::string border = Joined({"+------", rest});
  const std::string fields =
      " USD  | 1          | 2          | 3          | 4          | d t      |\n";
  const std::string blanks =
      "      |            |            |            |            |          |\n";
  // The title line when the first column is `width` wide.
  const auto titleIn = [&](std::size_t width) {
    // Takes off 4 columns for the title and 2 for the padding: at width 34, 28 are free, so 15
    // spaces stand on each side. The substr skips the 9 bytes of the first cell: bar, space, two
    // characters of 3 bytes each and a space.
    const std::size_t free = width - 4 - 2;
    return Joined(
        {"|", Spaces(free / 2 + 1), "币种", Spaces(free - free / 2 + 1), title.substr(9)});
  };
  const auto borderIn = [&](std::size_t width) {
    return Joined({"+", std::string(width, '-'), rest});
  };
  std::vector<BigCase> cases;
  {
    std::string cell;
    // This makes 524288 lines. The first carries the other fields, the remaining 524287 have
    // blanks there, and the final line feed opens no further line.
    for (std::size_t i = 0; i < MiB / 2; ++i) cell += "a\n";
    cases.push_back({"a megabyte of \"a\\n\"",
                     cell,
                     {border, title, border, Joined({"| a    |", fields}),
                      Joined({"| a    |", blanks}), border},
                     {1, 1, 1, 1, MiB / 2 - 1, 1}});
  }
  {
    // 32 MiB of spaces in one line, and borders as long.
    const std::size_t width = 32 * MiB + 2;
    // A tab is 32 columns under the rules below, so 2^20 tabs fill 32 MiB and the padding adds 2.
    // In the row the space after the bar is one of these, which leaves width - 1.
    cases.push_back({"a megabyte of tabs",
                     std::string(MiB, '\t'),
                     {borderIn(width), titleIn(width), borderIn(width),
                      Joined({"| ", Spaces(width - 1), "|", fields}), borderIn(width)},
                     {1, 1, 1, 1, 1}});
  }
  {
    std::string cell;
    for (std::size_t i = 0; i < MiB / 2; ++i) cell += "\t\n";
    cases.push_back(
        {"tabs between line feeds",
         cell,
         {borderIn(34), titleIn(34), borderIn(34), Joined({"| ", Spaces(33), "|", fields}),
          Joined({"| ", Spaces(33), "|", blanks}), borderIn(34)},
         {1, 1, 1, 1, MiB / 2 - 1, 1}});
  }
  // A fixed tab width makes the expected widths exact: "\t" gives 32 columns, and 34 with padding.
  const WidthRules rules{.TabWidth = [] { return 32; }};
  const DisplayLines header = PrepareTitles(tableHeader, rules);
  for (BigCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<Quote> quotes = {{"", c.Cell, "USD", "", "1", "3", "2", "4", "d", "t"}};
    QuoteRows<Quote> rows{std::span<const Quote>(quotes)};
    LineDigest out;
    // The meter starts once the titles, the record with its big cell and the sink exist, so the
    // peak is about the drawing.
    test_support::HeapMeter meter;
    DrawTable(header, rows, rules, out);
    const std::size_t peak = meter.PeakBytes();
    if (std::getenv("TALLIMO_HEAP_REPORT") != nullptr) {
      std::printf("%.*s: heap peak %zu bytes\n", static_cast<int>(c.Name.size()), c.Name.data(),
                  peak);
    }
    // One bound serves all three cases, so memory that grew with the cell would break it.
    EXPECT_LE(peak, lineBufferLimit + 64 * 1024);
    EXPECT_LE(out.LargestPiece(), lineBufferLimit);

    LineDigest expected;
    for (std::size_t i = 0; i < c.Expected.size(); ++i) {
      // Expected lines are written whole while the table may send a long one in parts; the digest
      // comes out the same.
      for (std::size_t n = 0; n < c.Repeats[i]; ++n) expected.WriteLine(c.Expected[i]);
    }
    EXPECT_EQ(out.Runs(), expected.Runs());
  }
}

}  // namespace
}  // namespace tallimo::console

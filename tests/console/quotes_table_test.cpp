#include "console/quotes_table.hpp"

#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/line_sink.hpp"

namespace tallimo::console {
namespace {

// Stands in for the service's record: the fields the table reads, plus two it never shows.
struct Quote {
  std::string CurrencyType;
  std::string CurrencyCHName;
  std::string CurrencyENName;
  std::string Reference;
  std::string ForeignBuy;
  std::string ForeignSell;
  std::string CashBuy;
  std::string CashSell;
  std::string PublishDate;
  std::string PublishTime;
};

constexpr std::string_view border =
    "+------+------+------------+------------+------------+------------+---------------------+\n";
constexpr std::string_view titleLine =
    "| 币种 | 缩写 | 现汇买入价 | 现钞买入价 | 现汇卖出价 | 现钞卖出价 |      发布时间       |\n";
constexpr std::string_view notes =
    "备注：\n"
    "1. 单位：人民币/100外币。\n"
    "2. 本牌价展示的汇率仅供参考，成交价以各地分行实际交易汇率为准。\n";

std::string Print(const std::vector<Quote>& quotes, std::size_t* lines = nullptr) {
  StringSink out;
  PrintTable(std::span<const Quote>(quotes), out);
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
  EXPECT_EQ(lines, 8u);
}

TEST(QuotesTable, DrawsTitlesAloneForNoRecords) {
  std::size_t lines = 0;
  const std::string expected =
      "+------+------+------------+------------+------------+------------+----------+\n"
      "| 币种 | 缩写 | 现汇买入价 | 现钞买入价 | 现汇卖出价 | 现钞卖出价 | 发布时间 |\n"
      "+------+------+------------+------------+------------+------------+----------+\n";
  EXPECT_EQ(Print({}, &lines), expected + std::string(notes));
  EXPECT_EQ(lines, 6u);
}

TEST(QuotesTable, ShowsFieldsExactlyAndInListOrder) {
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

}  // namespace
}  // namespace tallimo::console

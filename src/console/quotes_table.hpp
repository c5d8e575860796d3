// The program's output (console/): the quotes table, one row per currency quote under
// seven Chinese titles, then three lines of notes.
#ifndef TALLIMO_CONSOLE_QUOTES_TABLE_HPP_
#define TALLIMO_CONSOLE_QUOTES_TABLE_HPP_

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/draw.hpp"
#include "table/line_sink.hpp"

namespace tallimo::console {

// Column titles: currency, abbreviation, buying rate for transfers, buying rate for cash,
// selling rate for transfers, selling rate for cash, time of publication.
inline constexpr std::array<std::string_view, 7> tableHeader = {
    "币种", "缩写", "现汇买入价", "现钞买入价", "现汇卖出价", "现钞卖出价", "发布时间",
};

// Lines printed under the table: remarks; the unit (yuan per 100 units of the foreign
// currency); the rates are for reference, deals are made at the branches' actual rates.
inline constexpr std::array<std::string_view, 3> tableNotes = {
    "备注：",
    "1. 单位：人民币/100外币。",
    "2. 本牌价展示的汇率仅供参考，成交价以各地分行实际交易汇率为准。",
};

// Draws the quotes table of `rows` measured by `rules`, then the notes.
void PrintQuotesTable(table::RowSource& rows, const table::WidthRules& rules, table::LineSink& out);

// The rows of the quotes table, read straight from the caller's records.
template <class Quote>
class QuoteRows final : public table::RowSource {
 public:
  explicit QuoteRows(std::span<const Quote> quotes) : quotes_(quotes) {}
  std::size_t RowCount() const override { return quotes_.size(); }
  void RowTexts(std::size_t row, std::vector<std::string_view>& texts) override {
    const Quote& quote = quotes_[row];
    published_.assign(quote.PublishDate);
    published_.push_back(' ');
    published_.append(quote.PublishTime);
    texts.insert(texts.end(), {quote.CurrencyCHName, quote.CurrencyENName, quote.ForeignBuy,
                               quote.CashBuy, quote.ForeignSell, quote.CashSell, published_});
  }

 private:
  std::span<const Quote> quotes_;
  std::string published_;
};

// Draws the quotes in their order, measured by `rules`, then the notes, to `out`. `Quote` is
// any record with the text fields CurrencyCHName, CurrencyENName, ForeignBuy, CashBuy,
// ForeignSell, CashSell, PublishDate and PublishTime; each cell shows its field exactly as it
// is, the last one the date and time joined by one space. Cannot fail; write errors are the
// sink's concern.
template <class Quote>
void PrintTable(std::span<const Quote> quotes, const table::WidthRules& rules,
                table::LineSink& out) {
  QuoteRows<Quote> rows(quotes);
  PrintQuotesTable(rows, rules, out);
}

}  // namespace tallimo::console

#endif  // TALLIMO_CONSOLE_QUOTES_TABLE_HPP_

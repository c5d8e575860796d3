/*
 * Copies the row texts into one string, with spans marking the cells and end indexes marking the
 * rows. Drawing wraps these in a row source that hands out views into the string.
 */
#include "table/table.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/draw.hpp"

namespace tallimo::table {

Table::Table(LineSink& out, const WidthRules& rules) : out_(out), rules_(rules) {}

void Table::SetHeader(std::span<const std::string_view> titles) {
  header_ = PrepareTitles(titles, rules_);
}

void Table::AddRow(std::span<const std::string_view> texts) {
  for (std::string_view text : texts) {
    // The offset must be taken before the append. Offsets, unlike views, stay right when the
    // string reallocates as it grows.
    cells_.push_back({texts_.size(), text.size()});
    texts_.append(text);
  }
  // A row without texts repeats the previous end: rows of 2, 0 and 3 texts give 2, 2, 5.
  rowEnds_.push_back(cells_.size());
}

void Table::Draw() {
  // Rows are prepared here, when the table is drawn, from the kept copies.
  class KeptRows final : public RowSource {
   public:
    explicit KeptRows(const Table& table) : table_(table) {}
    std::size_t RowCount() const override { return table_.rowEnds_.size(); }
    void RowTexts(std::size_t row, std::vector<std::string_view>& texts) override {
      const std::size_t begin = row == 0 ? 0 : table_.rowEnds_[row - 1];
      for (std::size_t i = begin; i < table_.rowEnds_[row]; ++i) {
        const TextSpan& cell = table_.cells_[i];
        texts.push_back(std::string_view(table_.texts_).substr(cell.Offset, cell.Length));
      }
    }

   private:
    const Table& table_;
  };
  KeptRows rows(*this);
  DrawTable(header_, rows, rules_, out_);
}

}  // namespace tallimo::table

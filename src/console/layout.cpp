#include "console/layout.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tallimo::console {
namespace {

// Widens the columns of `widths` to the cells of every line; a line longer than `widths`
// adds columns. Lines that hold fewer cells leave the other columns alone: their missing
// cells are empty and the margins alone already give every column its minimum.
void Widen(const DisplayLines& lines, std::vector<std::size_t>& widths) {
  for (std::size_t line = 0; line < lines.LineCount(); ++line) {
    const std::span<const DisplayLines::Cell> cells = lines.Line(line);
    if (cells.size() > widths.size()) widths.resize(cells.size(), 2 * cellMargin);
    for (std::size_t column = 0; column < cells.size(); ++column) {
      widths[column] = std::max(widths[column], cells[column].Width + 2 * cellMargin);
    }
  }
}

}  // namespace

Layout LayOut(const DisplayLines& header, const DisplayLines& rows) {
  Layout layout;
  Widen(header, layout.ColumnWidths);
  Widen(rows, layout.ColumnWidths);
  return layout;
}

}  // namespace tallimo::console

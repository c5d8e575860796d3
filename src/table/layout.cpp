/*
 * Raises each column's width to its widest cell plus margins, line by line.
 */
#include "table/layout.hpp"

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace tallimo::table {

void Widen(Layout& layout, const DisplayLines& lines) {
  std::vector<std::size_t>& widths = layout.ColumnWidths;
  for (std::size_t line = 0; line < lines.LineCount(); ++line) {
    const std::span<const DisplayLines::Cell> cells = lines.Line(line);
    if (cells.size() > widths.size()) widths.resize(cells.size(), 2 * cellMargin);
    for (std::size_t column = 0; column < cells.size(); ++column) {
      // Widths only grow: a cell of 5 needs 5 + 2 * 1 = 7, but a column already at 9 stays 9.
      widths[column] = std::max(widths[column], cells[column].Width + 2 * cellMargin);
    }
  }
}

}  // namespace tallimo::table

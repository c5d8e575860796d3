// The table renderer (table/): column count and column widths of a table, from its prepared
// display lines.
#ifndef TALLIMO_TABLE_LAYOUT_HPP_
#define TALLIMO_TABLE_LAYOUT_HPP_

#include <cstddef>
#include <vector>

#include "table/cells.hpp"

namespace tallimo::table {

// The one space inside each cell on either side of its text.
inline constexpr std::size_t cellMargin = 1;

struct Layout {
  // Width of every column in terminal columns, both margins included; at least 2 each.
  // Its size is the column count: the most cells of any header or row line.
  std::vector<std::size_t> ColumnWidths;
};

// Widens `layout` so that every measured cell of `lines` fits with its margins; a line with
// more cells than `layout` has columns adds columns. Lines with fewer cells leave the other
// columns alone: their missing cells are empty, and the margins alone give every column
// its minimum width.
void Widen(Layout& layout, const DisplayLines& lines);

}  // namespace tallimo::table

#endif  // TALLIMO_TABLE_LAYOUT_HPP_

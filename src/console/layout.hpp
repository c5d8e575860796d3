// Column count and column widths of a table, from its prepared display lines.
#ifndef TALLIMO_CONSOLE_LAYOUT_HPP_
#define TALLIMO_CONSOLE_LAYOUT_HPP_

#include <cstddef>
#include <vector>

#include "console/cells.hpp"

namespace tallimo::console {

// The one space inside each cell on either side of its text.
inline constexpr std::size_t cellMargin = 1;

struct Layout {
  // Width of every column in terminal columns, both margins included; at least 2 each.
  // Its size is the column count: the most cells of any header or row line.
  std::vector<std::size_t> ColumnWidths;
};

// Lays out the columns so that every text of `header` and `rows` fits with its margins.
[[nodiscard]] Layout LayOut(const DisplayLines& header, const DisplayLines& rows);

}  // namespace tallimo::console

#endif  // TALLIMO_CONSOLE_LAYOUT_HPP_

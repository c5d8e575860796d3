// Drawing of a laid-out table in the ASCII style: "+" corners and junctions, "-" and "|"
// lines, centred header cells and left-aligned row cells.
#ifndef TALLIMO_CONSOLE_DRAW_HPP_
#define TALLIMO_CONSOLE_DRAW_HPP_

#include <cstddef>

#include "console/cells.hpp"
#include "console/layout.hpp"
#include "console/line_sink.hpp"

namespace tallimo::console {

// Writes the top border, the header lines, the line under the header (only when
// `rowCount` > 0), the row lines and the bottom border, each line whole with its line feed
// in one WriteLine. Lines that hold fewer cells than `layout` has columns show blank cells.
void DrawTable(const Layout& layout, const DisplayLines& header, const DisplayLines& rows,
               std::size_t rowCount, LineSink& out);

}  // namespace tallimo::console

#endif  // TALLIMO_CONSOLE_DRAW_HPP_

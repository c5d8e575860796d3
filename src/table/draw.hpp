// The table renderer (table/): laying out and drawing a table in the ASCII style: "+" corners
// and junctions, "-" and "|" lines, centred header cells and left-aligned row cells.
#ifndef TALLIMO_TABLE_DRAW_HPP_
#define TALLIMO_TABLE_DRAW_HPP_

#include <cstddef>
#include <string_view>
#include <vector>

#include "table/cells.hpp"
#include "table/display_width.hpp"
#include "table/line_sink.hpp"

namespace tallimo::table {

// The longest line drawing builds whole before it goes to the sink by one WriteLine; a longer
// line goes in pieces of this size by WritePart, the last piece by WriteLine.
inline constexpr std::size_t lineBufferLimit = std::size_t{1} << 20;

// The rows of a table, produced on demand. Drawing asks for every row twice, in order:
// once to lay the columns out and once to draw them, so the rows need not be stored.
class RowSource {
 public:
  virtual ~RowSource() = default;
  [[nodiscard]] virtual std::size_t RowCount() const = 0;
  // Appends the texts of row `row` to `texts`; they must stay valid until the next call.
  // Each call for a row must give the same texts.
  virtual void RowTexts(std::size_t row, std::vector<std::string_view>& texts) = 0;
};

// Lays out the columns and writes the table to `out`: the top border, the header lines
// centred, the line under the header when there is a row, the row lines left-aligned and the
// bottom border, each line with its line feed in one WriteLine (in pieces beyond
// lineBufferLimit). Rows are prepared and measured one line at a time, in a first pass for
// the column widths and a second for the lines; the memory taken beyond the rows' own texts
// is one line (at most lineBufferLimit), a byte for each text of a row without tab or line
// feed, and a few words for each text of the row at hand, whatever the texts hold.
// `header` comes measured, as PrepareTitles gives it.
void DrawTable(const DisplayLines& header, RowSource& rows, const WidthRules& rules, LineSink& out);

}  // namespace tallimo::table

#endif  // TALLIMO_TABLE_DRAW_HPP_

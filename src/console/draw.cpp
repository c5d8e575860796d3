#include "console/draw.hpp"

#include <cstddef>
#include <span>
#include <string>

namespace tallimo::console {
namespace {

std::string BorderLine(const Layout& layout) {
  std::string line = "+";
  for (std::size_t width : layout.ColumnWidths) {
    line.append(width, '-');
    line.push_back('+');
  }
  line.push_back('\n');
  return line;
}

enum class Alignment { Left, Centre };

// Builds the content line of `cells` into `line`, reusing its buffer.
void BuildContentLine(const Layout& layout, const DisplayLines& lines,
                      std::span<const DisplayLines::Cell> cells, Alignment alignment,
                      std::string& line) {
  line.clear();
  line.push_back('|');
  const std::vector<std::size_t>& widths = layout.ColumnWidths;
  for (std::size_t column = 0; column < widths.size(); ++column) {
    const std::size_t width = widths[column];
    if (column >= cells.size()) {
      line.append(width, ' ');
      line.push_back('|');
      continue;
    }
    const DisplayLines::Cell& cell = cells[column];
    const std::size_t free = width - cell.Width - 2 * cellMargin;
    const std::size_t leftFill = alignment == Alignment::Centre ? free / 2 : 0;
    line.append(leftFill + cellMargin, ' ');
    line.append(lines.Text(cell));
    line.append(free - leftFill + cellMargin, ' ');
    line.push_back('|');
  }
  line.push_back('\n');
}

void DrawLines(const Layout& layout, const DisplayLines& lines, Alignment alignment,
               std::string& buffer, LineSink& out) {
  for (std::size_t i = 0; i < lines.LineCount(); ++i) {
    BuildContentLine(layout, lines, lines.Line(i), alignment, buffer);
    out.WriteLine(buffer);
  }
}

}  // namespace

void DrawTable(const Layout& layout, const DisplayLines& header, const DisplayLines& rows,
               std::size_t rowCount, LineSink& out) {
  const std::string border = BorderLine(layout);
  std::string buffer;
  buffer.reserve(border.size() * 2);

  out.WriteLine(border);
  DrawLines(layout, header, Alignment::Centre, buffer, out);
  if (rowCount > 0) out.WriteLine(border);
  DrawLines(layout, rows, Alignment::Left, buffer, out);
  out.WriteLine(border);
}

}  // namespace tallimo::console

#include "console/draw.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/layout.hpp"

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

// Remembered width that stands for "measure again".
constexpr std::size_t remeasure = 0xFF;

// Builds the content line of `cells` into `line`, reusing its buffer. Columns beyond the
// cells of the line show blank cells.
void BuildContentLine(const Layout& layout, std::span<const DisplayLines::Cell> cells,
                      Alignment alignment, std::string& line) {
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
    // Layout makes every column fit its cells; the guard keeps a misbehaving row source
    // from turning the fill negative.
    const std::size_t used = cell.Width + 2 * cellMargin;
    const std::size_t free = width > used ? width - used : 0;
    const std::size_t leftFill = alignment == Alignment::Centre ? free / 2 : 0;
    line.append(leftFill + cellMargin, ' ');
    line.append(cell.Text);
    line.append(free - leftFill + cellMargin, ' ');
    line.push_back('|');
  }
  line.push_back('\n');
}

void WriteLines(const Layout& layout, const DisplayLines& lines, Alignment alignment,
                std::string& buffer, LineSink& out) {
  for (std::size_t i = 0; i < lines.LineCount(); ++i) {
    BuildContentLine(layout, lines.Line(i), alignment, buffer);
    out.WriteLine(buffer);
  }
}

}  // namespace

void DrawTable(const DisplayLines& header, RowSource& rows, const WidthRules& rules,
               LineSink& out) {
  const std::size_t rowCount = rows.RowCount();
  std::vector<std::string_view> texts;
  DisplayLines lines;

  // First pass: lay out the columns, remembering each cell's width in one byte so that
  // the second pass, which prepares every row again, need not measure again. A width that
  // does not fit in a byte is measured again.
  Layout layout;
  Widen(layout, header);
  std::vector<std::uint8_t> widths;
  widths.reserve(rowCount * std::max<std::size_t>(layout.ColumnWidths.size(), 1));
  for (std::size_t row = 0; row < rowCount; ++row) {
    texts.clear();
    lines.Clear();
    rows.RowTexts(row, texts);
    PrepareRow(texts, rules, lines);
    lines.Measure(rules);
    Widen(layout, lines);
    for (const DisplayLines::Cell& cell : lines.Cells()) {
      widths.push_back(static_cast<std::uint8_t>(std::min(cell.Width, remeasure)));
    }
  }

  const std::string border = BorderLine(layout);
  std::string buffer;
  buffer.reserve(border.size() * 2);
  out.WriteLine(border);
  WriteLines(layout, header, Alignment::Centre, buffer, out);
  if (rowCount > 0) out.WriteLine(border);

  // The same preparation gives the same cells in the same order.
  std::size_t next = 0;
  for (std::size_t row = 0; row < rowCount; ++row) {
    texts.clear();
    lines.Clear();
    rows.RowTexts(row, texts);
    PrepareRow(texts, rules, lines);
    for (DisplayLines::Cell& cell : lines.Cells()) {
      const std::size_t known = next < widths.size() ? widths[next++] : remeasure;
      cell.Width = known < remeasure ? known : DisplayWidth(cell.Text, rules);
    }
    WriteLines(layout, lines, Alignment::Left, buffer, out);
  }
  out.WriteLine(border);
}

}  // namespace tallimo::console

#include "console/draw.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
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

// Builds content lines in one buffer that only ever grows, so that drawing a large table
// allocates nothing per line.
class LineBuilder {
 public:
  // The content line of `cells`, its line feed included; valid until the next call.
  // Columns beyond the cells of the line show blank cells.
  std::string_view Build(const Layout& layout, std::span<const DisplayLines::Cell> cells,
                         Alignment alignment) {
    const std::vector<std::size_t>& widths = layout.ColumnWidths;
    std::size_t length = widths.size() + 2;  // bars and the line feed
    for (std::size_t column = 0; column < widths.size(); ++column) {
      length += widths[column];
      if (column < cells.size()) length += cells[column].Text.size();
    }
    if (buffer_.size() < length) buffer_.resize(length);

    char* out = buffer_.data();
    *out++ = '|';
    for (std::size_t column = 0; column < widths.size(); ++column) {
      const std::size_t width = widths[column];
      if (column >= cells.size()) {
        out = Fill(out, width);
        *out++ = '|';
        continue;
      }
      const DisplayLines::Cell& cell = cells[column];
      // Layout makes every column fit its cells; the guard keeps a misbehaving row source
      // from turning the fill negative.
      const std::size_t used = cell.Width + 2 * cellMargin;
      const std::size_t free = width > used ? width - used : 0;
      const std::size_t leftFill = alignment == Alignment::Centre ? free / 2 : 0;
      out = Fill(out, leftFill + cellMargin);
      if (!cell.Text.empty()) {
        std::memcpy(out, cell.Text.data(), cell.Text.size());
        out += cell.Text.size();
      }
      out = Fill(out, free - leftFill + cellMargin);
      *out++ = '|';
    }
    *out++ = '\n';
    return std::string_view(buffer_.data(), static_cast<std::size_t>(out - buffer_.data()));
  }

 private:
  static char* Fill(char* out, std::size_t spaces) {
    std::memset(out, ' ', spaces);
    return out + spaces;
  }

  std::vector<char> buffer_;
};

void WriteLines(const Layout& layout, const DisplayLines& lines, Alignment alignment,
                LineBuilder& builder, LineSink& out) {
  for (std::size_t i = 0; i < lines.LineCount(); ++i) {
    out.WriteLine(builder.Build(layout, lines.Line(i), alignment));
  }
}

}  // namespace

void DrawTable(const DisplayLines& header, RowSource& rows, const WidthRules& rules,
               LineSink& out) {
  const std::size_t rowCount = rows.RowCount();
  std::vector<std::string_view> texts;
  DisplayLines lines;                     // a row that preparation changes
  std::vector<DisplayLines::Cell> cells;  // a row shown as it is, the usual case

  // First pass: lay out the columns. Each cell's width is remembered in one byte, and
  // whether its row needed preparation in one bit, so that the second pass need not
  // measure again; a width that does not fit in a byte is measured again.
  Layout layout;
  Widen(layout, header);
  std::vector<std::size_t>& columnWidths = layout.ColumnWidths;
  std::vector<std::uint8_t> widths;
  widths.reserve(rowCount * std::max<std::size_t>(columnWidths.size(), 1));
  std::vector<bool> prepared;
  prepared.reserve(rowCount);
  for (std::size_t row = 0; row < rowCount; ++row) {
    texts.clear();
    rows.RowTexts(row, texts);
    const std::size_t rowStart = widths.size();
    bool plain = true;
    if (texts.size() > columnWidths.size()) columnWidths.resize(texts.size(), 2 * cellMargin);
    for (std::size_t column = 0; column < texts.size(); ++column) {
      const std::optional<std::size_t> width = PlainDisplayWidth(texts[column], rules);
      if (!width) {
        plain = false;
        break;
      }
      // A plain text stays whole on the first line of its row, however the row is split.
      columnWidths[column] = std::max(columnWidths[column], *width + 2 * cellMargin);
      widths.push_back(static_cast<std::uint8_t>(std::min(*width, remeasure)));
    }
    prepared.push_back(!plain);
    if (plain) continue;

    widths.resize(rowStart);
    lines.Clear();
    PrepareRow(texts, rules, lines);
    lines.Measure(rules);
    Widen(layout, lines);
    for (const DisplayLines::Cell& cell : lines.Cells()) {
      widths.push_back(static_cast<std::uint8_t>(std::min(cell.Width, remeasure)));
    }
  }

  const std::string border = BorderLine(layout);
  LineBuilder builder;
  out.WriteLine(border);
  WriteLines(layout, header, Alignment::Centre, builder, out);
  if (rowCount > 0) out.WriteLine(border);

  // Second pass: the same texts give the same cells in the same order.
  std::size_t next = 0;
  const auto knownWidth = [&](std::string_view text) {
    const std::size_t known = next < widths.size() ? widths[next++] : remeasure;
    return known < remeasure ? known : DisplayWidth(text, rules);
  };
  for (std::size_t row = 0; row < rowCount; ++row) {
    texts.clear();
    rows.RowTexts(row, texts);
    if (prepared[row]) {
      lines.Clear();
      PrepareRow(texts, rules, lines);
      for (DisplayLines::Cell& cell : lines.Cells()) cell.Width = knownWidth(cell.Text);
      WriteLines(layout, lines, Alignment::Left, builder, out);
      continue;
    }
    if (texts.empty()) continue;  // a row without texts has no display line
    cells.clear();
    for (std::string_view text : texts) cells.push_back({text, knownWidth(text)});
    out.WriteLine(builder.Build(layout, cells, Alignment::Left));
  }
  out.WriteLine(border);
}

}  // namespace tallimo::console

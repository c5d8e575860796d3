#include "table/draw.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "table/layout.hpp"

namespace tallimo::table {
namespace {

enum class Alignment { Left, Centre };

// Remembered width that stands for "measure again".
constexpr std::size_t remeasure = 0xFF;

// Builds each line in one buffer that grows to the longest line, at most `lineBufferLimit`,
// so that drawing allocates nothing per line. A longer line (a cell of megabytes, or a column
// that wide) goes to the sink in pieces of the buffer, the last one ending the line.
class LineWriter {
 public:
  explicit LineWriter(LineSink& out) : out_(out) {}

  // Grows the buffer for a line of `bytes` (up to the limit), so that the appends of a line
  // whose length is known take their fast path.
  void Expect(std::size_t bytes) {
    if (buffer_.size() < bytes && buffer_.size() < lineBufferLimit) {
      buffer_.resize(std::min(lineBufferLimit, std::max(bytes, 2 * buffer_.size())));
    }
  }

  void Append(std::string_view bytes) {
    if (bytes.empty()) return;  // an empty view may point nowhere, which memcpy must not see
    if (buffer_.size() - used_ >= bytes.size()) {
      std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
      return;
    }
    while (!bytes.empty()) {
      const std::size_t n = Room(bytes.size());
      std::memcpy(buffer_.data() + used_, bytes.data(), n);
      used_ += n;
      bytes.remove_prefix(n);
    }
  }

  void Repeat(char c, std::size_t count) {
    if (count == 0) return;
    if (buffer_.size() - used_ >= count) {
      std::memset(buffer_.data() + used_, c, count);
      used_ += count;
      return;
    }
    while (count > 0) {
      const std::size_t n = Room(count);
      std::memset(buffer_.data() + used_, c, n);
      used_ += n;
      count -= n;
    }
  }

  // `text` with each tab as tab-width spaces; the tab width is asked for only at a tab.
  void AppendExpanded(std::string_view text, const WidthRules& rules) {
    std::size_t tabWidth = 0;
    for (std::size_t tab = text.find('\t'); tab != std::string_view::npos; tab = text.find('\t')) {
      Append(text.substr(0, tab));
      if (tabWidth == 0) tabWidth = static_cast<std::size_t>(rules.TabWidth());
      Repeat(' ', tabWidth);
      text.remove_prefix(tab + 1);
    }
    Append(text);
  }

  // Ends the line with its line feed and hands the rest of it to the sink.
  void EndLine() {
    Repeat('\n', 1);
    out_.WriteLine(std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

 private:
  // Makes room for up to `wanted` more bytes and returns how many fit, at least one: the
  // buffer grows up to its limit, and a full buffer goes to the sink as part of the line.
  std::size_t Room(std::size_t wanted) {
    if (buffer_.size() - used_ < wanted && buffer_.size() < lineBufferLimit) {
      buffer_.resize(std::min(lineBufferLimit, std::max(used_ + wanted, 2 * buffer_.size())));
    }
    if (used_ == buffer_.size()) {
      out_.WritePart(std::string_view(buffer_.data(), used_));
      used_ = 0;
    }
    return std::min(wanted, buffer_.size() - used_);
  }

  LineSink& out_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

void WriteBorder(const Layout& layout, LineWriter& writer) {
  writer.Append("+");
  for (std::size_t width : layout.ColumnWidths) {
    writer.Repeat('-', width);
    writer.Append("+");
  }
  writer.EndLine();
}

// One cell of a content line: the margins, the text and the fill to the column's width.
// `width` is the text's display width as the tabs expanded show it. `tabs` expands the text's
// tabs; null for texts that hold none (titles, rows without tab or line feed).
void WriteCell(std::string_view text, std::size_t width, std::size_t columnWidth,
               Alignment alignment, const WidthRules* tabs, LineWriter& writer) {
  // Layout makes every column fit its cells; the guard keeps a misbehaving row source from
  // turning the fill negative.
  const std::size_t used = width + 2 * cellMargin;
  const std::size_t free = columnWidth > used ? columnWidth - used : 0;
  const std::size_t leftFill = alignment == Alignment::Centre ? free / 2 : 0;
  writer.Repeat(' ', leftFill + cellMargin);
  if (tabs != nullptr) {
    writer.AppendExpanded(text, *tabs);
  } else {
    writer.Append(text);
  }
  writer.Repeat(' ', free - leftFill + cellMargin);
  writer.Append("|");
}

// The content line of `texts`, measured by `widthOf(column, text)`. Columns beyond the
// texts of the line show blank cells.
template <class WidthOf>
void WriteContentLine(const Layout& layout, std::span<const std::string_view> texts,
                      WidthOf widthOf, Alignment alignment, const WidthRules* tabs,
                      LineWriter& writer) {
  const std::vector<std::size_t>& widths = layout.ColumnWidths;
  if (tabs == nullptr) {
    // Bars and line feed, the columns' widths and the texts' bytes: at least the line.
    std::size_t length = widths.size() + 2;
    for (std::size_t column = 0; column < widths.size(); ++column) {
      length += widths[column];
      if (column < texts.size()) length += texts[column].size();
    }
    writer.Expect(length);
  }
  writer.Append("|");
  for (std::size_t column = 0; column < widths.size(); ++column) {
    if (column >= texts.size()) {
      writer.Repeat(' ', widths[column]);
      writer.Append("|");
      continue;
    }
    WriteCell(texts[column], widthOf(column, texts[column]), widths[column], alignment, tabs,
              writer);
  }
  writer.EndLine();
}

void WriteHeader(const Layout& layout, const DisplayLines& header, LineWriter& writer) {
  std::vector<std::string_view> texts;
  for (std::size_t line = 0; line < header.LineCount(); ++line) {
    const std::span<const DisplayLines::Cell> cells = header.Line(line);
    texts.clear();
    for (const DisplayLines::Cell& cell : cells) texts.push_back(cell.Text);
    WriteContentLine(
        layout, texts, [&](std::size_t column, std::string_view) { return cells[column].Width; },
        Alignment::Centre, nullptr, writer);
  }
}

// What the first pass learns of the rows for the second.
struct RowMeasures {
  Layout Columns;
  // The width of each text of the plain rows, in order, capped at `remeasure`.
  std::vector<std::uint8_t> Widths;
  // For each row, whether it holds a tab or a line feed and is drawn line by line.
  std::vector<bool> Prepared;
};

// First pass: lays out the columns. A row without tab or line feed, the usual case, keeps
// each cell's width in one byte, so that the second pass need not measure it again; a width
// that does not fit in a byte is measured again. Any other row is measured line by line as it
// is shown, and again when it is drawn: nothing of it is kept but one bit. `texts` is the
// buffer the rows' texts are asked into.
RowMeasures MeasureRows(const DisplayLines& header, RowSource& rows, const WidthRules& rules,
                        std::vector<std::string_view>& texts) {
  const std::size_t rowCount = rows.RowCount();
  RowMeasures measures;
  Widen(measures.Columns, header);
  std::vector<std::size_t>& columnWidths = measures.Columns.ColumnWidths;
  // Grown with the texts, not reserved for the header's columns in every row: rows may hold
  // fewer texts than the header, and a header of a million columns over a thousand short rows
  // would reserve a gigabyte.
  std::vector<std::uint8_t>& widths = measures.Widths;
  measures.Prepared.reserve(rowCount);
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
    measures.Prepared.push_back(!plain);
    if (plain) continue;

    widths.resize(rowStart);
    for (std::size_t column = 0; column < texts.size(); ++column) {
      columnWidths[column] =
          std::max(columnWidths[column], RowTextWidth(texts[column], rules) + 2 * cellMargin);
    }
  }
  return measures;
}

// Second pass: the row lines. The same texts give the same cells in the same order, so a
// plain row's widths are those the first pass kept.
void WriteRows(const RowMeasures& measures, RowSource& rows, const WidthRules& rules,
               std::vector<std::string_view>& texts, LineWriter& writer) {
  const std::vector<std::uint8_t>& widths = measures.Widths;
  std::size_t next = 0;
  const auto knownWidth = [&](std::size_t, std::string_view text) {
    const std::size_t known = next < widths.size() ? widths[next++] : remeasure;
    return known < remeasure ? known : DisplayWidth(text, rules);
  };
  const auto measured = [&](std::size_t, std::string_view text) {
    return ExpandedDisplayWidth(text, rules);
  };
  RowLines lines;
  const std::size_t rowCount = rows.RowCount();
  for (std::size_t row = 0; row < rowCount; ++row) {
    texts.clear();
    rows.RowTexts(row, texts);
    if (!measures.Prepared[row]) {
      // A row without texts has no display line.
      if (!texts.empty()) {
        WriteContentLine(measures.Columns, texts, knownWidth, Alignment::Left, nullptr, writer);
      }
      continue;
    }
    lines.Start(texts);
    for (std::span<const std::string_view> line = lines.Next(); !line.empty();
         line = lines.Next()) {
      WriteContentLine(measures.Columns, line, measured, Alignment::Left, &rules, writer);
    }
  }
}

}  // namespace

void DrawTable(const DisplayLines& header, RowSource& rows, const WidthRules& rules,
               LineSink& out) {
  std::vector<std::string_view> texts;
  const RowMeasures measures = MeasureRows(header, rows, rules, texts);
  LineWriter writer(out);
  WriteBorder(measures.Columns, writer);
  WriteHeader(measures.Columns, header, writer);
  if (rows.RowCount() > 0) WriteBorder(measures.Columns, writer);
  WriteRows(measures, rows, rules, texts, writer);
  WriteBorder(measures.Columns, writer);
}

}  // namespace tallimo::table

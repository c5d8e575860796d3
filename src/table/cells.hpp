// The table renderer (table/): preparation of cell texts. Header titles are trimmed, formatted
// and have their tabs expanded; row texts are kept as given. Both are split at line feeds into
// display lines.
#ifndef TALLIMO_TABLE_CELLS_HPP_
#define TALLIMO_TABLE_CELLS_HPP_

#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/display_width.hpp"

namespace tallimo::table {

// Display lines of a header, each line holding one prepared text per own cell,
// stored flat. A cell's text is a view of the texts handed in, or of a text the lines keep
// themselves when preparation changed it.
class DisplayLines {
 public:
  struct Cell {
    std::string_view Text;
    std::size_t Width = 0;  // display width of Text, once measured
  };

  DisplayLines() = default;
  // Moving keeps every kept text where it is; copying would leave views into the original.
  DisplayLines(DisplayLines&&) = default;
  DisplayLines& operator=(DisplayLines&&) = default;
  DisplayLines(const DisplayLines&) = delete;
  DisplayLines& operator=(const DisplayLines&) = delete;

  [[nodiscard]] std::size_t LineCount() const { return lineEnds_.size(); }
  // The own cells of line `line`; a line may hold fewer cells than the table has columns.
  [[nodiscard]] std::span<const Cell> Line(std::size_t line) const {
    const std::size_t begin = line == 0 ? 0 : lineEnds_[line - 1];
    return std::span<const Cell>(cells_).subspan(begin, lineEnds_[line] - begin);
  }
  // The texts of line `line`, for tests and diagnostics.
  [[nodiscard]] std::vector<std::string_view> LineTexts(std::size_t line) const;

  // Appends a cell showing `text` to the line being built; `text` must outlive its use.
  void AddCell(std::string_view text) { cells_.push_back({text, 0}); }
  // Ends the line being built.
  void EndLine() { lineEnds_.push_back(cells_.size()); }
  // Keeps `text` for as long as these lines exist and returns a view of it.
  std::string_view Keep(std::string text);
  // Measures every cell with `rules`.
  void Measure(const WidthRules& rules);

 private:
  std::vector<Cell> cells_;
  std::vector<std::size_t> lineEnds_;
  std::deque<std::string> kept_;  // a deque: growing it moves no kept text
};

// Automatic formatting of one title: the text is cut into runs of lower-case letters,
// upper-case letters, digits and everything else ("XMLParser" into "XML" and "Parser"),
// the runs are joined with single spaces, "_" and most "." become spaces, the ends are
// trimmed and every character is upper-cased. Invalid UTF-8 is one run, its invalid bytes
// becoming U+FFFD. "unit_price" gives "UNIT PRICE"; "1.5" gives "1 . 5".
[[nodiscard]] std::string FormatTitle(std::string_view text);

// Prepares the header: each title trimmed of White_Space, its tabs expanded and formatted
// (FormatTitle), then split at line feeds; line i holds part i of every title. The lines
// keep their own texts and come measured.
[[nodiscard]] DisplayLines PrepareTitles(std::span<const std::string_view> titles,
                                         const WidthRules& rules);

// The display lines of one row, one at a time, so that a cell of many lines is never held
// split: texts untrimmed and unformatted, split at line feeds; line i holds part i of every
// text, or the empty text; every line after the first whose texts are all empty is left out.
// The parts keep their tabs: a table expands them as it writes them, and
// ExpandedDisplayWidth measures them so.
class RowLines {
 public:
  RowLines() = default;
  explicit RowLines(std::span<const std::string_view> texts) { Start(texts); }
  // Starts on the row of `texts`, which must outlive the use of its lines; the storage of the
  // row before is reused.
  void Start(std::span<const std::string_view> texts);
  // The next display line, one part per text, valid until the next call; empty once the row
  // has no more lines (at once for a row without texts).
  [[nodiscard]] std::span<const std::string_view> Next();

 private:
  std::vector<std::string_view> rests_;  // what each text holds after the parts given
  // The texts with parts left, in order: a line costs what they hold, however many texts
  // have ended before it (a row of thousands of cells with one of a million lines).
  std::vector<std::size_t> open_;
  std::vector<std::size_t> ended_;  // the texts whose last part the line before gave
  std::vector<std::string_view> parts_;
  bool first_ = true;
};

// Display width of the widest line of a row text, its tabs expanded: what the text needs of
// its column. Nothing is kept.
[[nodiscard]] std::size_t RowTextWidth(std::string_view text, const WidthRules& rules);

}  // namespace tallimo::table

#endif  // TALLIMO_TABLE_CELLS_HPP_

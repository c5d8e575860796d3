// Preparation of table cell texts: header titles are trimmed and formatted, row texts kept
// as given; both have tabs expanded and are split at line feeds into display lines.
#ifndef TALLIMO_CONSOLE_CELLS_HPP_
#define TALLIMO_CONSOLE_CELLS_HPP_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/display_width.hpp"

namespace tallimo::console {

// Display lines of a header or of many rows, each line holding one prepared text per own
// cell, stored flat with every text's display width measured once.
class DisplayLines {
 public:
  struct Cell {
    std::size_t Offset;  // into the shared text storage
    std::size_t Length;
    std::size_t Width;   // display width of the text
  };

  [[nodiscard]] std::size_t LineCount() const { return lineEnds_.size(); }
  // The own cells of line `line`; a line may hold fewer cells than the table has columns.
  [[nodiscard]] std::span<const Cell> Line(std::size_t line) const {
    const std::size_t begin = line == 0 ? 0 : lineEnds_[line - 1];
    return std::span<const Cell>(cells_).subspan(begin, lineEnds_[line] - begin);
  }
  [[nodiscard]] std::string_view Text(const Cell& cell) const {
    return std::string_view(texts_).substr(cell.Offset, cell.Length);
  }
  // The texts of line `line`, for tests and diagnostics.
  [[nodiscard]] std::vector<std::string_view> LineTexts(std::size_t line) const;

  // Reserves room for `cells` cells in `lines` lines holding `bytes` bytes of text.
  void Reserve(std::size_t lines, std::size_t cells, std::size_t bytes);
  // Appends a cell with `text` to the line being built.
  void AddCell(std::string_view text, const WidthRules& rules);
  // Ends the line being built.
  void EndLine() { lineEnds_.push_back(cells_.size()); }

 private:
  std::string texts_;
  std::vector<Cell> cells_;
  std::vector<std::size_t> lineEnds_;
};

// Automatic formatting of one title: the text is cut into runs of lower-case letters,
// upper-case letters, digits and everything else ("XMLParser" into "XML" and "Parser"),
// the runs are joined with single spaces, "_" and most "." become spaces, the ends are
// trimmed and every character is upper-cased. Invalid UTF-8 is one run, its invalid bytes
// becoming U+FFFD. "unit_price" gives "UNIT PRICE"; "1.5" gives "1 . 5".
[[nodiscard]] std::string FormatTitle(std::string_view text);

// Prepares the header: each title trimmed of White_Space, its tabs expanded and formatted
// (FormatTitle), then split at line feeds; line i holds part i of every title.
[[nodiscard]] DisplayLines PrepareTitles(std::span<const std::string_view> titles,
                                         const WidthRules& rules);

// Appends the display lines of one row to `lines`: texts untrimmed and unformatted, tabs
// expanded, split at line feeds; every line after the first whose texts are all empty is
// left out. Returns the number of lines appended (0 only for a row without texts).
std::size_t PrepareRow(std::span<const std::string_view> texts, const WidthRules& rules,
                       DisplayLines& lines);

}  // namespace tallimo::console

#endif  // TALLIMO_CONSOLE_CELLS_HPP_

// The table renderer (table/): a text table that keeps its rows, a header of titles and rows of
// texts, drawn to a line sink so that every column fits its widest text.
#ifndef TALLIMO_TABLE_TABLE_HPP_
#define TALLIMO_TABLE_TABLE_HPP_

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/cells.hpp"
#include "table/display_width.hpp"
#include "table/line_sink.hpp"

namespace tallimo::table {

// Usage:
//   Table table(out, rules);
//   table.SetHeader({"名称", "price"});
//   table.AddRow({"美元(USD)", "716.58"});
//   table.Draw();
class Table {
 public:
  // `out` and `rules` must outlive the table.
  Table(LineSink& out, const WidthRules& rules);

  // Prepares the titles at once (trimmed, formatted, split at line feeds); they keep that
  // form whatever follows.
  void SetHeader(std::span<const std::string_view> titles);
  void SetHeader(std::initializer_list<std::string_view> titles) {
    SetHeader(std::span<const std::string_view>(titles.begin(), titles.size()));
  }

  // Adds one row; its texts are copied and shown as given, untrimmed. A row may hold fewer
  // or more texts than the header; the table has as many columns as its longest line.
  void AddRow(std::span<const std::string_view> texts);
  void AddRow(std::initializer_list<std::string_view> texts) {
    AddRow(std::span<const std::string_view>(texts.begin(), texts.size()));
  }

  // Writes the whole table to the sink, one WriteLine per line. Call once, after all rows.
  void Draw();

 private:
  struct TextSpan {
    std::size_t Offset;
    std::size_t Length;
  };

  LineSink& out_;
  const WidthRules& rules_;
  DisplayLines header_;
  std::string texts_;                 // every row text, back to back
  std::vector<TextSpan> cells_;       // where each text lies in texts_
  std::vector<std::size_t> rowEnds_;  // one past the last cell of each row
};

}  // namespace tallimo::table

#endif  // TALLIMO_TABLE_TABLE_HPP_

// A text table drawn to a line sink: a header of titles and rows of texts, laid out so that
// every column fits its widest text.
#ifndef TALLIMO_CONSOLE_TABLE_HPP_
#define TALLIMO_CONSOLE_TABLE_HPP_

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

#include "console/cells.hpp"
#include "console/display_width.hpp"
#include "console/line_sink.hpp"

namespace tallimo::console {

// Usage:
//   Table table(out);
//   table.SetHeader({"名称", "price"});
//   table.AddRow({"美元(USD)", "716.58"});
//   table.Draw();
class Table {
 public:
  // `out` and `rules` must outlive the table.
  explicit Table(LineSink& out, const WidthRules& rules);
  explicit Table(LineSink& out);  // with ProcessWidthRules()

  // Prepares the titles at once (trimmed, formatted, split at line feeds); they keep that
  // form whatever follows.
  void SetHeader(std::span<const std::string_view> titles);
  void SetHeader(std::initializer_list<std::string_view> titles) {
    SetHeader(std::span<const std::string_view>(titles.begin(), titles.size()));
  }

  // Makes room for `rows` rows of `cells` cells holding `bytes` bytes of text in all.
  void Reserve(std::size_t rows, std::size_t cells, std::size_t bytes);

  // Adds one row; its texts are copied and shown as given, untrimmed. A row may hold fewer
  // or more texts than the header; the table has as many columns as its longest line.
  void AddRow(std::span<const std::string_view> texts);
  void AddRow(std::initializer_list<std::string_view> texts) {
    AddRow(std::span<const std::string_view>(texts.begin(), texts.size()));
  }

  // Writes the whole table to the sink, one WriteLine per line. Call once, after all rows.
  void Draw();

 private:
  LineSink& out_;
  const WidthRules& rules_;
  DisplayLines header_;
  DisplayLines rows_;
  std::size_t rowCount_ = 0;
};

}  // namespace tallimo::console

#endif  // TALLIMO_CONSOLE_TABLE_HPP_

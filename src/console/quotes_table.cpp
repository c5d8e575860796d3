#include "console/quotes_table.hpp"

#include <string>
#include <string_view>

#include "table/cells.hpp"

namespace tallimo::console {

void PrintQuotesTable(table::RowSource& rows, const table::WidthRules& rules,
                      table::LineSink& out) {
  // The titles are prepared first, as a header is when it is handed to a table.
  const table::DisplayLines header = table::PrepareTitles(tableHeader, rules);
  table::DrawTable(header, rows, rules, out);

  std::string line;
  for (std::string_view note : tableNotes) {
    line.assign(note);
    line.push_back('\n');
    out.WriteLine(line);
  }
}

}  // namespace tallimo::console

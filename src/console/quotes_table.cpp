#include "console/quotes_table.hpp"

#include <string>
#include <string_view>

#include "console/cells.hpp"

namespace tallimo::console {

void PrintQuotesTable(RowSource& rows, const WidthRules& rules, LineSink& out) {
  // The titles are prepared first, as a header is when it is handed to a table.
  const DisplayLines header = PrepareTitles(tableHeader, rules);
  DrawTable(header, rows, rules, out);

  std::string line;
  for (std::string_view note : tableNotes) {
    line.assign(note);
    line.push_back('\n');
    out.WriteLine(line);
  }
}

}  // namespace tallimo::console

#include "console/quotes_table.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace tallimo::console {
namespace {

// Bytes of a typical quote row: two names, four rates and a date with its time.
constexpr std::size_t typicalRowBytes = 64;

}  // namespace

void StartQuotesTable(Table& table, std::size_t rows) {
  table.SetHeader(tableHeader);
  table.Reserve(rows, rows * tableHeader.size(), rows * typicalRowBytes);
}

void PrintNotes(LineSink& out) {
  std::string line;
  for (std::string_view note : tableNotes) {
    line.assign(note);
    line.push_back('\n');
    out.WriteLine(line);
  }
}

}  // namespace tallimo::console

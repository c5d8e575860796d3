#include "console/table.hpp"

#include <cstddef>
#include <span>
#include <string_view>

#include "console/draw.hpp"
#include "console/layout.hpp"
#include "console/width_rules.hpp"

namespace tallimo::console {

Table::Table(LineSink& out, const WidthRules& rules) : out_(out), rules_(rules) {}

Table::Table(LineSink& out) : Table(out, ProcessWidthRules()) {}

void Table::SetHeader(std::span<const std::string_view> titles) {
  header_ = PrepareTitles(titles, rules_);
}

void Table::Reserve(std::size_t rows, std::size_t cells, std::size_t bytes) {
  rows_.Reserve(rows, cells, bytes);
}

void Table::AddRow(std::span<const std::string_view> texts) {
  // Preparing the row as it arrives gives what preparing it at drawing time would: the
  // rules it depends on are fixed for the life of the table.
  PrepareRow(texts, rules_, rows_);
  ++rowCount_;
}

void Table::Draw() {
  const Layout layout = LayOut(header_, rows_);
  DrawTable(layout, header_, rows_, rowCount_, out_);
}

}  // namespace tallimo::console

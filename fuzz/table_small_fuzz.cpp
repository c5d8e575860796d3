// The table's small shapes, fast: a few rows of short texts, where most faults of measuring and
// drawing live, run by the thousand a second beside tallimo_table_fuzz, whose inputs expand to
// megabytes and take seconds each. The same checks (table_check.hpp).
//
// Input: a byte of flags (bit 0 East Asian, bit 1 narrow box drawing, bit 2 check widths), a
// byte for the tab width, then rows separated by NUL bytes with texts separated by 0x01, the
// first row the titles. Nothing is expanded; only the first 4 KiB after the two bytes and
// the first 64 rows count, and a drawing stops past 1 MiB of output or 4,096 lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table_check.hpp"

namespace {

using namespace tallimo::fuzz;

constexpr std::size_t maxTextBytes = 4096;
constexpr std::size_t maxRows = 64;
constexpr Budget budget{1024 * 1024, 4096};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const tallimo::table::WidthRules rules = RulesOf(data);
  const bool checkWidths = (data[0] & 4) != 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 2, std::min(size - 2, maxTextBytes));
  if (checkWidths) Tame(bytes.data(), bytes.size());
  std::vector<std::string_view> rows = Split(bytes, '\0');
  if (rows.size() > maxRows) rows.resize(maxRows);
  DrawChecked(rows, rules, checkWidths, budget);
  return 0;
}

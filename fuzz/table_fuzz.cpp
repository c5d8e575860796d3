// Any bytes as the titles and row texts of a table, at any size: preparing, measuring and
// drawing must not crash, and every line must pass the checks of table_check.hpp.
//
// Input: a byte of flags (bit 0 East Asian, bit 1 narrow box drawing, bit 2 check widths, bit
// 3 expanded), a byte for the tab width, then rows separated by NUL bytes with texts
// separated by 0x01; the first row holds the titles. With bit 3 the bytes after the first two
// are expanded (expand.hpp) to at most 4 MiB, so that cells of megabytes, of a million line
// feeds or of a million tabs are reached; drawing then stops once the output passes 64 MiB or
// 100,000 lines (rows times column width grow far beyond what is worth checking). Such inputs
// take seconds each: tallimo_table_small_fuzz runs the small shapes by the thousand.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "expand.hpp"
#include "table_check.hpp"

namespace {

using namespace tallimo::fuzz;

constexpr std::size_t tableExpandLimit = 4 * 1024 * 1024;
// The lines past the first hundred thousand of a table take the paths the earlier ones took.
constexpr Budget budget{64 * 1024 * 1024, 100000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const tallimo::table::WidthRules rules = RulesOf(data);
  const bool checkWidths = (data[0] & 4) != 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::string bytes = (data[0] & 8) != 0 ? Expand(input, tableExpandLimit) : std::string(input);
  if (checkWidths) Tame(bytes.data(), bytes.size());
  DrawChecked(Split(bytes, '\0'), rules, checkWidths, budget);
  return 0;
}

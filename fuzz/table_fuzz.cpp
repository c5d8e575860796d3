// Any bytes as the titles and row texts of a table: preparing, measuring and drawing must not
// crash, every drawn line must end with its one line feed, and all lines must be equally wide.
//
// Input: a byte of flags (bit 0 East Asian, bit 1 narrow box drawing, bit 2 check widths), a
// byte for the tab width, then rows separated by NUL bytes with texts separated by 0x01; the
// first row holds the titles.
//
// Equal widths hold only for texts without ASCII control bytes other than tab and line feed: a
// cell that is one such byte counts one column by itself but none inside a whole line, and an
// escape sequence left open in a cell can swallow the border after it. When widths are checked,
// those bytes become "?".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/display_width.hpp"
#include "console/line_sink.hpp"
#include "console/table.hpp"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view line) {
  std::fprintf(stderr, "table_fuzz: %s: [%.*s]\n", what, static_cast<int>(line.size()),
               line.data());
  std::abort();
}

class LineList final : public tallimo::console::LineSink {
 public:
  void WriteLine(std::string_view line) override {
    part_.append(line);
    lines.push_back(std::move(part_));
    part_.clear();
  }
  void WritePart(std::string_view part) override { part_.append(part); }
  std::vector<std::string> lines;

 private:
  std::string part_;
};

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  tallimo::console::WidthRules rules;
  rules.EastAsian = (data[0] & 1) != 0;
  rules.NarrowBoxDrawing = (data[0] & 2) != 0;
  const int tab = 1 + data[1] % 32;
  rules.TabWidth = [tab] { return tab; };

  const bool checkWidths = (data[0] & 4) != 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (checkWidths) {
    for (char& c : bytes) {
      if ((c >= 0x02 && c < 0x20 && c != '\t' && c != '\n') || c == 0x7f) c = '?';
    }
  }
  const std::string_view text(bytes);
  const std::vector<std::string_view> rows = Split(text, '\0');
  LineList out;
  tallimo::console::Table table(out, rules);
  table.SetHeader(Split(rows.front(), '\x01'));
  for (std::size_t r = 1; r < rows.size(); ++r) table.AddRow(Split(rows[r], '\x01'));
  table.Draw();

  if (std::getenv("TALLIMO_FUZZ_VERBOSE") != nullptr) {
    for (const std::string& line : out.lines) {
      std::fprintf(stderr, "%zu\t%s", tallimo::console::DisplayWidth(line, rules), line.c_str());
    }
  }
  if (out.lines.empty()) Fail("no lines", "");
  std::size_t width = 0;
  for (std::size_t i = 0; i < out.lines.size(); ++i) {
    const std::string& line = out.lines[i];
    if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1) {
      Fail("a line without exactly one line feed at its end", line);
    }
    const std::size_t w =
        tallimo::console::DisplayWidth(std::string_view(line).substr(0, line.size() - 1), rules);
    if (i == 0) width = w;
    if (checkWidths && w != width) Fail("lines of different widths", line);
  }
  return 0;
}

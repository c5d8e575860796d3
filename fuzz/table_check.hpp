// What both table targets check of a drawing (table_fuzz.cpp, table_small_fuzz.cpp): every
// drawn line ends with its one line feed and has no other, and (when asked) all lines have one
// display width.
//
// Equal widths hold only for texts without ASCII control bytes other than tab and line feed: a
// cell that is one such byte counts one column by itself but none inside a whole line, and an
// escape sequence left open in a cell can swallow the border after it. When widths are checked,
// those bytes become "?" (Tame).
//
// Lines arrive whole or, past the drawing's line buffer, in pieces; they are checked as they
// arrive and never kept, since one line may be hundreds of megabytes.
#ifndef TALLIMO_FUZZ_TABLE_CHECK_HPP_
#define TALLIMO_FUZZ_TABLE_CHECK_HPP_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "expand.hpp"
#include "table/display_width.hpp"
#include "table/line_sink.hpp"
#include "table/table.hpp"

namespace tallimo::fuzz {

// How much of a drawing is checked before it is stopped.
struct Budget {
  std::size_t OutputBytes;
  std::size_t Lines;
};

// Thrown by the sink to stop a drawing past the output budget.
struct OutputBudgetSpent {};

[[noreturn]] inline void Fail(const char* what, std::string_view line) {
  std::fprintf(stderr, "table_fuzz: %s: [%.*s]\n", what,
               static_cast<int>(std::min<std::size_t>(line.size(), 4096)), line.data());
  std::abort();
}

// Checks each line as its pieces arrive: no line feed but the one that ends it, and (when
// asked) one display width for all. A piece is measured up to its last whole UTF-8 sequence;
// the few bytes of a sequence cut by the piece's end are measured with the next piece, so
// that the sum is the width of the whole line.
class CheckingSink final : public tallimo::table::LineSink {
 public:
  CheckingSink(const tallimo::table::WidthRules& rules, bool checkWidths, bool verbose,
               Budget budget)
      : rules_(rules), checkWidths_(checkWidths), verbose_(verbose), budget_(budget) {}

  void WriteLine(std::string_view line) override {
    if (line.empty() || line.back() != '\n') Fail("a line without a line feed at its end", line);
    Piece(line.substr(0, line.size() - 1));
    if (checkWidths_ || verbose_) width_ += tallimo::table::DisplayWidth(carry_, rules_);
    if (verbose_) std::fprintf(stderr, "\t%zu\n", width_);
    if (lines_ == 0) firstWidth_ = width_;
    if (checkWidths_ && width_ != firstWidth_) Fail("lines of different widths", line);
    if (++lines_ > budget_.Lines) throw OutputBudgetSpent();
    carry_.clear();
    width_ = 0;
  }

  void WritePart(std::string_view part) override { Piece(part); }

  [[nodiscard]] std::size_t Lines() const { return lines_; }

 private:
  void Piece(std::string_view piece) {
    written_ += piece.size();
    if (written_ > budget_.OutputBytes) throw OutputBudgetSpent();
    if (piece.find('\n') != std::string_view::npos) Fail("a line feed inside a line", piece);
    if (verbose_) std::fwrite(piece.data(), 1, piece.size(), stderr);
    if (!checkWidths_ && !verbose_) return;
    std::string joined;
    std::string_view text = piece;
    if (!carry_.empty()) {
      joined = carry_;
      joined.append(piece);
      text = joined;
    }
    const std::size_t whole = WholeSequences(text);
    width_ += tallimo::table::DisplayWidth(text.substr(0, whole), rules_);
    carry_.assign(text.substr(whole));
  }

  // Length of `text` without a UTF-8 sequence that its end cuts short.
  static std::size_t WholeSequences(std::string_view text) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
      const auto byte = static_cast<unsigned char>(text[text.size() - back]);
      if (byte < 0x80) return text.size();
      if (byte < 0xC0) continue;
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      return length > back ? text.size() - back : text.size();
    }
    return text.size();
  }

  const tallimo::table::WidthRules& rules_;
  bool checkWidths_;
  bool verbose_;
  Budget budget_;
  std::string carry_;
  std::size_t width_ = 0;
  std::size_t firstWidth_ = 0;
  std::size_t lines_ = 0;
  std::size_t written_ = 0;
};

inline std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Control bytes other than tab and line feed become "?"; raw memory, as harness code.
TALLIMO_FUZZ_HARNESS inline void Tame(char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const char c = bytes[i];
    if ((c >= 0x02 && c < 0x20 && c != '\t' && c != '\n') || c == 0x7f) bytes[i] = '?';
  }
}

// The width rules of the input's first two bytes: bit 0 of the first East Asian, bit 1 narrow
// box drawing; the second the tab width, 1 to 32.
inline tallimo::table::WidthRules RulesOf(const std::uint8_t* data) {
  tallimo::table::WidthRules rules;
  rules.EastAsian = (data[0] & 1) != 0;
  rules.NarrowBoxDrawing = (data[0] & 2) != 0;
  const int tab = 1 + data[1] % 32;
  rules.TabWidth = [tab] { return tab; };
  return rules;
}

// Draws `rows` (texts split by 0x01, the first row the titles) and checks every line as it
// arrives, up to `budget`.
inline void DrawChecked(const std::vector<std::string_view>& rows,
                        const tallimo::table::WidthRules& rules, bool checkWidths, Budget budget) {
  CheckingSink out(rules, checkWidths, std::getenv("TALLIMO_FUZZ_VERBOSE") != nullptr, budget);
  tallimo::table::Table table(out, rules);
  table.SetHeader(Split(rows.front(), '\x01'));
  for (std::size_t r = 1; r < rows.size(); ++r) table.AddRow(Split(rows[r], '\x01'));
  try {
    table.Draw();
  } catch (const OutputBudgetSpent&) {
    return;
  }
  if (out.Lines() == 0) Fail("no lines", "");
}

}  // namespace tallimo::fuzz

#endif  // TALLIMO_FUZZ_TABLE_CHECK_HPP_

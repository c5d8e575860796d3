// The table renderer (table/): terminal column widths of UTF-8 text, used to line up table
// borders, under width rules the caller hands in.
#ifndef TALLIMO_TABLE_DISPLAY_WIDTH_HPP_
#define TALLIMO_TABLE_DISPLAY_WIDTH_HPP_

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace tallimo::table {

// The settings that widths depend on, handed to every measure and table as a parameter: the
// program's come from the terminal it prints to, tests build their own.
struct WidthRules {
  // East Asian Ambiguous characters count two columns.
  bool EastAsian = false;
  // Box-drawing characters U+2500 to U+257F count one column whatever their class.
  bool NarrowBoxDrawing = false;
  // Columns of one tab, 1 to 32; called only when a tab is met, so a lazy decision stays lazy.
  std::function<int()> TabWidth = [] { return 8; };
};

// Columns that one code point takes. Marks, format and control characters take 0; wide,
// fullwidth and regional indicator characters 2; ambiguous ones 2 only in East Asian mode.
[[nodiscard]] int CodePointWidth(char32_t cp, const WidthRules& rules);

// Columns that `text` takes when printed. A single ASCII byte takes 1 (a tab the tab width);
// otherwise CSI and OSC escape sequences count nothing and each code point counts by itself,
// each invalid byte as one U+FFFD.
[[nodiscard]] std::size_t DisplayWidth(std::string_view text, const WidthRules& rules);

// DisplayWidth of `text` with each tab replaced by tab-width spaces, as a table cell shows
// it; the replaced text is not built, so a text of many tabs takes no memory to measure.
[[nodiscard]] std::size_t ExpandedDisplayWidth(std::string_view text, const WidthRules& rules);

// DisplayWidth of `text` when it holds neither a tab nor a line feed, so that a table cell
// shows it as it is; nothing otherwise. One pass for both questions.
[[nodiscard]] std::optional<std::size_t> PlainDisplayWidth(std::string_view text,
                                                           const WidthRules& rules);

}  // namespace tallimo::table

#endif  // TALLIMO_TABLE_DISPLAY_WIDTH_HPP_

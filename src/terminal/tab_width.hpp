// The terminal's width policy (terminal/): the decision how many spaces a tab in a table cell
// stands for.
#ifndef TALLIMO_TERMINAL_TAB_WIDTH_HPP_
#define TALLIMO_TERMINAL_TAB_WIDTH_HPP_

#include <optional>
#include <string>
#include <string_view>

#include "sys/environment.hpp"

namespace tallimo::terminal {

inline constexpr int maxTabWidth = 32;

// Reads `text` as a decimal integer greater than 0, capped at `maxTabWidth`; nothing for
// anything else.
[[nodiscard]] std::optional<int> ParseTabWidth(std::string_view text);

// The tab width that the contents of an .editorconfig file give: the first `tab_width`, or
// `indent_size` other than "tab", with a usable value inside a section for all files or for
// one of the source extensions. Nothing when the file gives none.
[[nodiscard]] std::optional<int> EditorConfigTabWidth(std::string_view contents);

// The first source that gives a value: TABWIDTH, TS, VIM_TABSTOP; .editorconfig in the
// working directory and its parents below the root; 4 in a project directory; 2 on a vt52;
// else 8. `workingDirectory` is a descriptor of it (O_PATH will do), or -1 when it is
// unknown, which skips the file checks. An .editorconfig counts only as a regular file, of
// which the lines within its first MiB are read. Never fails.
[[nodiscard]] int DecideTabWidth(const sys::EnvironmentLookup& env, int workingDirectory);

}  // namespace tallimo::terminal

#endif  // TALLIMO_TERMINAL_TAB_WIDTH_HPP_

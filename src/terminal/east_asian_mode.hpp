// The terminal's width policy (terminal/): the decision, from the environment, whether East
// Asian Ambiguous characters count two terminal columns.
#ifndef TALLIMO_TERMINAL_EAST_ASIAN_MODE_HPP_
#define TALLIMO_TERMINAL_EAST_ASIAN_MODE_HPP_

#include <string_view>

#include "sys/environment.hpp"

namespace tallimo::terminal {

// Variable that forces East Asian mode on ("1", "on", "true", "yes") or off ("0", "off",
// "false", "no"), in any letter case; other values are disregarded.
inline constexpr std::string_view eastAsianOverrideVariable = "TALLIMO_EAST_ASIAN";

struct EastAsianMode {
  bool On = false;
  // Box-drawing characters stay one column wide: set when the mode is forced on inside a
  // terminal that draws them narrow.
  bool NarrowBoxDrawing = false;
};

// True when TERM_PROGRAM, the terminal marker variables or TERM name a terminal that draws
// ambiguous characters one column wide.
[[nodiscard]] bool IsModernTerminal(const sys::EnvironmentLookup& env);

// True when the first non-empty of LC_ALL, LC_CTYPE and LANG names a Chinese, Japanese or
// Korean language or an East Asian territory.
[[nodiscard]] bool IsEastAsianLocale(const sys::EnvironmentLookup& env);

// The override variable first, then the terminal, then the locale.
[[nodiscard]] EastAsianMode DecideEastAsianMode(const sys::EnvironmentLookup& env);

}  // namespace tallimo::terminal

#endif  // TALLIMO_TERMINAL_EAST_ASIAN_MODE_HPP_

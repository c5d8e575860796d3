// The process-wide width rules: East Asian mode, decided once at start-up, and the tab
// width, decided the first time a tab is met.
#ifndef TALLIMO_CONSOLE_WIDTH_RULES_HPP_
#define TALLIMO_CONSOLE_WIDTH_RULES_HPP_

#include "console/display_width.hpp"

namespace tallimo::console {

// Decides East Asian mode and the box-drawing exception from the process environment.
// Call once at start-up, before any table is drawn; until then both are off.
void DecideWidthRules();

// The rules that tables of this process use. Its tab width is read from the environment and
// the working directory on first use, and then stays fixed.
[[nodiscard]] const WidthRules& ProcessWidthRules();

}  // namespace tallimo::console

#endif  // TALLIMO_CONSOLE_WIDTH_RULES_HPP_

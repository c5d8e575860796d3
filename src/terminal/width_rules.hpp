// The terminal's width policy (terminal/): the width rules of the terminal the program prints
// to, East Asian mode decided at start-up and the tab width the first time a tab is met.
#ifndef TALLIMO_TERMINAL_WIDTH_RULES_HPP_
#define TALLIMO_TERMINAL_WIDTH_RULES_HPP_

#include "sys/environment.hpp"
#include "table/display_width.hpp"

namespace tallimo::terminal {

// The width rules of one terminal. The program makes one and hands its Rules() to every
// table it draws; the object must outlive their use.
class TerminalWidthRules {
 public:
  // East Asian mode and the box-drawing exception are off until DecideEastAsian. `env` is
  // consulted by both decisions.
  explicit TerminalWidthRules(sys::EnvironmentLookup env = sys::SystemEnvironment());
  TerminalWidthRules(const TerminalWidthRules&) = delete;
  TerminalWidthRules& operator=(const TerminalWidthRules&) = delete;

  // Decides East Asian mode and the box-drawing exception from the environment. Call once at
  // start-up, before any table is drawn.
  void DecideEastAsian();

  // The rules of this terminal. Their tab width is decided from the environment and the
  // working directory (DecideTabWidth) the first time it is asked for, and then stays fixed.
  [[nodiscard]] const table::WidthRules& Rules() const { return rules_; }

 private:
  int TabWidth();

  sys::EnvironmentLookup env_;
  table::WidthRules rules_;
  int tabWidth_ = 0;  // 0 until decided
};

}  // namespace tallimo::terminal

#endif  // TALLIMO_TERMINAL_WIDTH_RULES_HPP_

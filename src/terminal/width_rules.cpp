#include "terminal/width_rules.hpp"

#include <utility>

#include "sys/directory.hpp"
#include "terminal/east_asian_mode.hpp"
#include "terminal/tab_width.hpp"

namespace tallimo::terminal {

TerminalWidthRules::TerminalWidthRules(sys::EnvironmentLookup env)
    : env_(std::move(env)),
      rules_{.EastAsian = false, .NarrowBoxDrawing = false, .TabWidth = [this] {
               return TabWidth();
             }} {}

void TerminalWidthRules::DecideEastAsian() {
  const EastAsianMode mode = DecideEastAsianMode(env_);
  rules_.EastAsian = mode.On;
  rules_.NarrowBoxDrawing = mode.NarrowBoxDrawing;
}

int TerminalWidthRules::TabWidth() {
  if (tabWidth_ == 0) {
    // By descriptor, not by path: a path may be longer than PATH_MAX. A working directory
    // that cannot be opened skips the file checks.
    const int workingDirectory = sys::OpenWorkingDirectory();
    tabWidth_ = DecideTabWidth(env_, workingDirectory);
    sys::CloseDirectory(workingDirectory);
  }
  return tabWidth_;
}

}  // namespace tallimo::terminal

#include "console/width_rules.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "console/east_asian_mode.hpp"
#include "console/tab_width.hpp"
#include "sys/environment.hpp"

namespace tallimo::console {
namespace {

int ProcessTabWidth() {
  static const int width = [] {
    // By descriptor, not by path: a path may be longer than PATH_MAX. A working directory
    // that cannot be opened skips the file checks.
    const int workingDirectory = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int width = DecideTabWidth(sys::SystemEnvironment(), workingDirectory);
    if (workingDirectory >= 0) ::close(workingDirectory);
    return width;
  }();
  return width;
}

WidthRules& MutableProcessRules() {
  static WidthRules rules{
      .EastAsian = false, .NarrowBoxDrawing = false, .TabWidth = ProcessTabWidth};
  return rules;
}

}  // namespace

void DecideWidthRules() {
  const EastAsianMode mode = DecideEastAsianMode(sys::SystemEnvironment());
  WidthRules& rules = MutableProcessRules();
  rules.EastAsian = mode.On;
  rules.NarrowBoxDrawing = mode.NarrowBoxDrawing;
}

const WidthRules& ProcessWidthRules() { return MutableProcessRules(); }

}  // namespace tallimo::console

#include "console/width_rules.hpp"

#include <climits>
#include <string>

#include <unistd.h>

#include "console/east_asian_mode.hpp"
#include "console/environment.hpp"
#include "console/tab_width.hpp"

namespace tallimo::console {
namespace {

int ProcessTabWidth() {
  static const int width = [] {
    // An unknown working directory skips the file checks.
    char buffer[PATH_MAX];
    const std::string workingDirectory = ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
    return DecideTabWidth(SystemEnvironment(), workingDirectory);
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
  const EastAsianMode mode = DecideEastAsianMode(SystemEnvironment());
  WidthRules& rules = MutableProcessRules();
  rules.EastAsian = mode.On;
  rules.NarrowBoxDrawing = mode.NarrowBoxDrawing;
}

const WidthRules& ProcessWidthRules() { return MutableProcessRules(); }

}  // namespace tallimo::console

#include "console/width_rules.hpp"

#include <filesystem>
#include <system_error>

#include "console/east_asian_mode.hpp"
#include "console/environment.hpp"
#include "console/tab_width.hpp"

namespace tallimo::console {
namespace {

int ProcessTabWidth() {
  static const int width = [] {
    std::error_code ec;
    const std::filesystem::path workingDirectory = std::filesystem::current_path(ec);
    return DecideTabWidth(SystemEnvironment(), ec ? std::filesystem::path() : workingDirectory);
  }();
  return width;
}

WidthRules& MutableProcessRules() {
  static WidthRules rules{.EastAsian = false, .NarrowBoxDrawing = false, .TabWidth = ProcessTabWidth};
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

#include "terminal/width_rules.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "table/display_width.hpp"

namespace tallimo::terminal {
namespace {

using table::DisplayWidth;
using table::WidthRules;

// East Asian mode waits for its decision; the tab width is decided when a tab is first
// measured, from the environment the rules were made with, and never again.
TEST(TerminalWidthRules, DecidesEastAsianModeWhenToldAndTheTabWidthAtTheFirstTab) {
  std::vector<std::string> asked;
  TerminalWidthRules terminal([&](std::string_view name) -> std::optional<std::string> {
    asked.emplace_back(name);
    if (name == "TABWIDTH") return "5";
    if (name == "LANG") return "zh_CN.UTF-8";
    return std::nullopt;
  });
  const WidthRules& rules = terminal.Rules();
  EXPECT_FALSE(rules.EastAsian);
  terminal.DecideEastAsian();
  EXPECT_TRUE(rules.EastAsian);
  EXPECT_FALSE(rules.NarrowBoxDrawing);

  EXPECT_EQ(DisplayWidth("a\xC2\xB7", rules), 3u);  // ambiguous "·" counts two
  EXPECT_EQ(std::ranges::count(asked, "TABWIDTH"), 0);
  EXPECT_EQ(DisplayWidth("a\tb", rules), 7u);
  EXPECT_EQ(DisplayWidth("\t\t", rules), 10u);
  EXPECT_EQ(std::ranges::count(asked, "TABWIDTH"), 1);
}

}  // namespace
}  // namespace tallimo::terminal

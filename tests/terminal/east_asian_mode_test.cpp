/*
 * Checks how environment variables decide whether ambiguous characters count two columns, and
 * whether box drawing stays narrow even then. An explicit override wins, then a terminal known to
 * draw them narrow turns the mode off, and otherwise the locale decides. Variables are supplied as
 * maps through FixedEnvironment, so each case spells out its own settings. The last test passes
 * the decision on to DisplayWidth to check its effect on real characters.
 */
#include "terminal/east_asian_mode.hpp"

#include <map>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/environment.hpp"
#include "table/display_width.hpp"

namespace tallimo::terminal {
namespace {

using table::DisplayWidth;
using table::WidthRules;

using test_support::FixedEnvironment;
using Variables = std::map<std::string, std::string, std::less<>>;

// Vars holds the variables that are set; one that is absent and one that is present but empty are
// separate inputs, as the VTE and override cases show.
struct ModeCase {
  std::string_view Name;
  Variables Vars;
  bool On;
  bool NarrowBoxDrawing;
};

TEST(EastAsianMode, FollowsOverrideThenTerminalThenLocale) {
  // An override that is empty or not understood is ignored, so ko_KR still turns the mode on.
  // NarrowBoxDrawing needs both the mode on and a terminal such as xterm-256color: the same
  // override under linux leaves it false. Terminal names are not matched by a bare xterm prefix,
  // since xterm-mono leaves the decision to the locale.
  const ModeCase cases[] = {
      {"nothing set", {}, false, false},
      {"Chinese locale, linux console", {{"LANG", "zh_CN.UTF-8"}, {"TERM", "linux"}}, true, false},
      {"Chinese locale, xterm",
       {{"LANG", "zh_CN.UTF-8"}, {"TERM", "xterm-256color"}},
       false,
       false},
      {"forced on, linux console",
       {{"LANG", "zh_CN.UTF-8"}, {"TERM", "linux"}, {"TALLIMO_EAST_ASIAN", "yes"}},
       true,
       false},
      {"forced on, xterm",
       {{"LANG", "zh_CN.UTF-8"}, {"TERM", "xterm-256color"}, {"TALLIMO_EAST_ASIAN", "yes"}},
       true,
       true},
      {"forced on in upper case", {{"TALLIMO_EAST_ASIAN", "ON"}}, true, false},
      {"forced off", {{"LANG", "ja_JP"}, {"TALLIMO_EAST_ASIAN", "False"}}, false, false},
      {"unknown override value", {{"LANG", "ko_KR"}, {"TALLIMO_EAST_ASIAN", "maybe"}}, true, false},
      {"empty override", {{"LANG", "ko_KR"}, {"TALLIMO_EAST_ASIAN", ""}}, true, false},
      {"terminal program", {{"LANG", "zh_TW"}, {"TERM_PROGRAM", "WezTerm"}}, false, false},
      {"terminal program with a Kelvin sign",  // U+212A lower-cases to "k"
       {{"LANG", "zh_TW"}, {"TERM_PROGRAM", "\xE2\x84\xAAitty"}},
       false,
       false},
      {"unlisted terminal program",
       {{"LANG", "zh_TW"}, {"TERM_PROGRAM", "Apple_Terminal"}},
       true,
       false},
      {"VTE", {{"LANG", "zh_TW"}, {"VTE_VERSION", "7200"}}, false, false},
      {"empty VTE", {{"LANG", "zh_TW"}, {"VTE_VERSION", ""}}, true, false},
      {"screen", {{"LANG", "zh_HK"}, {"TERM", "screen-256color"}}, false, false},
      {"tmux", {{"LANG", "zh_HK"}, {"TERM", "tmux"}}, false, false},
      {"xterm-mono", {{"LANG", "zh_HK"}, {"TERM", "xterm-mono"}}, true, false},
      {"LC_ALL first", {{"LC_ALL", "en_US.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, false, false},
      {"empty LC_ALL skipped", {{"LC_ALL", ""}, {"LC_CTYPE", "ja_JP.eucJP"}}, true, false},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const EastAsianMode mode = DecideEastAsianMode(FixedEnvironment(c.Vars));
    EXPECT_EQ(mode.On, c.On);
    EXPECT_EQ(mode.NarrowBoxDrawing, c.NarrowBoxDrawing);
  }
}

TEST(EastAsianMode, RecognisesEastAsianLocales) {
  // The region counts, not only the language: en_SG is East Asian. It must match as a whole, so
  // en_CNX is not, and a modifier after @ is ignored, so en_US@kr is not either. With several
  // parts the last one can decide, as in de_DE_TW. Letter case and the codeset make no difference.
  const std::pair<std::string_view, bool> cases[] = {
      {"zh_CN.UTF-8", true},      {"en_SG", true},      {"ja", true},
      {"Korean", true},           {"chinese", true},    {"en_US.UTF-8", false},
      {"C.UTF-8", false},         {"C", false},         {"POSIX", false},
      {"en_US@kr", false},        {"de_DE_TW", true},   {"en_CNX", false},
      {"sr_RS@latin", false},     {"EN_HK.utf8", true}, {"english", false},
      {"\xE2\x84\xAAo_KR", true},  // U+212A KELVIN SIGN lower-cases to "k"
  };
  for (const auto& [locale, eastAsian] : cases) {
    SCOPED_TRACE(locale);
    EXPECT_EQ(IsEastAsianLocale(FixedEnvironment({{"LANG", std::string(locale)}})), eastAsian);
  }
  EXPECT_FALSE(IsEastAsianLocale(FixedEnvironment({})));
}

TEST(EastAsianMode, DecidesHowBoxDrawingAndAmbiguousCharactersCount) {
  const std::string_view boxLine = "\xE2\x94\x80";  // U+2500
  for (std::string_view term : {"xterm-256color", "linux"}) {
    SCOPED_TRACE(term);
    // The override keeps the mode on for both terminals; with the locale alone, xterm-256color
    // would turn it off and the dot below would count one column.
    const EastAsianMode mode = DecideEastAsianMode(FixedEnvironment(
        {{"LANG", "zh_CN.UTF-8"}, {"TERM", std::string(term)}, {"TALLIMO_EAST_ASIAN", "yes"}}));
    const WidthRules rules{.EastAsian = mode.On, .NarrowBoxDrawing = mode.NarrowBoxDrawing};
    // Under linux the line counts two columns like other ambiguous characters; under
    // xterm-256color only box drawing drops to one, and the dot stays at two.
    EXPECT_EQ(DisplayWidth(boxLine, rules), term == "linux" ? 2u : 1u);
    EXPECT_EQ(DisplayWidth("\xC2\xB7", rules), 2u);
  }
}

}  // namespace
}  // namespace tallimo::terminal

/*
 * Checks how command-line arguments become an outcome, an author flag and a message, and what the
 * usage text looks like. A table pairs argument lists with expected results, and one test runs
 * every row through ParseCommandLine. The lists start after the program's name, which only
 * UsageBlock receives.
 */
#include "app/command_line.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tallimo::app {
namespace {

using Outcome = CommandLine::Outcome;

struct ParseCase {
  std::vector<std::string_view> Arguments;
  Outcome Result;
  // Compared only when Result is Run; in Help and Failure rows the false is a filler.
  bool Author;
  std::string_view Message;
};

// Failure messages name the flag with one dash and without its value, so "--x=1" reports -x, while
// syntax errors quote the whole argument. The first error wins: "-author=on" hides the unknown -x
// after it.
const ParseCase parseCases[] = {
    {{}, Outcome::Run, false, ""},
    {{"-author"}, Outcome::Run, true, ""},
    {{"--author=T"}, Outcome::Run, true, ""},
    {{"-author=False"}, Outcome::Run, false, ""},
    {{"-author", "false"}, Outcome::Run, true, ""},       // a boolean never takes the next argument
    {{"-author", "-author=0"}, Outcome::Run, false, ""},  // the last occurrence decides
    {{"word", "-author"}, Outcome::Run, false, ""},       // parsing stops at a non-option
    {{"", "-author"}, Outcome::Run, false, ""},
    {{"-", "-author"}, Outcome::Run, false, ""},
    {{"--", "-author"}, Outcome::Run, false, ""},
    {{"-help=anything"}, Outcome::Help, false, ""},
    {{"-author", "-h", "-x"}, Outcome::Help, false, ""},  // help ends parsing at once
    {{"-Author"}, Outcome::Failure, false, "flag provided but not defined: -Author"},
    {{"--x=1"}, Outcome::Failure, false, "flag provided but not defined: -x"},
    {{"-author", "-x"}, Outcome::Failure, false, "flag provided but not defined: -x"},
    {{"---author"}, Outcome::Failure, false, "bad flag syntax: ---author"},
    {{"-=1"}, Outcome::Failure, false, "bad flag syntax: -=1"},
    {{"--=1"}, Outcome::Failure, false, "bad flag syntax: --=1"},
    {{"-author=yes"},
     Outcome::Failure,
     false,
     "invalid boolean value \"yes\" for -author: parse error"},
    {{"-author="}, Outcome::Failure, false, "invalid boolean value \"\" for -author: parse error"},
    {{"-author=a\rb"},
     Outcome::Failure,
     false,
     "invalid boolean value \"a\\x0db\" for -author: parse error"},
    {{"-author=on", "-x"},
     Outcome::Failure,
     false,
     "invalid boolean value \"on\" for -author: parse error"},
};

// Brackets in the trace keep empty arguments visible: {"", "-author"} shows as [][-author].
TEST(CommandLine, FollowsTheParsingRules) {
  for (const ParseCase& c : parseCases) {
    std::string trace;
    for (std::string_view a : c.Arguments) trace.append("[").append(a).append("]");
    SCOPED_TRACE(trace);
    const CommandLine parsed = ParseCommandLine(c.Arguments);
    EXPECT_EQ(parsed.Result, c.Result);
    if (c.Result == Outcome::Run) {
      EXPECT_EQ(parsed.Author, c.Author);
    }
    // Checked for every outcome, so Run and Help must leave the message empty.
    EXPECT_EQ(parsed.Message, c.Message);
  }
}

// The path is kept as typed, not cut to its last part.
TEST(CommandLine, UsageBlockNamesTheProgramAsInvoked) {
  EXPECT_EQ(UsageBlock("./bin/tallimo"), "Usage of ./bin/tallimo:\n  -author\n    \t\n");
}

}  // namespace
}  // namespace tallimo::app

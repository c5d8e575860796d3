// The program's wiring (app/): the command line, its one boolean option, help requests,
// messages and the usage block.
#ifndef TALLIMO_APP_COMMAND_LINE_HPP_
#define TALLIMO_APP_COMMAND_LINE_HPP_

#include <span>
#include <string>
#include <string_view>

namespace tallimo::app {

// What parsing the arguments decided.
struct CommandLine {
  enum class Outcome { Run, Help, Failure };
  Outcome Result = Outcome::Run;
  bool Author = false;  // the -author option, meaningful when Result is Run
  std::string Message;  // the failure message without its line feed, when Result is Failure
};

// Parses the arguments that follow the program name. Parsing stops at the first argument
// that is not an option, after "--", at a help request or at the first failure.
[[nodiscard]] CommandLine ParseCommandLine(std::span<const std::string_view> arguments);

// The usage block, three lines each ended by a line feed, headed by `programName`.
[[nodiscard]] std::string UsageBlock(std::string_view programName);

}  // namespace tallimo::app

#endif  // TALLIMO_APP_COMMAND_LINE_HPP_

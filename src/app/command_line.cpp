/*
 * Turns the arguments into one CommandLine value and builds the usage text. The parser walks from
 * left to right, and a help request or a failure returns at once, dropping whatever earlier
 * options had set. Option values are matched exactly against a fixed list of boolean spellings.
 */
#include "app/command_line.hpp"

#include <optional>

#include "text/quoted.hpp"

namespace tallimo::app {
namespace {

constexpr std::string_view authorOption = "author";

CommandLine Failure(std::string message) {
  return {CommandLine::Outcome::Failure, false, std::move(message)};
}

std::optional<bool> ParseBool(std::string_view value) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (value == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (value == f) return false;
  }
  return std::nullopt;
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
  CommandLine result;
  for (std::string_view argument : arguments) {
    if (argument.size() < 2 || argument[0] != '-') break;
    if (argument == "--") break;

    // One or two dashes mean the same, and the size check above guarantees the second character. A
    // third dash stays in front and is rejected below.
    std::string_view option = argument.substr(argument[1] == '-' ? 2 : 1);
    if (option.empty() || option[0] == '-' || option[0] == '=') {
      return Failure("bad flag syntax: " + std::string(argument));
    }

    std::string_view name = option;
    std::optional<std::string_view> value;
    // "-author=" gets a value that is present but empty, so it fails as a boolean instead of
    // counting as a bare option.
    if (const auto eq = option.find('='); eq != std::string_view::npos) {
      name = option.substr(0, eq);
      value = option.substr(eq + 1);
    }

    if (name != authorOption) {
      if (name == "help" || name == "h") return {CommandLine::Outcome::Help, false, {}};
      return Failure("flag provided but not defined: -" + std::string(name));
    }
    if (!value) {
      result.Author = true;
      continue;
    }
    const std::optional<bool> parsed = ParseBool(*value);
    if (!parsed) {
      return Failure("invalid boolean value " + text::QuotedString(*value) + " for -" +
                     std::string(name) + ": parse error");
    }
    // A later option overrides an earlier one: "-author -author=false" ends with false.
    result.Author = *parsed;
  }
  return result;
}

std::string UsageBlock(std::string_view programName) {
  std::string block = "Usage of ";
  block.append(programName);
  block += ":\n  -author\n    \t\n";
  return block;
}

}  // namespace tallimo::app

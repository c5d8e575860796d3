#include "app/command_line.hpp"

#include <optional>

#include "text/unicode_tables.hpp"
#include "text/utf8.hpp"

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

void AppendHexEscape(std::string& out, char prefix, unsigned value, int digits) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('\\');
  out.push_back(prefix);
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(hex[(value >> shift) & 0xF]);
}

// Letters, marks, numbers, punctuation, symbols and the plain space print as they are;
// other separators, controls, format characters, private use and unassigned code points
// are escaped.
bool IsPrintable(char32_t cp) {
  using text::GeneralCategory;
  if (cp == ' ') return true;
  switch (text::GeneralCategoryOf(cp)) {
    case GeneralCategory::Zs:
    case GeneralCategory::Zl:
    case GeneralCategory::Zp:
    case GeneralCategory::Cc:
    case GeneralCategory::Cf:
    case GeneralCategory::Cs:
    case GeneralCategory::Co:
    case GeneralCategory::Cn:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string QuotedString(std::string_view value) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < value.size()) {
    const text::Decoded d = text::DecodeUtf8(value, pos);
    const bool invalid = d.CodePoint == text::replacementCharacter && d.Length == 1 &&
                         static_cast<unsigned char>(value[pos]) >= 0x80;
    if (invalid) {
      AppendHexEscape(out, 'x', static_cast<unsigned char>(value[pos]), 2);
    } else if (d.CodePoint == '"' || d.CodePoint == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(d.CodePoint));
    } else if (IsPrintable(d.CodePoint)) {
      out.append(value.substr(pos, d.Length));
    } else {
      switch (d.CodePoint) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (d.CodePoint < 0x80) {
            AppendHexEscape(out, 'x', d.CodePoint, 2);
          } else if (d.CodePoint < 0x10000) {
            AppendHexEscape(out, 'u', d.CodePoint, 4);
          } else {
            AppendHexEscape(out, 'U', d.CodePoint, 8);
          }
      }
    }
    pos += d.Length;
  }
  out.push_back('"');
  return out;
}

CommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
  CommandLine result;
  for (std::string_view argument : arguments) {
    if (argument.size() < 2 || argument[0] != '-') break;
    if (argument == "--") break;

    std::string_view option = argument.substr(argument[1] == '-' ? 2 : 1);
    if (option.empty() || option[0] == '-' || option[0] == '=') {
      return Failure("bad flag syntax: " + std::string(argument));
    }

    std::string_view name = option;
    std::optional<std::string_view> value;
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
      return Failure("invalid boolean value " + QuotedString(*value) + " for -" + std::string(name) +
                     ": parse error");
    }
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

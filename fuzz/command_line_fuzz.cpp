// Any bytes as the arguments (split at NUL bytes): parsing must not crash and must decide
// something sensible; quoting any argument gives one printable double-quoted string.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.hpp"
#include "text/quoted.hpp"
#include "text/utf8.hpp"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "command_line_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> arguments;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\0', start);
    if (end == std::string_view::npos) end = text.size();
    arguments.push_back(text.substr(start, end - start));
    start = end + 1;
  }

  using Outcome = tallimo::app::CommandLine::Outcome;
  const auto parsed = tallimo::app::ParseCommandLine(arguments);
  if (parsed.Result == Outcome::Failure && parsed.Message.empty())
    Fail("failure without a message");
  if (parsed.Result != Outcome::Failure && !parsed.Message.empty())
    Fail("a message without a failure");

  for (std::string_view argument : arguments) {
    std::string quoted = tallimo::text::QuotedString(argument);
    // A text whose escaped form passes the limit is cut, and "..." follows the closing quote
    // (a whole one ends in the quote). The cut falls before the escape that would pass it,
    // ten bytes at most.
    constexpr std::string_view cutMark = "...";
    const bool cut = quoted.ends_with(cutMark);
    if (cut) quoted.resize(quoted.size() - cutMark.size());
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
      Fail("quoting lost its quotes");
    const std::size_t escaped = quoted.size() - 2;
    if (escaped > tallimo::text::maxQuotedBytes) Fail("quoting went past its limit");
    if (cut && escaped + 10 <= tallimo::text::maxQuotedBytes) Fail("quoting cut too early");
    for (std::size_t i = 0; i < quoted.size();) {
      const auto d = tallimo::text::DecodeUtf8(quoted, i);
      if (d.CodePoint == tallimo::text::replacementCharacter && d.Length == 1)
        Fail("quoting left invalid UTF-8");
      if (d.CodePoint < 0x20 || d.CodePoint == 0x7f) Fail("quoting left a control character");
      i += d.Length;
    }
  }
  return 0;
}

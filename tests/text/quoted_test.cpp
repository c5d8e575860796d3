#include "text/quoted.hpp"

#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

namespace tallimo::text {
namespace {

TEST(QuotedString, EscapesWhatWouldNotShowUnambiguously) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", R"("")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\t\x01\x7f", R"("\n\t\x01\x7f")"},
      {"\r\a\b\f\v\x1b", R"("\x0d\x07\x08\x0c\x0b\x1b")"},  // no letter escapes but \n and \t
      {"\xc2\x85\xc2\x9f", R"("\u0085\u009f")"},  // C1 controls: the code point, not its bytes
      {"人民币", "\"人民币\""},
      {"\xff"
       "a\xe4\xbd",
       R"("\xffa\xe4\xbd")"},                         // invalid bytes, one escape each
      {"\xc2\xa0\xe2\x80\x8b", R"("\u00a0\u200b")"},  // no-break space, zero-width space
      {"\xef\xbf\xbe\xf3\xa0\x80\x81", R"("\ufffe\U000e0001")"},  // a noncharacter, a tag
  };
  for (const auto& [value, quoted] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(QuotedString(value), quoted);
  }
}

TEST(QuotedString, CutsAnOutsideTextOfMegabytesAtACharacter) {
  const std::string fits(maxQuotedBytes, 'a');
  EXPECT_EQ(QuotedString(fits), '"' + fits + '"');
  EXPECT_EQ(EscapedText(fits), fits);
  EXPECT_EQ(QuotedString(fits + "b"), '"' + fits + "\"...");
  EXPECT_EQ(EscapedText(fits + "b"), fits + "...");

  // Ten megabytes of line ends and Chinese text: a few KiB, one line, never half a character
  // or half an escape.
  std::string hostile;
  while (hostile.size() < (10 << 20)) hostile += "人\r\n";
  for (const std::string& shown : {QuotedString(hostile), EscapedText(hostile)}) {
    EXPECT_LE(shown.size(), maxQuotedBytes + 5);
    EXPECT_EQ(shown.find_first_of("\r\n"), std::string::npos);
    EXPECT_TRUE(shown.ends_with("..."));
    const std::string body = shown.substr(0, shown.size() - 3);
    EXPECT_TRUE(body.ends_with("\\n") || body.ends_with("\\n\"") || body.ends_with("人") ||
                body.ends_with("人\"") || body.ends_with("\\x0d") || body.ends_with("\\x0d\""))
        << body.substr(body.size() - 12);
  }
  EXPECT_EQ(EscapedText("a\"b\r\n"), R"(a\"b\x0d\n)");
}

TEST(QuotedString, QuotesOneCharacterInSingleQuotes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<html>", "'<'"},     {"'", R"('\'')"},
      {"\"", "'\"'"},        {"\n", R"('\n')"},
      {"\x01", R"('\x01')"}, {"\xff{", R"('\xff')"},
      {"美元", "'美'"},      {"\xef\xbb\xbf{", R"('\ufeff')"},
  };
  for (const auto& [text, quoted] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(QuotedCharacter(text, 0), quoted);
  }
}

}  // namespace
}  // namespace tallimo::text

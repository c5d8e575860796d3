#include "text/utf8.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tallimo::text {
namespace {

std::vector<char32_t> DecodeAll(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = DecodeUtf8(text, pos);
    out.push_back(d.CodePoint);
    pos += d.Length;
  }
  return out;
}

struct DecodeCase {
  std::string_view Name;
  std::string_view Bytes;
  std::vector<char32_t> CodePoints;
  bool Valid;
};

TEST(Utf8, DecodesEachInvalidByteAsOneReplacementCharacter) {
  const DecodeCase cases[] = {
      {"empty", "", {}, true},
      {"ascii and nul", std::string_view("a\0b", 3), {U'a', 0, U'b'}, true},
      {"two three four bytes",
       "\xC3\xA9\xE7\xBE\x8E\xF0\x9F\x98\x80",
       {0xE9, 0x7F8E, 0x1F600},
       true},
      {"largest code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}, true},
      {"encoded replacement character", "\xEF\xBF\xBD", {0xFFFD}, true},
      {"lone continuation", "\x80z", {0xFFFD, U'z'}, false},
      {"overlong two bytes", "\xC0\xAF", {0xFFFD, 0xFFFD}, false},
      {"overlong three bytes", "\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}, false},
      {"surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}, false},
      {"truncated at the end", "a\xE7\xBE", {U'a', 0xFFFD, 0xFFFD}, false},
      {"truncated before ascii",
       "\xE7\xBE"
       "b",
       {0xFFFD, 0xFFFD, U'b'},
       false},
      {"bytes never used", "\xFE\xFF", {0xFFFD, 0xFFFD}, false},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DecodeAll(c.Bytes), c.CodePoints);
    EXPECT_EQ(IsValidUtf8(c.Bytes), c.Valid);
  }
}

TEST(Utf8, EncodesAndReplacesWhatCannotBeEncoded) {
  const std::pair<char32_t, std::string_view> cases[] = {
      {U'A', "A"},
      {0xE9, "\xC3\xA9"},
      {0x7F8E, "\xE7\xBE\x8E"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0xD800, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& [cp, bytes] : cases) {
    SCOPED_TRACE(static_cast<unsigned>(cp));
    std::string out;
    AppendUtf8(out, cp);
    EXPECT_EQ(out, bytes);
  }
}

}  // namespace
}  // namespace tallimo::text

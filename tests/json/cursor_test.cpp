/*
 * Walks JSON texts with a Cursor and compares what it reads with expected strings. Echo rebuilds a
 * value by recursion: the callbacks of nested objects and arrays all work on the one cursor passed
 * by reference, and each consumes exactly one value before it returns. The remaining tests skip a
 * value or ask its kind.
 */
#include "json/cursor.hpp"

#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "json/validate.hpp"

namespace tallimo::json {
namespace {

// Writes the value at the cursor back compactly, strings as their decoded text between quotes.
void Echo(Cursor& in, std::string& out) {
  std::string buffer;
  switch (in.Peek()) {
    case '{': {
      out += '{';
      bool first = true;
      in.Members([&](std::string_view key) {
        // exchange gives true on the first call alone, so the comma goes before later members: two
        // members give {"a":1,"b":2}, and none give {}.
        if (!std::exchange(first, false)) out += ',';
        // The decoded key is not escaped again, so a key holding one quote comes out as three
        // quotes in a row and the output need not be valid JSON.
        out += '"' + std::string(key) + "\":";
        Echo(in, out);
      });
      out += '}';
      return;
    }
    case '[': {
      out += '[';
      bool first = true;
      in.Elements([&] {
        if (!std::exchange(first, false)) out += ',';
        Echo(in, out);
      });
      out += ']';
      return;
    }
    case '"':
      out += '"' + std::string(in.ReadString(buffer)) + '"';
      return;
    default:
      out += in.ReadScalar();
  }
}

std::string Echoed(std::string_view text) {
  // EXPECT rather than ASSERT, which cannot return from a function with a result; the walk
  // therefore goes on even after a failure here.
  EXPECT_TRUE(ValidateJson(text).has_value()) << text;
  Cursor in(text);
  std::string out;
  Echo(in, out);
  return out;
}

TEST(Cursor, WalksMembersAndElementsInOrderAcrossWhitespace) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {" 12 ", "12"},
      {"\t-0.5e+3", "-0.5e+3"},
      {" {} ", "{}"},
      {"[ ]", "[]"},
      {R"( { "a" : [ 1 , true , null , "x" ] , "b" : { } , "c" : [ [ ] ] } )",
       R"({"a":[1,true,null,"x"],"b":{},"c":[[]]})"},
      // Keys and strings come decoded, escapes and surrogate pairs resolved.
      {R"({"k\u0065y":{"\"":"a\\b","":"\ud83d\ude00"},"k":"v"})",
       "{\"key\":{\"\"\":\"a\\b\",\"\":\"\xF0\x9F\x98\x80\"},\"k\":\"v\"}"},
  };
  for (const auto& [text, echoed] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Echoed(text), echoed);
  }
}

TEST(Cursor, SkipsAValueOfEveryKindToTheByteAfterIt) {
  const std::string texts[] = {
      R"("")",
      R"("a\\")",
      R"("\"]}")",
      R"("\\\"")",
      R"({"a":"}]","b":[[],{"c":"[{"}],"d\"":{}})",
      R"([1,[2,[3,"]"]],{}])",
      "true",
      "-12.5E-3",
      "null",
      std::string(10000, '[') + std::string(10000, ']'),
  };
  for (const std::string& value : texts) {
    SCOPED_TRACE(value.substr(0, 40));
    // The space, comma and 7 after the value show where the skip ended: stopping early or late
    // would spoil the second element.
    const std::string text = "[" + value + " ,7]";
    ASSERT_TRUE(ValidateJson(text).has_value());
    Cursor in(text);
    std::string_view after;
    int element = 0;
    in.Elements([&] {
      if (element++ == 0) {
        in.SkipValue();
      } else {
        after = in.ReadScalar();
      }
    });
    EXPECT_EQ(element, 2);
    EXPECT_EQ(after, "7");
  }
}

TEST(Cursor, NamesTheKindOfTheValueAtThePosition) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"("s")", "string"}, {"{}", "object"}, {"[]", "array"},   {"true", "bool"},
      {"false", "bool"},    {"-1", "number"}, {"0.5", "number"}, {"null", "null"},
  };
  for (const auto& [text, kind] : cases) {
    EXPECT_EQ(Cursor(text).Kind(), kind) << text;
  }
}

}  // namespace
}  // namespace tallimo::json

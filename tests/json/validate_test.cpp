/*
 * Runs ValidateJson over whole texts, first for acceptance alone and then for the object count it
 * returns with or without a key.
 */
#include "json/validate.hpp"

#include <cstddef>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace tallimo::json {
namespace {

TEST(ValidateJson, AcceptsEveryFormOfValue) {
  const std::string texts[] = {
      R"([-0, 0.5e-3, 1E+2, -12.5E9, 10, "", "\"\\\/\b\f\n\r\t\uD83D\ude00", true, false, null])",
      R"({"a":{"b":[{}, [], {"c":null}]}, "":0})",
      " 7 ",
      "\"\x7F\xFF raw bytes above 0x1f are allowed\"",
      std::string(50000, '[') + std::string(50000, ']'),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    const auto valid = ValidateJson(text);
    // The message is evaluated only when the check fails, so error() is not called on a valid
    // result.
    EXPECT_TRUE(valid.has_value()) << valid.error().Message;
  }
}

TEST(ValidateJson, CountsTheObjectsOfTheLongestArrayUnderTheKeyOnly) {
  const std::pair<std::string, std::size_t> cases[] = {
      {R"({"data":[{},null,{"a":[{}]},1],"x":[{},{},{},{}],"y":{"data":[{},{},{},{}]}})", 3},
      {R"({"data":[{}],"DATA":[null,{}],"d\u0061ta":[{},{},{}],"data":[]})", 3},
      {R"([{"data":[{}]}])", 0},
      {R"({"data":{"a":[{}]}})", 0},
      {R"({"data":[{}],"\u0044\u0041\u0054\u0041":[{},{}],"data and more, far too long":[{},{},{}]})",
       2},
  };
  // The longest array wins, not the last or the sum: in the second case the final "data" is empty,
  // yet 3 stands. Keys match decoded and in either case, so the escaped DATA gives 2.
  for (const auto& [text, objects] : cases) {
    SCOPED_TRACE(text);
    const auto valid = ValidateJson(text, "data");
    // ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(valid.has_value()) << valid.error().Message;
    EXPECT_EQ(valid->ObjectsUnderKey, objects);
  }
}

TEST(ValidateJson, CountsNothingWithoutACountedKey) {
  // With no key passed, arrays of objects add nothing to the count.
  const auto valid = ValidateJson(R"({"":[{},{}],"data":[{}]})");
  ASSERT_TRUE(valid.has_value()) << valid.error().Message;
  EXPECT_EQ(valid->ObjectsUnderKey, 0u);
}

}  // namespace
}  // namespace tallimo::json

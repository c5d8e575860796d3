/*
 * Feeds JSON texts to DecodeGetLatestBody and checks either the decoded code, message and records
 * or the exact text of the error. DecodeCases covers well-formed bodies, plus a malformed one that
 * shows which error wins, and the SyntaxCase table covers malformed texts. A last test nests an
 * unknown value 50000 levels deep. Error texts are compared whole, so a change of wording in the
 * decoder has to be made here as well.
 */
#include "rates/json_decode.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tallimo::rates {
namespace {

using namespace std::string_literals;

// One body with its expected outcome. The defaults stand for a success with code 0, an empty
// message and no records, so a case names just what differs: {"code":0} needs Body alone. When
// Error is set, the test reads neither Code nor Message nor Data.
struct DecodeCase {
  std::string Body{};
  std::string Error{};  // empty when decoding succeeds
  std::int32_t Code = 0;
  std::string Message{};
  std::vector<GetLatestData> Data{};
};

GetLatestData Reference(std::string value) {
  GetLatestData record;
  record.Reference = std::move(value);
  return record;
}

GetLatestData Cash(std::string value) {
  GetLatestData record;
  record.CashBuy = std::move(value);
  return record;
}

// Takes the part that varies: the kind of JSON value, where it was going and the type wanted
// there. A number that does not fit int32 is quoted as written (number 0.0), while one meant for a
// string is just called number. Inside a record the path starts with the record's type and runs
// through the list's key, as in GetLatestData.data.reference.
std::string TypeError(std::string_view rest) {
  return "json: cannot unmarshal " + std::string(rest);
}

// U+FFFD in UTF-8, spelled as bytes. The cases expect it once for each byte that is not valid
// UTF-8 and once for each lone surrogate escape.
const std::string fffd = "\xEF\xBF\xBD";

// The code values sit on the edges of int32: 2147483647 and -2147483648 decode, while one step
// beyond gives a type error. A fraction or an exponent is refused even when the value is whole, so
// 0.0 and 0e0 fail where -0 gives 0.
std::vector<DecodeCase> DecodeCases() {
  // Expected first record of the case with several records. Its body carries the Chinese name as
  // raw UTF-8, and the prices are strings on both sides, so nothing is rounded or reformatted.
  GetLatestData full;
  full.CurrencyType = "1";
  full.CurrencyCHName = "美元";
  full.CurrencyENName = "USD";
  full.Reference = "709.93";
  full.ForeignBuy = "708.63";
  full.ForeignSell = "711.64";
  full.CashBuy = "708.63";
  full.CashSell = "711.64";
  full.PublishDate = "2026-12-15";
  full.PublishTime = "09:30:00";
  GetLatestData cash = Cash("2");
  // Result of three data arrays in one body. The first gives reference 1 and cashSell s; the
  // second sets cashBuy to 2, and its null leaves cashSell alone; the third has {} in this place
  // and changes nothing.
  GetLatestData merged = Reference("1");
  merged.CashSell = "s";
  merged.CashBuy = "2";
  // Expected where the body writes U+017F, the long s, for both s's of cashSell and lower case for
  // publishDate: simple folding takes both keys to the defined ones.
  GetLatestData folded;
  folded.CashSell = "s";
  folded.PublishDate = "d";

  return {
      // Empty answers that are still successes.
      {.Body = R"({"code":0,"message":"","data":[]})"},
      {.Body = R"({"code":0})"},
      {.Body = R"({"code":0,"data":null})"},
      {.Body = "null"},
      {.Body = " \r\n\t{ \"code\" : 7 , \"message\" : \"m\" } \n", .Code = 7, .Message = "m"},
      {.Body = R"({"code":-2147483648})", .Code = -2147483648},
      {.Body = R"({"code":2147483647})", .Code = 2147483647},
      {.Body = R"({"code":-0})"},
      // Records in order; missing keys stay empty, unknown keys of any type are skipped.
      {.Body =
           R"({"code":0,"data":[{"currencyType":"1","currencyCHName":"美元","currencyENName":"USD",)"
           R"("reference":"709.93","foreignBuy":"708.63","foreignSell":"711.64","cashBuy":"708.63",)"
           R"("cashSell":"711.64","publishDate":"2026-12-15","publishTime":"09:30:00"},)"
           R"({"reference":"2","extra":{"a":[1,"]}",{"b":null}]},"n":-1.5e3},{"cashBuy":"2"}],)"
           R"("more":[true,false]})",
       .Data = {full, Reference("2"), cash}},
      // Keys under simple case folding, exact keys and escaped keys.
      {.Body = R"({"CODE":-5})", .Code = -5},
      {.Body = R"({"Data":[{"REFERENCE":"1"}],"MESSAGE":"x"})",
       .Message = "x",
       .Data = {Reference("1")}},
      {.Body = R"({"meſſage":"long s","data":[{"ca\u017fh\u017fell":"s","publishdate":"d"}]})",
       .Message = "long s",
       .Data = {folded}},
      {.Body = R"({"\u0063ode":3})", .Code = 3},
      {.Body =
           R"({"data":[{"publ\u0130shDate":"dotted I does not fold to i","\u212aeference":"x"}]})",
       .Data = {GetLatestData{}}},
      // The later of two equal keys is decoded over the earlier: a later data array element by
      // element over the list so far, new records for extra elements, the list as long as the
      // later array (the record cut off by the second array is not brought back by the third).
      {.Body = R"({"code":1,"code":2,"message":"a","Message":"b"})", .Code = 2, .Message = "b"},
      {.Body = R"({"data":[{"reference":"1","Reference":"2"}]})", .Data = {Reference("2")}},
      {.Body = R"({"data":[{"reference":"1","cashSell":"s"},{"cashBuy":"x"},{"reference":"cut"}],)"
               R"("data":[{"cashBuy":"2","cashSell":null},null],"Data":[{},{},{"reference":"3"}]})",
       .Data = {merged, Cash("x"), Reference("3")}},
      // null leaves a field as it is, empties the list and makes an empty record.
      {.Body = R"({"code":4,"code":null,"message":"a","message":null})", .Code = 4, .Message = "a"},
      {.Body = R"({"data":[{"reference":null}],"data":null})"},
      {.Body = R"({"data":[null,{"reference":"1","reference":null}]})",
       .Data = {GetLatestData{}, Reference("1")}},
      // Escapes, surrogate pairs, and U+FFFD for what cannot be decoded.
      {.Body = R"({"message":"q\"b\\s\/\b\f\n\r\t\u00e9\u4E2D"})",
       .Message = "q\"b\\s/\b\f\n\r\té中"},
      {.Body = R"({"message":"\ud83d\ude00|\ud83d|\ude00|\ud83d\ud83d\ude00|\ud83d\u0041"})",
       .Message = "😀|" + fffd + "|" + fffd + "|" + fffd + "😀|" + fffd + "A"},
      {.Body = "{\"message\":\"a\xFF"
               "b|\xE4\xB8|\xED\xA0\x80|\xC0\xAF|美\x80\"}",
       .Message = "a" + fffd + "b|" + fffd + fffd + "|" + fffd + fffd + fffd + "|" + fffd + fffd +
                  "|美" + fffd},
      {.Body = "{\"data\":[{\"currencyCHName\":\"\xFE\\u7f8e\"}],\"\xFF\":1}", .Data = {[&] {
                                                                                 GetLatestData r;
                                                                                 r.CurrencyCHName =
                                                                                     fffd + "美";
                                                                                 return r;
                                                                               }()}},
      // Type errors, each naming the field by its defined key.
      {.Body = R"({"code":"0"})",
       .Error = TypeError("string into field GetLatestBody.code of type int32")},
      {.Body = R"({"code":0.0})",
       .Error = TypeError("number 0.0 into field GetLatestBody.code of type int32")},
      {.Body = R"({"code":1.5})",
       .Error = TypeError("number 1.5 into field GetLatestBody.code of type int32")},
      {.Body = R"({"code":0e0})",
       .Error = TypeError("number 0e0 into field GetLatestBody.code of type int32")},
      {.Body = R"({"code":2147483648})",
       .Error = TypeError("number 2147483648 into field GetLatestBody.code of type int32")},
      {.Body = R"({"Code":-2147483649})",
       .Error = TypeError("number -2147483649 into field GetLatestBody.code of type int32")},
      {.Body = R"({"code":true})",
       .Error = TypeError("bool into field GetLatestBody.code of type int32")},
      {.Body = R"({"code":[0]})",
       .Error = TypeError("array into field GetLatestBody.code of type int32")},
      {.Body = R"({"code":{}})",
       .Error = TypeError("object into field GetLatestBody.code of type int32")},
      {.Body = R"({"message":5})",
       .Error = TypeError("number into field GetLatestBody.message of type string")},
      {.Body = R"({"data":{}})",
       .Error = TypeError("object into field GetLatestBody.data of type []GetLatestData")},
      {.Body = R"({"DATA":"x"})",
       .Error = TypeError("string into field GetLatestBody.data of type []GetLatestData")},
      {.Body = R"({"data":[{},1]})",
       .Error = TypeError("number into field GetLatestBody.data of type GetLatestData")},
      {.Body = R"({"data":[[]]})",
       .Error = TypeError("array into field GetLatestBody.data of type GetLatestData")},
      {.Body = R"({"code":0,"data":[{"reference":"1"},{"reference":6.98}]})",
       .Error = TypeError("number into field GetLatestData.data.reference of type string")},
      {.Body = R"({"data":[{"CASHbuy":false}]})",
       .Error = TypeError("bool into field GetLatestData.data.cashBuy of type string")},
      // The first type error is reported once the whole body has been decoded.
      {.Body =
           R"({"data":[{"publishTime":[1,{"a":"}"}]},{"reference":{}}],"code":"x","message":true})",
       .Error = TypeError("array into field GetLatestData.data.publishTime of type string")},
      // A top-level value other than an object or null.
      {.Body = "[]", .Error = TypeError("array into value of type GetLatestBody")},
      {.Body = R"("ok")", .Error = TypeError("string into value of type GetLatestBody")},
      {.Body = "12", .Error = TypeError("number into value of type GetLatestBody")},
      {.Body = "false", .Error = TypeError("bool into value of type GetLatestBody")},
      // Syntax is checked before anything is decoded.
      {.Body = R"({"code":"x",})",
       .Error = "invalid character '}' looking for beginning of object key string"},
  };
}

TEST(DecodeGetLatestBody, DecodesBodiesIntoRecordsOrTheFirstTypeError) {
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.Body);
    const auto body = DecodeGetLatestBody(c.Body);
    if (!c.Error.empty()) {
      // ASSERT leaves the whole test on failure, which keeps error() from being asked of a
      // successful result.
      ASSERT_FALSE(body.has_value());
      EXPECT_EQ(body.error().Message, c.Error);
      continue;
    }
    ASSERT_TRUE(body.has_value()) << body.error().Message;
    EXPECT_EQ(body->Code, c.Code);
    EXPECT_EQ(body->Message, c.Message);
    EXPECT_EQ(body->Data, c.Data);
  }
}

struct SyntaxCase {
  std::string Body;
  std::string Error;
};

TEST(DecodeGetLatestBody, ReportsTheFirstSyntaxError) {
  const SyntaxCase cases[] = {
      {"", "unexpected end of JSON input"},
      {" \r\n\t", "unexpected end of JSON input"},
      {R"({"code":0)", "unexpected end of JSON input"},
      {R"({"code":0,"message":"abc)", "unexpected end of JSON input"},
      {R"({"message":"\u12)", "unexpected end of JSON input"},
      {"[1.", "unexpected end of JSON input"},
      {"nul", "unexpected end of JSON input"},
      {"<html><body>502</body></html>", "invalid character '<' looking for beginning of value"},
      {R"({"code":0} x)", "invalid character 'x' after top-level value"},
      {R"({"code":0}})", "invalid character '}' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {"{code:0}", "invalid character 'c' looking for beginning of object key string"},
      {R"({"code":0,})", "invalid character '}' looking for beginning of object key string"},
      {R"({"code" 0})", "invalid character '0' after object key"},
      {R"({"code":0 "message":""})", "invalid character '\"' after object key:value pair"},
      {"[1 2]", "invalid character '2' after array element"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"'a'", "invalid character '\\'' looking for beginning of value"},
      {"\\", "invalid character '\\\\' looking for beginning of value"},
      {"\"a\nb\"", "invalid character '\\n' in string literal"},
      {"\"\x01\"", "invalid character '\\x01' in string literal"},
      {R"("\x")", "invalid character 'x' in string escape code"},
      {R"("\u12g4")", "invalid character 'g' in \\u hexadecimal character escape"},
      {"-x", "invalid character 'x' in numeric literal"},
      {"1.e5", "invalid character 'e' after decimal point in numeric literal"},
      {"1ex", "invalid character 'x' in exponent of numeric literal"},
      {"1e+}", "invalid character '}' in exponent of numeric literal"},
      {"tru1", "invalid character '1' in literal true (expecting 'e')"},
      {"fxlse", "invalid character 'x' in literal false (expecting 'a')"},
      {"nUll", "invalid character 'U' in literal null (expecting 'u')"},
      {"{\"a\":\x7F}", "invalid character '\\x7f' looking for beginning of value"},
      {"美元", "invalid character '美' looking for beginning of value"},
      {"\xFF{}", "invalid character '\\xff' looking for beginning of value"},
      {"\xEF\xBB\xBF{}", "invalid character '\\ufeff' looking for beginning of value"},
      {std::string(100000, '['), "unexpected end of JSON input"},
  };
  for (const SyntaxCase& c : cases) {
    // Cut to 40 characters because one body is 100000 brackets long; substr accepts shorter bodies
    // and the empty one, as it starts at 0.
    SCOPED_TRACE(c.Body.substr(0, 40));
    const auto body = DecodeGetLatestBody(c.Body);
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(body.error().Message, c.Error);
  }
}

// A decoder that recursed once per level could run out of stack on this body. Finding code 9
// afterwards shows that the skip ends exactly behind the last closing bracket.
TEST(DecodeGetLatestBody, SkipsDeeplyNestedUnknownValues) {
  const std::string body =
      R"({"x":)" + std::string(50000, '[') + std::string(50000, ']') + R"(,"code":9})";
  const auto decoded = DecodeGetLatestBody(body);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().Message;
  EXPECT_EQ(decoded->Code, 9);
}

}  // namespace
}  // namespace tallimo::rates

/*
 * Turns the JSON text of a rates answer into a GetLatestBody in two passes. The first pass
 * validates the whole text and counts objects under `data`; the second walks it with a cursor that
 * does no validation of its own, so the order of the passes matters. Objects are read key by key,
 * with unknown keys skipped and null leaving strings and numbers as they were. A value of the
 * wrong type does not stop the walk: the first such error is kept, and at the end it is returned
 * in place of the decoded body.
 */
#include "rates/json_decode.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "json/cursor.hpp"
#include "json/string.hpp"
#include "json/validate.hpp"
#include "sys/memory.hpp"
#include "text/ascii.hpp"

namespace tallimo::rates {
namespace {

using json::JsonOutline;

constexpr std::string_view envelopeKeys[] = {"code", "message", "data"};
// The values are indexes into `envelopeKeys`, so both must keep the same order.
enum EnvelopeField { codeField, messageField, dataField };

// This array, `recordPaths` and `recordMembers` run in parallel: the index MatchKey finds here
// picks the error path and the member to fill. Index 7, for instance, is "cashSell",
// "data.cashSell" and CashSell. Insert or move an entry in all three alike.
constexpr std::string_view recordKeys[] = {
    "currencyType", "currencyCHName", "currencyENName", "reference",   "foreignBuy",
    "foreignSell",  "cashBuy",        "cashSell",       "publishDate", "publishTime"};
constexpr std::string_view recordPaths[] = {
    "data.currencyType", "data.currencyCHName", "data.currencyENName", "data.reference",
    "data.foreignBuy",   "data.foreignSell",    "data.cashBuy",        "data.cashSell",
    "data.publishDate",  "data.publishTime"};
constexpr std::string GetLatestData::*recordMembers[] = {
    &GetLatestData::CurrencyType, &GetLatestData::CurrencyCHName, &GetLatestData::CurrencyENName,
    &GetLatestData::Reference,    &GetLatestData::ForeignBuy,     &GetLatestData::ForeignSell,
    &GetLatestData::CashBuy,      &GetLatestData::CashSell,       &GetLatestData::PublishDate,
    &GetLatestData::PublishTime};

// Decodes a text that ValidateJson has accepted, through a cursor that relies on that.
class Decoder {
 public:
  Decoder(std::string_view text, const JsonOutline& outline) : in_(text), outline_(outline) {}

  // Meant for one call per decoder, since it uses up the cursor and moves the error out. A
  // top-level null yields a default body without an error.
  std::expected<GetLatestBody, Error> Run() {
    GetLatestBody body;
    if (in_.Peek() == '{') {
      Envelope(body);
    } else if (in_.Peek() != 'n') {
      error_ = Error{"json: cannot unmarshal " + std::string(in_.Kind()) +
                     " into value of type GetLatestBody"};
    }
    if (error_) return std::unexpected(std::move(*error_));
    return body;
  }

 private:
  void Envelope(GetLatestBody& body) {
    in_.Members([&](std::string_view key) {
      switch (json::MatchKey(key, envelopeKeys)) {
        case codeField:
          Code(body.Code);
          break;
        case messageField:
          StringField(body.Message, "GetLatestBody", "message");
          break;
        case dataField:
          Data(body.Data);
          break;
        default:
          in_.SkipValue();
      }
    });
  }

  void Code(std::int32_t& code) {
    const char c = in_.Peek();
    if (c == 'n') {
      in_.SkipNull();
      return;
    }
    // In validated JSON, a minus sign or a digit can only begin a number.
    if (c != '-' && !text::IsAsciiDigit(c)) {
      TypeError(in_.Kind(), "GetLatestBody", "code", "int32");
      in_.SkipValue();
      return;
    }
    const std::string_view literal = in_.ReadScalar();
    const char* end = literal.data() + literal.size();
    std::int32_t value = 0;
    // "12e2" stops at the `e` and "2147483648" is out of range; both are reported with their
    // literal, and `code` keeps its earlier value.
    const auto [stop, status] = std::from_chars(literal.data(), end, value);
    // from_chars stops at a fraction or exponent, which an integer must not have.
    if (status != std::errc() || stop != end) {
      TypeError("number " + std::string(literal), "GetLatestBody", "code", "int32");
      return;
    }
    code = value;
  }

  void Data(std::vector<GetLatestData>& data) {
    const char c = in_.Peek();
    if (c == 'n') {
      in_.SkipNull();
      // Unlike null for a string or a number, null here drops the records of an earlier `data`
      // key.
      data.clear();
      return;
    }
    if (c != '[') {
      TypeError(in_.Kind(), "GetLatestBody", "data", "[]GetLatestData");
      in_.SkipValue();
      return;
    }
    // A repeated `data` key is decoded over the list so far: element i into record i, extra
    // elements as new records, and the list ends with the later array. Room for the longest
    // `data` array is made once, from what validation counted.
    if (data.capacity() < outline_.ObjectsUnderKey) {
      data.reserve(outline_.ObjectsUnderKey);
      sys::AdviseHugePages(data.data(), data.capacity() * sizeof(GetLatestData));
    }
    std::size_t next = 0;
    in_.Elements([&] {
      const char e = in_.Peek();
      if (e != '{' && e != 'n') {
        TypeError(in_.Kind(), "GetLatestBody", "data", "GetLatestData");
        in_.SkipValue();
        // Returning before `next` advances means a mistyped element takes no slot.
        return;
      }
      // `next` never passes the size, so one append is enough. A reused record keeps the earlier
      // value of each field the new object leaves out.
      if (next == data.size()) data.emplace_back();
      if (e == '{') {
        Record(data[next]);
      } else {
        in_.SkipNull();  // null leaves the record as it is
      }
      ++next;
    });
    // After a first array of three records, a second of two leaves `next` at 2 and cuts off the
    // third; an empty array leaves none.
    data.resize(next);
  }

  void Record(GetLatestData& record) {
    in_.Members([&](std::string_view key) {
      const int field = json::MatchKey(key, recordKeys);
      if (field < 0) {
        in_.SkipValue();
      } else {
        StringField(record.*recordMembers[field], "GetLatestData", recordPaths[field]);
      }
    });
  }

  void StringField(std::string& out, std::string_view record, std::string_view path) {
    const char c = in_.Peek();
    if (c == '"') {
      // The returned view may lie in `out` itself or elsewhere; only the latter needs copying.
      if (const std::string_view value = in_.ReadString(out); value.data() != out.data())
        out.assign(value);
    } else if (c == 'n') {
      in_.SkipNull();
    } else {
      TypeError(in_.Kind(), record, path, "string");
      in_.SkipValue();
    }
  }

  // Keeps the first type error; decoding goes on to the end of the text regardless.
  void TypeError(std::string_view kind, std::string_view record, std::string_view path,
                 std::string_view type) {
    // Later errors are dropped, so the message names the earliest mismatch in the text, such as
    // "json: cannot unmarshal number 1.5 into field GetLatestBody.code of type int32".
    if (error_) return;
    std::string message = "json: cannot unmarshal ";
    message += kind;
    message += " into field ";
    message += record;
    message += '.';
    message += path;
    message += " of type ";
    message += type;
    error_ = Error{std::move(message)};
  }

  json::Cursor in_;
  JsonOutline outline_;
  std::optional<Error> error_;
};

}  // namespace

std::expected<GetLatestBody, Error> DecodeGetLatestBody(std::string_view body) {
  auto valid = json::ValidateJson(body, "data");
  if (!valid) return std::unexpected(std::move(valid).error());
  // Checked before decoding because this count sets how much Data reserves; a count equal to
  // `maxRecords` still passes.
  if (valid->ObjectsUnderKey > maxRecords) {
    return std::unexpected(
        Error{"quote list exceeds the limit of " + std::to_string(maxRecords) + " records"});
  }
  return Decoder(body, *valid).Run();
}

}  // namespace tallimo::rates

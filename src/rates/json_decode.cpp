#include "rates/json_decode.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/mman.h>

#include "json/scan.hpp"
#include "json/string.hpp"
#include "json/validate.hpp"
#include "text/ascii.hpp"

namespace tallimo::rates {
namespace {

using json::JsonOutline;
using text::IsAsciiSpace;

constexpr std::string_view envelopeKeys[] = {"code", "message", "data"};
enum EnvelopeField { codeField, messageField, dataField };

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

// The kind of JSON value that starts with `c`, as type errors name it. REQUIRES: c is not 'n'.
std::string_view KindOf(char c) {
  switch (c) {
    case '"':
      return "string";
    case '{':
      return "object";
    case '[':
      return "array";
    case 't':
    case 'f':
      return "bool";
    default:
      return "number";
  }
}

// Asks the kernel to back the interior of a large, fresh buffer with huge pages: the list of a
// big answer otherwise costs one page fault per 4 KiB as it fills. Only advice; failure is
// harmless.
void AdviseHugePages(void* buffer, std::size_t bytes) {
  constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
  if (bytes < 4 * hugePage) return;
  const auto start = reinterpret_cast<std::uintptr_t>(buffer);
  const std::uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
  const std::uintptr_t last = (start + bytes) & ~(hugePage - 1);
  // Offset from the buffer's pointer: a pointer cast from an integer hides from the optimiser
  // what it points into.
  if (first < last)
    madvise(static_cast<char*>(buffer) + (first - start), last - first, MADV_HUGEPAGE);
}

// Decodes a text that ValidateJson has accepted. Every read relies on that: the structure is
// complete and well formed, so no bounds or syntax are checked here.
class Decoder {
 public:
  Decoder(std::string_view text, const JsonOutline& outline)
      : p_(text.data()), end_(text.data() + text.size()), outline_(outline) {}

  std::expected<GetLatestBody, Error> Run() {
    GetLatestBody body;
    SkipSpace();
    if (*p_ == '{') {
      Envelope(body);
    } else if (*p_ != 'n') {
      error_ = Error{"json: cannot unmarshal " + std::string(KindOf(*p_)) +
                     " into value of type GetLatestBody"};
    }
    if (error_) return std::unexpected(std::move(*error_));
    return body;
  }

 private:
  void Envelope(GetLatestBody& body) {
    Members([&](std::string_view key) {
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
          SkipValue();
      }
    });
  }

  void Code(std::int32_t& code) {
    const char c = *p_;
    if (c == 'n') {
      p_ += 4;
      return;
    }
    if (c != '-' && !text::IsAsciiDigit(c)) {
      TypeError(KindOf(c), "GetLatestBody", "code", "int32");
      SkipValue();
      return;
    }
    const char* start = p_;
    SkipScalar();
    const std::string_view literal(start, static_cast<std::size_t>(p_ - start));
    std::int32_t value = 0;
    const auto [end, status] = std::from_chars(start, p_, value);
    // from_chars stops at a fraction or exponent, which an integer must not have.
    if (status != std::errc() || end != p_) {
      TypeError("number " + std::string(literal), "GetLatestBody", "code", "int32");
      return;
    }
    code = value;
  }

  void Data(std::vector<GetLatestData>& data) {
    const char c = *p_;
    if (c == 'n') {
      p_ += 4;
      data.clear();
      return;
    }
    if (c != '[') {
      TypeError(KindOf(c), "GetLatestBody", "data", "[]GetLatestData");
      SkipValue();
      return;
    }
    // A repeated `data` key is decoded over the list so far: element i into record i, extra
    // elements as new records, and the list ends with the later array. Room for the longest
    // `data` array is made once, from what validation counted.
    if (data.capacity() < outline_.Records) {
      data.reserve(outline_.Records);
      AdviseHugePages(data.data(), data.capacity() * sizeof(GetLatestData));
    }
    std::size_t next = 0;
    ++p_;
    SkipSpace();
    while (*p_ != ']') {
      if (*p_ == '{' || *p_ == 'n') {
        if (next == data.size()) data.emplace_back();
        if (*p_ == '{') {
          Record(data[next]);
        } else {
          p_ += 4;  // null leaves the record as it is
        }
        ++next;
      } else {
        TypeError(KindOf(*p_), "GetLatestBody", "data", "GetLatestData");
        SkipValue();
      }
      SkipSpace();
      if (*p_ == ',') {
        ++p_;
        SkipSpace();
      }
    }
    ++p_;
    data.resize(next);
  }

  void Record(GetLatestData& record) {
    Members([&](std::string_view key) {
      const int field = json::MatchKey(key, recordKeys);
      if (field < 0) {
        SkipValue();
      } else {
        StringField(record.*recordMembers[field], "GetLatestData", recordPaths[field]);
      }
    });
  }

  void StringField(std::string& out, std::string_view record, std::string_view path) {
    const char c = *p_;
    if (c == '"') {
      if (const std::string_view value = ReadString(out); value.data() != out.data())
        out.assign(value);
    } else if (c == 'n') {
      p_ += 4;
    } else {
      TypeError(KindOf(c), record, path, "string");
      SkipValue();
    }
  }

  // Calls onMember(key) for each member of the object at p_, with p_ at the member's value;
  // onMember consumes the value.
  template <typename OnMember>
  void Members(OnMember onMember) {
    ++p_;
    SkipSpace();
    if (*p_ == '}') {
      ++p_;
      return;
    }
    for (;;) {
      const std::string_view key = ReadString(key_);
      SkipSpace();
      ++p_;  // ':'
      SkipSpace();
      onMember(key);
      SkipSpace();
      if (*p_++ == '}') return;
      SkipSpace();
    }
  }

  // Reads the string at p_: a view of the input, or its decoded text kept in `buffer`.
  std::string_view ReadString(std::string& buffer) {
    return json::ReadString(p_, end_, buffer, p_);
  }

  void SkipValue() {
    switch (*p_) {
      case '"':
        SkipString();
        return;
      case '{':
      case '[':
        SkipContainer();
        return;
      default:
        SkipScalar();
    }
  }

  void SkipString() {
    const char* q = p_ + 1;
    for (;;) {
      q = json::FindQuoteOrBackslash(q, end_);
      if (*q == '"') break;
      q += 2;  // the backslash and the character after it; \u digits are plain
    }
    p_ = q + 1;
  }

  void SkipContainer() {
    std::size_t depth = 0;
    for (;;) {
      const char c = *p_;
      if (c == '"') {
        SkipString();
        continue;
      }
      ++p_;
      if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return;
      }
    }
  }

  // Skips a number or literal: it ends at whitespace, a separator or the end of the text.
  void SkipScalar() {
    while (p_ != end_ && !IsAsciiSpace(*p_) && *p_ != ',' && *p_ != '}' && *p_ != ']') ++p_;
  }

  void SkipSpace() {
    while (p_ != end_ && IsAsciiSpace(*p_)) ++p_;
  }

  // Keeps the first type error; decoding goes on to the end of the text regardless.
  void TypeError(std::string_view kind, std::string_view record, std::string_view path,
                 std::string_view type) {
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

  const char* p_;
  const char* end_;
  JsonOutline outline_;
  std::string key_;  // decoded text of the current key when it needs decoding
  std::optional<Error> error_;
};

}  // namespace

std::expected<GetLatestBody, Error> DecodeGetLatestBody(std::string_view body) {
  auto valid = json::ValidateJson(body, "data");
  if (!valid) return std::unexpected(std::move(valid).error());
  if (valid->Records > maxRecords) {
    return std::unexpected(
        Error{"quote list exceeds the limit of " + std::to_string(maxRecords) + " records"});
  }
  return Decoder(body, *valid).Run();
}

}  // namespace tallimo::rates

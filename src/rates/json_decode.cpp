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

#include "rates/json_scan.hpp"
#include "rates/json_validate.hpp"
#include "text/unicode_tables.hpp"
#include "text/utf8.hpp"

namespace tallimo::rates {
namespace {

using json::IsSpace;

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

// True when `key` (valid UTF-8) equals the ASCII `name` under simple case folding.
bool EqualsFolded(std::string_view key, std::string_view name) {
  std::size_t j = 0;
  for (std::size_t i = 0; i < key.size(); ++j) {
    if (j == name.size()) return false;
    const text::Decoded decoded = text::DecodeUtf8(key, i);
    if (text::SimpleCaseFold(decoded.CodePoint) !=
        text::SimpleCaseFold(static_cast<unsigned char>(name[j]))) {
      return false;
    }
    i += decoded.Length;
  }
  return j == name.size();
}

// Index of the name that `key` matches, exactly or else under simple case folding; -1 for none.
template <std::size_t N>
int MatchKey(std::string_view key, const std::string_view (&names)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (key == names[i]) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (EqualsFolded(key, names[i])) return static_cast<int>(i);
  }
  return -1;
}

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

unsigned HexValue(char c) {
  if (c <= '9') return static_cast<unsigned>(c - '0');
  return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

char32_t Hex4(const char* p) {
  return static_cast<char32_t>(HexValue(p[0]) << 12 | HexValue(p[1]) << 8 | HexValue(p[2]) << 4 |
                               HexValue(p[3]));
}

// Appends raw string bytes, each byte that is not part of valid UTF-8 as U+FFFD.
void AppendRepaired(std::string& out, std::string_view bytes) {
  if (text::IsValidUtf8(bytes)) {
    out += bytes;
    return;
  }
  for (std::size_t i = 0; i < bytes.size();) {
    const text::Decoded decoded = text::DecodeUtf8(bytes, i);
    if (decoded.Length == 1 && decoded.CodePoint == text::replacementCharacter) {
      text::AppendUtf8(out, text::replacementCharacter);
    } else {
      out += bytes.substr(i, decoded.Length);
    }
    i += decoded.Length;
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
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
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
      switch (MatchKey(key, envelopeKeys)) {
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
    if (c != '-' && !json::IsDigit(c)) {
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
    // A repeated `data` key replaces the list with fresh records.
    std::vector<GetLatestData> list;
    list.reserve(outline_.ObjectsInMemberArrays);
    AdviseHugePages(list.data(), list.capacity() * sizeof(GetLatestData));
    ++p_;
    SkipSpace();
    while (*p_ != ']') {
      if (*p_ == '{') {
        Record(list.emplace_back());
      } else if (*p_ == 'n') {
        list.emplace_back();
        p_ += 4;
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
    data = std::move(list);
  }

  void Record(GetLatestData& record) {
    Members([&](std::string_view key) {
      const int field = MatchKey(key, recordKeys);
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

  // Reads the string at p_. Returns a view of the input when the string is plain ASCII without
  // escapes (the common case, which copies nothing), else its decoded text, kept in `buffer`.
  std::string_view ReadString(std::string& buffer) {
    const char* start = p_ + 1;
    const char* q = json::FindQuoteBackslashOrHigh(start, end_);
    if (*q == '"') {
      p_ = q + 1;
      return {start, static_cast<std::size_t>(q - start)};
    }
    buffer.assign(start, q);
    for (;;) {
      const char* stop = json::FindQuoteOrBackslash(q, end_);
      AppendRepaired(buffer, {q, static_cast<std::size_t>(stop - q)});
      if (*stop == '"') {
        p_ = stop + 1;
        return buffer;
      }
      q = AppendEscape(buffer, stop);
    }
  }

  // Appends what the escape at `p` stands for; returns where the text goes on.
  const char* AppendEscape(std::string& out, const char* p) {
    switch (p[1]) {
      case 'b':
        out.push_back('\b');
        return p + 2;
      case 'f':
        out.push_back('\f');
        return p + 2;
      case 'n':
        out.push_back('\n');
        return p + 2;
      case 'r':
        out.push_back('\r');
        return p + 2;
      case 't':
        out.push_back('\t');
        return p + 2;
      case 'u':
        break;
      default:
        out.push_back(p[1]);
        return p + 2;  // '"', '\\' or '/'
    }
    char32_t cp = Hex4(p + 2);
    p += 6;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // A high surrogate pairs only with a low one escaped right after it; otherwise it stands
      // alone and the next escape is read on its own.
      char32_t low = 0;
      if (end_ - p >= 6 && p[0] == '\\' && p[1] == 'u') low = Hex4(p + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        p += 6;
      } else {
        cp = text::replacementCharacter;
      }
    }
    text::AppendUtf8(out, cp);  // a lone low surrogate becomes U+FFFD here
    return p;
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
    while (p_ != end_ && !IsSpace(*p_) && *p_ != ',' && *p_ != '}' && *p_ != ']') ++p_;
  }

  void SkipSpace() {
    while (p_ != end_ && IsSpace(*p_)) ++p_;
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
  auto valid = ValidateJson(body);
  if (!valid) return std::unexpected(std::move(valid).error());
  return Decoder(body, *valid).Run();
}

}  // namespace tallimo::rates

// Any bytes as the answer body: decoding must not crash, and what it decodes survives a round
// trip through JSON text unchanged. The validator and the decoder agree on what is syntax.
//
// An input that begins with the byte 0xFF (which no JSON text can begin with) is expanded
// (expand.hpp) after that byte, to at most 4 MiB: a few bytes make an array past the record
// cap, a string of megabytes or nesting a million deep.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "expand.hpp"
#include "json/validate.hpp"
#include "rates/json_decode.hpp"

namespace {

using tallimo::rates::GetLatestBody;
using tallimo::rates::GetLatestData;

void Fail(const char* what) {
  std::fprintf(stderr, "json_decode_fuzz: %s\n", what);
  std::abort();
}

void AppendString(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += hex[byte >> 4];
      out += hex[byte & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string Encode(const GetLatestBody& body) {
  std::string out = "{\"code\":" + std::to_string(body.Code) + ",\"message\":";
  AppendString(out, body.Message);
  out += ",\"data\":[";
  bool first = true;
  for (const GetLatestData& d : body.Data) {
    if (!first) out += ',';
    first = false;
    const std::pair<const char*, const std::string*> fields[] = {
        {"currencyType", &d.CurrencyType},
        {"currencyCHName", &d.CurrencyCHName},
        {"currencyENName", &d.CurrencyENName},
        {"reference", &d.Reference},
        {"foreignBuy", &d.ForeignBuy},
        {"foreignSell", &d.ForeignSell},
        {"cashBuy", &d.CashBuy},
        {"cashSell", &d.CashSell},
        {"publishDate", &d.PublishDate},
        {"publishTime", &d.PublishTime}};
    out += '{';
    for (std::size_t i = 0; i < std::size(fields); ++i) {
      if (i > 0) out += ',';
      AppendString(out, fields[i].first);
      out += ':';
      AppendString(out, *fields[i].second);
    }
    out += '}';
  }
  out += "]}";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string expanded;
  // 4 MiB reach every limit of the decoder: the record cap at 600 KB, a million brackets.
  if (!input.empty() && input.front() == '\xFF')
    expanded = tallimo::fuzz::Expand(input.substr(1), 4 << 20);
  const std::string_view text = input.empty() || input.front() != '\xFF' ? input : expanded;
  const auto outline = tallimo::json::ValidateJson(text, "data");
  const auto decoded = tallimo::rates::DecodeGetLatestBody(text);
  if (!outline) {
    if (decoded) Fail("decoder accepted a text the validator rejects");
    if (decoded.error().Message != outline.error().Message)
      Fail("decoder and validator report different syntax errors");
    return 0;
  }
  if (!decoded) {
    const bool tooMany = outline->ObjectsUnderKey > tallimo::rates::maxRecords;
    if (tooMany != (decoded.error().Message == "quote list exceeds the limit of 200000 records"))
      Fail("the record cap and the count of records disagree");
    if (!tooMany && !decoded.error().Message.starts_with("json: cannot unmarshal "))
      Fail("valid JSON failed with a non-type error");
    return 0;
  }
  // The list is reserved once from the outline; it must never have had to grow.
  if (decoded->Data.capacity() > outline->ObjectsUnderKey)
    Fail("the list grew past its reservation");

  const std::string again = Encode(*decoded);
  const auto redecoded = tallimo::rates::DecodeGetLatestBody(again);
  if (!redecoded) Fail("re-encoded records do not decode");
  if (redecoded->Code != decoded->Code || redecoded->Message != decoded->Message ||
      redecoded->Data != decoded->Data) {
    Fail("records changed in a round trip through JSON");
  }
  return 0;
}

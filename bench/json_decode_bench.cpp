// Validating and decoding latest-quotes answers of realistic shape, 1 MB and 32 MB large.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "json/validate.hpp"
#include "rates/json_decode.hpp"

namespace tallimo::rates {
namespace {

// Builds JSON answers in memory, then times the validator alone and the full decoder on the same
// text. QuotesBody turns a fixed list of currencies into records through AppendField and
// AppendRate, from a constant seed, so every run measures identical input. Body keeps one answer
// of each size for the whole process, and both benchmarks fetch theirs before the timed loop,
// which keeps generation out of the figures.
struct Currency {
  std::string_view Type;
  std::string_view ChineseName;
  std::string_view EnglishName;
  double Reference;
};

constexpr Currency currencies[] = {
    {"1", "美元", "USD", 709.93},
    {"2", "港币", "HKD", 91.02},
    {"3", "日元", "JPY", 4.5913},
    {"4", "欧元", "EUR", 828.01},
    {"5", "英镑", "GBP", 949.12},
    {"6", "瑞士法郎", "CHF", 886.45},
    {"7", "加拿大元", "CAD", 513.37},
    {"8", "澳大利亚元", "AUD", 470.55},
    {"9", "新加坡元", "SGD", 548.06},
    {"10", "丹麦克朗", "DKK", 110.92},
    {"11", "挪威克朗", "NOK", 69.87},
    {"12", "瑞典克朗", "SEK", 75.31},
    {"13", "新西兰元", "NZD", 412.64},
    {"14", "澳门元", "MOP", 88.35},
    {"15", "泰国铢", "THB", 21.86},
    {"16", "韩国元", "KRW", 0.5102},
    {"17", "俄罗斯卢布", "RUB", 8.95},
    {"18", "南非兰特", "ZAR", 39.74},
    {"19", "哈萨克斯坦坚戈", "KZT", 1.3712},
    {"20", "阿联酋迪拉姆", "AED", 193.28},
};

// snprintf returns the length the whole number needs, so a value must fit in 31 characters; rates
// made here stay below 1003.
void AppendRate(std::string& out, double value) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%.2f", value);
  out.append(text, static_cast<std::size_t>(length));
}

// Nothing is escaped, so key and value must hold no quote, backslash or control character.
void AppendField(std::string& out, std::string_view key, std::string_view value,
                 bool first = false) {
  if (!first) out += ',';
  out += '"';
  out += key;
  out += "\":\"";
  out += value;
  out += '"';
}

// An answer of the service's shape holding at least `size` bytes, one record per currency in
// turn, with rates that differ from record to record.
std::string QuotesBody(std::size_t size) {
  std::string body = R"({"code":0,"message":"success","data":[)";
  std::uint32_t seed = 12345;
  // The size is tested before each record, so the body passes it by at most one record and the
  // closing brackets.
  for (std::size_t i = 0; body.size() < size; ++i) {
    const Currency& currency = currencies[i % std::size(currencies)];
    // Wraps modulo 2^32. The next line takes the upper bits, since the low bits of such a
    // generator repeat quickly. The first step gives 54236 after the shift, hence 236, a factor of
    // 0.9736 and a USD reference of 691.19.
    seed = seed * 1103515245 + 12345;
    const double reference = currency.Reference * (0.95 + (seed >> 16) % 1000 / 10000.0);
    std::string rate;
    if (i != 0) body += ',';
    body += '{';
    AppendField(body, "currencyType", currency.Type, true);
    AppendField(body, "currencyCHName", currency.ChineseName);
    AppendField(body, "currencyENName", currency.EnglishName);
    // Matched to rateKeys by index: the first record's foreignBuy is 691.187848 * 0.998, written
    // as 689.81.
    const double spreads[] = {0, -0.002, 0.002, -0.006, 0.006};
    const std::string_view rateKeys[] = {"reference", "foreignBuy", "foreignSell", "cashBuy",
                                         "cashSell"};
    for (std::size_t k = 0; k < std::size(rateKeys); ++k) {
      rate.clear();
      AppendRate(rate, reference * (1 + spreads[k]));
      AppendField(body, rateKeys[k], rate);
    }
    AppendField(body, "publishDate", "2026-12-15");
    AppendField(body, "publishTime", i % 2 ? "09:30:00" : "10:00:00");
    body += '}';
  }
  body += "]}";
  return body;
}

// The first call builds both answers, whichever is asked for; any argument but 1 selects the large
// one.
const std::string& Body(std::int64_t megabytes) {
  static const std::string small = QuotesBody(1 << 20);
  static const std::string large = QuotesBody(std::size_t{32} << 20);
  return megabytes == 1 ? small : large;
}

void BM_ValidateJson(benchmark::State& state) {
  const std::string& body = Body(state.range(0));
  for (auto _ : state) {
    auto valid = json::ValidateJson(body, "data");
    benchmark::DoNotOptimize(valid);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_ValidateJson)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);

// Validation and decoding together, as GetLatest runs them.
void BM_DecodeGetLatestBody(benchmark::State& state) {
  const std::string& body = Body(state.range(0));
  std::size_t records = 0;
  for (auto _ : state) {
    auto decoded = DecodeGetLatestBody(body);
    // A failed decode shows up as a records counter of 0. Records take over 200 bytes each, so 32
    // MB stays under the decoder's cap of 200000.
    records = decoded ? decoded->Data.size() : 0;
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
  state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_DecodeGetLatestBody)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tallimo::rates

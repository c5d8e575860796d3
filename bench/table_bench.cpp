// Cost of drawing the quotes table and of measuring mixed Chinese and ASCII text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "console/quotes_table.hpp"
#include "rates/records.hpp"
#include "table/display_width.hpp"
#include "table/line_sink.hpp"

namespace tallimo::console {
namespace {

using table::DisplayWidth;
using table::NullSink;
using table::WidthRules;

// The service's own record, so that the table reads memory as it does in a run.
using Quote = rates::GetLatestData;

// Repeats four samples in turn, so quote 4 is USD again. Names of two and four characters and
// rates of different lengths give the columns uneven cells to measure. Each element is its own
// copy, so a large table reads that much separate memory.
std::vector<Quote> MakeQuotes(std::size_t count) {
  const Quote samples[] = {
      {"014", "美元", "USD", "1", "716.58", "719.46", "710.91", "719.46", "2024-05-01", "10:30:00"},
      {"013", "港币", "HKD", "1", "91.62", "91.98", "90.89", "91.98", "2024-05-01", "10:30:00"},
      {"027", "日元", "JPY", "1", "4.6512", "4.6871", "4.5069", "4.6871", "2024-05-01", "10:30:00"},
      {"061", "新西兰元", "NZD", "1", "425.16", "428.14", "411.98", "428.14", "2024-05-01",
       "10:30:00"},
  };
  std::vector<Quote> quotes;
  quotes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) quotes.push_back(samples[i % std::size(samples)]);
  return quotes;
}

void BM_PrintQuotesTable(benchmark::State& state) {
  const std::vector<Quote> quotes = MakeQuotes(static_cast<std::size_t>(state.range(0)));
  const WidthRules rules;
  for (auto _ : state) {
    // A new sink for each pass makes Bytes() cover one table; handing that count to DoNotOptimize
    // keeps the drawing from being dropped as unused.
    NullSink out;
    PrintTable(std::span<const Quote>(quotes), rules, out);
    benchmark::DoNotOptimize(out.Bytes());
  }
  // Counts rows, so the four table sizes can be compared by rows per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PrintQuotesTable)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

void BM_DisplayWidthMixed(benchmark::State& state) {
  // Whole phrases are appended, so no UTF-8 sequence is cut: 76 phrases of 54 bytes make 4104
  // bytes.
  std::string text;
  while (text.size() < 4096) text += "美元 USD 716.58 现汇买入价 2024-05-01 10:30:00 ";
  const WidthRules rules;
  for (auto _ : state) benchmark::DoNotOptimize(DisplayWidth(text, rules));
  // Throughput is in UTF-8 bytes, not display columns; a Chinese character here counts as three.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DisplayWidthMixed);

}  // namespace
}  // namespace tallimo::console

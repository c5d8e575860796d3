// Structured inputs for the fuzzing targets: a few bytes stand for a long run, so that inputs
// of libFuzzer's usual length reach header blocks, bodies and nesting of tens of megabytes.
//
// In an expanded input the byte 0xFE starts a repetition: 0xFE, then e, m and n, then n bytes
// of pattern, written (m + 1) << (e % 32) times. Any other byte stands for itself, and so does
// a 0xFE with fewer than three bytes after it. The expansion stops at `limit` bytes.
#ifndef TALLIMO_FUZZ_EXPAND_HPP_
#define TALLIMO_FUZZ_EXPAND_HPP_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tallimo::fuzz {

// A little more than the body cap (64 MiB) and the header block limit (10 MiB).
inline constexpr std::size_t expandLimit = 72 * 1024 * 1024;

// Harness code, not code under test: kept out of the sanitizers and the coverage, which would
// make a run of tens of megabytes take seconds.
#define TALLIMO_FUZZ_HARNESS __attribute__((no_sanitize("address", "undefined", "coverage")))

TALLIMO_FUZZ_HARNESS inline std::string Expand(std::string_view in,
                                               std::size_t limit = expandLimit) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());  // raw access: the
  std::size_t i = 0;  // string's operator[] is instrumented
  while (i < in.size() && out.size() < limit) {
    if (p[i] != 0xFE || in.size() - i < 4) {
      out.push_back(static_cast<char>(p[i++]));
      continue;
    }
    const unsigned shift = p[i + 1] % 32;
    const std::uint64_t times = (std::uint64_t{p[i + 2]} + 1) << shift;
    const std::size_t length = std::min<std::size_t>(p[i + 3], in.size() - i - 4);
    const char* pattern = in.data() + i + 4;
    i += 4 + length;
    if (length == 0) continue;
    const std::size_t room = limit - out.size();
    const std::size_t total =
        times >= room / length + 1 ? room : static_cast<std::size_t>(times) * length;
    const std::size_t start = out.size();
    out.resize(start + total);
    char* run = out.data() + start;
    // The pattern once, then the written part doubled until the run is complete.
    std::memcpy(run, pattern, std::min(total, length));
    for (std::size_t done = std::min(total, length); done < total;) {
      const std::size_t step = std::min(done, total - done);
      std::memcpy(run + done, run, step);
      done += step;
    }
  }
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace tallimo::fuzz

#endif  // TALLIMO_FUZZ_EXPAND_HPP_

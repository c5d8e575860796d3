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

inline std::string Expand(std::string_view in, std::size_t limit = expandLimit) {
  std::string out;
  std::size_t i = 0;
  while (i < in.size() && out.size() < limit) {
    if (in[i] != '\xFE' || in.size() - i < 4) {
      out += in[i++];
      continue;
    }
    const unsigned shift = static_cast<unsigned char>(in[i + 1]) % 32;
    const std::uint64_t times = (std::uint64_t{static_cast<unsigned char>(in[i + 2])} + 1) << shift;
    const std::size_t length =
        std::min<std::size_t>(static_cast<unsigned char>(in[i + 3]), in.size() - i - 4);
    const std::string_view pattern = in.substr(i + 4, length);
    i += 4 + length;
    if (pattern.empty()) continue;
    const std::size_t room = limit - out.size();
    const std::size_t total = times >= room / pattern.size() + 1
                                  ? room
                                  : static_cast<std::size_t>(times) * pattern.size();
    const std::size_t start = out.size();
    out.resize(start + total);
    // The pattern once, then the written part doubled until the run is complete.
    std::memcpy(out.data() + start, pattern.data(), std::min(total, pattern.size()));
    for (std::size_t done = std::min(total, pattern.size()); done < total;) {
      const std::size_t step = std::min(done, total - done);
      std::memcpy(out.data() + start + done, out.data() + start, step);
      done += step;
    }
  }
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace tallimo::fuzz

#endif  // TALLIMO_FUZZ_EXPAND_HPP_

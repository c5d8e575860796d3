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

// Writes the expansion of `in` to `dest` (when not null) and returns its length.
TALLIMO_FUZZ_HARNESS inline std::size_t ExpandInto(std::string_view in, std::size_t limit,
                                                   char* dest) {
  std::size_t written = 0;
  const char* p = in.data();
  const char* const end = p + in.size();
  while (p != end && written < limit) {
    const char* mark =
        static_cast<const char*>(std::memchr(p, 0xFE, static_cast<std::size_t>(end - p)));
    if (mark == nullptr || end - mark < 4) mark = end;
    const std::size_t literal = std::min(static_cast<std::size_t>(mark - p), limit - written);
    if (dest != nullptr) std::memcpy(dest + written, p, literal);
    written += literal;
    p = mark;
    if (p == end || written == limit) break;
    const auto* header = reinterpret_cast<const unsigned char*>(p);
    const std::uint64_t times = (std::uint64_t{header[2]} + 1) << (header[1] % 32);
    const std::size_t length =
        std::min<std::size_t>(header[3], static_cast<std::size_t>(end - p - 4));
    const char* pattern = p + 4;
    p += 4 + length;
    if (length == 0) continue;
    const std::size_t room = limit - written;
    const std::size_t total =
        times >= room / length + 1 ? room : static_cast<std::size_t>(times) * length;
    if (dest != nullptr) {
      // The pattern once, then the written part doubled until the run is complete.
      char* run = dest + written;
      std::memcpy(run, pattern, std::min(total, length));
      for (std::size_t done = std::min(total, length); done < total;) {
        const std::size_t step = std::min(done, total - done);
        std::memcpy(run + done, run, step);
        done += step;
      }
    }
    written += total;
  }
  return written;
}

// Raw pointers and memcpy only: the strings' own members are instrumented, and are not
// inlined into harness code.
TALLIMO_FUZZ_HARNESS inline std::string Expand(std::string_view in,
                                               std::size_t limit = expandLimit) {
  std::string out(ExpandInto(in, limit, nullptr), '\0');
  ExpandInto(in, limit, out.data());
  return out;
}

}  // namespace tallimo::fuzz

#endif  // TALLIMO_FUZZ_EXPAND_HPP_

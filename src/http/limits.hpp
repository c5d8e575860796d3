// The HTTP/1.1 exchange (http/): the bounds on what the client reads of a response.
#ifndef TALLIMO_HTTP_LIMITS_HPP_
#define TALLIMO_HTTP_LIMITS_HPP_

#include <array>
#include <cstddef>
#include <string_view>

namespace tallimo::http {

// Largest body handed to the caller, after decoding: a small gzip body can inflate to gigabytes.
inline constexpr std::size_t maxBodyBytes = 64 * 1024 * 1024;
// Largest response header block accepted, in bytes: the status line, the fields and the empty
// line. The bytes a chunked body holds while waiting for the end of a chunk line or of its
// trailer are limited alike.
inline constexpr std::size_t maxHeaderBlockBytes = 10485760;
// Longest URL a redirect may lead to: three times the header block, so that any one
// Location the block can hold resolves, each of its bytes percent-encoded, but a chain of
// relative Locations cannot grow the URL by that much at every step.
inline constexpr std::size_t maxRedirectUrlBytes = 3 * maxHeaderBlockBytes;

// A text of at most 63 bytes made at compile time.
struct FixedText {
  std::array<char, 64> Chars{};
  std::size_t Size = 0;
  [[nodiscard]] constexpr std::string_view View() const { return {Chars.data(), Size}; }
};

// `before`, `number` in decimal and `after`, made at compile time.
consteval FixedText TextWithNumber(std::string_view before, std::size_t number,
                                   std::string_view after) {
  FixedText text;
  for (const char c : before) text.Chars.at(text.Size++) = c;
  char digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  while (count > 0) text.Chars.at(text.Size++) = digits[--count];
  for (const char c : after) text.Chars.at(text.Size++) = c;
  return text;
}

inline constexpr FixedText redirectUrlTooLongText =
    TextWithNumber("redirect URL exceeds ", maxRedirectUrlBytes, " bytes");
// The cause when a redirect would lead to a URL longer than maxRedirectUrlBytes.
inline constexpr std::string_view redirectUrlTooLong = redirectUrlTooLongText.View();
// Bytes asked of the connection per read.
inline constexpr std::size_t responseReadBytes = 65536;

// The time-out cause for every step before the response's header block has arrived: the look-up,
// the connection, the handshake, the request and the head.
inline constexpr std::string_view headersTimeout =
    "context deadline exceeded (Client.Timeout exceeded while awaiting headers)";

}  // namespace tallimo::http

#endif  // TALLIMO_HTTP_LIMITS_HPP_

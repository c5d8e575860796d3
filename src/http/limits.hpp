// The HTTP/1.1 exchange (http/): the bounds on what the client reads of a response.
#ifndef TALLIMO_HTTP_LIMITS_HPP_
#define TALLIMO_HTTP_LIMITS_HPP_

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
inline constexpr std::string_view redirectUrlTooLong = "redirect URL exceeds 31457280 bytes";
// Bytes asked of the connection per read.
inline constexpr std::size_t responseReadBytes = 65536;

// The time-out cause for every step before the response's header block has arrived: the look-up,
// the connection, the handshake, the request and the head.
inline constexpr std::string_view headersTimeout =
    "context deadline exceeded (Client.Timeout exceeded while awaiting headers)";

}  // namespace tallimo::http

#endif  // TALLIMO_HTTP_LIMITS_HPP_

// Any bytes as a response, read in memory by the client's response reader: the same head and
// body steps the connection loop drives, without a socket, so that the parser's framing,
// limits and failures are searched at the speed of the JSON target.
//
// Input: one mode byte, then the response. Mode bit 0 reads it as the response to a HEAD request.
// Bits 1, 5, 6 and 7 all set expand the response (expand.hpp), so that a short input makes fields
// of megabytes or blocks of 100,000 fields; one input in sixteen, as an expanded response takes
// a hundred times as long. Bits 2 to 4 pick how many bytes arrive at a time, from one byte to
// the whole response (at least a 4096th of it); the input ends after the last.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <string>
#include <string_view>

#include "expand.hpp"
#include "http/limits.hpp"
#include "http/response_reader.hpp"
#include "support/response_feeding.hpp"

namespace {

using tallimo::http::BodySink;
using tallimo::http::ResponseReader;
using tallimo::text::Error;

void Fail(const char* what) {
  std::fprintf(stderr, "response_parser_fuzz: %s\n", what);
  std::abort();
}

// A failure is one line of text, as the user would see it.
void CheckMessage(const std::string& message) {
  if (message.empty()) Fail("a failure without a message");
  if (message.find('\n') != std::string::npos) Fail("a failure message of several lines");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool expand = (mode & 0xE2) == 0xE2;
  const std::string response = expand ? tallimo::fuzz::Expand(input) : std::string(input);
  static constexpr std::size_t pieces[] = {1, 2, 5, 7, 64, 4096, 65536, SIZE_MAX};
  // An expanded response of megabytes still arrives in at most a few thousand pieces.
  const std::size_t piece = std::max(pieces[(mode >> 2) & 7], response.size() / 4096 + 1);

  ResponseReader reader((mode & 1) != 0);
  std::size_t bodyBytes = 0;
  const BodySink count = [&bodyBytes](std::string_view bytes) -> std::expected<void, Error> {
    bodyBytes += bytes.size();
    if (bodyBytes > tallimo::http::maxBodyBytes) return std::unexpected(Error{"body too large"});
    return {};
  };
  const auto fed = tallimo::test_support::FeedResponse(
      reader, response, piece, count, [](std::size_t used, std::size_t shown) {
        if (used > shown) Fail("a step used more than it was shown");
      });
  if (fed.Failed) CheckMessage(fed.Error);
  if (bodyBytes > response.size()) Fail("more body bytes than the response held");
  return 0;
}

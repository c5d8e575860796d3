// Streaming decoder of gzip-coded bodies, with a cap on the decoded size.
#ifndef TALLIMO_RATES_GZIP_DECODER_HPP_
#define TALLIMO_RATES_GZIP_DECODER_HPP_

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "rates/error.hpp"

namespace tallimo::rates {

// Decodes one or more concatenated gzip members fed in pieces of any size.
class GzipDecoder {
 public:
  GzipDecoder();
  ~GzipDecoder();
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  // Decodes `input` and appends the result to `out`. Fails with the decompressor's message on
  // malformed data, or when `out` would grow past `limit` bytes.
  [[nodiscard]] std::expected<void, Error> Feed(std::string_view input, std::string& out,
                                                std::size_t limit);

  // Checks that the data ended where a gzip member ends (or that there was none): "unexpected
  // EOF" otherwise.
  [[nodiscard]] std::expected<void, Error> Finish() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The error for a body that grows past `limit` bytes.
[[nodiscard]] Error BodyTooLarge(std::size_t limit);

}  // namespace tallimo::rates

#endif  // TALLIMO_RATES_GZIP_DECODER_HPP_

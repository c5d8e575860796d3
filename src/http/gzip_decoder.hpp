// The HTTP/1.1 exchange (http/): streaming decoder of gzip-coded bodies.
#ifndef TALLIMO_HTTP_GZIP_DECODER_HPP_
#define TALLIMO_HTTP_GZIP_DECODER_HPP_

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "http/body_sink.hpp"
#include "text/error.hpp"

namespace tallimo::http {

using text::Error;

// Decodes one or more concatenated gzip members fed in pieces of any size.
class GzipDecoder {
 public:
  GzipDecoder();
  ~GzipDecoder();
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  // Decodes `input` and hands the result to `output` in pieces of at most 16 KiB. Fails with
  // the decompressor's message on malformed data, or with the first failure of `output`.
  [[nodiscard]] std::expected<void, Error> Feed(std::string_view input, const BodySink& output);

  // Checks that the data ended where a gzip member ends (or that there was none): "unexpected
  // EOF" otherwise.
  [[nodiscard]] std::expected<void, Error> Finish() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The error for a body that grows past `limit` bytes.
[[nodiscard]] Error BodyTooLarge(std::size_t limit);

}  // namespace tallimo::http

#endif  // TALLIMO_HTTP_GZIP_DECODER_HPP_

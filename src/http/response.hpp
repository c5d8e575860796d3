// The HTTP/1.1 exchange (http/): a response of the HTTPS client: status, header fields, and a body
// read on demand.
#ifndef TALLIMO_HTTP_RESPONSE_HPP_
#define TALLIMO_HTTP_RESPONSE_HPP_

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/header_fields.hpp"
#include "http/limits.hpp"
#include "text/error.hpp"

namespace tallimo::http {

using text::Error;

struct ResponseBody;

// A response whose header block has arrived. The body is read on the caller's thread, still
// under the exchange's time limit. Closing (also on destruction) keeps the connection for a
// later request when the body was read to its end, and drops it otherwise.
class Response {
 public:
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  [[nodiscard]] int Status() const { return status_; }
  // Header fields in the order received; without Content-Encoding and Content-Length when the
  // client decodes a gzip body.
  [[nodiscard]] const HeaderFields& Fields() const { return fields_; }
  // The first value of field `name` (any letter case).
  [[nodiscard]] std::optional<std::string_view> Field(std::string_view name) const;

  // Reads the rest of the body, decoded when the client asked for gzip. Errors carry no
  // method-and-URL prefix: "unexpected EOF" for a body cut short, the body time-limit text,
  // the decompressor's message, or the size cap.
  [[nodiscard]] std::expected<std::string, Error> ReadAll();
  // Reads and discards at most `limit` bytes of the body; true when the body ended within them.
  bool Discard(std::size_t limit);
  void Close();

 private:
  friend class HttpsClient;
  Response(int status, HeaderFields fields, std::unique_ptr<ResponseBody> body);

  int status_ = 0;
  HeaderFields fields_;
  // The connection, parser and decoder the body is read through (response_body.hpp).
  std::unique_ptr<ResponseBody> body_;
};

}  // namespace tallimo::http

#endif  // TALLIMO_HTTP_RESPONSE_HPP_

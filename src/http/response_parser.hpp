// The HTTP/1.1 exchange (http/): Beast's HTTP/1 parser adapted to one response: its fields kept in
// the parser's own storage, so no field is too long and no block has too many of them, and its
// body bytes handed to a sink. ResponseReader (response_reader.hpp) drives it.
#ifndef TALLIMO_HTTP_RESPONSE_PARSER_HPP_
#define TALLIMO_HTTP_RESPONSE_PARSER_HPP_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <boost/beast/http/basic_parser.hpp>

#include "http/body_sink.hpp"
#include "http/header_fields.hpp"
#include "text/error.hpp"

namespace tallimo::http {

using text::Error;

// The HTTP/1 parser of one response. Header fields go to Fields(); trailer fields are checked
// and dropped; body bytes go to the sink set for the current call.
class ResponseParser final : public boost::beast::http::basic_parser<false> {
  using string_view = boost::beast::string_view;

 public:
  ResponseParser();

  [[nodiscard]] int Status() const { return status_; }
  [[nodiscard]] HeaderFields& Fields() { return fields_; }

  // Feeds `bytes`, handing body bytes to `sink` (dropped when null). Returns the bytes used;
  // `ec` is need_more when a part is incomplete. A failure of the sink stops the parse with
  // an error in `ec`, and SinkFailure then gives the sink's error.
  std::size_t Feed(std::string_view bytes, const BodySink* sink, boost::system::error_code& ec);
  [[nodiscard]] std::optional<Error> SinkFailure();
  // A chunk with data has been read: the next chunk line waits behind the CR LF that ends it.
  [[nodiscard]] bool AfterChunk() const { return afterChunk_; }

 private:
  void on_request_impl(boost::beast::http::verb, string_view, string_view, int,
                       boost::system::error_code& ec) override;
  void on_response_impl(int code, string_view, int, boost::system::error_code&) override {
    status_ = code;
  }
  void on_field_impl(boost::beast::http::field, string_view name, string_view value,
                     boost::system::error_code&) override;
  void on_header_impl(boost::system::error_code&) override { headerDone_ = true; }
  void on_body_init_impl(const boost::optional<std::uint64_t>&,
                         boost::system::error_code&) override {}
  std::size_t on_body_impl(string_view body, boost::system::error_code& ec) override {
    return Deliver(body, ec);
  }
  void on_chunk_header_impl(std::uint64_t size, string_view, boost::system::error_code&) override {
    afterChunk_ = afterChunk_ || size != 0;
  }
  std::size_t on_chunk_body_impl(std::uint64_t, string_view body,
                                 boost::system::error_code& ec) override {
    return Deliver(body, ec);
  }
  void on_finish_impl(boost::system::error_code&) override {}

  std::size_t Deliver(string_view body, boost::system::error_code& ec);

  int status_ = 0;
  bool headerDone_ = false;
  bool afterChunk_ = false;
  HeaderFields fields_;
  const BodySink* sink_ = nullptr;
  std::optional<Error> sinkFailure_;
};

}  // namespace tallimo::http

#endif  // TALLIMO_HTTP_RESPONSE_PARSER_HPP_

// Reading an answer off a connection: its status line and header block under the block
// limit, interim answers skipped, and the framing of its body (length, chunks or the end of
// the connection) with every piece handed to a sink. The fields are kept in the parser's own
// storage, so no field is too long and no block has too many of them.
#ifndef TALLIMO_HTTP_ANSWER_PARSER_HPP_
#define TALLIMO_HTTP_ANSWER_PARSER_HPP_

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <boost/beast/http/basic_parser.hpp>

#include "http/header_fields.hpp"
#include "net/transport.hpp"
#include "text/error.hpp"

namespace tallimo::http {

using text::Error;

// Bytes asked of the connection per read.
inline constexpr std::size_t answerReadBytes = 65536;

// Takes the next piece of a body; a failure stops the reading with that error.
using BodySink = std::function<std::expected<void, Error>(std::string_view)>;

// The HTTP/1 parser of one answer. Header fields go to Fields(); trailer fields are checked
// and dropped; body bytes go to the sink set for the current call.
class AnswerParser final : public boost::beast::http::basic_parser<false> {
  using string_view = boost::beast::string_view;

 public:
  AnswerParser();

  [[nodiscard]] int Status() const { return status_; }
  [[nodiscard]] HeaderFields& Fields() { return fields_; }

  // Feeds `bytes`, handing body bytes to `sink` (dropped when null). Returns the bytes used;
  // `ec` is need_more when a part is incomplete. A failure of the sink stops the parse with
  // an error in `ec`, and SinkFailure then gives the sink's error.
  std::size_t Feed(std::string_view bytes, const BodySink* sink, boost::system::error_code& ec);
  [[nodiscard]] std::optional<Error> SinkFailure();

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
  void on_chunk_header_impl(std::uint64_t, string_view, boost::system::error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, string_view body,
                                 boost::system::error_code& ec) override {
    return Deliver(body, ec);
  }
  void on_finish_impl(boost::system::error_code&) override {}

  std::size_t Deliver(string_view body, boost::system::error_code& ec);

  int status_ = 0;
  bool headerDone_ = false;
  HeaderFields fields_;
  const BodySink* sink_ = nullptr;
  std::optional<Error> sinkFailure_;
};

// Why no answer head could be read.
struct HeadFailure {
  Error Cause;
  bool PeerClosed = false;       // the connection ended before the head was complete
  bool NothingReceived = false;  // and not one byte of an answer had arrived
};

// Reads answers on `conn` until one that is not interim (1xx other than 101) has its header
// block, and returns its parser, positioned at the body. With `head` (the answer to a HEAD
// request) no body is expected. Causes: "EOF" or "unexpected EOF" when the connection ends,
// "response header block exceeds 10485760 bytes", "malformed HTTP response: ...", a read
// failure, or the headers time-out.
[[nodiscard]] std::expected<std::unique_ptr<AnswerParser>, HeadFailure> ReadAnswerHead(
    net::Transport& transport, net::Connection& conn, bool head, net::Clock::time_point deadline);

}  // namespace tallimo::http

#endif  // TALLIMO_HTTP_ANSWER_PARSER_HPP_

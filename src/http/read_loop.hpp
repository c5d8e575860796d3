// The HTTP/1.1 exchange (http/): the one place a response's bytes are read off its connection and
// fed to its reader.
#ifndef TALLIMO_HTTP_READ_LOOP_HPP_
#define TALLIMO_HTTP_READ_LOOP_HPP_

#include <expected>
#include <memory>

#include "http/body_sink.hpp"
#include "http/response_body.hpp"
#include "http/response_reader.hpp"
#include "net/transport.hpp"
#include "text/error.hpp"

namespace tallimo::http {

// Reads responses on `conn` until one that is not interim (1xx other than 101) has its header
// block, and returns its reader, positioned at the body. With `head` (the response to a HEAD
// request) no body is expected. Causes: "EOF" or "unexpected EOF" when the connection ends,
// "response header block exceeds 10485760 bytes", "malformed HTTP response: ...", a read
// failure, or the headers time-out.
[[nodiscard]] std::expected<std::unique_ptr<ResponseReader>, HeadFailure> ReadResponseHead(
    net::Transport& transport, net::Connection& conn, bool head, net::Clock::time_point deadline);

// Hands the rest of `body` to `sink`, read under its deadline. Any failure drops the
// connection; a failure of the sink comes before that of the framing. Errors: "read on closed
// response body", the reader's, a read failure or the body time-out.
[[nodiscard]] std::expected<void, text::Error> StreamBody(ResponseBody& body, const BodySink& sink);

}  // namespace tallimo::http

#endif  // TALLIMO_HTTP_READ_LOOP_HPP_

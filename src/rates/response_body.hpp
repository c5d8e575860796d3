// What the body of an answer is read through: its connection, the HTTP parser that frames it,
// and the gzip decoder when the client decodes it. Shared by the round trip that makes it and
// the Response that reads it.
#ifndef TALLIMO_RATES_RESPONSE_BODY_HPP_
#define TALLIMO_RATES_RESPONSE_BODY_HPP_

#include <memory>

#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>

#include "rates/gzip_decoder.hpp"
#include "rates/response.hpp"
#include "rates/transport.hpp"

namespace tallimo::rates {

// Reads an answer into caller-given buffers, so that the body's size is capped after decoding.
using AnswerParser = boost::beast::http::response_parser<boost::beast::http::buffer_body>;

struct Response::Body {
  std::shared_ptr<Transport> Owner;
  std::unique_ptr<Connection> Conn;  // null once dropped
  std::unique_ptr<AnswerParser> Reader;
  Clock::time_point Deadline;
  std::unique_ptr<GzipDecoder> Gzip;  // set when the client decodes the body
  bool KeepAlive = false;

  // Closes the connection; the body can be read no further.
  void Drop();
  // Keeps the connection when the body has ended and the answer allows it, drops it otherwise.
  void Release();
};

}  // namespace tallimo::rates

#endif  // TALLIMO_RATES_RESPONSE_BODY_HPP_

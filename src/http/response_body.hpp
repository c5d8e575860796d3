// The HTTP/1.1 exchange (http/): what the body of a response is read through: its connection, the
// HTTP parser that frames it, and the gzip decoder when the client decodes it. Made by the round
// trip, held by the Response and read by the one reading loop, which needs nothing of the Response
// itself.
#ifndef TALLIMO_HTTP_RESPONSE_BODY_HPP_
#define TALLIMO_HTTP_RESPONSE_BODY_HPP_

#include <cstddef>
#include <memory>

#include "http/gzip_decoder.hpp"
#include "http/response_reader.hpp"
#include "net/transport.hpp"

namespace tallimo::http {

struct ResponseBody {
  std::shared_ptr<net::Transport> Owner;
  std::unique_ptr<net::Connection> Conn;  // null once dropped
  std::unique_ptr<ResponseReader> Reader;
  net::Clock::time_point Deadline;
  std::unique_ptr<GzipDecoder> Gzip;  // set when the client decodes the body
  bool KeepAlive = false;
  bool PeerClosed = false;  // the connection has ended; what is buffered is all there is

  // Closes the connection; the body can be read no further.
  void Drop();
  // Keeps the connection when the body has ended and the response allows it, drops it otherwise.
  void Release();
};

}  // namespace tallimo::http

#endif  // TALLIMO_HTTP_RESPONSE_BODY_HPP_

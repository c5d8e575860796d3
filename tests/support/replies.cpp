// The replies the test server gives: their builders and whole responses.
#include <stdexcept>

#include <zlib.h>

#include "support/tls_test_server.hpp"

namespace tallimo::test_support {
namespace {

std::string_view Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

// The flags of the reply keep their defaults, so the connection loop writes the bytes and goes on
// to the next request on the same connection.
Reply Reply::Responding(std::string bytes) {
  Reply reply;
  reply.Bytes = std::move(bytes);
  return reply;
}

Reply Reply::Closing(std::string bytes) {
  Reply reply = Responding(std::move(bytes));
  reply.Close = true;
  return reply;
}

// Bytes stays empty, so nothing is written before the server starts to stall.
Reply Reply::Stalling() {
  Reply reply;
  reply.Stall = true;
  return reply;
}

// The head goes out at once; the gap is waited before each piece, the first included.
Reply Reply::Trickling(std::string head, std::vector<std::string> pieces,
                       std::chrono::milliseconds gap) {
  Reply reply = Responding(std::move(head));
  reply.Trickle = std::move(pieces);
  reply.TrickleGap = gap;
  return reply;
}

// The handler keeps its own reply and returns a copy for each call, whatever the request or its
// index.
Handler Always(Reply reply) {
  return [reply = std::move(reply)](const ReceivedRequest&, int) { return reply; };
}

// The length is taken from the body and written after the caller's fields, so a Content-Length
// among them would be sent twice. Status 404 with body "no" and no fields gives "HTTP/1.1 404 Not
// Found", "Content-Length: 2", an empty line and "no".
std::string HttpResponse(int status, std::string_view body,
                         const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out =
      "HTTP/1.1 " + std::to_string(status) + " " + std::string(Reason(status)) + "\r\n";
  for (const auto& [name, value] : fields) out += name + ": " + value + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return out;
}

std::string Gzip(std::string_view text, int level) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  if (deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // The bound depends on the stream's settings, so it is asked for after the initialisation. A
  // buffer of that size lets one call with Z_FINISH take the whole input.
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace tallimo::test_support

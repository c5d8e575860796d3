/*
 * Reads the body of an HTTP answer piece by piece, either whole into a string or just to use it up
 * within a limit. ReadAll and Discard both loop over ReadPiece, which makes one read under the
 * body's deadline and passes the bytes to their callback. A failed read drops the connection,
 * while closing a fully read body can hand it back to its owner for reuse. A null body_ marks a
 * closed response, and a null Conn a body that can fetch nothing more.
 */
#include "rates/response.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>

#include "rates/response_body.hpp"
#include "text/ascii.hpp"

namespace tallimo::rates {
namespace {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace http = boost::beast::http;
using boost::system::error_code;

constexpr std::string_view bodyTimeout =
    "context deadline exceeded (Client.Timeout or context cancellation while reading body)";

enum class Progress { More, Ended };

// Reads the next piece of the raw body into `buffer` and hands the bytes that arrived to
// `take`, an (std::string_view) -> std::expected<void, Error>, once, also when the read
// then fails: a failure of `take` comes before that of the read. Any failure drops the
// connection.
template <class Take>
std::expected<Progress, Error> ReadPiece(Response::Body& body, std::span<char> buffer,
                                         Take&& take) {
  auto handOver = [&](std::size_t got,
                      std::expected<Progress, Error> read) -> std::expected<Progress, Error> {
    if (auto taken = take(std::string_view(buffer.data(), got)); !taken) {
      body.Drop();
      return std::unexpected(std::move(taken).error());
    }
    return read;
  };
  // Comes before the connection test, so a body already read to its end still reports Ended after
  // its connection is gone.
  if (body.Reader->is_done()) return handOver(0, Progress::Ended);
  if (!body.Conn) return handOver(0, std::unexpected(Error{"read on closed response body"}));

  auto& target = body.Reader->get().body();
  target.data = buffer.data();
  target.size = buffer.size();
  target.more = true;
  // The deadline belongs to the body, so the pieces share one time limit instead of each getting a
  // fresh one.
  auto read = body.Owner->Await(
      [&](CompletionHandler done) {
        http::async_read(body.Conn->Stream, body.Conn->Buffer, *body.Reader, done);
      },
      [&] { body.Conn->Close(); }, body.Deadline, bodyTimeout);
  // The parser lowers target.size as it fills the buffer: with 12000 of 16384 bytes left, 4384
  // have arrived.
  const std::size_t got = buffer.size() - target.size;
  if (!read) {
    body.Drop();
    return handOver(got, std::unexpected(std::move(read).error()));
  }
  error_code ec = read->Ec;
  // need_buffer only says that the buffer is full; the caller comes back for the next piece.
  if (ec == http::error::need_buffer) ec = {};
  if (ec == ssl::error::stream_truncated) {
    // Many servers close without a TLS close_notify; the message framing decides what is complete.
    ec = {};
    // Tells the parser that the input is over. A body that runs until the close is then complete,
    // while one short of its Content-Length gives partial_message and fails below.
    body.Reader->put_eof(ec);
  }
  if (ec == http::error::partial_message || ec == net::error::eof ||
      ec == http::error::end_of_stream) {
    body.Drop();
    return handOver(got, std::unexpected(Error{"unexpected EOF"}));
  }
  if (ec) {
    body.Drop();
    return handOver(got, std::unexpected(Error{ec.message()}));
  }
  return handOver(got, body.Reader->is_done() ? Progress::Ended : Progress::More);
}

}  // namespace

void Response::Body::Drop() {
  if (Conn) Conn->Close();
  Conn.reset();
}

void Response::Body::Release() {
  // Unread body bytes would be taken for the start of the next answer, so only a finished body
  // lets the connection be reused.
  if (Conn && Reader->is_done() && KeepAlive) {
    Owner->PutIdle(std::move(Conn));
  }
  Drop();
}

Response::Response(int status, std::vector<HeaderField> fields, std::unique_ptr<Body> body)
    : status_(status), fields_(std::move(fields)), body_(std::move(body)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&& other) noexcept {
  if (this != &other) {
    // Releases the body held so far, which may save its connection, before it is overwritten.
    // Without the self test, assigning a response to itself would close it.
    Close();
    status_ = other.status_;
    fields_ = std::move(other.fields_);
    body_ = std::move(other.body_);
  }
  return *this;
}
Response::~Response() { Close(); }

// The first match wins when a field is repeated. The view points into the stored fields, so it
// must not outlive them.
std::optional<std::string_view> Response::Field(std::string_view name) const {
  for (const HeaderField& f : fields_) {
    if (text::EqualsIgnoringAsciiCase(f.Name, name)) return f.Value;
  }
  return std::nullopt;
}

std::expected<std::string, Error> Response::ReadAll() {
  if (!body_) return std::unexpected(Error{"read on closed response body"});
  std::string out;
  auto decode = [&](std::string_view raw) -> std::expected<void, Error> {
    if (body_->Gzip) return body_->Gzip->Feed(raw, out, maxBodyBytes);
    // Tested before appending, so `out` never grows past the cap; a body of exactly maxBodyBytes
    // passes.
    if (out.size() + raw.size() > maxBodyBytes) return std::unexpected(BodyTooLarge(maxBodyBytes));
    out.append(raw);
    return {};
  };
  std::array<char, 16384> piece;
  while (true) {
    auto progress = ReadPiece(*body_, piece, decode);
    if (!progress) return std::unexpected(std::move(progress).error());
    if (*progress == Progress::Ended) break;
  }
  // The HTTP framing can end before the gzip stream does, so the decoder has the last word.
  if (body_->Gzip) {
    if (auto finished = body_->Gzip->Finish(); !finished) {
      body_->Drop();
      return std::unexpected(std::move(finished).error());
    }
  }
  Close();
  return out;
}

// Counts raw bytes, before any gzip decoding, and returns true only if the body ends within
// `limit`. The response stays open, so a later Close decides about the connection.
bool Response::Discard(std::size_t limit) {
  if (!body_) return false;
  std::array<char, 2048> piece;
  std::size_t total = 0;
  auto count = [&total](std::string_view raw) -> std::expected<void, Error> {
    total += raw.size();
    return {};
  };
  while (total <= limit) {
    // Asks for at most one byte beyond the limit, enough to tell that the body is too long. With a
    // limit of 4096 and full pieces, the reads are 2048, 2048 and 1.
    auto progress = ReadPiece(
        *body_, std::span(piece.data(), std::min(piece.size(), limit + 1 - total)), count);
    if (!progress) return false;
    if (*progress == Progress::Ended) return total <= limit;
  }
  return false;
}

// Clearing body_ makes a second Close do nothing and a later ReadAll fail.
void Response::Close() {
  if (!body_) return;
  body_->Release();
  body_.reset();
}

}  // namespace tallimo::rates

#include "http/response.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/error.hpp>

#include "http/response_body.hpp"

namespace tallimo::http {
namespace {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
namespace http = boost::beast::http;
using boost::system::error_code;

constexpr std::string_view bodyTimeout =
    "context deadline exceeded (Client.Timeout or context cancellation while reading body)";

enum class Progress { More, Ended };

std::string_view Buffered(const boost::beast::flat_buffer& buffer) {
  return {static_cast<const char*>(buffer.data().data()), buffer.size()};
}

// Hands the next bytes of the body to `sink`: those already buffered, else those of the next
// read. Any failure drops the connection; a failure of the sink comes before that of the
// framing.
std::expected<Progress, Error> ReadPiece(Response::Body& body, const BodySink& sink) {
  auto fail = [&body](Error error) -> std::expected<Progress, Error> {
    body.Drop();
    return std::unexpected(std::move(error));
  };
  AnswerParser& parser = *body.Reader;
  for (;;) {
    if (parser.is_done()) return Progress::Ended;
    if (!body.Conn) return std::unexpected(Error{"read on closed response body"});
    boost::beast::flat_buffer& buffer = body.Conn->Buffer;
    // Once it waits, the chunk parser asserts it is shown at least the five bytes of a last
    // chunk; fewer cannot complete anything.
    if (buffer.size() > body.Waiting && (body.Waiting == 0 || buffer.size() >= 5)) {
      // Only a chunk line or the trailer waits for more bytes, and must end within the limit:
      // the parser never sees more than that at once.
      error_code ec;
      const std::size_t used =
          parser.Feed(Buffered(buffer).substr(0, maxHeaderBlockBytes), &sink, ec);
      buffer.consume(used);
      if (auto failed = parser.SinkFailure()) return fail(std::move(*failed));
      if (ec && ec != http::error::need_more) return fail(Error{ec.message()});
      body.Waiting = ec || used == 0 ? buffer.size() : 0;
      if (body.Waiting >= maxHeaderBlockBytes) {
        return fail(Error{"chunk line or trailer exceeds " + std::to_string(maxHeaderBlockBytes) +
                          " bytes"});
      }
      if (used > 0 || parser.is_done()) return parser.is_done() ? Progress::Ended : Progress::More;
    }
    if (body.PeerClosed) {
      // Many servers close without a TLS close_notify; the message framing decides what is
      // complete.
      error_code ec;
      parser.put_eof(ec);
      if (ec) return fail(Error{"unexpected EOF"});
      return Progress::Ended;
    }
    auto read = body.Owner->Await(
        [&](net::CompletionHandler done) {
          body.Conn->Stream.async_read_some(
              buffer.prepare(std::min(answerReadBytes, buffer.max_size() - buffer.size())), done);
        },
        [&] { body.Conn->Close(); }, body.Deadline, bodyTimeout);
    if (!read) return fail(std::move(read).error());
    buffer.commit(read->Bytes);
    if (read->Ec == asio::error::eof || read->Ec == ssl::error::stream_truncated) {
      body.PeerClosed = true;
    } else if (read->Ec) {
      return fail(Error{read->Ec.message()});
    }
  }
}

// The decoded body as it grows, in blocks of at most 1 MiB joined once at the end: at its peak
// the body takes twice its size, where a string that doubles as it grows takes up to three.
class BodyText {
 public:
  [[nodiscard]] std::size_t Size() const { return size_; }

  void Append(std::string_view bytes) {
    size_ += bytes.size();
    while (!bytes.empty()) {
      // The first block grows as a string does until it holds a block's worth; every later
      // block is made at its full size and never grows.
      std::size_t take = bytes.size();
      if (!blocks_.empty() || current_.capacity() >= blockBytes) {
        if (current_.size() == current_.capacity()) {
          blocks_.push_back(std::move(current_));
          current_ = std::string();
          current_.reserve(blockBytes);
        }
        take = std::min(take, current_.capacity() - current_.size());
      }
      current_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
    }
  }

  [[nodiscard]] std::string Take() {
    if (blocks_.empty()) return std::move(current_);
    std::string whole;
    whole.reserve(size_);
    for (std::string& block : blocks_) {
      whole += block;
      std::string().swap(block);
    }
    whole += current_;
    return whole;
  }

 private:
  static constexpr std::size_t blockBytes = std::size_t{1} << 20;
  std::vector<std::string> blocks_;
  std::string current_;
  std::size_t size_ = 0;
};

}  // namespace

void Response::Body::Drop() {
  if (Conn) Conn->Close();
  Conn.reset();
}

void Response::Body::Release() {
  if (Conn && Reader->is_done() && KeepAlive) {
    Owner->PutIdle(std::move(Conn));
  }
  Drop();
}

Response::Response(int status, HeaderFields fields, std::unique_ptr<Body> body)
    : status_(status), fields_(std::move(fields)), body_(std::move(body)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&& other) noexcept {
  if (this != &other) {
    Close();
    status_ = other.status_;
    fields_ = std::move(other.fields_);
    body_ = std::move(other.body_);
  }
  return *this;
}
Response::~Response() { Close(); }

std::optional<std::string_view> Response::Field(std::string_view name) const {
  return fields_.Find(name);
}

std::expected<std::string, Error> Response::ReadAll() {
  if (!body_) return std::unexpected(Error{"read on closed response body"});
  BodyText out;
  const DecodedSink keep = [&out](std::string_view bytes) -> std::expected<void, Error> {
    if (out.Size() + bytes.size() > maxBodyBytes)
      return std::unexpected(BodyTooLarge(maxBodyBytes));
    out.Append(bytes);
    return {};
  };
  const BodySink decode = [&](std::string_view raw) -> std::expected<void, Error> {
    if (body_->Gzip) return body_->Gzip->Feed(raw, keep);
    return keep(raw);
  };
  while (true) {
    auto progress = ReadPiece(*body_, decode);
    if (!progress) return std::unexpected(std::move(progress).error());
    if (*progress == Progress::Ended) break;
  }
  if (body_->Gzip) {
    if (auto finished = body_->Gzip->Finish(); !finished) {
      body_->Drop();
      return std::unexpected(std::move(finished).error());
    }
  }
  Close();
  return out.Take();
}

bool Response::Discard(std::size_t limit) {
  if (!body_) return false;
  std::size_t total = 0;
  const BodySink count = [&total, limit](std::string_view raw) -> std::expected<void, Error> {
    total += raw.size();
    if (total > limit) return std::unexpected(Error{"body longer than the limit"});
    return {};
  };
  while (true) {
    auto progress = ReadPiece(*body_, count);
    if (!progress) return false;
    if (*progress == Progress::Ended) return true;
  }
}

void Response::Close() {
  if (!body_) return;
  body_->Release();
  body_.reset();
}

}  // namespace tallimo::http

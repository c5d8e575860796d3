#include "http/answer_parser.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/error.hpp>

#include "http/response.hpp"
#include "text/ascii.hpp"

namespace tallimo::http {
namespace {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
namespace http = boost::beast::http;
using boost::system::error_code;
using text::IsAsciiDigit;

bool ClosedByPeer(const error_code& ec) {
  return ec == asio::error::eof || ec == ssl::error::stream_truncated ||
         ec == asio::error::connection_reset || ec == asio::error::broken_pipe;
}

bool IsInterim(int status) { return status >= 100 && status < 200 && status != 101; }

// A status line that ends right after its code, "HTTP/1.1 200": read as if an empty reason
// phrase followed.
bool LacksReason(std::string_view line) {
  return line.size() == 12 && line.starts_with("HTTP/") && IsAsciiDigit(line[5]) &&
         line[6] == '.' && IsAsciiDigit(line[7]) && line[8] == ' ' && IsAsciiDigit(line[9]) &&
         IsAsciiDigit(line[10]) && IsAsciiDigit(line[11]);
}

// Turns each obsolete line folding in `fields` (a line break followed by a space or tab) into
// two spaces, so that a folded value is one line of any length.
void Unfold(char* fields, std::size_t size) {
  char* const end = fields + size;
  for (char* p = fields; end - p >= 3;) {
    p = static_cast<char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p - 2)));
    if (p == nullptr) return;
    if (p[1] == '\n' && (p[2] == ' ' || p[2] == '\t')) p[0] = p[1] = ' ';
    ++p;
  }
}

// Where the header block that starts the buffer ends, the empty line included; 0 when its end
// has not arrived. The first `searched` bytes are known to hold no end.
std::size_t BlockEnd(std::string_view buffered, std::size_t searched) {
  const std::size_t at = buffered.find("\r\n\r\n", searched < 3 ? 0 : searched - 3);
  return at == std::string_view::npos ? 0 : at + 4;
}

std::string_view Buffered(const boost::beast::flat_buffer& buffer) {
  return {static_cast<const char*>(buffer.data().data()), buffer.size()};
}

HeadFailure Malformed(const error_code& ec) {
  return {Error{"malformed HTTP response: " + ec.message()}};
}

// Parses the complete header block `block` (status line, fields, empty line) into `parser`.
std::expected<void, HeadFailure> ParseBlock(AnswerParser& parser, char* block, std::size_t size) {
  const std::string_view text(block, size);
  const std::size_t lineEnd = text.find("\r\n") + 2;
  Unfold(block + lineEnd, size - lineEnd);
  // Room for every field the block can hold, sized by the bytes received.
  parser.Fields().Reserve(
      size, static_cast<std::size_t>(std::count(text.begin() + lineEnd, text.end(), '\n')));

  std::string_view statusLine = text.substr(0, lineEnd);
  char withReason[15];
  if (LacksReason(text.substr(0, lineEnd - 2))) {
    std::memcpy(withReason, block, 12);
    std::memcpy(withReason + 12, " \r\n", 3);
    statusLine = {withReason, sizeof withReason};
  }
  error_code ec;
  const std::size_t used = parser.Feed(statusLine, nullptr, ec);
  if (ec != http::error::need_more || used != statusLine.size()) {
    return std::unexpected(Malformed(ec ? ec : http::error::bad_reason));
  }
  ec = {};
  parser.Feed(text.substr(lineEnd), nullptr, ec);
  if (ec) return std::unexpected(Malformed(ec));
  if (!parser.is_header_done()) return std::unexpected(Malformed(http::error::partial_message));
  return {};
}

}  // namespace

AnswerParser::AnswerParser() {
  // The block's limit is applied before the parser sees it; the body is capped once decoded.
  header_limit(UINT32_MAX);
  body_limit(boost::none);
}

std::size_t AnswerParser::Feed(std::string_view bytes, const BodySink* sink, error_code& ec) {
  sink_ = sink;
  const std::size_t used = put(asio::const_buffer(bytes.data(), bytes.size()), ec);
  sink_ = nullptr;
  return used;
}

std::optional<Error> AnswerParser::SinkFailure() { return std::exchange(sinkFailure_, {}); }

void AnswerParser::on_request_impl(http::verb, AnswerParser::string_view, AnswerParser::string_view,
                                   int, error_code& ec) {
  ec = http::error::bad_version;  // an answer parser never reads a request line
}

void AnswerParser::on_field_impl(http::field, AnswerParser::string_view name,
                                 AnswerParser::string_view value, error_code&) {
  if (!headerDone_) fields_.Add(name, value);  // trailer fields are checked, not kept
}

std::size_t AnswerParser::Deliver(AnswerParser::string_view body, error_code& ec) {
  if (sink_ == nullptr) return body.size();
  if (auto taken = (*sink_)(std::string_view(body.data(), body.size())); !taken) {
    sinkFailure_ = std::move(taken).error();
    ec = http::error::body_limit;  // stops the parse; SinkFailure says why
    return 0;
  }
  return body.size();
}

std::expected<std::unique_ptr<AnswerParser>, HeadFailure> ReadAnswerHead(
    net::Transport& transport, net::Connection& conn, bool head, net::Clock::time_point deadline) {
  const Error tooLarge{"response header block exceeds " + std::to_string(maxHeaderBlockBytes) +
                       " bytes"};
  bool anyByte = conn.Buffer.size() > 0;
  // Room for a block at the limit and one read more, and not a doubling beyond.
  conn.Buffer.max_size(maxHeaderBlockBytes + answerReadBytes);
  for (;;) {
    auto parser = std::make_unique<AnswerParser>();
    if (head) parser->skip(true);
    std::size_t end = 0;
    for (std::size_t searched = 0; (end = BlockEnd(Buffered(conn.Buffer), searched)) == 0;) {
      searched = conn.Buffer.size();
      if (searched >= maxHeaderBlockBytes) return std::unexpected(HeadFailure{tooLarge});
      auto read = transport.Await(
          [&](net::CompletionHandler done) {
            conn.Stream.async_read_some(conn.Buffer.prepare(answerReadBytes), done);
          },
          [&] { conn.Close(); }, deadline);
      if (!read) return std::unexpected(HeadFailure{std::move(read).error()});
      conn.Buffer.commit(read->Bytes);
      anyByte = anyByte || read->Bytes > 0;
      if (read->Ec && ClosedByPeer(read->Ec)) {
        return std::unexpected(
            HeadFailure{Error{conn.Buffer.size() > 0 ? "unexpected EOF" : "EOF"}, true, !anyByte});
      }
      if (read->Ec) return std::unexpected(HeadFailure{Error{"read: " + read->Ec.message()}});
    }
    if (end > maxHeaderBlockBytes) return std::unexpected(HeadFailure{tooLarge});

    auto parsed = ParseBlock(*parser, static_cast<char*>(conn.Buffer.data().data()), end);
    conn.Buffer.consume(end);
    if (!parsed) return std::unexpected(std::move(parsed).error());
    if (IsInterim(parser->Status())) continue;
    // A large block leaves a large buffer behind; the body needs only a read's worth.
    if (conn.Buffer.capacity() > 4 * answerReadBytes) conn.Buffer.shrink_to_fit();
    parser->eager(true);  // from here each feed takes all the body bytes it is given
    return parser;
  }
}

}  // namespace tallimo::http

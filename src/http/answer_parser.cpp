#include "http/answer_parser.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include <boost/beast/http/error.hpp>

#include "http/limits.hpp"
#include "text/ascii.hpp"

namespace tallimo::http {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;
using text::IsAsciiDigit;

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

AnswerReader::AnswerReader(bool head) : head_(head) { Restart(); }

void AnswerReader::Restart() {
  parser_ = std::make_unique<AnswerParser>();
  if (head_) parser_->skip(true);
  searched_ = 0;
}

std::expected<ReadStep, HeadFailure> AnswerReader::ReadHead(std::span<char> received) {
  const auto tooLarge = [] {
    return std::unexpected(HeadFailure{
        Error{"response header block exceeds " + std::to_string(maxHeaderBlockBytes) + " bytes"}});
  };
  anyByte_ = anyByte_ || !received.empty();
  for (std::size_t used = 0;;) {
    const std::span<char> rest = received.subspan(used);
    const std::size_t end = BlockEnd({rest.data(), rest.size()}, searched_);
    if (end == 0) {
      searched_ = rest.size();
      if (searched_ >= maxHeaderBlockBytes) return tooLarge();
      return ReadStep{used, false};
    }
    if (end > maxHeaderBlockBytes) return tooLarge();

    auto parsed = ParseBlock(*parser_, rest.data(), end);
    if (!parsed) return std::unexpected(std::move(parsed).error());
    used += end;
    if (IsInterim(parser_->Status())) {
      Restart();
      continue;
    }
    searched_ = 0;
    parser_->eager(true);  // from here each feed takes all the body bytes it is given
    return ReadStep{used, true};
  }
}

HeadFailure AnswerReader::HeadCutShort(std::size_t unused) const {
  return {Error{unused > 0 ? "unexpected EOF" : "EOF"}, true, !anyByte_ && unused == 0};
}

std::expected<ReadStep, Error> AnswerReader::ReadBody(std::string_view received,
                                                      const BodySink& sink) {
  AnswerParser& parser = *parser_;
  if (parser.is_done()) return ReadStep{0, true};
  // Once it waits, the chunk parser asserts it is shown at least the five bytes of a last
  // chunk; fewer cannot complete anything.
  if (received.size() <= waiting_ || (waiting_ != 0 && received.size() < 5)) return ReadStep{};
  // Only a chunk line or the trailer waits for more bytes, and must end within the limit: the
  // parser never sees more than that at once.
  error_code ec;
  const std::size_t used = parser.Feed(received.substr(0, maxHeaderBlockBytes), &sink, ec);
  if (auto failed = parser.SinkFailure()) return std::unexpected(std::move(*failed));
  if (ec && ec != http::error::need_more) return std::unexpected(Error{ec.message()});
  waiting_ = ec || used == 0 ? received.size() - used : 0;
  if (waiting_ >= maxHeaderBlockBytes) {
    return std::unexpected(
        Error{"chunk line or trailer exceeds " + std::to_string(maxHeaderBlockBytes) + " bytes"});
  }
  return ReadStep{used, parser.is_done()};
}

std::expected<void, Error> AnswerReader::BodyCutShort() {
  // Many servers close without a TLS close_notify; the message framing decides what is
  // complete.
  error_code ec;
  parser_->put_eof(ec);
  if (ec) return std::unexpected(Error{"unexpected EOF"});
  return {};
}

}  // namespace tallimo::http

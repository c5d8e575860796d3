// The HTTP/1.1 exchange (http/): reading a response from its bytes, without any I/O of its own: its
// status line and header block under the block limit, each line checked as it ends, interim
// responses skipped, and the framing of its body (length, chunks or the end of the connection)
// with every piece handed to a sink.
#ifndef TALLIMO_HTTP_RESPONSE_READER_HPP_
#define TALLIMO_HTTP_RESPONSE_READER_HPP_

#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <string_view>

#include "http/body_sink.hpp"
#include "http/header_fields.hpp"
#include "http/response_parser.hpp"
#include "text/error.hpp"

namespace tallimo::http {

// Why no response head could be read.
struct HeadFailure {
  Error Cause;
  bool PeerClosed = false;       // the connection ended before the head was complete
  bool NothingReceived = false;  // and not one byte of a response had arrived
};

// What a step of the reader made of the bytes it was shown.
struct ReadStep {
  std::size_t Used = 0;   // bytes taken from the front of the input; the caller drops them
  bool Complete = false;  // the head, or the body, has ended
};

// The response to one request, read from its bytes as they arrive. The caller shows each step
// every byte received and not yet used, drops the bytes the step used, and receives more when
// a step neither used a byte nor completed.
class ResponseReader {
 public:
  // With `head` (the response to a HEAD request) no body is expected.
  explicit ResponseReader(bool head);

  // Reads responses until one that is not interim (1xx other than 101) has its header block.
  // A line ends in CR LF or a bare LF. The status line is checked when it ends (an empty one
  // fails as "empty status line"; HTTP/1.0 and HTTP/1.1 are read as they are, a later HTTP/1
  // minor version as HTTP/1.1, any other version fails), and each field line when it ends.
  // The Transfer-Encoding lines of a block are read as one list, which must be the one coding
  // "chunked". Fails with "response header block exceeds 10485760 bytes" or "malformed HTTP
  // response: ..." (a faulty line, or the Transfer-Encoding values joined by ", ", quoted).
  // Folded lines of a complete block are rewritten in `received` as they are read, and
  // Transfer-Encoding lines that hold only empty elements are taken out.
  [[nodiscard]] std::expected<ReadStep, HeadFailure> ReadHead(std::span<char> received);
  // The failure when the input ends before the head is complete, `unused` bytes shown and not
  // used: "EOF", or "unexpected EOF" when some bytes of a response wait.
  [[nodiscard]] HeadFailure HeadCutShort(std::size_t unused) const;

  // Once the head is complete: hands the body bytes of `received` to `sink`. Fails with the
  // sink's error, the framing's, or "chunk line or trailer exceeds 10485760 bytes".
  [[nodiscard]] std::expected<ReadStep, Error> ReadBody(std::string_view received,
                                                        const BodySink& sink);
  // The input has ended: the body is complete when its framing says so, else "unexpected EOF".
  [[nodiscard]] std::expected<void, Error> BodyCutShort();

  [[nodiscard]] int Status() const { return parser_->Status(); }
  [[nodiscard]] HeaderFields& Fields() { return parser_->Fields(); }
  [[nodiscard]] bool KeepAlive() const { return parser_->keep_alive(); }
  [[nodiscard]] bool BodyDone() const { return parser_->is_done(); }

 private:
  void Restart();
  [[nodiscard]] std::expected<void, HeadFailure> ReadStatusLine(std::string_view line);
  // Checks the lines of the head whose end has arrived in `bytes`, the unused input: true once
  // the empty line that ends the block is among them, false while more bytes are needed.
  [[nodiscard]] std::expected<bool, HeadFailure> CheckHeadLines(std::string_view bytes);
  // Hands the fields of the checked block at the start of `block` to the parser, folded lines
  // rewritten in place.
  [[nodiscard]] std::expected<void, HeadFailure> ParseHeadFields(std::span<char> block);

  bool head_;
  std::unique_ptr<ResponseParser> parser_;  // the response being read; interim ones are dropped
  // Of the unused input, while a head is read: the bytes whose lines have been checked, those
  // known to hold no further line end, the fields begun in them, the end of the status line
  // (0 before it has ended), whether a line ended in a bare LF and whether a field is a
  // Transfer-Encoding.
  std::size_t scanned_ = 0;
  std::size_t searched_ = 0;
  std::size_t fieldCount_ = 0;
  std::size_t statusEnd_ = 0;
  bool bareLf_ = false;
  bool transferCoded_ = false;
  std::size_t waiting_ = 0;  // unused body bytes the parser has seen and wants more after
  bool anyByte_ = false;     // a byte of a response has been shown
};

}  // namespace tallimo::http

#endif  // TALLIMO_HTTP_RESPONSE_READER_HPP_

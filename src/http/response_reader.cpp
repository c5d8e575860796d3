#include "http/response_reader.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include <boost/beast/http/error.hpp>

#include "http/limits.hpp"
#include "text/ascii.hpp"
#include "text/quoted.hpp"

namespace tallimo::http {
namespace {

namespace http = boost::beast::http;
using boost::system::error_code;
using text::IsAsciiDigit;
using text::IsTokenChar;

bool IsInterim(int status) { return status >= 100 && status < 200 && status != 101; }

// A status line that ends right after its code, "HTTP/1.1 200": read as if an empty reason
// phrase followed.
bool LacksReason(std::string_view line) {
  return line.size() == 12 && line.starts_with("HTTP/") && IsAsciiDigit(line[5]) &&
         line[6] == '.' && IsAsciiDigit(line[7]) && line[8] == ' ' && IsAsciiDigit(line[9]) &&
         IsAsciiDigit(line[10]) && IsAsciiDigit(line[11]);
}

// Whether the status line `line` begins with "HTTP/1.x " for a minor version x above 1: one the
// parser refuses, and that RFC 9110 section 2.5 has a recipient read as the highest minor
// version it knows of the same major version, HTTP/1.1.
bool IsLaterHttp1(std::string_view line) {
  return line.size() > 8 && line.starts_with("HTTP/1.") && IsAsciiDigit(line[7]) && line[7] > '1' &&
         line[8] == ' ';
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

// Every fault of a response head is worded through here: "malformed HTTP response: " and the
// fault.
HeadFailure Malformed(std::string_view fault) {
  return {Error{"malformed HTTP response: " + std::string(fault)}};
}

HeadFailure Malformed(const error_code& ec) { return Malformed(ec.message()); }

// The fault `ec` in `where`, its text from the server quoted: `line`.
HeadFailure Malformed(const error_code& ec, std::string_view where, std::string_view line) {
  return Malformed(ec.message() + " in " + std::string(where) + " " + text::QuotedString(line));
}

// A control byte a field value may not hold: every one but the tab, and DEL.
bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && c != '\t') || byte == 0x7f;
}

// Why the field line `line` (without its line end) cannot stand in a header block, as the
// parser of the whole block would find; none when it can. `folds` when a field line comes
// before it, so that a line starting with a space or tab continues that field's value.
std::optional<error_code> FieldLineFault(std::string_view line, bool folds) {
  std::size_t valueStart = 0;
  if (!folds || (line.front() != ' ' && line.front() != '\t')) {
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos ||
        !std::ranges::all_of(line.substr(0, colon), IsTokenChar)) {
      return http::error::bad_field;
    }
    valueStart = colon + 1;
  }
  for (const char c : line.substr(valueStart)) {
    if (c == '\r') return http::error::bad_line_ending;
    if (IsControl(c)) return http::error::bad_value;
  }
  return std::nullopt;
}

constexpr std::string_view transferEncoding = "Transfer-Encoding";

// Whether the field line `line` (without its line end) is a Transfer-Encoding field.
bool IsTransferEncoding(std::string_view line) {
  return line.size() > transferEncoding.size() && line[transferEncoding.size()] == ':' &&
         text::EqualsIgnoringAsciiCase(line.substr(0, transferEncoding.size()), transferEncoding);
}

// `text` without spaces and tabs (HTTP's optional white space) at either end.
std::string_view TrimOws(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The elements of the Transfer-Encoding lines read so far, as one list (RFC 9110, section
// 5.6.1: split at commas, white space around an element and empty elements ignored).
struct TransferCodings {
  std::size_t Count = 0;    // elements that are not empty
  bool OnlyChunked = true;  // each of them "chunked" in any letter case, without parameters
  std::string Combined{};   // the lines' values joined by ", ", as much as a failure shows

  // Adds the elements of the field value `value`.
  void Add(std::string_view value) {
    if (Combined.size() <= text::maxQuotedBytes) {
      if (!Combined.empty()) Combined += ", ";
      Combined += value.substr(0, text::maxQuotedBytes + 1);
    }
    for (std::size_t at = 0; at <= value.size();) {
      const std::size_t comma = std::min(value.find(',', at), value.size());
      const std::string_view element = TrimOws(value.substr(at, comma - at));
      if (!element.empty()) {
        ++Count;
        OnlyChunked = OnlyChunked && text::EqualsIgnoringAsciiCase(element, "chunked");
      }
      at = comma + 1;
    }
  }
};

// Reads every Transfer-Encoding line of the unfolded block `fields` (CR LF lines, the empty
// line last) as one list, which must be the one coding "chunked" (RFC 9112, section 6.1): any
// other coding, one applied twice or anything that is no list of codings gives a body the
// client cannot frame as chunks, and another reader of the same bytes might frame it as
// something else. Lines that hold only empty elements are taken out of the block in place,
// so the parser sees a single Transfer-Encoding line. Gives the block's new size.
std::expected<std::size_t, HeadFailure> CheckTransferCodings(char* fields, std::size_t size) {
  TransferCodings codings;
  std::size_t kept = 0;
  for (std::size_t at = 0; at < size;) {
    const std::size_t end = std::string_view(fields, size).find('\n', at) + 1;
    const std::string_view line(fields + at, end - at - 2);
    bool keep = true;
    if (IsTransferEncoding(line)) {
      const std::size_t before = codings.Count;
      codings.Add(TrimOws(line.substr(transferEncoding.size() + 1)));
      keep = codings.Count != before;
    }
    if (keep) {
      if (kept != at) std::memmove(fields + kept, fields + at, end - at);
      kept += end - at;
    }
    at = end;
  }
  if (codings.Count != 1 || !codings.OnlyChunked) {
    return std::unexpected(Malformed(http::error::bad_transfer_encoding,
                                     R"(header field "Transfer-Encoding" value)",
                                     codings.Combined));
  }
  return kept;
}

// The `count` fields of a header block after its status line, `fields` (the empty line
// included), into `parser`, its lines ending in CR LF; folded lines are rewritten in place
// first, and with `transferCoded` (a Transfer-Encoding field is among them) the codings are
// checked and the block rewritten as CheckTransferCodings says.
std::expected<void, HeadFailure> ParseFields(ResponseParser& parser, char* fields, std::size_t size,
                                             std::size_t count, bool transferCoded) {
  Unfold(fields, size);
  if (transferCoded) {
    auto kept = CheckTransferCodings(fields, size);
    if (!kept) return std::unexpected(std::move(kept).error());
    size = *kept;
  }
  const std::string_view text(fields, size);
  // Room for the `count` fields of the block: each line that starts one has a ':' and a line
  // end beside its name and value, and the block ends in an empty line.
  parser.Fields().Reserve(size - std::min(size, 3 * count + 2), count);
  error_code ec;
  parser.Feed(text, nullptr, ec);
  if (ec) return std::unexpected(Malformed(ec));
  if (!parser.is_header_done()) return std::unexpected(Malformed(http::error::partial_message));
  return {};
}

HeadFailure HeaderBlockTooLarge() {
  return {Error{"response header block exceeds " + std::to_string(maxHeaderBlockBytes) + " bytes"}};
}

// `lines` with every line end that is a bare LF made CR LF.
std::string WithCrLf(std::string_view lines) {
  std::string out;
  out.reserve(lines.size() +
              static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')));
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t lf = std::min(lines.find('\n', at), lines.size());
    out.append(lines.substr(at, lf - at));
    if (lf == lines.size()) break;
    if (out.empty() || out.back() != '\r') out += '\r';
    out += '\n';
    at = lf + 1;
  }
  return out;
}

}  // namespace

ResponseReader::ResponseReader(bool head) : head_(head) { Restart(); }

void ResponseReader::Restart() {
  parser_ = std::make_unique<ResponseParser>();
  if (head_) parser_->skip(true);
  scanned_ = searched_ = fieldCount_ = 0;
  statusEnd_ = 0;
  bareLf_ = transferCoded_ = false;
}

std::expected<ReadStep, HeadFailure> ResponseReader::ReadHead(std::span<char> received) {
  anyByte_ = anyByte_ || !received.empty();
  for (std::size_t used = 0;;) {
    const std::span<char> rest = received.subspan(used);
    auto complete = CheckHeadLines(std::string_view(rest.data(), rest.size()));
    if (!complete) return std::unexpected(std::move(complete).error());
    if (!*complete) return ReadStep{used, false};
    if (auto parsed = ParseHeadFields(rest); !parsed) {
      return std::unexpected(std::move(parsed).error());
    }
    used += scanned_;
    if (IsInterim(parser_->Status())) {
      Restart();
      continue;
    }
    scanned_ = searched_ = fieldCount_ = 0;
    parser_->eager(true);  // from here each feed takes all the body bytes it is given
    return ReadStep{used, true};
  }
}

std::expected<bool, HeadFailure> ResponseReader::CheckHeadLines(std::string_view bytes) {
  // Each line is checked when its end arrives; a LF ends a line, with or without a CR.
  for (;;) {
    const std::size_t lf = bytes.find('\n', searched_);
    if (lf == std::string_view::npos) {
      searched_ = bytes.size();
      if (searched_ >= maxHeaderBlockBytes) return std::unexpected(HeaderBlockTooLarge());
      return false;
    }
    const std::size_t lineStart = scanned_;
    const std::size_t end = lf + 1;
    if (end > maxHeaderBlockBytes) return std::unexpected(HeaderBlockTooLarge());
    std::string_view line = bytes.substr(lineStart, lf - lineStart);
    const bool crlf = line.ends_with('\r');
    if (crlf) line.remove_suffix(1);
    bareLf_ = bareLf_ || !crlf;
    scanned_ = searched_ = end;
    if (statusEnd_ == 0) {
      if (auto fed = ReadStatusLine(line); !fed) return std::unexpected(std::move(fed).error());
      statusEnd_ = end;
      continue;
    }
    if (line.empty()) return true;
    const bool folds = lineStart > statusEnd_;
    if (auto fault = FieldLineFault(line, folds)) {
      return std::unexpected(Malformed(*fault, "header field line", line));
    }
    if (!folds || (line.front() != ' ' && line.front() != '\t')) {
      ++fieldCount_;
      transferCoded_ = transferCoded_ || IsTransferEncoding(line);
    }
  }
}

std::expected<void, HeadFailure> ResponseReader::ParseHeadFields(std::span<char> block) {
  // The fields go to the parser in CR LF form.
  char* const fields = block.data() + statusEnd_;
  const std::size_t size = scanned_ - statusEnd_;
  if (!bareLf_) return ParseFields(*parser_, fields, size, fieldCount_, transferCoded_);
  std::string copy = WithCrLf({fields, size});
  return ParseFields(*parser_, copy.data(), copy.size(), fieldCount_, transferCoded_);
}

std::expected<void, HeadFailure> ResponseReader::ReadStatusLine(std::string_view line) {
  // An empty line where a status line belongs (before the first, or after an interim
  // response) is no partial status line: nothing more could complete it.
  if (line.empty()) return std::unexpected(Malformed("empty status line"));
  // Read as the line with its CR LF, "HTTP/1.1 200" as if an empty reason phrase followed, and
  // "HTTP/1.2" and later minor versions as "HTTP/1.1".
  std::string whole(line);
  whole += LacksReason(line) ? " \r\n" : "\r\n";
  if (IsLaterHttp1(line)) whole[7] = '1';
  error_code ec;
  const std::size_t used = parser_->Feed(whole, nullptr, ec);
  if (ec != http::error::need_more || used != whole.size()) {
    return std::unexpected(Malformed(ec ? ec : http::error::bad_reason, "status line", line));
  }
  return {};
}

HeadFailure ResponseReader::HeadCutShort(std::size_t unused) const {
  return {Error{unused > 0 ? "unexpected EOF" : "EOF"}, true, !anyByte_ && unused == 0};
}

std::expected<ReadStep, Error> ResponseReader::ReadBody(std::string_view received,
                                                        const BodySink& sink) {
  ResponseParser& parser = *parser_;
  if (parser.is_done()) return ReadStep{0, true};
  // Once it waits, the chunk parser asserts it is shown at least the five bytes of a last
  // chunk; fewer cannot complete anything.
  if (received.size() <= waiting_ || (waiting_ != 0 && received.size() < 5)) return ReadStep{};
  // Only a chunk line or the trailer waits for more bytes, and must end within the limit: the
  // parser never sees more than that at once. A chunk line after the first waits behind the
  // CR LF of the chunk before it, which does not count.
  const auto limit = [&parser] { return maxHeaderBlockBytes + (parser.AfterChunk() ? 2 : 0); };
  error_code ec;
  const std::string_view shown = received.substr(0, limit());
  const std::size_t used = parser.Feed(shown, &sink, ec);
  if (auto failed = parser.SinkFailure()) return std::unexpected(std::move(*failed));
  if (ec && ec != http::error::need_more) return std::unexpected(Error{ec.message()});
  waiting_ = ec || used == 0 ? shown.size() - used : 0;
  if (waiting_ >= limit()) {
    return std::unexpected(
        Error{"chunk line or trailer exceeds " + std::to_string(maxHeaderBlockBytes) + " bytes"});
  }
  return ReadStep{used, parser.is_done()};
}

std::expected<void, Error> ResponseReader::BodyCutShort() {
  // Many servers close without a TLS close_notify; the message framing decides what is
  // complete.
  error_code ec;
  parser_->put_eof(ec);
  if (ec) return std::unexpected(Error{"unexpected EOF"});
  return {};
}

}  // namespace tallimo::http

#include "http/response_reader.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http/limits.hpp"
#include "support/response_feeding.hpp"

namespace tallimo::http {
namespace {

// What reading a response gave: its status, its fields as "Name: value" lines, its body, or the
// failure.
struct Outcome {
  int Status = 0;
  std::string Fields{};
  std::string Body{};
  std::string Error{};
  bool NothingReceived = false;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "{" << o.Status << ", \"" << o.Fields << "\", body of " << o.Body.size()
             << " bytes, \"" << o.Error << "\"}";
}

// Reads `response` as the client's loop does, `piece` bytes arriving at a time and the input
// ending after the last.
Outcome Read(const std::string& response, std::size_t piece, bool head = false) {
  ResponseReader reader(head);
  Outcome out;
  const BodySink keep = [&out](std::string_view bytes) -> std::expected<void, Error> {
    out.Body += bytes;
    return {};
  };
  const test_support::FedResponse fed =
      test_support::FeedResponse(reader, response, piece, keep, [](std::size_t, std::size_t) {});
  out.Error = fed.Error;
  out.NothingReceived = fed.NothingReceived;
  if (!fed.HeadComplete) return out;
  out.Status = reader.Status();
  for (std::size_t i = 0; i < reader.Fields().Size(); ++i) {
    out.Fields +=
        std::string(reader.Fields()[i].Name) + ": " + std::string(reader.Fields()[i].Value) + "\n";
  }
  return out;
}

struct ReadCase {
  std::string Name{};
  std::string Bytes{};
  Outcome Expected{};
  bool Head = false;
};

TEST(ResponseReader, GivesTheSameOutcomeWhateverPiecesTheBytesArriveIn) {
  const std::string mib(std::size_t{1} << 20, 'x');
  const ReadCase cases[] = {
      {"length",
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
       {200, "Content-Length: 5\n", "hello"}},
      {"status line without a reason", "HTTP/1.1 204\r\n\r\n", {204}},
      {"interim responses skipped",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
       {200, "Content-Length: 2\n", "ok"}},
      {"folded value",
       "HTTP/1.1 200 OK\r\nX-A: one\r\n\ttwo\r\nContent-Length: 0\r\n\r\n",
       {200, "X-A: one  \ttwo\nContent-Length: 0\n"}},
      {"chunks, an extension and a trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x=1\r\nde\r\n0\r\n"
       "X-T: t\r\n\r\n",
       {200, "Transfer-Encoding: chunked\n", "abcde"}},
      {"body to the end of the input", "HTTP/1.1 200 OK\r\n\r\nall of it", {200, "", "all of it"}},
      // Any three digits are a status code: one outside 100-599 is a final response like any.
      {"status code above 599",
       "HTTP/1.1 999 Odd\r\nContent-Length: 2\r\n\r\nok",
       {999, "Content-Length: 2\n", "ok"}},
      {"status code below 100",
       "HTTP/1.1 099 Odd\r\nContent-Length: 2\r\n\r\nok",
       {99, "Content-Length: 2\n", "ok"}},
      {"body of a HEAD response",
       "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n",
       {200, "Content-Length: 100\n"},
       true},
      {"1 MiB field value",
       "HTTP/1.1 200 OK\r\nX-Big: " + mib + "\r\nContent-Length: 0\r\n\r\n",
       {200, "X-Big: " + mib + "\nContent-Length: 0\n"}},
      {"nothing", "", {0, "", "", "EOF", true}},
      {"cut in the head", "HTTP/1.1 200 OK\r\nContent-", {0, "", "", "unexpected EOF"}},
      {"cut in a body of known length",
       "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
       {200, "Content-Length: 10\n", "abc", "unexpected EOF"}},
      {"cut in a chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",
       {200, "Transfer-Encoding: chunked\n", "ab", "unexpected EOF"}},
      {"lines ended by a bare LF",
       "HTTP/1.1 200 OK\nX-A: one\n two\nContent-Length: 5\n\nhello",
       {200, "X-A: one   two\nContent-Length: 5\n", "hello"}},
      {"bare LF and CR LF mixed",
       "HTTP/1.1 100 Continue\n\nHTTP/1.1 200 OK\r\nContent-Length: 2\n\r\nok",
       {200, "Content-Length: 2\n", "ok"}},
      // An empty line where a status line belongs is no status line that more bytes could
      // complete.
      {"empty line before the status line",
       "\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
       {0, "", "", "malformed HTTP response: empty status line"}},
      {"bare LF before the status line",
       "\nHTTP/1.1 200 OK\r\n\r\n",
       {0, "", "", "malformed HTTP response: empty status line"}},
      {"empty line after an interim response",
       "HTTP/1.1 100 Continue\r\n\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
       {0, "", "", "malformed HTTP response: empty status line"}},
      {"bad status code",
       "HTTP/1.1 2x0 OK\r\n\r\n",
       {0, "", "", R"(malformed HTTP response: bad status in status line "HTTP/1.1 2x0 OK")"}},
      // Each of these fails when its line ends, whatever follows.
      {"another protocol's greeting",
       "SSH-2.0-OpenSSH_9.2\r\n",
       {0, "", "", R"(malformed HTTP response: bad version in status line "SSH-2.0-OpenSSH_9.2")"}},
      {"field line without a colon",
       "HTTP/1.1 200 OK\r\nX-A: 1\r\nno colon\r\n",
       {0, "", "", R"(malformed HTTP response: bad field in header field line "no colon")"}},
      {"field name with a space",
       "HTTP/1.1 200 OK\nX A: 1\n",
       {0, "", "", R"(malformed HTTP response: bad field in header field line "X A: 1")"}},
      {"continuation right after the status line",
       "HTTP/1.1 200 OK\r\n X-A: 1\r\n",
       {0, "", "", R"(malformed HTTP response: bad field in header field line " X-A: 1")"}},
      {"control byte in a value",
       "HTTP/1.1 200 OK\r\nX-A: a\x01\r\n",
       {0, "", "", R"(malformed HTTP response: bad value in header field line "X-A: a\x01")"}},
      {"CR inside a line",
       "HTTP/1.1 200 OK\r\nX-A: a\rb\r\n",
       {0, "", "",
        R"(malformed HTTP response: bad line ending in header field line "X-A: a\x0db")"}},
      {"bad chunk size",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabcdef\r\n",
       {200, "Transfer-Encoding: chunked\n", "", "bad chunk"}},
  };
  for (const ReadCase& c : cases) {
    for (const std::size_t piece : {c.Bytes.size() + 1, std::size_t{1}, std::size_t{7}}) {
      if (piece == 1 && c.Bytes.size() > 4096) continue;
      SCOPED_TRACE(c.Name + ", pieces of " + std::to_string(piece));
      EXPECT_EQ(Read(c.Bytes, piece, c.Head), c.Expected);
    }
  }
}

// RFC 9110, section 2.5: a message of a later minor version than the recipient knows is read as
// the highest it knows within that major version; another major version is not HTTP/1 at all.
// The version is "HTTP/" DIGIT "." DIGIT, its name in upper case (RFC 9112, section 2.3).
TEST(ResponseReader, ReadsLaterHttp1MinorVersionsAsHttp11) {
  const auto refused = [](const std::string& line) {
    return "malformed HTTP response: bad version in status line \"" + line + "\"";
  };
  const struct {
    std::string StatusLine;
    std::string Error;  // empty: read, chunked body and all
    bool KeepAlive = false;
  } cases[] = {
      {"HTTP/1.0 200 OK", "", false},
      {"HTTP/1.1 200 OK", "", true},
      {"HTTP/1.2 200 OK", "", true},
      {"HTTP/1.9 200 OK", "", true},
      {"HTTP/1.2 200", "", true},
      {"HTTP/2.0 200 OK", refused("HTTP/2.0 200 OK")},
      {"HTTP/0.9 200 OK", refused("HTTP/0.9 200 OK")},
      {"HTTP/3.1 200 OK", refused("HTTP/3.1 200 OK")},
      {"HTTP/1.10 200 OK", refused("HTTP/1.10 200 OK")},
      {"http/1.2 200 OK", refused("http/1.2 200 OK")},
  };
  for (const auto& c : cases) {
    const std::string bytes =
        c.StatusLine + "\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n";
    for (const std::size_t piece : {bytes.size(), std::size_t{1}, std::size_t{7}}) {
      SCOPED_TRACE(c.StatusLine + ", pieces of " + std::to_string(piece));
      ResponseReader reader(false);
      std::string body;
      const BodySink keep = [&body](std::string_view got) -> std::expected<void, Error> {
        body += got;
        return {};
      };
      const test_support::FedResponse fed =
          test_support::FeedResponse(reader, bytes, piece, keep, [](std::size_t, std::size_t) {});
      EXPECT_EQ(fed.Error, c.Error);
      if (!c.Error.empty()) continue;
      EXPECT_EQ(reader.Status(), 200);
      EXPECT_EQ(body, "abc");
      EXPECT_TRUE(reader.BodyDone());
      EXPECT_EQ(reader.KeepAlive(), c.KeepAlive);
    }
  }
}

// Transfer-Encoding is a list (RFC 9110, section 5.6.1) of codings (RFC 9112, sections 6.1
// and 7), of which the client decodes only chunked: every line of it counts as part of one
// list, and the answer is framed as chunks only when that list is "chunked" alone. Each rule
// comes as one field line and as several.
TEST(ResponseReader, FramesChunksOnlyWhenTransferEncodingIsChunkedAlone) {
  const std::string chunks = "3\r\nabc\r\n0\r\n\r\n";
  auto refused = [](const std::string& quoted) {
    return R"(malformed HTTP response: bad Transfer-Encoding in header field "Transfer-Encoding" )"
           "value " +
           quoted;
  };
  const struct {
    std::string Rule;
    std::vector<std::string> Fields;  // field lines without their line ends
    std::string Error{};              // empty: read as chunks
  } cases[] = {
      {"chunked", {"Transfer-Encoding: chunked"}},
      // 5.6.1: elements are separated by commas with optional white space around them...
      {"white space around the element", {"Transfer-Encoding: \t chunked \t"}},
      // ...empty elements count for nothing, in one line or in several, before or after...
      {"empty elements", {"Transfer-Encoding: , ,chunked, ,"}},
      {"empty elements, several lines",
       {"Transfer-Encoding: ,", "Transfer-Encoding: chunked",
        "Transfer-Encoding:", "Transfer-Encoding: , "}},
      // ...but a list of nothing but empty elements names no coding.
      {"only empty elements", {"Transfer-Encoding: , ,"}, refused(R"(", ,")")},
      {"only empty elements, several lines",
       {"Transfer-Encoding: ,", "Transfer-Encoding:"},
       refused(R"(",, ")")},
      // ...and codings compare without regard to letter case; field names too.
      {"letter case", {"transfer-encoding: CHUNKED"}},
      {"letter case, several lines", {"TRANSFER-ENCODING: ,", "Transfer-encoding: Chunked"}},
      // 5.6.1: what follows an element up to the next comma belongs to it: an element that is
      // not a whole token is no list element, and no "chunked" either.
      {"junk after the token", {"Transfer-Encoding: chunked abc"}, refused(R"("chunked abc")")},
      {"a separator after the token",
       {"Transfer-Encoding: chunked/abc"},
       refused(R"("chunked/abc")")},
      {"a quoted string after the token",
       {R"(Transfer-Encoding: chunked"x")"},
       refused(R"("chunked\"x\"")")},
      {"a second line folded onto the value",
       {"Transfer-Encoding: chunked", " abc"},
       refused(R"("chunked   abc")")},
      {"junk in the second of several lines",
       {"Transfer-Encoding: chunked", "Transfer-Encoding: abc def"},
       refused(R"("chunked, abc def")")},
      // 7: a transfer coding may carry parameters; chunked has none.
      {"chunked with a parameter", {"Transfer-Encoding: chunked;q=1"}, refused(R"("chunked;q=1")")},
      {"chunked with a parameter after white space",
       {"Transfer-Encoding: chunked ; x=y"},
       refused(R"("chunked ; x=y")")},
      // 6.1: chunked must be the final coding, and is applied at most once; the client decodes
      // no other, so any other coding fails, wherever it stands.
      {"a coding before chunked",
       {"Transfer-Encoding: gzip, chunked"},
       refused(R"("gzip, chunked")")},
      {"a coding before chunked, two lines",
       {"Transfer-Encoding: gzip", "Transfer-Encoding: chunked"},
       refused(R"("gzip, chunked")")},
      {"a coding after chunked",
       {"Transfer-Encoding: chunked, gzip"},
       refused(R"("chunked, gzip")")},
      {"a coding after chunked, two lines",
       {"Transfer-Encoding: chunked", "Transfer-Encoding: gzip"},
       refused(R"("chunked, gzip")")},
      {"chunked twice", {"Transfer-Encoding: chunked, chunked"}, refused(R"("chunked, chunked")")},
      {"chunked twice, two lines",
       {"Transfer-Encoding: chunked", "Transfer-Encoding: chunked"},
       refused(R"("chunked, chunked")")},
      {"another coding alone", {"Transfer-Encoding: gzip"}, refused(R"("gzip")")},
      {"identity, which is no coding", {"Transfer-Encoding: identity"}, refused(R"("identity")")},
      {"an unknown coding", {"Transfer-Encoding: x-tallimo"}, refused(R"("x-tallimo")")},
      // 6.3: Content-Length beside Transfer-Encoding stays refused, either way round.
      {"Content-Length before it",
       {"Content-Length: 3", "Transfer-Encoding: chunked"},
       "malformed HTTP response: bad Transfer-Encoding"},
      {"Content-Length after it",
       {"Transfer-Encoding: chunked", "Content-Length: 3"},
       "malformed HTTP response: bad Content-Length"},
      {"Content-Length beside another coding",
       {"Transfer-Encoding: gzip", "Content-Length: 3"},
       refused(R"("gzip")")},
  };
  for (const auto& c : cases) {
    for (const std::string eol : {"\r\n", "\n"}) {
      std::string response = "HTTP/1.1 200 OK" + eol;
      for (const std::string& field : c.Fields) response += field + eol;
      response += eol + chunks;
      for (const std::size_t piece : {response.size(), std::size_t{1}}) {
        SCOPED_TRACE(c.Rule + (eol == "\n" ? ", bare LF" : "") + ", pieces of " +
                     std::to_string(piece));
        const Outcome read = Read(response, piece);
        EXPECT_EQ(read.Error, c.Error);
        if (c.Error.empty()) {
          EXPECT_EQ(read.Body, "abc");
        }
      }
    }
  }
  // The lines of empty elements are left out of the fields; the others stay as they came.
  EXPECT_EQ(Read("HTTP/1.1 200 OK\r\nTransfer-Encoding: ,\r\nX-A: 1\r\nTransfer-Encoding: "
                 "chunked\r\nTransfer-Encoding:\r\nX-B: 2\r\n\r\n" +
                     chunks,
                 4096)
                .Fields,
            "X-A: 1\nTransfer-Encoding: chunked\nX-B: 2\n");
}

TEST(ResponseReader, HoldsTheHeaderBlockAndChunkLinesToTheirLimit) {
  const std::string statusLine = "HTTP/1.1 200 OK\r\n";
  // A block of exactly the limit: one field filled up to it.
  const std::string fieldStart = "X-Fill: ";
  const std::string end = "\r\nContent-Length: 0\r\n\r\n";
  const std::string fill(maxHeaderBlockBytes - statusLine.size() - fieldStart.size() - end.size(),
                         'f');
  const std::string atLimit = statusLine + fieldStart + fill + end;
  ASSERT_EQ(atLimit.size(), maxHeaderBlockBytes);
  const std::string tooLarge = "response header block exceeds 10485760 bytes";
  const std::string chunkTooLong = "chunk line or trailer exceeds 10485760 bytes";
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // A chunk line of exactly the limit, its CR LF included; a chunk line after the first is
  // counted without the CR LF that ends the chunk before it.
  const std::string chunkLine = "1;" + std::string(maxHeaderBlockBytes - 4, 'e') + "\r\n";
  const std::string chunkLineTooLong = "1;e" + chunkLine.substr(2);
  for (const std::size_t piece : {std::size_t{1} << 30, responseReadBytes}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(Read(atLimit, piece).Status, 200);
    EXPECT_EQ(Read(statusLine + fieldStart + "f" + fill + end, piece).Error, tooLarge);
    EXPECT_EQ(Read(statusLine + std::string(maxHeaderBlockBytes, 'f'), piece).Error, tooLarge);
    EXPECT_EQ(Read(chunked + "1;" + std::string(maxHeaderBlockBytes, 'e'), piece).Error,
              chunkTooLong);
    EXPECT_EQ(Read(chunked + chunkLine + "a\r\n0\r\n\r\n", piece).Body, "a");
    EXPECT_EQ(Read(chunked + "1\r\na\r\n" + chunkLine + "b\r\n0\r\n\r\n", piece).Body, "ab");
    EXPECT_EQ(Read(chunked + chunkLineTooLong + "a\r\n0\r\n\r\n", piece).Error, chunkTooLong);
    EXPECT_EQ(Read(chunked + "1\r\na\r\n" + chunkLineTooLong + "b\r\n0\r\n\r\n", piece).Error,
              chunkTooLong);
  }
}

TEST(ResponseReader, StopsAtTheFirstFailureOfTheSink) {
  ResponseReader reader(false);
  std::string received = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nabcdef";
  auto head = reader.ReadHead(received);
  ASSERT_TRUE(head && head->Complete);
  received.erase(0, head->Used);
  int calls = 0;
  const BodySink refuse = [&calls](std::string_view) -> std::expected<void, Error> {
    ++calls;
    return std::unexpected(Error{"full"});
  };
  auto body = reader.ReadBody(received, refuse);
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error().Message, "full");
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tallimo::http

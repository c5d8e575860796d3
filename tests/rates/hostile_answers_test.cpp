// The latest-quotes request against answers no well-behaved server sends: fields and header
// blocks at and past the limit, chunk lines that overflow or run long, bodies at and past the
// cap, a gzip bomb, deep nesting, trickled and cut-off answers and TLS alerts. Each row ends in
// its records or in one exact failure, never in an abort, and within the memory bound that
// docs/reliability.md states.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "http/https_client.hpp"
#include "rates/get_latest.hpp"
#include "rates/json_decode.hpp"
#include "support/heap_meter.hpp"
#include "support/test_pki.hpp"
#include "support/tls_test_server.hpp"
#include "text/quoted.hpp"

namespace tallimo::rates {
namespace {

using namespace std::chrono_literals;
using http::maxBodyBytes;
using http::maxHeaderBlockBytes;
using test_support::Gzip;
using test_support::Reply;

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;
constexpr std::string_view emptyList = R"({"code":0,"data":[]})";
constexpr std::string_view statusLine = "HTTP/1.1 200 OK\r\n";
constexpr std::string_view chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// A whole answer: the status line, `fields` (each line with its CR LF), the length, the body.
std::string Answer(std::string_view fields, std::string_view body) {
  return std::string(statusLine) + std::string(fields) +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// An answer with the empty list whose header block is exactly `size` bytes, most of it
// fields of four bytes, "a:" and the line end: the most fields a block can hold.
std::string BlockOf(std::size_t size) {
  const std::size_t fixed = Answer("X-Fill: \r\n", emptyList).size() - emptyList.size();
  const std::size_t lines = (size - fixed) / 4 - 1;
  const std::size_t fill = size - fixed - 4 * lines;
  std::string fields;
  fields.reserve(size);
  for (std::size_t i = 0; i < lines; ++i) fields += "a:\r\n";
  return Answer(fields + "X-Fill: " + std::string(fill, 'f') + "\r\n", emptyList);
}

// The same with every line ended by a bare LF, most of the fields "a:" and the LF.
std::string BareLfBlockOf(std::size_t size) {
  const std::string head =
      "HTTP/1.1 200 OK\nContent-Length: " + std::to_string(emptyList.size()) + "\n";
  const std::string fillStart = "X-Fill: ";
  const std::size_t fixed = head.size() + fillStart.size() + 2;
  const std::size_t lines = (size - fixed) / 3 - 1;
  std::string answer = head;
  answer.reserve(size + emptyList.size());
  for (std::size_t i = 0; i < lines; ++i) answer += "a:\n";
  return answer + fillStart + std::string(size - fixed - 3 * lines, 'f') + "\n\n" +
         std::string(emptyList);
}

// A body of exactly `size` bytes that decodes to the empty list.
std::string PaddedBody(std::size_t size) {
  const std::string prefix = R"({"code":0,"data":[],"x":")";
  return prefix + std::string(size - prefix.size() - 2, 'a') + "\"}";
}

std::string Repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// `text` sent one byte at a time, `gap` apart.
Reply Trickled(std::string_view text, std::chrono::milliseconds gap) {
  std::vector<std::string> bytes;
  for (char c : text) bytes.emplace_back(1, c);
  return Reply::Trickling("", std::move(bytes), gap);
}

Reply Alerting(std::string bytes, bool fatal) {
  Reply reply = Reply::Responding(std::move(bytes));
  reply.Alert = true;
  reply.FatalAlert = fatal;
  return reply;
}

// The time limit of a row that must end in its outcome, not in the deadline: ample for ten
// requests of 10 MB under an emulator, the sanitizers or a machine busy with other suites.
constexpr std::chrono::milliseconds ampleTimeout = 300s;

struct HostileCase {
  std::string_view Name;
  std::function<Reply()> Server;
  // The records decoded, or the exact error; "{url}" stands for the endpoint. An error of
  // megabytes is made by a function when its row runs: every start of the test binary lists
  // the rows, and building such errors then would cost each test seconds.
  std::variant<std::size_t, std::string, std::function<std::string()>> Outcome;
  // What the client holds at most, for its memory bound: decoded body bytes, header block
  // bytes and records.
  std::size_t Body = 0;
  std::size_t Block = 0;
  std::size_t Records = 0;
  std::chrono::milliseconds Timeout = ampleTimeout;
  bool CloseInHandshake = false;
  // When set, the answer to request `index` (from 0), in place of Server's to every request.
  std::function<Reply(int index)> Serving{};
};

// A redirect to the endpoint with a query that makes its Location `size` bytes of `fill`.
std::string RedirectOf(std::size_t size, char fill = 'q') {
  const std::string path = "/exchanges/ns/getLatest?";
  std::string query(size - path.size(), fill);
  query.back() = 'q';
  return "HTTP/1.1 302 Found\r\nLocation: " + path + query + "\r\nContent-Length: 0\r\n\r\n";
}

// An answer of code 1 whose message is 60 MiB.
constexpr std::string_view codeOneStart = R"({"code":1,"message":")";
constexpr std::string_view codeOneEnd = "\"}";
constexpr std::size_t codeOneBytes = codeOneStart.size() + 60 * MiB + codeOneEnd.size();
std::string CodeOneBody() {
  return std::string(codeOneStart) + std::string(60 * MiB, 'm') + std::string(codeOneEnd);
}

std::vector<HostileCase> HostileCases() {
  const std::string cut = "unexpected EOF";
  const std::string prefixed = "Post \"{url}\": ";
  const std::string capped = "response body exceeds the limit of 67108864 bytes";
  constexpr std::size_t locationBytes = 10000000;
  // The Location of the last redirect, quoted in the error: `fill` after the path, up to 10 MB.
  const auto quotedLocation = [](char fill) {
    std::string location = "/exchanges/ns/getLatest?" + std::string(locationBytes - 24, fill);
    location.back() = 'q';
    return text::QuotedString(location);
  };
  return {
      // Header fields of any length and number, up to the block limit.
      {"field value of 64 KiB",
       [] {
         return Reply::Responding(
             Answer("X-Big: " + std::string(64 * KiB, 'v') + "\r\n", emptyList));
       },
       0u, 0, 64 * KiB},
      {"field value of 1 MiB",
       [] {
         return Reply::Responding(Answer("X-Big: " + std::string(MiB, 'v') + "\r\n", emptyList));
       },
       0u, 0, MiB},
      {"field name of 70,000 bytes",
       [] { return Reply::Responding(Answer(std::string(70000, 'N') + ": v\r\n", emptyList)); }, 0u,
       0, 70000},
      {"field name of 1 MiB",
       [] { return Reply::Responding(Answer(std::string(MiB, 'N') + ": v\r\n", emptyList)); }, 0u,
       0, MiB},
      {"100,000 fields",
       [] { return Reply::Responding(Answer(Repeated("X-N: v\r\n", 100000), emptyList)); }, 0u, 0,
       800000},
      {"a value folded over 1 MiB of lines",
       [] {
         return Reply::Responding(
             Answer("X-Folded: a" + Repeated("\r\n b", MiB / 4) + "\r\n", emptyList));
       },
       0u, 0, MiB},
      {"header block of exactly 10,485,760 bytes",
       [] { return Reply::Responding(BlockOf(maxHeaderBlockBytes)); }, 0u, 0, maxHeaderBlockBytes},
      {"header block of 10,485,760 bytes, lines ended by a bare LF",
       [] { return Reply::Responding(BareLfBlockOf(maxHeaderBlockBytes)); }, 0u, 0,
       maxHeaderBlockBytes},
      {"header block one byte longer",
       [] { return Reply::Responding(BlockOf(maxHeaderBlockBytes + 1)); },
       prefixed + "response header block exceeds 10485760 bytes", 0, maxHeaderBlockBytes},
      {"header block without an end",
       [] {
         Reply reply =
             Reply::Responding(std::string(statusLine) + std::string(maxHeaderBlockBytes, 'x'));
         reply.Stall = true;
         return reply;
       },
       prefixed + "response header block exceeds 10485760 bytes", 0, maxHeaderBlockBytes},
      // Redirects with a Location of 10 MB: the next URL and request are as large.
      {"a Location of 10 MB", nullptr, 0u, 0, locationBytes, 0, ampleTimeout, false,
       [](int index) {
         return Reply::Responding(index == 0 ? RedirectOf(locationBytes) : Answer("", emptyList));
       }},
      {"a Location of 10 MB of spaces, each sent as %20", nullptr, 0u, 0, locationBytes, 0,
       ampleTimeout, false,
       [](int index) {
         return Reply::Responding(index == 0 ? RedirectOf(locationBytes, ' ')
                                             : Answer("", emptyList));
       }},
      {"ten redirects with a Location of 10 MB",
       [] { return Reply::Responding(RedirectOf(locationBytes)); },
       [quotedLocation] { return "Post " + quotedLocation('q') + ": stopped after 10 redirects"; },
       0, locationBytes},
      {"ten redirects with a Location of 10 MB of 0xFF, each sent as %FF",
       [] { return Reply::Responding(RedirectOf(locationBytes, '\xff')); },
       [quotedLocation] {
         return "Post " + quotedLocation('\xff') + ": stopped after 10 redirects";
       },
       0, locationBytes},
      // Relative, each Location adds itself to the path of the last: the URL would grow by 10 MB
      // a step; past three header blocks it is refused.
      {"redirects with a relative Location of 10 MB that grows the URL",
       [] {
         return Reply::Responding(
             "HTTP/1.1 302 Found\r\nLocation: " + std::string(locationBytes - 1, 'a') +
             "/\r\nContent-Length: 0\r\n\r\n");
       },
       "Post {grown}: " + std::string(http::redirectUrlTooLong), 0, locationBytes},
      // Chunk lines.
      {"chunk size beyond 64 bits",
       [] {
         return Reply::Responding(std::string(chunkedHead) + "10000000000000000\r\nx\r\n0\r\n\r\n");
       },
       std::string("bad chunk")},
      {"chunk extension of 1 MiB",
       [] {
         return Reply::Responding(std::string(chunkedHead) + "14;x=" + std::string(MiB, 'v') +
                                  "\r\n" + std::string(emptyList) + "\r\n0\r\n\r\n");
       },
       0u, MiB},
      {"chunk line longer than the limit",
       [] {
         return Reply::Responding(std::string(chunkedHead) +
                                  "14;x=" + std::string(maxHeaderBlockBytes, 'v') + "\r\n" +
                                  std::string(emptyList) + "\r\n0\r\n\r\n");
       },
       std::string("chunk line or trailer exceeds 10485760 bytes"), 0, maxHeaderBlockBytes},
      {"trailer of 1 MiB",
       [] {
         return Reply::Responding(std::string(chunkedHead) + "14\r\n" + std::string(emptyList) +
                                  "\r\n0\r\nX-Trailer: " + std::string(MiB, 't') + "\r\n\r\n");
       },
       0u, MiB},
      // Bodies at and past the cap, and what they can hold.
      {"plain body at the cap",
       [] { return Reply::Responding(Answer("", PaddedBody(maxBodyBytes))); }, 0u, maxBodyBytes},
      {"plain body one byte past the cap",
       [] { return Reply::Responding(Answer("", PaddedBody(maxBodyBytes + 1))); }, capped,
       maxBodyBytes},
      {"gzip body at the cap",
       [] {
         return Reply::Responding(
             Answer("Content-Encoding: gzip\r\n", Gzip(PaddedBody(maxBodyBytes), 1)));
       },
       0u, maxBodyBytes},
      {"gzip body one byte past the cap",
       [] {
         return Reply::Responding(
             Answer("Content-Encoding: gzip\r\n", Gzip(PaddedBody(maxBodyBytes + 1), 1)));
       },
       capped, maxBodyBytes},
      {"gzip bomb of 1 GiB in 1,024 members",
       [] {
         return Reply::Responding(
             Answer("Content-Encoding: gzip\r\n", Repeated(Gzip(std::string(MiB, '\0')), 1024)));
       },
       capped, maxBodyBytes},
      {"21 million records under an unknown key, gzip",
       [] {
         return Reply::Responding(
             Answer("Content-Encoding: gzip\r\n",
                    Gzip(R"({"code":0,"data":[],"x":[)" + Repeated("{},", 21000000 - 1) + "{}]}")));
       },
       0u, 63 * MiB},
      {"200,000 records, the most a list may hold",
       [] {
         return Reply::Responding(
             Answer("", R"({"code":0,"data":[)" + Repeated("{},", maxRecords - 1) + "{}]}"));
       },
       maxRecords, 600 * KiB, 0, maxRecords},
      {"200,001 records",
       [] {
         return Reply::Responding(
             Answer("", R"({"code":0,"data":[)" + Repeated("null,", maxRecords) + "{}]}"));
       },
       std::string("quote list exceeds the limit of 200000 records"), MiB},
      {"a million [ under an unknown key",
       [] {
         return Reply::Responding(Answer("", R"({"code":0,"x":)" + std::string(1000000, '[') +
                                                 std::string(1000000, ']') + "}"));
       },
       0u, 2 * MiB},
      {"[ to the cap, never closed",
       [] {
         const std::string open = R"({"x":)";
         return Reply::Responding(Answer("", open + std::string(maxBodyBytes - open.size(), '[')));
       },
       std::string("unexpected end of JSON input"), maxBodyBytes},
      {"code 1 with a message of 60 MiB",
       [] { return Reply::Responding(Answer("", CodeOneBody())); },
       [] { return "resp code is 1, body is " + CodeOneBody(); }, codeOneBytes},
      // Slow answers.
      {"header block one byte every 100 ms", [] { return Trickled(Answer("", emptyList), 100ms); },
       prefixed + "context deadline exceeded (Client.Timeout exceeded while awaiting headers)", 0,
       0, 0, 1s},
      {"short header block one byte every 100 ms",
       [] {
         Reply reply = Trickled("HTTP/1.1 200\r\n\r\n", 100ms);
         reply.Trickle.back() += std::string(emptyList);
         reply.Close = true;
         return reply;
       },
       0u, 0, 0, 0, 5s},
      {"chunked answer with a trailer one byte every 10 ms",
       [] {
         return Trickled(std::string(chunkedHead) + "14;e=1\r\n" + std::string(emptyList) +
                             "\r\n0\r\nX-T: 1\r\n\r\n",
                         10ms);
       },
       0u, 0, 0, 0, 5s},
      // Closes at each stage of the exchange.
      {"close in the TLS handshake", [] { return Reply::Responding(""); },
       prefixed + "tls: handshake failed: stream truncated", 0, 0, 0, 5s, true},
      {"close before the answer", [] { return Reply::Closing(""); }, prefixed + "EOF"},
      {"close in the status line", [] { return Reply::Closing("HTTP/1.1 20"); }, prefixed + cut},
      {"close in the header block", [] { return Reply::Closing("HTTP/1.1 200 OK\r\nContent-Le"); },
       prefixed + cut},
      {"close after the header block",
       [] { return Reply::Closing("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n"); }, cut},
      {"close in a body of known length",
       [] { return Reply::Closing(Answer("", emptyList).substr(0, 45)); }, cut},
      {"close in a chunk-size line", [] { return Reply::Closing(std::string(chunkedHead) + "1"); },
       cut},
      {"close in a chunk",
       [] { return Reply::Closing(std::string(chunkedHead) + "14\r\n{\"code\""); }, cut},
      {"close before the last chunk",
       [] {
         return Reply::Closing(std::string(chunkedHead) + "14\r\n" + std::string(emptyList) +
                               "\r\n");
       },
       cut},
      {"close in the trailer",
       [] {
         return Reply::Closing(std::string(chunkedHead) + "14\r\n" + std::string(emptyList) +
                               "\r\n0\r\nX-T: 1\r\n");
       },
       cut},
      {"close ends a body without length",
       [] { return Reply::Closing("HTTP/1.1 200 OK\r\n\r\n" + std::string(emptyList)); }, 0u},
      {"close_notify in the body",
       [] { return Alerting(Answer("", emptyList).substr(0, 45), false); }, cut},
      {"fatal TLS alert in the body",
       [] { return Alerting(Answer("", emptyList).substr(0, 45), true); },
       std::string("ssl/tls alert bad record mac (SSL routines)")},
  };
}

// The error a row expects, or nothing when it expects records.
std::optional<std::string> ExpectedError(const HostileCase& c) {
  if (const auto* text = std::get_if<std::string>(&c.Outcome)) return *text;
  if (const auto* make = std::get_if<std::function<std::string()>>(&c.Outcome)) return (*make)();
  return std::nullopt;
}

// What the client may hold at its peak (docs/reliability.md): twice the decoded body, three
// times when the error quotes it, the records, six times the header block, and 4 MiB.
std::size_t Bound(const HostileCase& c, const std::optional<std::string>& error) {
  const std::size_t bodies = error && error->starts_with("resp code is ") ? 3 : 2;
  return bodies * c.Body + c.Records * sizeof(GetLatestData) + 6 * c.Block + 4 * MiB;
}

// `text`, or its start when it is long.
std::string Shown(const std::string& text) {
  return text.size() <= 300
             ? text
             : text.substr(0, 300) + "... (" + std::to_string(text.size()) + " bytes)";
}

// A row in a failure message: its name, not its bytes.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.Name; }

// A row's name as a test name: its words joined by '_', the commas of numbers dropped.
std::string RowName(const testing::TestParamInfo<HostileCase>& info) {
  std::string name;
  bool gap = false;
  for (const char ch : info.param.Name) {
    if (std::isalnum(static_cast<unsigned char>(ch)) != 0) {
      if (gap && !name.empty()) name += '_';
      gap = false;
      name += ch;
    } else if (ch != ',' || name.empty() ||
               std::isdigit(static_cast<unsigned char>(name.back())) == 0) {
      gap = true;
    }
  }
  return name;
}

// One test a row, so that rows run side by side.
class HostileAnswers : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileAnswers, EndInTheRecordsOrOneFailureWithinTheMemoryBound) {
  const HostileCase& c = GetParam();
#ifdef TALLIMO_TEST_EMULATED
  // Under user-mode emulation, encrypting and parsing requests of 10 to 30 MB takes minutes
  // a row and runs past the deadlines these rows check; the native suite runs them.
  if (c.Name.find("Location of 10 MB") != std::string_view::npos)
    GTEST_SKIP() << "too slow under emulation";
#endif
  test_support::TlsTestServer server(
      test_support::Pki().Good,
      c.Serving ? test_support::Handler([&c](const test_support::ReceivedRequest&, int index) {
        return c.Serving(index);
      })
                : test_support::Always(c.Server()));
  if (c.CloseInHandshake) server.CloseInHandshake();
  http::HttpsClient client(c.Timeout);
  client.SetTrust(std::make_shared<trust::TrustPool>(test_support::Pki().RootPem()));
  const std::string url = server.Url("/exchanges/ns/getLatest");

  test_support::HeapMeter meter;
  const auto result = GetLatestFrom(client, {url, "https://www.bank.example"});
  const std::size_t peak = meter.PeakBytes();
  const std::optional<std::string> error = ExpectedError(c);
  // With TALLIMO_HEAP_REPORT set, the row prints its peak and its bound in bytes.
  if (std::getenv("TALLIMO_HEAP_REPORT") != nullptr)
    std::printf("%-48s %11zu %11zu\n", std::string(c.Name).c_str(), peak, Bound(c, error));

  if (!error) {
    ASSERT_TRUE(result.has_value()) << Shown(result.error().Message);
    EXPECT_EQ(result->size(), std::get<std::size_t>(c.Outcome));
  } else {
    std::string expected = *error;
    if (const auto at = expected.find("{url}"); at != std::string::npos)
      expected.replace(at, 5, url);
    // A URL grown past the limit, quoted: its start is the endpoint's folder.
    if (const auto at = expected.find("{grown}"); at != std::string::npos) {
      const std::string folder = url.substr(0, url.rfind('/') + 1);
      expected.replace(at, 7, text::QuotedString(folder + std::string(8192, 'a')));
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().Message == expected)
        << Shown(result.error().Message) << "\nexpected " << Shown(expected);
  }
  EXPECT_LE(peak, Bound(c, error));
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileAnswers, testing::ValuesIn(HostileCases()), RowName);

}  // namespace
}  // namespace tallimo::rates

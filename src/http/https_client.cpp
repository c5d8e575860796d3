#include "http/https_client.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <boost/asio/write.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "http/answer_reading.hpp"
#include "http/location.hpp"
#include "http/response_body.hpp"
#include "net/transport.hpp"
#include "text/ascii.hpp"
#include "text/quoted.hpp"

namespace tallimo::http {
namespace {

namespace asio = boost::asio;
namespace urls = boost::urls;
using text::EqualsIgnoringAsciiCase;

// A redirect body is read to keep its connection only when it is this short.
constexpr std::size_t redirectDrainBytes = 2048;

// The method word of error texts: first letter upper case, the rest lower.
std::string MethodWord(std::string_view method) {
  std::string word = text::AsciiLower(method);
  if (!word.empty()) word[0] = text::AsciiUpper(word[0]);
  return word;
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The request target of `url`: its path ("/" when empty) and query.
std::string RequestTarget(const urls::url_view& url) {
  std::string target(url.encoded_target());
  if (url.encoded_path().empty()) target.insert(0, "/");
  return target;
}

// `url` when the client can send to it, else the cause.
std::expected<urls::url_view, std::string> CheckTarget(const std::string& url) {
  auto parsed = urls::parse_uri(url);
  if (!parsed)
    return std::unexpected("parse " + text::QuotedString(url) + ": " + parsed.error().message());
  if (!EqualsIgnoringAsciiCase(parsed->scheme(), "https")) {
    return std::unexpected("unsupported protocol scheme " + text::QuotedString(parsed->scheme()));
  }
  if (parsed->host_address().empty()) return std::unexpected(std::string("no host in request URL"));
  return *parsed;
}

// Where the redirect `response` to a request for `from` leads, fragment dropped; none when
// the answer is no redirect or names no target (an empty Location stands like none).
std::expected<std::optional<urls::url>, std::string> RedirectTarget(const Response& response,
                                                                    const urls::url_view& from) {
  auto location = response.Field("Location");
  if (!IsRedirect(response.Status()) || !location || location->empty()) return std::nullopt;
  auto reference = ParseLocation(*location);
  if (!reference) {
    return std::unexpected("failed to parse Location header " + text::QuotedString(*location) +
                           ": " + reference.error());
  }
  urls::url next(from);
  if (auto resolved = next.resolve(*reference); !resolved) {
    return std::unexpected("failed to resolve Location header " + text::QuotedString(*location) +
                           ": " + resolved.error().message());
  }
  next.remove_fragment();
  return next;
}

// The next request of a redirect with `status`: 301, 302 and 303 drop the body and turn every
// method but GET and HEAD into GET; 307 and 308 keep both. Credentials stay with the host
// they were meant for; every other entry follows.
void FollowRedirect(int status, std::string_view nextHost, std::string_view firstHost,
                    std::string& method, std::string& body, HeaderEntries& entries) {
  if (status == 301 || status == 302 || status == 303) {
    if (method != "GET" && method != "HEAD") method = "GET";
    body.clear();
  }
  if (!EqualsIgnoringAsciiCase(nextHost, firstHost)) {
    for (const char* name : {"Authorization", "Www-Authenticate", "Cookie", "Cookie2"})
      entries.Remove(name);
  }
}

// Closes the redirect `response`, reading a short body first so that its connection can
// carry the next request. A length that does not parse counts as short, one past 64 bits as long.
void CloseRedirect(Response& response) {
  auto length = response.Field("Content-Length");
  std::uint64_t bytes = 0;
  if (length) {
    if (std::from_chars(length->data(), length->data() + length->size(), bytes).ec ==
        std::errc::result_out_of_range) {
      bytes = UINT64_MAX;
    }
  }
  if (bytes <= redirectDrainBytes) response.Discard(redirectDrainBytes);
  response.Close();
}

struct Answer {
  int Status = 0;
  HeaderFields Fields;
  std::unique_ptr<Response::Body> Body;
};

// One request and its answer's header block, on a kept connection or a new one.
std::expected<Answer, Error> RoundTrip(const std::shared_ptr<net::Transport>& transport,
                                       std::string_view method, const urls::url_view& url,
                                       const HeaderEntries& entries, std::string_view body,
                                       net::Clock::time_point deadline) {
  const WireRequest wire =
      SerializeRequest(method, RequestTarget(url), url.encoded_host_and_port(), entries, body);
  const std::string key = net::ConnectionKey(url);
  const auto* connection = entries.Find("Connection");
  const bool closeAfter = connection != nullptr && !connection->empty() &&
                          EqualsIgnoringAsciiCase(connection->front(), "close");

  for (bool mayReuse = true;; mayReuse = false) {
    std::unique_ptr<net::Connection> conn = mayReuse ? transport->TakeIdle(key) : nullptr;
    const bool reused = conn != nullptr;
    if (!conn) {
      auto dialed = transport->Dial(url, deadline);
      if (!dialed) return std::unexpected(std::move(dialed).error());
      conn = std::move(*dialed);
    }
    auto closeConnection = [&] { conn->Close(); };

    auto written = transport->Await(
        [&](net::CompletionHandler done) {
          asio::async_write(conn->Stream, asio::buffer(wire.Bytes), done);
        },
        closeConnection, deadline);
    if (!written) return std::unexpected(std::move(written).error());
    if (written->Ec) {
      conn->Close();
      if (reused && written->Bytes == 0) continue;  // nothing went out: safe to send again
      return std::unexpected(Error{"write: " + written->Ec.message()});
    }

    auto head = ReadAnswerHead(*transport, *conn, method == "HEAD", deadline);
    if (!head) {
      conn->Close();
      if (head.error().PeerClosed && head.error().NothingReceived && reused && method == "GET")
        continue;  // the server dropped the kept connection
      return std::unexpected(std::move(head.error().Cause));
    }
    std::unique_ptr<AnswerReader> reader = std::move(*head);

    Answer answer;
    answer.Status = reader->Status();
    answer.Fields = std::move(reader->Fields());
    bool gzip = false;
    if (wire.AddsGzip) {
      auto coding = answer.Fields.Find("Content-Encoding");
      if (coding && EqualsIgnoringAsciiCase(*coding, "gzip")) {
        answer.Fields.Remove("Content-Encoding");
        answer.Fields.Remove("Content-Length");
        gzip = true;
      }
    }
    answer.Body = std::make_unique<Response::Body>();
    answer.Body->Owner = transport;
    answer.Body->KeepAlive = reader->KeepAlive() && !closeAfter;
    answer.Body->Conn = std::move(conn);
    answer.Body->Reader = std::move(reader);
    answer.Body->Deadline = deadline;
    if (gzip) answer.Body->Gzip = std::make_unique<GzipDecoder>();
    return answer;
  }
}

}  // namespace

HttpsClient::HttpsClient(std::chrono::nanoseconds timeout) : timeout_(timeout) {}

HttpsClient::HttpsClient(std::shared_ptr<const trust::TrustPool> trust,
                         std::chrono::nanoseconds timeout)
    : timeout_(timeout) {
  SetTrust(std::move(trust));
}

HttpsClient::~HttpsClient() = default;

void HttpsClient::SetTrust(std::shared_ptr<const trust::TrustPool> trust) {
  transport_ = std::make_shared<net::Transport>(std::move(trust));
}

std::expected<Response, Error> HttpsClient::Send(const Request& request) {
  const net::Clock::time_point deadline = net::Clock::now() + timeout_;
  const std::string word = MethodWord(request.Method);
  auto fail = [&word](std::string_view url, std::string_view cause) {
    return std::unexpected(Error{word + " " + text::QuotedString(url) + ": " + std::string(cause)});
  };
  // Without SetTrust the client trusts nothing; it never falls back to the system store.
  if (!transport_) SetTrust(std::make_shared<trust::TrustPool>(std::string_view()));

  if (auto checked = CheckEntries(request.Header); !checked)
    return fail(request.Url, checked.error().Message);

  std::string method = request.Method;
  std::string url = request.Url;
  std::string body = request.Body;
  HeaderEntries entries = request.Header;
  std::string firstHost;
  for (int made = 1;; ++made) {
    auto target = CheckTarget(url);
    if (!target) return fail(url, target.error());
    if (made == 1) firstHost = target->host_address();

    auto answer = RoundTrip(transport_, method, *target, entries, body, deadline);
    if (!answer) return fail(url, answer.error().Message);
    Response response(answer->Status, std::move(answer->Fields), std::move(answer->Body));

    auto next = RedirectTarget(response, *target);
    if (!next) return fail(url, next.error());
    if (!*next) return response;
    // The limit names the Location value as it was sent, fragment included.
    if (made == maxRequests) return fail(*response.Field("Location"), "stopped after 10 redirects");
    CloseRedirect(response);
    FollowRedirect(response.Status(), (*next)->host_address(), firstHost, method, body, entries);
    url = (*next)->buffer();
  }
}

}  // namespace tallimo::http

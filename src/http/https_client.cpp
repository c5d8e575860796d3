#include "http/https_client.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/write.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "http/limits.hpp"
#include "http/read_loop.hpp"
#include "http/redirects.hpp"
#include "http/response_body.hpp"
#include "net/transport.hpp"
#include "text/ascii.hpp"
#include "text/quoted.hpp"

namespace tallimo::http {
namespace {

namespace asio = boost::asio;
namespace urls = boost::urls;
using text::EqualsIgnoringAsciiCase;

// The method word of error texts: first letter upper case, the rest lower.
std::string MethodWord(std::string_view method) {
  std::string word = text::AsciiLower(method);
  if (!word.empty()) word[0] = text::AsciiUpper(word[0]);
  return word;
}

// The absolute URL `url` names, a view into it, or the cause it names none.
std::expected<urls::url_view, std::string> ParseTarget(const std::string& url) {
  auto parsed = urls::parse_uri(url);
  if (!parsed)
    return std::unexpected("parse " + text::QuotedString(url) + ": " + parsed.error().message());
  return *parsed;
}

// Whether the client can send to `url`: an https URL with a host that is a name, an IPv4 or an
// IPv6 address; the cause when it cannot.
std::expected<void, std::string> CheckTarget(const urls::url_view& url) {
  if (!EqualsIgnoringAsciiCase(url.scheme(), "https")) {
    return std::unexpected("unsupported protocol scheme " + text::QuotedString(url.scheme()));
  }
  if (url.host_address().empty()) return std::unexpected(std::string("no host in request URL"));
  // "[v1.x]" (an IPvFuture literal, RFC 3986 section 3.2.2) names an address of a version the
  // client does not know; looked up as a name it would reach some other host.
  if (url.host_type() == urls::host_type::ipvfuture) {
    return std::unexpected("unsupported address mechanism in host " +
                           text::QuotedString(url.encoded_host()));
  }
  return {};
}

// The parts of a response whose header block has arrived, for the Response made of them.
struct ResponseParts {
  int Status = 0;
  HeaderFields Fields;
  std::unique_ptr<ResponseBody> Body;
};

// Why one attempt on a connection failed, and whether the request may go again on a new
// connection should the one tried be a kept one, which the server may have closed while idle.
struct AttemptFailure {
  Error Cause;
  bool MayRetry = false;
};

// Whether the request's own entries ask for the connection to close after the response.
bool ClosesAfter(const HeaderEntries& entries) {
  const auto* connection = entries.Find("Connection");
  return connection != nullptr && !connection->empty() &&
         EqualsIgnoringAsciiCase(connection->front(), "close");
}

// Writes `wire`, the request `method`, on `conn` and reads the head of its response.
std::expected<std::unique_ptr<ResponseReader>, AttemptFailure> Attempt(
    net::Transport& transport, net::Connection& conn, const WireRequest& wire,
    std::string_view method, net::Clock::time_point deadline) {
  const std::array<asio::const_buffer, 3> pieces = {
      asio::buffer(wire.Head), asio::buffer(wire.Target.data(), wire.Target.size()),
      asio::buffer(wire.Tail)};
  auto written = transport.Await(
      [&](net::CompletionHandler done) { asio::async_write(conn.Stream, pieces, done); },
      [&] { conn.Close(); }, deadline, headersTimeout);
  if (!written) return std::unexpected(AttemptFailure{std::move(written).error()});
  if (written->Ec) {
    // When nothing went out, the request is safe to send again.
    return std::unexpected(
        AttemptFailure{Error{"write: " + written->Ec.message()}, written->Bytes == 0});
  }
  auto head = ReadResponseHead(transport, conn, method == "HEAD", deadline);
  if (!head) {
    HeadFailure& failure = head.error();
    // The server dropped the kept connection without a byte of a response: a GET goes again.
    const bool dropped = failure.PeerClosed && failure.NothingReceived && method == "GET";
    return std::unexpected(AttemptFailure{std::move(failure.Cause), dropped});
  }
  return std::move(*head);
}

// The parts of the response whose head `reader` has read on `conn`. With `addsGzip` (the client
// asked for gzip itself) a gzip body is decoded, and the fields no longer give its coding and
// length; with `closeAfter` the connection is not kept.
ResponseParts TakeParts(const std::shared_ptr<net::Transport>& transport,
                        std::unique_ptr<net::Connection> conn,
                        std::unique_ptr<ResponseReader> reader, bool addsGzip, bool closeAfter,
                        net::Clock::time_point deadline) {
  ResponseParts parts;
  parts.Status = reader->Status();
  parts.Fields = std::move(reader->Fields());
  bool gzip = false;
  if (addsGzip) {
    auto coding = parts.Fields.Find("Content-Encoding");
    if (coding && EqualsIgnoringAsciiCase(*coding, "gzip")) {
      parts.Fields.Remove("Content-Encoding");
      parts.Fields.Remove("Content-Length");
      gzip = true;
    }
  }
  parts.Body = std::make_unique<ResponseBody>();
  parts.Body->Owner = transport;
  parts.Body->KeepAlive = reader->KeepAlive() && !closeAfter;
  parts.Body->Conn = std::move(conn);
  parts.Body->Reader = std::move(reader);
  parts.Body->Deadline = deadline;
  if (gzip) parts.Body->Gzip = std::make_unique<GzipDecoder>();
  return parts;
}

// One request and its response's header block, on a kept connection or a new one.
std::expected<ResponseParts, Error> RoundTrip(const std::shared_ptr<net::Transport>& transport,
                                              std::string_view method, const urls::url_view& url,
                                              const HeaderEntries& entries, std::string_view body,
                                              net::Clock::time_point deadline) {
  const WireRequest wire =
      SerializeRequest(method, url.encoded_target(), url.encoded_host_and_port(), entries, body);
  const std::string key = net::ConnectionKey(url);
  for (bool mayReuse = true;; mayReuse = false) {
    std::unique_ptr<net::Connection> conn = mayReuse ? transport->TakeIdle(key) : nullptr;
    const bool reused = conn != nullptr;
    if (!conn) {
      auto dialed = transport->Dial(url, deadline);
      if (!dialed) return std::unexpected(std::move(dialed).error());
      conn = std::move(*dialed);
    }
    auto reader = Attempt(*transport, *conn, wire, method, deadline);
    if (!reader) {
      conn->Close();
      if (reused && reader.error().MayRetry) continue;
      return std::unexpected(std::move(reader.error().Cause));
    }
    return TakeParts(transport, std::move(conn), std::move(*reader), wire.AddsGzip,
                     ClosesAfter(entries), deadline);
  }
}

// The error of an exchange: the method `word`, `url` quoted and the cause, as in
// `Post "https://host/": EOF`. Made in one string of its final size: the URL can be a Location
// of megabytes.
Error QuotedSendError(std::string_view word, std::string_view quotedUrl, std::string_view cause) {
  std::string message;
  message.reserve(word.size() + quotedUrl.size() + cause.size() + 3);
  message.append(word).append(" ").append(quotedUrl).append(": ").append(cause);
  return Error{std::move(message)};
}

Error SendError(std::string_view word, std::string_view url, std::string_view cause) {
  return QuotedSendError(word, text::QuotedString(url), cause);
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
  transport_ = std::make_shared<net::Transport>(std::move(trust), std::string(headersTimeout));
}

std::expected<Response, Error> HttpsClient::Send(const Request& request) {
  const net::Clock::time_point deadline = net::Clock::now() + timeout_;
  const std::string word = MethodWord(request.Method);
  const auto fail = [&word](std::string_view url, std::string_view cause) {
    return std::unexpected(SendError(word, url, cause));
  };
  // Without SetTrust the client trusts nothing; it never falls back to the system store.
  if (!transport_) SetTrust(std::make_shared<trust::TrustPool>(std::string_view()));

  if (auto checked = CheckEntries(request.Header); !checked)
    return fail(request.Url.buffer(), checked.error().Message);

  std::string method = request.Method;
  std::string body = request.Body;
  HeaderEntries entries = request.Header;
  std::string firstHost;
  int redirectStatus = 0;  // of the response that led to this request, 0 for the first
  std::string url;         // a redirect's target; the first request's URL comes parsed
  urls::url_view target = request.Url;
  for (int made = 1;; ++made) {
    if (auto usable = CheckTarget(target); !usable) return fail(target.buffer(), usable.error());
    if (made == 1) {
      firstHost = target.host_address();
    } else {
      FollowRedirect(redirectStatus, target.host_address(), firstHost, method, body, entries);
    }
    if (net::Clock::now() >= deadline) return fail(target.buffer(), headersTimeout);

    auto parts = RoundTrip(transport_, method, target, entries, body, deadline);
    if (!parts) return fail(target.buffer(), parts.error().Message);
    Response response(parts->Status, std::move(parts->Fields), std::move(parts->Body));
    if (!IsRedirect(response.Status())) return response;
    redirectStatus = response.Status();
    auto next = NextUrl(response, target, url, made < maxRequests, deadline);
    if (!next) {
      return std::unexpected(QuotedSendError(word, next.error().QuotedUrl, next.error().Cause));
    }
    std::optional<std::string>& following = *next;
    if (!following) return response;
    url = std::move(*following);
    auto parsed = ParseTarget(url);
    if (!parsed) return fail(url, parsed.error());
    target = *parsed;
  }
}

}  // namespace tallimo::http

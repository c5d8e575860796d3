#include "http/https_client.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "http/response_body.hpp"
#include "net/transport.hpp"
#include "text/ascii.hpp"
#include "text/quoted.hpp"

namespace tallimo::http {
namespace {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
namespace http = boost::beast::http;
namespace urls = boost::urls;
using boost::system::error_code;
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
  std::string target(url.encoded_path());
  if (target.empty()) target = "/";
  if (url.has_query()) {
    target += '?';
    target += url.encoded_query();
  }
  return target;
}

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A Location value as [scheme ":"] ["//" authority] rest, the rest being path, query and
// fragment.
struct LocationParts {
  std::string_view Head;       // scheme and authority with their delimiters, as sent
  std::string_view Authority;  // without "//"
  bool HasAuthority = false;
  std::string_view Rest;
};

LocationParts SplitLocation(std::string_view value) {
  std::size_t pos = 0;
  if (!value.empty() && IsAsciiAlpha(value[0])) {
    std::size_t end = 1;
    while (end < value.size() && (IsAsciiAlpha(value[end]) || IsAsciiDigit(value[end]) ||
                                  value[end] == '+' || value[end] == '-' || value[end] == '.'))
      ++end;
    if (end < value.size() && value[end] == ':') pos = end + 1;
  }
  LocationParts parts;
  if (value.substr(pos).starts_with("//")) {
    const std::size_t end = std::min(value.find_first_of("/?#", pos + 2), value.size());
    parts.Authority = value.substr(pos + 2, end - pos - 2);
    parts.HasAuthority = true;
    pos = end;
  }
  parts.Head = value.substr(0, pos);
  parts.Rest = value.substr(pos);
  return parts;
}

// A port as a URL may name it: up to five digits, at most 65535 (an empty port is none).
bool IsPort(std::string_view port) {
  if (port.size() > 5 || !std::ranges::all_of(port, IsAsciiDigit)) return false;
  unsigned number = 0;
  for (char c : port) number = number * 10 + static_cast<unsigned>(c - '0');
  return number <= 65535;
}

// A Location value read as a browser reads it. After the scheme and authority, every byte a
// URI reference may not hold there (a space, a control, a non-ASCII byte, a '%' that starts
// no escape, a second '#', ...) is percent-encoded, and a relative path whose first segment
// holds a ':' gets "./" in front so that the segment is no scheme. The scheme and authority
// are taken as sent; a value whose authority does not parse is no URL.
std::expected<urls::url, std::string> ParseLocation(std::string_view value) {
  static constexpr std::string_view kept = "-._~!$&'()*+,;=:@/?";
  static constexpr std::string_view hex = "0123456789ABCDEF";
  const LocationParts parts = SplitLocation(value);
  const std::string_view rest = parts.Rest;
  std::string lenient(parts.Head);
  if (parts.Head.empty() && !rest.starts_with('/') &&
      rest.substr(0, rest.find_first_of("/?#")).find(':') != std::string_view::npos) {
    lenient = "./";
  }
  bool inFragment = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    const bool escape =
        c == '%' && i + 2 < rest.size() && IsHexDigit(rest[i + 1]) && IsHexDigit(rest[i + 2]);
    if (c == '#' && !inFragment) {
      inFragment = true;
      lenient += c;
    } else if (escape || IsAsciiAlpha(c) || IsAsciiDigit(c) || kept.find(c) != kept.npos) {
      lenient += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      lenient += '%';
      lenient += hex[byte >> 4];
      lenient += hex[byte & 15];
    }
  }
  const auto invalidAuthority = [&parts] {
    return std::unexpected("invalid authority " + text::QuotedString(parts.Authority));
  };
  auto reference = urls::parse_uri_reference(lenient);
  if (!reference) {
    if (parts.HasAuthority) return invalidAuthority();
    return std::unexpected(reference.error().message());
  }
  // Boost.URL reads "h:port/" as host "h", an empty port and the path "port/".
  const std::string_view path = reference->encoded_path();
  if (reference->has_authority() &&
      ((!path.empty() && !path.starts_with('/')) || !IsPort(reference->port()))) {
    return invalidAuthority();
  }
  return urls::url(*reference);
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
    std::unique_ptr<AnswerParser> reader = std::move(*head);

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
    answer.Body->KeepAlive = reader->keep_alive() && !closeAfter;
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
    auto parsed = urls::parse_uri(url);
    if (!parsed)
      return fail(url, "parse " + text::QuotedString(url) + ": " + parsed.error().message());
    if (!EqualsIgnoringAsciiCase(parsed->scheme(), "https")) {
      return fail(url, "unsupported protocol scheme " + text::QuotedString(parsed->scheme()));
    }
    if (parsed->host_address().empty()) return fail(url, "no host in request URL");

    // Credentials stay with the host they were meant for; every other entry follows redirects.
    if (made == 1) {
      firstHost = parsed->host_address();
    } else if (!EqualsIgnoringAsciiCase(parsed->host_address(), firstHost)) {
      for (const char* name : {"Authorization", "Www-Authenticate", "Cookie", "Cookie2"})
        entries.Remove(name);
    }

    auto answer = RoundTrip(transport_, method, *parsed, entries, body, deadline);
    if (!answer) return fail(url, answer.error().Message);
    Response response(answer->Status, std::move(answer->Fields), std::move(answer->Body));

    // An empty Location names no target: the answer stands like one without the field.
    auto location = response.Field("Location");
    if (!IsRedirect(response.Status()) || !location || location->empty()) return response;

    auto reference = ParseLocation(*location);
    if (!reference) {
      return fail(url, "failed to parse Location header " + text::QuotedString(*location) + ": " +
                           reference.error());
    }
    urls::url next(*parsed);
    if (auto resolved = next.resolve(*reference); !resolved) {
      return fail(url, "failed to resolve Location header " + text::QuotedString(*location) + ": " +
                           resolved.error().message());
    }
    next.remove_fragment();
    // The limit names the Location value as it was sent, fragment included.
    if (made == maxRequests) return fail(*location, "stopped after 10 redirects");

    // A short redirect body is read so that its connection can carry the next request.
    auto length = response.Field("Content-Length");
    if (!length || std::strtoull(std::string(*length).c_str(), nullptr, 10) <= redirectDrainBytes) {
      response.Discard(redirectDrainBytes);
    }
    response.Close();

    const int status = response.Status();
    if ((status == 301 || status == 302 || status == 303) && method != "GET" && method != "HEAD") {
      method = "GET";
      body.clear();
    } else if (status == 301 || status == 302 || status == 303) {
      body.clear();
    }
    url = next.buffer();
  }
}

}  // namespace tallimo::http

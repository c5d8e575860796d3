#include "rates/https_client.hpp"

#include <poll.h>

#include <array>
#include <ctime>
#include <deque>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "rates/get_latest.hpp"
#include "rates/gzip_decoder.hpp"
#include "rates/root_bundle.hpp"
#include "text/ascii.hpp"
#include "text/quoted.hpp"

namespace tallimo::rates {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace http = boost::beast::http;
namespace urls = boost::urls;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;
using Parser = http::response_parser<http::buffer_body>;

namespace {

constexpr std::string_view headersTimeout =
    "context deadline exceeded (Client.Timeout exceeded while awaiting headers)";
constexpr std::string_view bodyTimeout =
    "context deadline exceeded (Client.Timeout or context cancellation while reading body)";
// A redirect body is read to keep its connection only when it is this short.
constexpr std::size_t redirectDrainBytes = 2048;
// Key-exchange groups in order of preference; the first is offered where the library has it.
constexpr const char* preferredGroups = "X25519MLKEM768:X25519:P-256:P-384:P-521";
constexpr const char* classicGroups = "X25519:P-256:P-384:P-521";

// Letter case in protocol text is ASCII only, whatever the locale.
using text::AsciiLower;
using text::AsciiUpper;
using text::EqualsIgnoringAsciiCase;

bool IsTokenChar(char c) {
  if ((c >= '0' && c <= '9') || AsciiLower(c) != AsciiUpper(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The method word of error texts: first letter upper case, the rest lower.
std::string MethodWord(std::string_view method) {
  std::string word = AsciiLower(method);
  if (!word.empty()) word[0] = AsciiUpper(word[0]);
  return word;
}

std::string FormatTime(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::time_t ToTimeT(const ASN1_TIME* t) {
  std::tm tm{};
  if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) return 0;
  return timegm(&tm);
}

// The names a certificate is valid for: DNS names, then IP addresses.
std::string ValidNames(X509* cert) {
  std::string names;
  auto* sans = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  auto append = [&](std::string name) {
    if (!names.empty()) names += ", ";
    names += name;
  };
  for (int pass = 0; pass < 2 && sans != nullptr; ++pass) {
    for (int i = 0; i < sk_GENERAL_NAME_num(sans); ++i) {
      const GENERAL_NAME* gn = sk_GENERAL_NAME_value(sans, i);
      if (pass == 0 && gn->type == GEN_DNS) {
        append(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(gn->d.dNSName)),
                           static_cast<std::size_t>(ASN1_STRING_length(gn->d.dNSName))));
      } else if (pass == 1 && gn->type == GEN_IPADD) {
        const unsigned char* ip = ASN1_STRING_get0_data(gn->d.iPAddress);
        int len = ASN1_STRING_length(gn->d.iPAddress);
        if (len == 4 || len == 16) {
          net::ip::address address = len == 4
              ? net::ip::address(net::ip::address_v4({ip[0], ip[1], ip[2], ip[3]}))
              : net::ip::address(net::ip::address_v6([ip] {
                  net::ip::address_v6::bytes_type b{};
                  for (int k = 0; k < 16; ++k) b[k] = ip[k];
                  return b;
                }()));
          append(address.to_string());
        }
      }
    }
  }
  GENERAL_NAMES_free(sans);
  return names.empty() ? "no names" : names;
}

// The cause for the first certificate check that failed, in the words the user sees.
std::string VerifyCause(int error, X509* current, X509* leaf, const std::string& host) {
  switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
      return "x509: certificate signed by unknown authority";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "x509: certificate is valid for " + (leaf ? ValidNames(leaf) : std::string("no names")) + ", not " + host;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID: {
      std::string cause = "x509: certificate has expired or is not yet valid: current time " +
                          FormatTime(std::time(nullptr));
      if (current == nullptr) return cause;
      if (error == X509_V_ERR_CERT_HAS_EXPIRED) return cause + " is after " + FormatTime(ToTimeT(X509_get0_notAfter(current)));
      return cause + " is before " + FormatTime(ToTimeT(X509_get0_notBefore(current)));
    }
    default:
      return std::string("x509: ") + X509_verify_cert_error_string(error);
  }
}

// Completion of one asynchronous step; shared with its handler, which may outlive a timed-out wait.
struct Pending {
  bool Done = false;
  error_code Ec;
  std::size_t Bytes = 0;
};

auto Complete(const std::shared_ptr<Pending>& pending) {
  return [pending](error_code ec, std::size_t bytes) {
    pending->Done = true;
    pending->Ec = ec;
    pending->Bytes = bytes;
  };
}

}  // namespace

// One TLS connection to a host, with its read buffer.
struct Connection {
  Connection(net::io_context& io, ssl::context& tls) : Stream(io, tls) {}
  ssl::stream<tcp::socket> Stream;
  boost::beast::flat_buffer Buffer;
  std::string Key;          // host:port, for keeping it idle
  std::string VerifyCause;  // the first certificate check that failed, if any

  void Close() {
    error_code ignored;
    Stream.lowest_layer().close(ignored);
  }
};

// The transport made by SetupClient: TLS configuration, trust and kept connections.
class Transport {
 public:
  explicit Transport(std::shared_ptr<const TrustPool> pool) : Pool(std::move(pool)) {
    // The I/O services (event loop, socket and resolver services) are made here, once, rather
    // than inside the first exchange's time limit.
    tcp::socket socket(Io);
    tcp::resolver resolver(Io);
  }

  // The TLS configuration, made on first use: a run that sends nothing (the about block)
  // never pays for the library's algorithm fetching.
  ssl::context& TlsContext() {
    if (Tls) return *Tls;
    // TLS behaviour is the program's own: no system or OPENSSL_CONF configuration file may
    // change versions, groups or ciphers, or load modules.
    OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    Tls.emplace(ssl::context::tls_client);
    SSL_CTX* ctx = Tls->native_handle();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
    // Every handshake is a full one: no tickets, no session cache.
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    if (SSL_CTX_set1_groups_list(ctx, preferredGroups) != 1) {
      ERR_clear_error();  // the library lacks the hybrid group: offer the rest in order
      SSL_CTX_set1_groups_list(ctx, classicGroups);
    }
    // The pool is the only trust; the default paths (and SSL_CERT_FILE/SSL_CERT_DIR) are never loaded.
    SSL_CTX_set_cert_store(ctx, Pool->NewStore().release());  // the context takes the store
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    return *Tls;
  }

  ~Transport() {
    for (auto& [key, connections] : Idle) {
      for (auto& c : connections) c->Close();
    }
    Idle.clear();
  }

  // Waits for `pending` until the deadline; on time-out cancels with `cancel` and returns false.
  template <class Cancel>
  bool Wait(const std::shared_ptr<Pending>& pending, Clock::time_point deadline, Cancel cancel) {
    Io.restart();
    while (!pending->Done && Io.run_one_until(deadline) != 0) {
    }
    if (pending->Done) return true;
    cancel();
    // Cancelled socket operations complete at once; a cancelled name lookup may finish later,
    // and its handler only touches `pending`.
    Io.restart();
    Io.poll();
    return false;
  }

  // A kept connection to `key` that still looks usable, or null.
  std::unique_ptr<Connection> TakeIdle(const std::string& key) {
    auto found = Idle.find(key);
    while (found != Idle.end() && !found->second.empty()) {
      std::unique_ptr<Connection> c = std::move(found->second.back());
      found->second.pop_back();
      // An idle connection has nothing to say: readable means closed by the peer or broken.
      pollfd p{c->Stream.lowest_layer().native_handle(), POLLIN, 0};
      if (c->Buffer.size() == 0 && ::poll(&p, 1, 0) == 0) return c;
      c->Close();
    }
    return nullptr;
  }

  void PutIdle(std::unique_ptr<Connection> c) {
    auto& list = Idle[c->Key];
    if (list.size() >= maxIdlePerHost) {
      c->Close();
      return;
    }
    list.push_back(std::move(c));
  }

  std::shared_ptr<const TrustPool> Pool;
  net::io_context Io;
  std::optional<ssl::context> Tls;
  std::map<std::string, std::deque<std::unique_ptr<Connection>>> Idle;
};

struct Response::Body {
  std::shared_ptr<Transport> Owner;
  std::unique_ptr<Connection> Conn;
  std::unique_ptr<Parser> Reader;
  Clock::time_point Deadline;
  std::unique_ptr<GzipDecoder> Gzip;  // set when the client decodes the body
  bool KeepAlive = false;

  // Reads the next piece of the raw body into `buf`. Returns true once the body has ended.
  std::expected<bool, Error> ReadPiece(char* buf, std::size_t capacity, std::size_t& got) {
    got = 0;
    if (Reader->is_done()) return true;
    if (!Conn) return std::unexpected(Error{"read on closed response body"});
    auto& body = Reader->get().body();
    body.data = buf;
    body.size = capacity;
    body.more = true;
    auto pending = std::make_shared<Pending>();
    http::async_read(Conn->Stream, Conn->Buffer, *Reader, Complete(pending));
    if (!Owner->Wait(pending, Deadline, [this] { Conn->Close(); })) {
      got = capacity - body.size;
      Drop();
      return std::unexpected(Error{std::string(bodyTimeout)});
    }
    got = capacity - body.size;
    error_code ec = pending->Ec;
    if (ec == http::error::need_buffer) ec = {};
    if (ec == ssl::error::stream_truncated) {
      // Many servers close without a TLS close_notify; the message framing decides what is complete.
      ec = {};
      Reader->put_eof(ec);
    }
    if (ec == http::error::partial_message || ec == net::error::eof || ec == http::error::end_of_stream) {
      Drop();
      return std::unexpected(Error{"unexpected EOF"});
    }
    if (ec) {
      Drop();
      return std::unexpected(Error{ec.message()});
    }
    return Reader->is_done();
  }

  void Drop() {
    if (Conn) Conn->Close();
    Conn.reset();
  }

  // Keeps the connection when the body has ended, drops it otherwise.
  void Release() {
    if (Conn && Reader->is_done() && KeepAlive) {
      Owner->PutIdle(std::move(Conn));
    }
    Drop();
  }
};

std::string CanonicalHeaderName(std::string_view name) {
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    c = upper ? AsciiUpper(c) : AsciiLower(c);
    upper = c == '-';
  }
  return out;
}

void HeaderEntries::Set(std::string_view name, std::string_view value) {
  entries_[CanonicalHeaderName(name)] = {std::string(value)};
}

void HeaderEntries::Add(std::string_view name, std::string_view value) {
  entries_[CanonicalHeaderName(name)].emplace_back(value);
}

void HeaderEntries::Remove(std::string_view name) { entries_.erase(CanonicalHeaderName(name)); }

const std::vector<std::string>* HeaderEntries::Find(std::string_view name) const {
  auto found = entries_.find(CanonicalHeaderName(name));
  return found == entries_.end() ? nullptr : &found->second;
}

std::expected<Request, Error> NewRequest(std::string_view method, std::string_view url, std::string body) {
  auto parsed = urls::parse_uri(url);
  if (!parsed) {
    return std::unexpected(Error{"parse " + text::QuotedString(url) + ": " + parsed.error().message()});
  }
  Request request;
  request.Method = std::string(method);
  request.Url = std::string(url);
  request.Body = std::move(body);
  return request;
}

Response::Response(int status, std::vector<HeaderField> fields, std::unique_ptr<Body> body)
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
  for (const HeaderField& f : fields_) {
    if (EqualsIgnoringAsciiCase(f.Name, name)) return f.Value;
  }
  return std::nullopt;
}

std::expected<std::string, Error> Response::ReadAll() {
  if (!body_) return std::unexpected(Error{"read on closed response body"});
  std::string out;
  std::array<char, 16384> piece;
  while (true) {
    std::size_t got = 0;
    auto ended = body_->ReadPiece(piece.data(), piece.size(), got);
    std::string_view raw(piece.data(), got);
    if (body_->Gzip) {
      if (auto fed = body_->Gzip->Feed(raw, out, maxBodyBytes); !fed) {
        body_->Drop();
        return std::unexpected(std::move(fed).error());
      }
    } else {
      if (out.size() + raw.size() > maxBodyBytes) {
        body_->Drop();
        return std::unexpected(BodyTooLarge(maxBodyBytes));
      }
      out.append(raw);
    }
    if (!ended) return std::unexpected(std::move(ended).error());
    if (*ended) break;
  }
  if (body_->Gzip) {
    if (auto finished = body_->Gzip->Finish(); !finished) {
      body_->Drop();
      return std::unexpected(std::move(finished).error());
    }
  }
  Close();
  return out;
}

bool Response::Discard(std::size_t limit) {
  if (!body_) return false;
  std::array<char, 2048> piece;
  std::size_t total = 0;
  while (total <= limit) {
    std::size_t got = 0;
    auto ended = body_->ReadPiece(piece.data(), std::min(piece.size(), limit + 1 - total), got);
    total += got;
    if (!ended) return false;
    if (*ended) return total <= limit;
  }
  return false;
}

void Response::Close() {
  if (!body_) return;
  body_->Release();
  body_.reset();
}

namespace {

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Checks the entries the client writes as given; a line break would split the request.
std::optional<std::string> CheckEntries(const HeaderEntries& entries) {
  for (const auto& [name, values] : entries.All()) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar)) {
      return "invalid header field name " + text::QuotedString(name);
    }
    for (const std::string& v : values) {
      for (char c : v) {
        if (c == '\r' || c == '\n' || c == '\0') return "invalid header field value for " + text::QuotedString(name);
      }
    }
  }
  return std::nullopt;
}

std::string Target(const urls::url_view& url) {
  std::string target(url.encoded_path());
  if (target.empty()) target = "/";
  if (url.has_query()) {
    target += '?';
    target += url.encoded_query();
  }
  return target;
}

bool WritesContentLength(std::string_view method, std::size_t bodySize) {
  return bodySize > 0 || method == "POST" || method == "PUT" || method == "PATCH";
}

std::string SerializeRequest(std::string_view method, const urls::url_view& url, const HeaderEntries& entries,
                             std::string_view body, bool& addsGzip) {
  std::string out;
  out.reserve(512 + body.size());
  auto line = [&](std::string_view name, std::string_view value) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  };
  out += method;
  out += ' ';
  out += Target(url);
  out += " HTTP/1.1\r\n";
  line("Host", url.encoded_host_and_port());
  if (const auto* agent = entries.Find("User-Agent"); agent != nullptr && !agent->empty()) {
    line("User-Agent", agent->front());
  }
  if (WritesContentLength(method, body.size())) line("Content-Length", std::to_string(body.size()));
  for (const auto& [name, values] : entries.All()) {
    if (name == "Host" || name == "User-Agent" || name == "Content-Length" || name == "Transfer-Encoding" ||
        name == "Trailer") {
      continue;
    }
    for (const std::string& value : values) line(name, value);
  }
  addsGzip = entries.Find("Accept-Encoding") == nullptr && entries.Find("Range") == nullptr && method != "HEAD";
  if (addsGzip) line("Accept-Encoding", "gzip");
  out += "\r\n";
  out += body;
  return out;
}

bool IsIpLiteral(const urls::url_view& url) {
  return url.host_type() == urls::host_type::ipv4 || url.host_type() == urls::host_type::ipv6;
}

std::string PortOf(const urls::url_view& url) {
  return url.has_port() && !url.port().empty() ? std::string(url.port()) : "443";
}

// Resolves, connects and completes the TLS handshake with every check on.
std::expected<std::unique_ptr<Connection>, std::string> Dial(Transport& transport, const urls::url_view& url,
                                                             Clock::time_point deadline) {
  std::string host = url.host_address();
  std::string port = PortOf(url);

  auto resolver = std::make_shared<tcp::resolver>(transport.Io);
  auto pending = std::make_shared<Pending>();
  auto endpoints = std::make_shared<tcp::resolver::results_type>();
  resolver->async_resolve(host, port, [pending, endpoints, resolver](error_code ec, tcp::resolver::results_type r) {
    pending->Done = true;
    pending->Ec = ec;
    *endpoints = std::move(r);
  });
  // The lookup runs on the resolver's own thread; make the TLS configuration meanwhile.
  transport.TlsContext();
  if (!transport.Wait(pending, deadline, [&] { resolver->cancel(); })) {
    return std::unexpected(std::string(headersTimeout));
  }
  if (pending->Ec) return std::unexpected("lookup " + host + ": " + pending->Ec.message());

  auto conn = std::make_unique<Connection>(transport.Io, transport.TlsContext());
  conn->Key = host + ":" + port;
  pending = std::make_shared<Pending>();
  net::async_connect(conn->Stream.lowest_layer(), *endpoints, [pending](error_code ec, const tcp::endpoint&) {
    pending->Done = true;
    pending->Ec = ec;
  });
  if (!transport.Wait(pending, deadline, [&] { conn->Close(); })) {
    return std::unexpected(std::string(headersTimeout));
  }
  if (pending->Ec) return std::unexpected("connect " + std::string(url.encoded_host_and_port()) + ": " + pending->Ec.message());
  // The request follows the handshake's last flight at once; waiting for that flight's
  // acknowledgement (Nagle) would cost a delayed-ACK interval on every exchange.
  error_code ignored;
  conn->Stream.lowest_layer().set_option(tcp::no_delay(true), ignored);

  SSL* ssl = conn->Stream.native_handle();
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  if (IsIpLiteral(url)) {
    X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());  // no SNI for an address
  } else {
    SSL_set_tlsext_host_name(ssl, host.c_str());
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
  }
  Connection* raw = conn.get();
  conn->Stream.set_verify_callback([raw, host](bool preverified, ssl::verify_context& vc) {
    if (!preverified && raw->VerifyCause.empty()) {
      X509_STORE_CTX* ctx = vc.native_handle();
      raw->VerifyCause = VerifyCause(X509_STORE_CTX_get_error(ctx), X509_STORE_CTX_get_current_cert(ctx),
                                     X509_STORE_CTX_get0_cert(ctx), host);
    }
    return preverified;
  });

  pending = std::make_shared<Pending>();
  conn->Stream.async_handshake(ssl::stream_base::client, [pending](error_code ec) {
    pending->Done = true;
    pending->Ec = ec;
  });
  if (!transport.Wait(pending, deadline, [&] { conn->Close(); })) {
    return std::unexpected(std::string(headersTimeout));
  }
  if (!conn->VerifyCause.empty()) {
    return std::unexpected("tls: failed to verify certificate: " + conn->VerifyCause);
  }
  if (pending->Ec) return std::unexpected("tls: handshake failed: " + pending->Ec.message());
  return conn;
}

bool ClosedByPeer(const error_code& ec) {
  return ec == http::error::end_of_stream || ec == net::error::eof || ec == ssl::error::stream_truncated ||
         ec == net::error::connection_reset || ec == net::error::broken_pipe;
}

struct Answer {
  int Status = 0;
  std::vector<HeaderField> Fields;
  std::unique_ptr<Response::Body> Body;
};

// One request and its answer's header block, on a kept connection or a new one.
std::expected<Answer, std::string> RoundTrip(const std::shared_ptr<Transport>& transport, std::string_view method,
                                             const urls::url_view& url, const HeaderEntries& entries,
                                             std::string_view body, Clock::time_point deadline) {
  bool addsGzip = false;
  const std::string bytes = SerializeRequest(method, url, entries, body, addsGzip);
  const std::string key = url.host_address() + ":" + PortOf(url);
  const auto* connection = entries.Find("Connection");
  const bool closeAfter = connection != nullptr && !connection->empty() && EqualsIgnoringAsciiCase(connection->front(), "close");

  for (bool mayReuse = true;; mayReuse = false) {
    std::unique_ptr<Connection> conn = mayReuse ? transport->TakeIdle(key) : nullptr;
    const bool reused = conn != nullptr;
    if (!conn) {
      auto dialed = Dial(*transport, url, deadline);
      if (!dialed) return std::unexpected(std::move(dialed).error());
      conn = std::move(*dialed);
    }

    auto pending = std::make_shared<Pending>();
    net::async_write(conn->Stream, net::buffer(bytes), Complete(pending));
    if (!transport->Wait(pending, deadline, [&] { conn->Close(); })) {
      return std::unexpected(std::string(headersTimeout));
    }
    if (pending->Ec) {
      conn->Close();
      if (reused && pending->Bytes == 0) continue;  // nothing went out: safe to send again
      return std::unexpected("write: " + pending->Ec.message());
    }

    // Interim answers (1xx other than 101) carry no body and precede the real one.
    std::unique_ptr<Parser> reader;
    do {
      reader = std::make_unique<Parser>();
      reader->header_limit(static_cast<std::uint32_t>(maxHeaderBlockBytes));
      reader->body_limit(boost::none);  // the decoded size is capped while reading
      if (method == "HEAD") reader->skip(true);
      pending = std::make_shared<Pending>();
      http::async_read_header(conn->Stream, conn->Buffer, *reader, Complete(pending));
      if (!transport->Wait(pending, deadline, [&] { conn->Close(); })) {
        return std::unexpected(std::string(headersTimeout));
      }
    } while (!pending->Ec && reader->get().result_int() >= 100 && reader->get().result_int() < 200 &&
             reader->get().result_int() != 101);
    if (const error_code ec = pending->Ec) {
      conn->Close();
      if (ec == http::error::header_limit) {
        return std::unexpected("response header block exceeds " + std::to_string(maxHeaderBlockBytes) + " bytes");
      }
      if (ClosedByPeer(ec)) {
        if (reused && method == "GET" && !reader->got_some()) continue;  // the server dropped the kept connection
        return std::unexpected(std::string(reader->got_some() ? "unexpected EOF" : "EOF"));
      }
      return std::unexpected("malformed HTTP response: " + ec.message());
    }

    Answer answer;
    const auto& header = reader->get();
    answer.Status = static_cast<int>(header.result_int());
    bool gzip = false;
    if (addsGzip) {
      auto coding = header.find(http::field::content_encoding);
      gzip = coding != header.end() && EqualsIgnoringAsciiCase(coding->value(), "gzip");
    }
    for (const auto& f : header) {
      if (gzip && (f.name() == http::field::content_encoding || f.name() == http::field::content_length)) continue;
      answer.Fields.push_back({std::string(f.name_string()), std::string(f.value())});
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

HttpsClient::HttpsClient(std::shared_ptr<const TrustPool> trust, std::chrono::nanoseconds timeout)
    : timeout_(timeout) {
  SetTrust(std::move(trust));
}

HttpsClient::~HttpsClient() = default;

void HttpsClient::SetTrust(std::shared_ptr<const TrustPool> trust) {
  transport_ = std::make_shared<Transport>(std::move(trust));
}

std::expected<Response, Error> HttpsClient::Send(const Request& request) {
  const Clock::time_point deadline = Clock::now() + timeout_;
  const std::string word = MethodWord(request.Method);
  auto fail = [&word](std::string_view url, std::string_view cause) {
    return std::unexpected(Error{word + " " + text::QuotedString(url) + ": " + std::string(cause)});
  };
  // Without SetTrust the client trusts nothing; it never falls back to the system store.
  if (!transport_) SetTrust(std::make_shared<TrustPool>(std::string_view()));

  if (auto invalid = CheckEntries(request.Header)) return fail(request.Url, *invalid);

  std::string method = request.Method;
  std::string url = request.Url;
  std::string body = request.Body;
  HeaderEntries entries = request.Header;
  std::string firstHost;
  for (int made = 1;; ++made) {
    auto parsed = urls::parse_uri(url);
    if (!parsed) return fail(url, "parse " + text::QuotedString(url) + ": " + parsed.error().message());
    if (!EqualsIgnoringAsciiCase(parsed->scheme(), "https")) {
      return fail(url, "unsupported protocol scheme " + text::QuotedString(parsed->scheme()));
    }
    if (parsed->host_address().empty()) return fail(url, "no host in request URL");

    // Credentials stay with the host they were meant for; every other entry follows redirects.
    if (made == 1) {
      firstHost = parsed->host_address();
    } else if (!EqualsIgnoringAsciiCase(parsed->host_address(), firstHost)) {
      for (const char* name : {"Authorization", "Www-Authenticate", "Cookie", "Cookie2"}) entries.Remove(name);
    }

    auto answer = RoundTrip(transport_, method, *parsed, entries, body, deadline);
    if (!answer) return fail(url, answer.error());
    Response response(answer->Status, std::move(answer->Fields), std::move(answer->Body));

    auto location = response.Field("Location");
    if (!IsRedirect(response.Status()) || !location) return response;

    auto reference = urls::parse_uri_reference(*location);
    if (!reference) {
      return fail(url, "failed to parse Location header " + text::QuotedString(*location) + ": " + reference.error().message());
    }
    urls::url next(*parsed);
    if (auto resolved = next.resolve(*reference); !resolved) {
      return fail(url, "failed to resolve Location header " + text::QuotedString(*location) + ": " + resolved.error().message());
    }
    next.remove_fragment();
    if (made == maxRequests) return fail(next.buffer(), "stopped after 10 redirects");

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

HttpsClient httpsClient;

void SetupClient() { httpsClient.SetTrust(std::make_shared<TrustPool>(rootBundle)); }

}  // namespace tallimo::rates

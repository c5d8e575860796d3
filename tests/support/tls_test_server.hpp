// An in-process TLS server on loopback that answers with scripted replies and records what it
// received: the raw request bytes and the facts of each ClientHello.
#ifndef TALLIMO_TESTS_SUPPORT_TLS_TEST_SERVER_HPP_
#define TALLIMO_TESTS_SUPPORT_TLS_TEST_SERVER_HPP_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_pki.hpp"

namespace tallimo::test_support {

// One request as the server read it: the header block up to the empty line, then the body
// (as long as its Content-Length says).
struct ReceivedRequest {
  std::string Raw;
  std::string Method;
  std::string Target;
  std::string Body;
  int Connection = 0;  // 1 for the first connection accepted, 2 for the next, ...
};

// What the client offered in its ClientHello.
struct ClientHelloFacts {
  std::string ServerName;  // empty when no SNI was sent
  bool HasAlpn = false;
  std::vector<int> Versions;   // from supported_versions, in offered order
  std::vector<int> Groups;     // from supported_groups, in offered order
  std::vector<int> KeyShares;  // the groups of key_share's entries, in offered order
};

// What the server does for one request.
struct Reply {
  std::string Bytes;                        // written at once
  std::vector<std::string> Trickle;         // then written one piece at a time...
  std::chrono::milliseconds TrickleGap{0};  // ...with this pause before each piece
  bool Stall = false;  // then holds the connection open, silent, until the client leaves
  bool Close = false;  // then closes the connection (without TLS close_notify)
  // Then ends the connection with a TLS alert: a close_notify, or with `FatalAlert` the fatal
  // bad_record_mac alert the TLS layer sends when a record fails to decrypt.
  bool Alert = false;
  bool FatalAlert = false;

  // Writes `bytes` and keeps the connection for the next request.
  static Reply Responding(std::string bytes);
  // Writes `bytes`, then closes the connection.
  static Reply Closing(std::string bytes);
  // Reads the request and never answers.
  static Reply Stalling();
  // Writes `head` at once, then each of `pieces` after a pause of `gap`.
  static Reply Trickling(std::string head, std::vector<std::string> pieces,
                         std::chrono::milliseconds gap);
};

// The reply for request number `index` (0-based, over all connections).
using Handler = std::function<Reply(const ReceivedRequest& request, int index)>;

// A handler that gives every request the same `reply`.
[[nodiscard]] Handler Always(Reply reply);

// A whole response: status line, the given fields, Content-Length and the body.
[[nodiscard]] std::string HttpResponse(
    int status, std::string_view body,
    const std::vector<std::pair<std::string, std::string>>& fields = {});
// `text` compressed as one gzip member, at zlib's `level` (1 fastest, 9 smallest).
[[nodiscard]] std::string Gzip(std::string_view text, int level = 9);

class TlsTestServer {
 public:
  // Listens on 127.0.0.1 (or ::1 with `ipv6`) on a free port and serves `identity`.
  TlsTestServer(const Identity& identity, Handler handler, bool ipv6 = false);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  [[nodiscard]] std::uint16_t Port() const;
  // "https://<host>:<port><path>"; host defaults to localhost.
  [[nodiscard]] std::string Url(std::string_view path, std::string_view host = "localhost") const;
  [[nodiscard]] std::vector<ReceivedRequest> Requests() const;
  [[nodiscard]] std::vector<ClientHelloFacts> Hellos() const;
  [[nodiscard]] int Connections() const;
  // Connections the server has closed so far, on its side.
  [[nodiscard]] int ClosedConnections() const;
  // From now on resets each connection (TCP RST) as soon as a request's header block is in,
  // without reading its body.
  void ResetAfterHeaderBlock();
  // From now on closes each connection once its ClientHello is in, without answering it.
  void CloseInHandshake();
  // Accepts only the key-exchange groups of `list` (OpenSSL's group list syntax), for
  // connections accepted from now on.
  void AcceptGroups(const std::string& list);
  // The key-exchange group of each completed handshake ("X25519MLKEM768"), in order.
  [[nodiscard]] std::vector<std::string> NegotiatedGroups() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tallimo::test_support

#endif  // TALLIMO_TESTS_SUPPORT_TLS_TEST_SERVER_HPP_

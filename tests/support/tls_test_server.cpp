/*
 * Runs an HTTPS server on the loopback interface inside the test process and records what clients
 * send. One thread accepts connections, and each connection gets its own thread, which does the
 * TLS handshake and then loops: read a request, record it, ask the handler for a reply and play it
 * out, including its delays, stalls and ways of ending. The threads share one state object, whose
 * mutex guards the records and the set of open sockets. The destructor raises the stop flag, shuts
 * the sockets down to wake blocked threads, and joins them before freeing the TLS context.
 */
#include "support/tls_test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "support/socket_bio.hpp"

namespace tallimo::test_support {

namespace {

// Expects the header block with its line ends, and gives 0 when the field is absent. The search
// text starts with a line break, so it matches only at the start of a line; it is 17 characters
// long, and strtoul skips the space after it and stops at the CR.
std::size_t ContentLength(std::string_view head) {
  std::string lower(head);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

// Reads two bytes in network order: 0x03 0x04 gives 772. The caller checks that both bytes are
// there.
int Uint16At(const unsigned char* p) { return (p[0] << 8) | p[1]; }

}  // namespace

struct TlsTestServer::State {
  SSL_CTX* Ctx = nullptr;
  int ListenFd = -1;
  std::uint16_t Port = 0;
  Handler Respond;
  // These flags are read by the server's threads without the mutex, hence atomic.
  std::atomic<bool> Stopping{false};
  std::atomic<bool> ResetEarly{false};
  std::atomic<bool> CloseEarly{false};

  // Guards the thread list, the open sockets, the records and the counters below. Where
  // HandlerMutex is needed too, that one is taken first.
  mutable std::mutex Mutex;
  std::condition_variable Wake;
  std::vector<std::thread> Threads;
  // The sockets the destructor has to shut down. A descriptor is removed and closed under one
  // lock, so the destructor cannot hit a number the system has already given to something else.
  std::set<int> LiveFds;
  std::vector<ReceivedRequest> Requests;
  std::vector<ClientHelloFacts> Hellos;
  std::vector<std::string> Negotiated;
  int Connections = 0;
  int Closed = 0;
  int NextIndex = 0;
  // Held while the handler runs, so handlers need no locking against each other even when requests
  // come on several connections.
  std::mutex HandlerMutex;
  std::thread Acceptor;

  // OpenSSL calls this on the connection's thread when the ClientHello arrives, before it acts on
  // the extensions. The facts are therefore recorded even when the handshake fails later.
  static int OnClientHello(SSL* ssl, int*, void* arg) {
    auto* self = static_cast<State*>(arg);
    ClientHelloFacts facts;
    const unsigned char* data = nullptr;
    std::size_t len = 0;
    // The extension holds a two-byte list length, a one-byte name type, a two-byte name length and
    // the name. The length is thus at offset 3 and the name at 5: "localhost" makes 14 bytes in
    // all.
    if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_server_name, &data, &len) == 1 && len >= 5) {
      std::size_t nameLen = static_cast<std::size_t>(Uint16At(data + 3));
      if (5 + nameLen <= len)
        facts.ServerName.assign(reinterpret_cast<const char*>(data + 5), nameLen);
    }
    facts.HasAlpn = SSL_client_hello_get0_ext(
                        ssl, TLSEXT_TYPE_application_layer_protocol_negotiation, &data, &len) == 1;
    if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_supported_versions, &data, &len) == 1 &&
        len >= 1) {
      // One length byte comes first, then two bytes for each version: 04 03 04 03 03 gives 772 and
      // 771.
      for (std::size_t i = 1; i + 1 < len; i += 2) facts.Versions.push_back(Uint16At(data + i));
    }
    if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_supported_groups, &data, &len) == 1 &&
        len >= 2) {
      // Here the list length takes two bytes, so the entries start at 2.
      for (std::size_t i = 2; i + 1 < len; i += 2) facts.Groups.push_back(Uint16At(data + i));
    }
    // key_share: a two-byte length, then entries of group, key length and key.
    if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_key_share, &data, &len) == 1 && len >= 2) {
      // Four bytes of group and length must remain for an entry to be read. An entry with a
      // 32-byte key moves the offset from 2 to 38; a length that points past the end simply ends
      // the loop.
      for (std::size_t i = 2; i + 4 <= len;) {
        facts.KeyShares.push_back(Uint16At(data + i));
        i += 4 + static_cast<std::size_t>(Uint16At(data + i + 2));
      }
    }
    std::lock_guard lock(self->Mutex);
    self->Hellos.push_back(std::move(facts));
    return SSL_CLIENT_HELLO_SUCCESS;
  }

  // Waits for `d` or until the server stops; false when it stops.
  bool Pause(std::chrono::milliseconds d) {
    std::unique_lock lock(Mutex);
    // The destructor sets the flag under the same mutex, so a stop cannot slip in unnoticed
    // between the check and the wait.
    return !Wake.wait_for(lock, d, [this] { return Stopping.load(); });
  }

  void Serve(int fd, int connection) {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe,
                    nullptr);  // a client that leaves early must not kill the tests

    if (CloseEarly) {
      // The ClientHello comes in one read on loopback; the client then waits for the answer.
      char hello[16384];
      // The hello is read first because closing a socket with unread bytes can send a reset, where
      // the client is meant to see the connection end.
      if (::read(fd, hello, sizeof hello) > 0) ::shutdown(fd, SHUT_RDWR);
      std::lock_guard lock(Mutex);
      LiveFds.erase(fd);
      ::close(fd);
      return;
    }
    SSL* ssl = SSL_new(Ctx);
    // The BIO does not own the descriptor, so freeing the SSL object leaves it open, to be closed
    // under the lock below.
    if (SetSocket(ssl, fd) && SSL_accept(ssl) == 1) {
      const char* group = SSL_get0_group_name(ssl);
      {
        std::lock_guard lock(Mutex);
        Negotiated.emplace_back(group != nullptr ? group : "");
      }
      Converse(ssl, connection);
    }
    ERR_clear_error();
    SSL_free(ssl);
    {
      std::lock_guard lock(Mutex);
      LiveFds.erase(fd);
      ::close(fd);
      ++Closed;
    }
  }

  // Bytes received and not yet used stay in `pending` from one request to the next, so requests
  // sent back to back are answered in order. Returning from here ends the connection.
  void Converse(SSL* ssl, int connection) {
    std::string pending;
    char buf[16384];
    auto readMore = [&] {
      int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) return false;
      pending.append(buf, static_cast<std::size_t>(n));
      return true;
    };
    auto writeAll = [&](std::string_view bytes) {
      // An empty string counts as written without calling SSL_write, so a reply without bytes can
      // still go on to stall or close.
      return bytes.empty() || SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
    };
    while (!Stopping) {
      // Each read is searched from the last three bytes before it on, not from the start: a
      // request line of megabytes would otherwise be searched again for every read of it.
      std::size_t end;
      std::size_t from = 0;
      while ((end = pending.find("\r\n\r\n", from)) == std::string::npos) {
        // Three bytes are enough for an end split between reads: if 10 bytes end in CR LF CR, the
        // search resumes at 7 and finds the end once the LF arrives.
        from = pending.size() < 3 ? 0 : pending.size() - 3;
        if (!readMore()) return;
      }
      std::size_t headEnd = end + 4;
      if (ResetEarly) {
        // Lingering for zero seconds makes the close in Serve send a TCP reset. This comes before
        // the body is awaited, so the request is neither recorded nor handled.
        linger abort{1, 0};
        setsockopt(SSL_get_fd(ssl), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        return;
      }
      // Anything past this length belongs to the next request and stays in the buffer.
      std::size_t total = headEnd + ContentLength(std::string_view(pending).substr(0, headEnd));
      while (pending.size() < total) {
        if (!readMore()) return;
      }
      ReceivedRequest request;
      request.Raw = pending.substr(0, total);
      request.Body = pending.substr(headEnd, total - headEnd);
      request.Connection = connection;
      // The first two spaces bound the target: in "GET /a HTTP/1.1" they are at 3 and 6, which
      // gives "GET" and "/a".
      std::size_t sp1 = request.Raw.find(' ');
      std::size_t sp2 = request.Raw.find(' ', sp1 + 1);
      request.Method = request.Raw.substr(0, sp1);
      request.Target = request.Raw.substr(sp1 + 1, sp2 - sp1 - 1);
      pending.erase(0, total);

      test_support::Reply reply;
      {
        std::lock_guard handlerLock(HandlerMutex);
        int index;
        const ReceivedRequest* stored;
        {
          std::lock_guard lock(Mutex);
          Requests.push_back(std::move(request));
          stored = &Requests.back();
          index = NextIndex++;
        }
        // Requests grows only here, under HandlerMutex: the element stays where it is while the
        // handler reads it, and a request of megabytes is not copied once more.
        reply = Respond(*stored, index);
      }
      if (!writeAll(reply.Bytes)) return;
      for (const std::string& piece : reply.Trickle) {
        // The wait ends early when the server stops, so a long gap does not hold up the
        // destructor.
        if (!Pause(reply.TrickleGap) || !writeAll(piece)) return;
      }
      if (reply.Stall) {
        // Input is read and dropped until the client leaves or the destructor shuts the socket
        // down.
        while (readMore()) {}
        return;
      }
      if (reply.Alert) {
        if (reply.FatalAlert) {
          // A record that cannot be decrypted, read in place of the client's next one: the
          // TLS layer answers it with its fatal alert, sent encrypted on the connection.
          static const unsigned char bogus[] = {
              0x17, 0x03, 0x03, 0x00, 0x20, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
              15,   16,   17,   18,   19,   20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
          // Only the read side is replaced, and the SSL object takes over the new BIO. The write
          // side still leads to the socket, so the alert reaches the client.
          SSL_set0_rbio(ssl, BIO_new_mem_buf(bogus, sizeof bogus));
          SSL_read(ssl, buf, sizeof buf);
        } else {
          // Sends the close_notify alert without waiting for the client's own.
          SSL_shutdown(ssl);
        }
        return;
      }
      // The socket is closed without a close_notify, so the client sees the TCP stream end but no
      // TLS end.
      if (reply.Close) return;
    }
  }

  void Accept() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!Stopping) {
      int fd = ::accept(ListenFd, nullptr, nullptr);
      if (fd < 0) {
        // The destructor shuts the listening socket down to make a blocked accept return.
        if (Stopping) return;
        continue;
      }
      std::lock_guard lock(Mutex);
      // Checked again under the mutex the destructor holds while stopping: a new socket is either
      // in the live set in time to be shut down, or dropped here.
      if (Stopping) {
        ::close(fd);
        return;
      }
      // Answers go out as written, without waiting for acknowledgements (Nagle).
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      LiveFds.insert(fd);
      int connection = ++Connections;
      // Added under the same lock, so the destructor finds a thread for each socket it shut down.
      Threads.emplace_back([this, fd, connection] { Serve(fd, connection); });
    }
  }
};

TlsTestServer::TlsTestServer(const Identity& identity, Handler handler, bool ipv6)
    : state_(std::make_shared<State>()) {
  State& s = *state_;
  s.Respond = std::move(handler);
  s.Ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(s.Ctx, identity.Cert.get());
  SSL_CTX_use_PrivateKey(s.Ctx, identity.Key.get());
  // This call takes a reference of its own, so the identity need not outlive the server.
  for (const CertPtr& c : identity.Chain) SSL_CTX_add1_chain_cert(s.Ctx, c.get());
  SSL_CTX_set_client_hello_cb(s.Ctx, &State::OnClientHello, &s);

  s.ListenFd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(s.ListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Zeroed, so the port is 0 and the system picks a free one, which getsockname reads back below.
  sockaddr_storage addr{};
  socklen_t addrLen;
  if (ipv6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    addrLen = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&addr);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addrLen = sizeof *a;
  }
  if (::bind(s.ListenFd, reinterpret_cast<sockaddr*>(&addr), addrLen) != 0 ||
      ::listen(s.ListenFd, 64) != 0) {
    throw std::runtime_error("test server: cannot listen on loopback");
  }
  getsockname(s.ListenFd, reinterpret_cast<sockaddr*>(&addr), &addrLen);
  s.Port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  // Started last, as the thread uses the socket, the context and the handler at once.
  s.Acceptor = std::thread([&s] { s.Accept(); });
}

TlsTestServer::~TlsTestServer() {
  State& s = *state_;
  {
    std::lock_guard lock(s.Mutex);
    s.Stopping = true;
    // Makes blocked reads and writes on the connections return, so that their threads can finish.
    for (int fd : s.LiveFds) ::shutdown(fd, SHUT_RDWR);
  }
  s.Wake.notify_all();
  ::shutdown(s.ListenFd, SHUT_RDWR);
  // Once the acceptor has ended, no more connection threads can be added.
  s.Acceptor.join();
  ::close(s.ListenFd);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(s.Mutex);
    // The threads are moved out and joined without the mutex, because each needs it to finish.
    threads.swap(s.Threads);
  }
  for (std::thread& t : threads) t.join();
  SSL_CTX_free(s.Ctx);
}

std::uint16_t TlsTestServer::Port() const { return state_->Port; }

std::string TlsTestServer::Url(std::string_view path, std::string_view host) const {
  return "https://" + std::string(host) + ":" + std::to_string(Port()) + std::string(path);
}

// Returns a copy made under the lock, which stays valid while further requests arrive.
std::vector<ReceivedRequest> TlsTestServer::Requests() const {
  std::lock_guard lock(state_->Mutex);
  return state_->Requests;
}

std::vector<ClientHelloFacts> TlsTestServer::Hellos() const {
  std::lock_guard lock(state_->Mutex);
  return state_->Hellos;
}

// Looked at once for each header block, so it also affects connections already open.
void TlsTestServer::ResetAfterHeaderBlock() { state_->ResetEarly = true; }

// Looked at as each connection's thread starts, so connections already past that point go on.
void TlsTestServer::CloseInHandshake() { state_->CloseEarly = true; }

// SSL_new copies the list from the context, so connections set up before this call keep the old
// one.
void TlsTestServer::AcceptGroups(const std::string& list) {
  std::lock_guard lock(state_->Mutex);
  if (SSL_CTX_set1_groups_list(state_->Ctx, list.c_str()) != 1)
    throw std::runtime_error("test server: unknown groups " + list);
}

// Holds one entry for each completed handshake, empty when OpenSSL names no group.
std::vector<std::string> TlsTestServer::NegotiatedGroups() const {
  std::lock_guard lock(state_->Mutex);
  return state_->Negotiated;
}

// Counts accepted sockets, whether or not their handshake succeeds.
int TlsTestServer::Connections() const {
  std::lock_guard lock(state_->Mutex);
  return state_->Connections;
}

int TlsTestServer::ClosedConnections() const {
  std::lock_guard lock(state_->Mutex);
  return state_->Closed;
}

}  // namespace tallimo::test_support

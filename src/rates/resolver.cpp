#include "rates/resolver.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <utility>

#include <ares.h>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

// The library's version in the executable's .comment section, as transport.cpp does for OpenSSL.
asm(".pushsection .comment\n.asciz \"c-ares " ARES_VERSION_STR "\"\n.popsection");

namespace tallimo::rates {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

class LookupErrors final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "lookup"; }
  std::string message(int status) const override {
    switch (status) {
      case ARES_ENOTFOUND:
      case ARES_ENODATA:
      case ARES_ENONAME:
        return "no such host";
      case ARES_ETIMEOUT:
        return "no answer from the name servers";
      case ARES_ECONNREFUSED:
        return "the name servers could not be reached or failed to answer";
      case ARES_ESERVFAIL:
        return "the name server failed to answer (server failure)";
      case ARES_EREFUSED:
        return "the name server refused the query";
      case ARES_EFORMERR:
      case ARES_EBADRESP:
        return "malformed answer from the name server";
      case ARES_EBADNAME:
        return "invalid host name";
      case ARES_ENOMEM:
        return "out of memory";
      case ARES_ECANCELLED:
      case ARES_EDESTRUCTION:
        return "lookup cancelled";
      case ARES_EFILE:
        return "cannot read the resolver configuration";
      default:
        return ares_strerror(status);
    }
  }
};

// One lookup in flight: what to call and which port the addresses get.
struct Lookup {
  Resolver::Handler Done;
  std::uint16_t Port = 0;
  // The resolver's state and its count of sockets when the lookup started (Resolver::starting_).
  const bool* Starting = nullptr;
  const unsigned* SocketsOpened = nullptr;
  unsigned SocketsBefore = 0;
};

Endpoints EndpointsOf(const ares_addrinfo* result, std::uint16_t port) {
  Endpoints endpoints;
  for (const ares_addrinfo_node* node = result->nodes; node != nullptr; node = node->ai_next) {
    net::ip::address address;
    if (node->ai_family == AF_INET && node->ai_addrlen >= sizeof(sockaddr_in)) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(node->ai_addr);
      address = net::ip::address_v4(ntohl(in->sin_addr.s_addr));
    } else if (node->ai_family == AF_INET6 && node->ai_addrlen >= sizeof(sockaddr_in6)) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(node->ai_addr);
      net::ip::address_v6::bytes_type bytes;
      std::memcpy(bytes.data(), in6->sin6_addr.s6_addr, bytes.size());
      address = net::ip::address_v6(bytes, in6->sin6_scope_id);
    } else {
      continue;
    }
    tcp::endpoint endpoint(address, port);
    // A hosts file may list an address twice; one attempt for each is enough.
    if (std::find(endpoints.begin(), endpoints.end(), endpoint) == endpoints.end())
      endpoints.push_back(endpoint);
  }
  return endpoints;
}

// Called by the library when a lookup ends, however it ends.
void OnAddresses(void* arg, int status, int /*timeouts*/, ares_addrinfo* result) {
  std::unique_ptr<Lookup> lookup(static_cast<Lookup*>(arg));
  std::unique_ptr<ares_addrinfo, void (*)(ares_addrinfo*)> owned(result, &ares_freeaddrinfo);
  try {
    Endpoints endpoints;
    if (status == ARES_SUCCESS && result != nullptr) endpoints = EndpointsOf(result, lookup->Port);
    if (status == ARES_SUCCESS && endpoints.empty()) status = ARES_ENODATA;
    // The library ends a lookup that found nothing with "cannot reach the name servers" even
    // when the order names none to ask. Such a lookup ends before ares_getaddrinfo returns and
    // without a socket; one that asks a name server opens one (and may end at once, refused).
    if (status == ARES_ECONNREFUSED && *lookup->Starting &&
        *lookup->SocketsOpened == lookup->SocketsBefore)
      status = ARES_ENOTFOUND;
    lookup->Done(error_code(status, LookupCategory()), std::move(endpoints));
  } catch (...) {
    // Nothing may unwind through the library's C frames; the wait ends at its deadline.
  }
}

}  // namespace

const boost::system::error_category& LookupCategory() {
  static const LookupErrors category;
  return category;
}

// One socket of the library, watched by the event loop for what the library wants.
struct Resolver::Watch {
  Watch(net::io_context& io, int fd) : Fd(fd), Descriptor(io) {
    error_code ec;
    Descriptor.assign(fd, ec);
    Assigned = !ec;
  }
  int Fd;
  net::posix::stream_descriptor Descriptor;  // never closes Fd: the library does
  bool Assigned = false;
  bool Read = false, Write = false;       // what the library wants to hear of
  bool Reading = false, Writing = false;  // a wait is pending
  bool Closed = false;                    // the library is done with the socket
};

void Resolver::ChannelDeleter::operator()(ares_channeldata* channel) const {
  ares_destroy(channel);
}

Resolver::Resolver(net::io_context& io) : io_(io), timer_(io) {
  // Process-wide set-up of the library; on this platform it has nothing that can fail.
  static const int initialised = ares_library_init(ARES_LIB_INIT_ALL);
  (void)initialised;
}

Resolver::~Resolver() {
  channel_.reset();  // ends the lookups in flight and closes the library's sockets
  for (auto& [fd, watch] : watches_) {
    watch->Closed = true;
    watch->Descriptor.release();
  }
  watches_.clear();
  timer_.cancel();
}

void Resolver::AsyncResolve(const std::string& host, std::uint16_t port, Handler done) {
  // A NUL would cut the name short and look up another one.
  if (host.find('\0') != std::string::npos) {
    done(error_code(ARES_EBADNAME, LookupCategory()), {});
    return;
  }
  if (!channel_) {
    // No ARES_OPT_LOOKUPS: the library takes the order from the system's configuration.
    ares_options options{};
    options.sock_state_cb = &Resolver::OnSocketState;
    options.sock_state_cb_data = this;
    ares_channel channel = nullptr;
    const int status = ares_init_options(&channel, &options, ARES_OPT_SOCK_STATE_CB);
    if (status != ARES_SUCCESS) {
      done(error_code(status, LookupCategory()), {});
      return;
    }
    channel_.reset(channel);
  }
  auto lookup = std::make_unique<Lookup>(
      Lookup{std::move(done), port, &starting_, &socketsOpened_, socketsOpened_});
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // No service: the port is ours to set, and no services database is consulted.
  starting_ = true;
  ares_getaddrinfo(channel_.get(), host.c_str(), nullptr, &hints, &OnAddresses, lookup.release());
  starting_ = false;
  ScheduleTimeout();
}

void Resolver::Cancel() {
  if (!channel_) return;
  ares_cancel(channel_.get());
  ScheduleTimeout();
}

void Resolver::OnSocketState(void* self, int fd, int readable, int writable) {
  auto* resolver = static_cast<Resolver*>(self);
  try {
    auto found = resolver->watches_.find(fd);
    if (!readable && !writable) {
      // The library is about to close the socket: stop watching it, leave it open.
      if (found != resolver->watches_.end()) {
        found->second->Closed = true;
        found->second->Descriptor.release();
        resolver->watches_.erase(found);
      }
      return;
    }
    if (found == resolver->watches_.end()) {
      ++resolver->socketsOpened_;
      found = resolver->watches_.emplace(fd, std::make_shared<Watch>(resolver->io_, fd)).first;
    }
    found->second->Read = readable != 0;
    found->second->Write = writable != 0;
    resolver->Arm(found->second);
  } catch (...) {
    // Out of memory: the socket goes unwatched and its query ends at its time-out.
  }
}

// Waits for what the library wants of the socket. After a failed wait the library still gets
// to look at the socket, but the socket is not watched again: its query ends at its time-out.
void Resolver::Arm(const std::shared_ptr<Watch>& watch) {
  if (watch->Closed || !watch->Assigned) return;
  using Wait = net::posix::descriptor_base::wait_type;
  if (watch->Read && !watch->Reading) {
    watch->Reading = true;
    watch->Descriptor.async_wait(Wait::wait_read, [this, watch](const error_code& ec) {
      watch->Reading = false;
      if (watch->Closed || ec == net::error::operation_aborted) return;
      Process(watch->Fd, ARES_SOCKET_BAD);
      if (!ec) Arm(watch);
    });
  }
  if (watch->Write && !watch->Writing) {
    watch->Writing = true;
    watch->Descriptor.async_wait(Wait::wait_write, [this, watch](const error_code& ec) {
      watch->Writing = false;
      if (watch->Closed || ec == net::error::operation_aborted) return;
      Process(ARES_SOCKET_BAD, watch->Fd);
      if (!ec) Arm(watch);
    });
  }
}

void Resolver::Process(int readFd, int writeFd) {
  ares_process_fd(channel_.get(), readFd, writeFd);
  ScheduleTimeout();
}

// Wakes the library when its next query times out (to retry or give up).
void Resolver::ScheduleTimeout() {
  ++timerGeneration_;
  timeval room{};
  const timeval* next = channel_ ? ares_timeout(channel_.get(), nullptr, &room) : nullptr;
  if (next == nullptr) {
    timer_.cancel();
    return;
  }
  timer_.expires_after(std::chrono::seconds(next->tv_sec) +
                       std::chrono::microseconds(next->tv_usec));
  timer_.async_wait([this, generation = timerGeneration_](const error_code& ec) {
    if (ec || generation != timerGeneration_) return;
    Process(ARES_SOCKET_BAD, ARES_SOCKET_BAD);
  });
}

}  // namespace tallimo::rates

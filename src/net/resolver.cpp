#include "net/resolver.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include <ares.h>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include "net/host_name.hpp"
#include "sys/local_file.hpp"

// The library's version in the executable's .comment section, as transport.cpp does for OpenSSL.
asm(".pushsection .comment\n.asciz \"c-ares " ARES_VERSION_STR "\"\n.popsection");

namespace tallimo::net {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Lookup statuses of our own beyond the library's: the library could not open a socket to the
// name servers for want of descriptors; the errno is added to the base.
constexpr int socketFailedBase = 1000;

class LookupErrors final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "lookup"; }
  std::string message(int status) const override {
    if (status > socketFailedBase) {
      return std::string("cannot open a socket to the name servers: ") +
             std::strerror(status - socketFailedBase);
    }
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
  bool AsksNameServers = true;  // whether the configured order has "dns" in it
};

Endpoints EndpointsOf(const ares_addrinfo* result, std::uint16_t port) {
  Endpoints endpoints;
  for (const ares_addrinfo_node* node = result->nodes; node != nullptr; node = node->ai_next) {
    asio::ip::address address;
    if (node->ai_family == AF_INET && node->ai_addrlen >= sizeof(sockaddr_in)) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(node->ai_addr);
      address = asio::ip::address_v4(ntohl(in->sin_addr.s_addr));
    } else if (node->ai_family == AF_INET6 && node->ai_addrlen >= sizeof(sockaddr_in6)) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(node->ai_addr);
      asio::ip::address_v6::bytes_type bytes;
      std::memcpy(bytes.data(), in6->sin6_addr.s6_addr, bytes.size());
      address = asio::ip::address_v6(bytes, in6->sin6_scope_id);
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

// The library ends a lookup whose sockets it could not open as if the servers refused it. A
// socket that cannot be opened now either tells the cause: the process or the system is out
// of descriptors (EMFILE, ENFILE). Nothing else runs between, so the answer holds.
int WithDescriptorCause(int status) {
  if (status != ARES_ECONNREFUSED) return status;
  const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe >= 0) {
    ::close(probe);
    return status;
  }
  return errno == EMFILE || errno == ENFILE ? socketFailedBase + errno : status;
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
    // when the order names none to ask.
    if (status == ARES_ECONNREFUSED && !lookup->AsksNameServers) status = ARES_ENOTFOUND;
    status = WithDescriptorCause(status);
    lookup->Done(error_code(status, LookupCategory()), std::move(endpoints));
  } catch (...) {
    // Nothing may unwind through the library's C frames; the wait ends at its deadline.
  }
}

// The library's lookup order ("f" the hosts file, "b" the name servers) from the first
// `hosts:` line of nsswitch.conf: its "files" and "dns" entries in order, other modules and
// the [STATUS=action] items skipped. Without such a line or file: the hosts file, then DNS.
std::string LookupOrder(std::string_view text) {
  std::string order;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    line = line.substr(0, std::min(line.find('#'), line.size()));
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line.substr(start, 6) != "hosts:") continue;
    line.remove_prefix(start + 6);
    bool inAction = false;
    for (std::size_t at = 0; at < line.size();) {
      if (line[at] == ' ' || line[at] == '\t') {
        ++at;
        continue;
      }
      std::size_t stop = line.find_first_of(" \t", at);
      stop = std::min(stop, line.size());
      const std::string_view word = line.substr(at, stop - at);
      at = stop;
      if (word.starts_with('[')) inAction = true;
      if (inAction) {
        inAction = !word.ends_with(']');
        continue;
      }
      const char letter = word == "files" ? 'f' : word == "dns" ? 'b' : '\0';
      if (letter != '\0' && order.find(letter) == std::string::npos) order.push_back(letter);
    }
    return order.empty() ? "fb" : order;
  }
  return "fb";
}

}  // namespace

const boost::system::error_category& LookupCategory() {
  static const LookupErrors category;
  return category;
}

// One socket of the library, watched by the event loop for what the library wants.
struct Resolver::Watch {
  Watch(asio::io_context& io, int fd) : Fd(fd), Descriptor(io) {
    error_code ec;
    Descriptor.assign(fd, ec);
    Assigned = !ec;
  }
  int Fd;
  asio::posix::stream_descriptor Descriptor;  // never closes Fd: the library does
  bool Assigned = false;
  bool Read = false, Write = false;       // what the library wants to hear of
  bool Reading = false, Writing = false;  // a wait is pending
  bool Closed = false;                    // the library is done with the socket
};

void Resolver::ChannelDeleter::operator()(ares_channeldata* channel) const {
  ares_destroy(channel);
}

Resolver::Resolver(asio::io_context& io) : io_(io), timer_(io) {
  // Process-wide set-up of the library; on this platform it has nothing that can fail.
  static const int initialised = ares_library_init(ARES_LIB_INIT_ALL);
  (void)initialised;
}

Resolver::~Resolver() {
  channel_.reset();  // ends the lookups in flight and closes the library's sockets
  absolute_.reset();
  for (auto& [fd, watch] : watches_) {
    watch->Closed = true;
    watch->Descriptor.release();
  }
  watches_.clear();
  // The timer cancels its wait as it is destroyed; its cancel() may throw, which a destructor
  // must not.
}

void Resolver::AsyncResolve(const std::string& host, std::uint16_t port, Handler done) {
  // A NUL would cut the name short and look up another one.
  if (host.find('\0') != std::string::npos) {
    done(error_code(ARES_EBADNAME, LookupCategory()), {});
    return;
  }
  if (!channel_) {
    if (const int status = MakeChannels(); status != ARES_SUCCESS) {
      done(error_code(status, LookupCategory()), {});
      return;
    }
  }
  // An absolute name is looked up without its dot on the channel without search domains, so
  // that the hosts file knows it and no search domain is appended.
  const bool absolute = IsAbsoluteName(host);
  const std::string name(WithoutTrailingDot(host));
  auto lookup = std::make_unique<Lookup>(Lookup{std::move(done), port, asksNameServers_});
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // No service: the port is ours to set, and no services database is consulted.
  ares_getaddrinfo(absolute ? absolute_.get() : channel_.get(), name.c_str(), nullptr, &hints,
                   &OnAddresses, lookup.release());
  ScheduleTimeout();
}

// Reads the configuration the library is allowed to read and makes both channels. The library
// opens its files with plain blocking reads, so each is checked first: an unusable resolv.conf
// or hosts file is replaced by none at all, and nsswitch.conf is read here and its order given
// as ARES_OPT_LOOKUPS, which keeps the library away from it (and from host.conf and svc.conf).
int Resolver::MakeChannels() {
#if ARES_VERSION >= 0x011a00
  // These versions read nsswitch.conf, netsvc.conf and svc.conf whatever the options say.
  for (const char* path : {"/etc/nsswitch.conf", "/etc/netsvc.conf", "/etc/svc.conf"}) {
    if (sys::IsUnusableFile(path, maxSystemFileBytes)) return ARES_EFILE;
  }
#endif
  // Opened without blocking and never read past the bound; a file beyond it counts as missing.
  const std::optional<sys::FileStart> nsswitch =
      sys::ReadRegularFile(AT_FDCWD, "/etc/nsswitch.conf", maxSystemFileBytes);
  std::string lookups =
      LookupOrder(nsswitch && nsswitch->Whole ? std::string_view(nsswitch->Bytes) : "");
  ares_options options{};
  int mask = ARES_OPT_SOCK_STATE_CB | ARES_OPT_LOOKUPS;
  options.sock_state_cb = &Resolver::OnSocketState;
  options.sock_state_cb_data = this;
  char noFile[] = "";  // a path that names no file: the library reads as if it were missing
  if (sys::IsUnusableFile("/etc/resolv.conf", maxSystemFileBytes)) {
    options.resolvconf_path = noFile;
    mask |= ARES_OPT_RESOLVCONF;
  }
  if (sys::IsUnusableFile("/etc/hosts", maxSystemFileBytes)) {
#ifdef ARES_OPT_HOSTS_FILE
    options.hosts_path = noFile;
    mask |= ARES_OPT_HOSTS_FILE;
#else
    // No way to name another hosts file: the hosts file drops out of the order.
    std::erase(lookups, 'f');
#endif
  }
  options.lookups = lookups.data();
  asksNameServers_ = lookups.find('b') != std::string::npos;
  ares_channel channel = nullptr;
  int status = ares_init_options(&channel, &options, mask);
  if (status != ARES_SUCCESS) return status;
  channel_.reset(channel);
  options.ndomains = 0;
  options.domains = nullptr;
  status = ares_init_options(&channel, &options, mask | ARES_OPT_DOMAINS);
  if (status != ARES_SUCCESS) {
    channel_.reset();
    return status;
  }
  absolute_.reset(channel);
  return ARES_SUCCESS;
}

void Resolver::Cancel() {
  if (!channel_) return;
  ares_cancel(channel_.get());
  ares_cancel(absolute_.get());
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
    if (found == resolver->watches_.end())
      found = resolver->watches_.emplace(fd, std::make_shared<Watch>(resolver->io_, fd)).first;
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
  using Wait = asio::posix::descriptor_base::wait_type;
  if (watch->Read && !watch->Reading) {
    watch->Reading = true;
    watch->Descriptor.async_wait(Wait::wait_read, [this, watch](const error_code& ec) {
      watch->Reading = false;
      if (watch->Closed || ec == asio::error::operation_aborted) return;
      Process(watch->Fd, ARES_SOCKET_BAD);
      if (!ec) Arm(watch);
    });
  }
  if (watch->Write && !watch->Writing) {
    watch->Writing = true;
    watch->Descriptor.async_wait(Wait::wait_write, [this, watch](const error_code& ec) {
      watch->Writing = false;
      if (watch->Closed || ec == asio::error::operation_aborted) return;
      Process(ARES_SOCKET_BAD, watch->Fd);
      if (!ec) Arm(watch);
    });
  }
}

void Resolver::Process(int readFd, int writeFd) {
  // Each channel handles the sockets it owns and passes over the others.
  ares_process_fd(channel_.get(), readFd, writeFd);
  ares_process_fd(absolute_.get(), readFd, writeFd);
  ScheduleTimeout();
}

// Wakes the library when its next query times out (to retry or give up).
void Resolver::ScheduleTimeout() {
  ++timerGeneration_;
  timeval room{};
  timeval absoluteRoom{};
  timeval* next = channel_ ? ares_timeout(channel_.get(), nullptr, &room) : nullptr;
  if (absolute_) next = ares_timeout(absolute_.get(), next, &absoluteRoom);  // the sooner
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

}  // namespace tallimo::net

// The connection (net/): host names looked up in-process from the system's resolver configuration,
// driven by the transport's event loop: no resolver thread, no NSS module, cancellable at any
// moment.
#ifndef TALLIMO_NET_RESOLVER_HPP_
#define TALLIMO_NET_RESOLVER_HPP_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>

struct ares_channeldata;

namespace tallimo::net {

using Endpoints = std::vector<boost::asio::ip::tcp::endpoint>;

// The largest resolver file read: far above any real hosts or resolv.conf.
inline constexpr std::size_t maxSystemFileBytes = 1 << 20;

// The error category of failed lookups; its messages are the causes shown after "lookup <host>: ".
[[nodiscard]] const boost::system::error_category& LookupCategory();

// Looks names up as the system's configuration says: /etc/hosts, the name servers, search
// domains and options of /etc/resolv.conf, and the order of the `hosts:` line of
// /etc/nsswitch.conf (only its "files" and "dns" entries mean anything here). The configuration
// is read once, at the first lookup; a file that is not a regular file of at most
// maxSystemFileBytes (a FIFO, a device) counts as missing and is never opened for reading by
// the library. A name with a trailing dot is absolute: no search domain is tried for it, and
// the hosts file is searched for it without the dot. Used by one thread at a time, the event
// loop's.
class Resolver {
 public:
  // Called with the addresses, IPv4 and IPv6, in the order of preference of RFC 6724, or with
  // a failure of LookupCategory().
  using Handler = std::function<void(const boost::system::error_code& ec, Endpoints endpoints)>;

  explicit Resolver(boost::asio::io_context& io);
  ~Resolver();
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  // Starts looking up `host`; each address comes with `port`. `done` runs on the event loop,
  // or before this returns when the answer is at hand (a name from the hosts file).
  void AsyncResolve(const std::string& host, std::uint16_t port, Handler done);

  // Ends every lookup in flight; their handlers run at once with a cancellation.
  void Cancel();

 private:
  struct Watch;
  static void OnSocketState(void* self, int fd, int readable, int writable);
  int MakeChannels();
  void Arm(const std::shared_ptr<Watch>& watch);
  void Process(int readFd, int writeFd);
  void ScheduleTimeout();

  boost::asio::io_context& io_;
  boost::asio::steady_timer timer_;
  unsigned timerGeneration_ = 0;
  struct ChannelDeleter {
    void operator()(ares_channeldata* channel) const;
  };
  std::unique_ptr<ares_channeldata, ChannelDeleter> channel_;   // made at the first lookup
  std::unique_ptr<ares_channeldata, ChannelDeleter> absolute_;  // the same without search domains
  bool asksNameServers_ = true;  // whether the configured order asks name servers at all
  std::map<int, std::shared_ptr<Watch>> watches_;  // the library's sockets, by descriptor
};

}  // namespace tallimo::net

#endif  // TALLIMO_NET_RESOLVER_HPP_

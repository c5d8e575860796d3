/*
 * Answers DNS queries on one UDP socket from a worker thread. The constructor binds the socket,
 * opens a stop pipe and then starts Serve, which waits on both and passes each datagram to Answer;
 * the destructor writes to the pipe, joins the worker and closes the descriptors. Zone, Socket,
 * Stop and Port are set before the thread starts and stay unchanged while it runs, so they need no
 * lock. Questions is shared between threads and is guarded by Mutex.
 */
#include "support/dns_responder.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tallimo::test_support {
namespace {

constexpr std::uint16_t typeA = 1;
constexpr std::uint16_t typeAaaa = 28;
constexpr int rcodeNameError = 3;

// DNS numbers are big-endian: the bytes 00 1c give 28. The caller must have checked that two bytes
// are there.
std::uint16_t Read16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

void Put16(std::string& out, unsigned value) {
  out += static_cast<char>(value >> 8 & 0xff);
  out += static_cast<char>(value & 0xff);
}

std::string TypeName(std::uint16_t type) {
  if (type == typeA) return "A";
  if (type == typeAaaa) return "AAAA";
  return std::to_string(type);
}

// The address of `text` in network order when it is of the family of `type`, else empty.
std::string AddressBytes(const std::string& text, std::uint16_t type) {
  unsigned char bytes[16];
  // inet_pton returns 1 just for valid text of the family asked for, so an IPv4 address yields
  // nothing for an AAAA question.
  if (type == typeA && ::inet_pton(AF_INET, text.c_str(), bytes) == 1)
    return std::string(reinterpret_cast<char*>(bytes), 4);
  if (type == typeAaaa && ::inet_pton(AF_INET6, text.c_str(), bytes) == 1)
    return std::string(reinterpret_cast<char*>(bytes), 16);
  return {};
}

}  // namespace

struct DnsResponder::State {
  DnsZone Zone;
  int Socket = -1;
  int Stop[2] = {-1, -1};
  std::uint16_t Port = 0;
  mutable std::mutex Mutex;
  std::vector<std::string> Questions;
  std::thread Worker;

  // The answer to `query`, or nothing for a query to ignore.
  std::string Answer(const unsigned char* query, std::size_t size) {
    // The header takes 12 bytes, and the count of questions at offset 4 must be 1.
    if (size < 12 || Read16(query + 4) != 1) return {};
    std::size_t at = 12;
    std::string name;
    while (at < size && query[at] != 0) {
      // A name is a run of labels, each a length byte and its characters, ended by a zero byte: 5
      // rates 4 test 0 becomes rates.test.
      const std::size_t length = query[at];
      // 63 is the longest label; larger values include compression pointers, which are not
      // followed here.
      if (length > 63 || at + 1 + length > size) return {};
      if (!name.empty()) name += '.';
      for (std::size_t i = 0; i < length; ++i)
        name += static_cast<char>(std::tolower(query[at + 1 + i]));
      at += 1 + length;
    }
    // Room for the zero byte, the type and the class, 1 + 2 + 2. A name that ran to the end
    // without its zero byte also stops here.
    if (at + 5 > size) return {};
    const std::uint16_t type = Read16(query + at + 1);
    const std::size_t questionEnd = at + 5;
    {
      // Recorded before the zone is consulted, so questions about silent and unknown names are
      // listed too.
      std::lock_guard lock(Mutex);
      Questions.push_back(name + " " + TypeName(type));
    }

    int rcode = rcodeNameError;
    std::vector<std::string> records;
    if (auto found = Zone.find(name); found != Zone.end()) {
      if (found->second.Silent) return {};
      rcode = found->second.Rcode;
      for (const std::string& address : found->second.Addresses) {
        if (std::string bytes = AddressBytes(address, type); !bytes.empty())
          records.push_back(std::move(bytes));
      }
    }
    std::string out(reinterpret_cast<const char*>(query), 2);  // the query's id
    out += static_cast<char>(0x84 | (query[2] & 0x01));        // answer, authoritative, RD kept
    out += static_cast<char>(0x80 | rcode);                    // recursion available
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(records.size()));
    Put16(out, 0);
    Put16(out, 0);
    out.append(reinterpret_cast<const char*>(query) + 12, questionEnd - 12);
    for (const std::string& bytes : records) {
      // A compression pointer: the top two bits mark it, and the rest is offset 12, where the
      // question starts.
      Put16(out, 0xc00c);  // the name of the question
      Put16(out, type);
      Put16(out, 1);  // class IN
      // High half of the 32-bit time to live; the low half follows.
      Put16(out, 0);
      Put16(out, 60);  // time to live
      Put16(out, static_cast<unsigned>(bytes.size()));
      out += bytes;
    }
    return out;
  }

  void Serve() {
    unsigned char buffer[4096];
    for (;;) {
      pollfd fds[2] = {{Socket, POLLIN, 0}, {Stop[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Tested before the socket, so a steady flow of queries cannot delay the stop.
      if (fds[1].revents != 0) return;
      sockaddr_storage peer{};
      socklen_t peerLength = sizeof peer;
      const ssize_t n = ::recvfrom(Socket, buffer, sizeof buffer, 0,
                                   reinterpret_cast<sockaddr*>(&peer), &peerLength);
      // An empty datagram or a failed receive must not end the server.
      if (n <= 0) continue;
      const std::string answer = Answer(buffer, static_cast<std::size_t>(n));
      if (!answer.empty()) {
        ::sendto(Socket, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&peer),
                 peerLength);
      }
    }
  }
};

DnsResponder::DnsResponder(DnsZone zone, const std::string& address, std::uint16_t port)
    : state_(std::make_shared<State>()) {
  state_->Zone = std::move(zone);
  sockaddr_storage local{};
  socklen_t length = 0;
  auto* in4 = reinterpret_cast<sockaddr_in*>(&local);
  auto* in6 = reinterpret_cast<sockaddr_in6*>(&local);
  if (::inet_pton(AF_INET, address.c_str(), &in4->sin_addr) == 1) {
    in4->sin_family = AF_INET;
    in4->sin_port = htons(port);
    length = sizeof *in4;
  } else if (::inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr) == 1) {
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    length = sizeof *in6;
  } else {
    throw std::invalid_argument("DnsResponder: not an address: " + address);
  }
  state_->Socket = ::socket(local.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // getsockname overwrites local with the bound address, which turns a requested port 0 into the
  // real one read below.
  if (state_->Socket < 0 ||
      ::bind(state_->Socket, reinterpret_cast<sockaddr*>(&local), length) != 0 ||
      ::getsockname(state_->Socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
      ::pipe2(state_->Stop, O_CLOEXEC) != 0) {
    // Taken before close, which may change errno. The socket is closed by hand because no
    // destructor runs when a constructor throws.
    const std::string why = std::strerror(errno);
    if (state_->Socket >= 0) ::close(state_->Socket);
    throw std::runtime_error("DnsResponder: cannot listen on " + address + ": " + why);
  }
  state_->Port = ntohs(local.ss_family == AF_INET ? in4->sin_port : in6->sin6_port);
  // Started last, when the state it reads is complete. The raw pointer stays valid because the
  // destructor joins before state_ is released.
  state_->Worker = std::thread([state = state_.get()] { state->Serve(); });
}

DnsResponder::~DnsResponder() {
  const char stop = 1;
  (void)!::write(state_->Stop[1], &stop, 1);
  state_->Worker.join();
  ::close(state_->Socket);
  ::close(state_->Stop[0]);
  ::close(state_->Stop[1]);
}

std::uint16_t DnsResponder::Port() const { return state_->Port; }

std::vector<std::string> DnsResponder::Questions() const {
  std::lock_guard lock(state_->Mutex);
  return state_->Questions;
}

}  // namespace tallimo::test_support

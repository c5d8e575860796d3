// A small DNS server over UDP for resolver tests: it answers A and AAAA questions from a zone
// given in advance, and records the questions it was asked.
#ifndef TALLIMO_TESTS_SUPPORT_DNS_RESPONDER_HPP_
#define TALLIMO_TESTS_SUPPORT_DNS_RESPONDER_HPP_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tallimo::test_support {

// What the responder does for one name.
struct DnsName {
  std::vector<std::string> Addresses;  // IPv4 and IPv6 addresses as text, answered by type
  int Rcode = 0;                       // the answer's response code: 2 SERVFAIL, 5 REFUSED, ...
  bool Silent = false;                 // questions about the name are never answered
};

// Names in lower case without the final dot. A name not in the zone gets NXDOMAIN; a name in
// it without an address of the type asked for gets an empty answer.
using DnsZone = std::map<std::string, DnsName>;

class DnsResponder {
 public:
  // Listens on `address` (IPv4 or IPv6 text) and `port`, 0 for a free one.
  explicit DnsResponder(DnsZone zone, const std::string& address = "127.0.0.1",
                        std::uint16_t port = 0);
  ~DnsResponder();
  DnsResponder(const DnsResponder&) = delete;
  DnsResponder& operator=(const DnsResponder&) = delete;

  [[nodiscard]] std::uint16_t Port() const;
  // The questions received so far, as "<name> <type>" ("rates.test AAAA"), in order.
  [[nodiscard]] std::vector<std::string> Questions() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tallimo::test_support

#endif  // TALLIMO_TESTS_SUPPORT_DNS_RESPONDER_HPP_

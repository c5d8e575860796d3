// Code run in a child process with a network and a mount namespace of its own: only the
// loopback interface, up; optionally packets to ::1 dropped; optionally an /etc of the test's
// own. Everything vanishes with the child, and the machine's own files are never touched.
#ifndef TALLIMO_TESTS_SUPPORT_ISOLATED_NETWORK_HPP_
#define TALLIMO_TESTS_SUPPORT_ISOLATED_NETWORK_HPP_

#include <functional>
#include <map>
#include <string>

namespace tallimo::test_support {

struct Isolation {
  // When not empty, /etc is an empty file system holding only these files (name, contents),
  // such as "hosts", "resolv.conf" and "nsswitch.conf".
  std::map<std::string, std::string> EtcFiles;
  // Every packet sent to ::1 is dropped without an answer (nftables), so that a connection to
  // it hangs, as behind a broken IPv6 route.
  bool DropIpv6Loopback = false;
};

struct IsolatedRun {
  bool Made = false;   // whether the namespaces could be made and set up
  std::string WhyNot;  // if not, why
  int Status = -1;     // the exit status of the child: what `body` returned, or -1
};

// Forks; the child enters the namespaces, sets them up as `isolation` says, runs `body` and
// exits with its result without running exit handlers. Needs root (CAP_SYS_ADMIN and
// CAP_NET_ADMIN).
IsolatedRun RunIsolated(const Isolation& isolation, const std::function<int()>& body);

}  // namespace tallimo::test_support

#endif  // TALLIMO_TESTS_SUPPORT_ISOLATED_NETWORK_HPP_

/*
 * Runs a function in a forked child that has its own network and mount namespaces, and returns how
 * it ended. RunIsolated forks; the child calls SetUp and then the body, while the parent reads a
 * pipe and waits. Text on that pipe means setup failed and says why, whereas end of file without
 * text means the body was reached. The setup helpers return false and fill in why on failure.
 */
#include "support/isolated_network.hpp"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tallimo::test_support {
namespace {

// The exit status of a child that could not set up its namespaces.
constexpr int setupFailed = 77;

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// A new network namespace starts with its loopback down. The socket is just a handle for the ioctl
// calls; the flags are read first so that IFF_UP is added to those already set.
bool BringLoopbackUp(std::string& why) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  if (!up) why = Errno("cannot bring the loopback interface up");
  if (fd >= 0) ::close(fd);
  return up;
}

bool DropIpv6Loopback(std::string& why) {
  // The namespace's rule set starts empty and goes with it.
  FILE* nft = ::popen(
      "nft 'add table ip6 tallimo_test; "
      "add chain ip6 tallimo_test out { type filter hook output priority 0; }; "
      "add rule ip6 tallimo_test out ip6 daddr ::1 drop' 2>&1",
      "r");
  if (nft == nullptr) {
    why = Errno("cannot run nft");
    return false;
  }
  std::string output;
  char buffer[256];
  // Read to the end before pclose, so that nft's messages, with stderr joined in, are available
  // for the error.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, nft)) > 0;)
    output.append(buffer, n);
  const int status = ::pclose(nft);
  if (status != 0) {
    why = "cannot drop packets to ::1 with nft (exit status " + std::to_string(status) +
          "): " + output;
    return false;
  }
  return true;
}

// The fresh tmpfs hides the machine's /etc within this mount namespace, leaving just the given
// files visible. A short write counts as a failure.
bool MakeEtc(const std::map<std::string, std::string>& files, std::string& why) {
  if (::mount("tmpfs", "/etc", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
    why = Errno("cannot mount a file system on /etc");
    return false;
  }
  for (const auto& [name, contents] : files) {
    const std::string path = "/etc/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, contents.data(), contents.size()) ==
                                        static_cast<ssize_t>(contents.size());
    if (fd >= 0) ::close(fd);
    if (!written) {
      why = Errno("cannot write " + path);
      return false;
    }
  }
  return true;
}

// The namespaces come first, because the later steps would otherwise change the machine itself.
bool SetUp(const Isolation& isolation, std::string& why) {
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
    why = Errno("cannot make network and mount namespaces (root is needed)");
    return false;
  }
  // Mounts made here must not reach the machine's own mount namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why = Errno("cannot make the mounts private");
    return false;
  }
  if (!BringLoopbackUp(why)) return false;
  if (isolation.DropIpv6Loopback && !DropIpv6Loopback(why)) return false;
  // Last: the tools above may need the machine's /etc.
  return isolation.EtcFiles.empty() || MakeEtc(isolation.EtcFiles, why);
}

}  // namespace

IsolatedRun RunIsolated(const Isolation& isolation, const std::function<int()>& body) {
  IsolatedRun run;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    run.WhyNot = Errno("pipe");
    return run;
  }
  std::fflush(nullptr);  // nothing buffered may be written twice
  const pid_t pid = ::fork();
  if (pid < 0) {
    run.WhyNot = Errno("fork");
    ::close(report[0]);
    ::close(report[1]);
    return run;
  }
  if (pid == 0) {
    ::close(report[0]);
    // The child leaves through _exit, so exit handlers and static destructors inherited from the
    // parent do not run twice. That skips flushing stdio too, hence the fflush after the body.
    std::string why;
    if (!SetUp(isolation, why)) {
      (void)!::write(report[1], why.data(), why.size());
      ::_exit(setupFailed);
    }
    ::close(report[1]);
    const int status = body();
    std::fflush(nullptr);
    ::_exit(status);
  }
  ::close(report[1]);
  char buffer[1024];
  // Ends when the child closes its write end, which happens before the body starts. An interrupted
  // read is retried.
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) run.WhyNot.append(buffer, static_cast<std::size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  ::close(report[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  // Decided by the pipe text and not by the exit status, so a body may itself return 77. The
  // signal message is added afterwards and leaves Made true.
  run.Made = run.WhyNot.empty();
  if (run.Made && WIFEXITED(status)) run.Status = WEXITSTATUS(status);
  if (run.Made && WIFSIGNALED(status))
    run.WhyNot = "the isolated child ended by signal " + std::to_string(WTERMSIG(status));
  return run;
}

}  // namespace tallimo::test_support

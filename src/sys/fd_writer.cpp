#include "sys/fd_writer.hpp"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace tallimo::sys {
namespace {

// Waits until `fd` takes more bytes, or reports why it never will by the next write.
// False when even the wait fails.
bool AwaitRoom(int fd) {
  pollfd wanted{fd, POLLOUT, 0};
  for (;;) {
    if (::poll(&wanted, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

void FdWriter::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && AwaitRoom(fd_)) continue;
      // EPIPE only arrives here when SIGPIPE is blocked or ignored; it is a failure too.
      failed_ = true;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace tallimo::sys

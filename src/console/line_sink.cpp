#include "console/line_sink.hpp"

#include <cerrno>

#include <unistd.h>

namespace tallimo::console {

void FdSink::WriteLine(std::string_view line) {
  while (!line.empty()) {
    const ssize_t written = ::write(fd_, line.data(), line.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // EPIPE only arrives here when SIGPIPE is blocked or ignored; it is a failure too.
      failed_ = true;
      return;
    }
    line.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace tallimo::console

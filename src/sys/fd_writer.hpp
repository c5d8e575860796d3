// The platform floor (sys/): writing bytes to a file descriptor so that none is lost and a
// failure is remembered rather than reported at each call.
#ifndef TALLIMO_SYS_FD_WRITER_HPP_
#define TALLIMO_SYS_FD_WRITER_HPP_

#include <string_view>

namespace tallimo::sys {

// Writes each piece handed to Write with a single write(2), finishing a short write with
// further writes. A descriptor in non-blocking mode that has no room (EAGAIN) is waited for
// with poll(2) until it takes more, so no byte is lost. A write to a closed pipe raises
// SIGPIPE as usual; any other failed write is remembered and writing goes on.
class FdWriter {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  // Writes all of `bytes`, or stops at the first failure and remembers it.
  void Write(std::string_view bytes);
  // True once any write has failed.
  [[nodiscard]] bool Failed() const { return failed_; }

 private:
  int fd_;
  bool failed_ = false;
};

}  // namespace tallimo::sys

#endif  // TALLIMO_SYS_FD_WRITER_HPP_

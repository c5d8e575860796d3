// The program's output (console/): the line sink of a file descriptor, through which the
// program's outputs reach standard output and standard error. The one join of the table's
// output interface and the platform's writer, so that neither needs to know the other.
#ifndef TALLIMO_CONSOLE_FD_SINK_HPP_
#define TALLIMO_CONSOLE_FD_SINK_HPP_

#include <string_view>

#include "sys/fd_writer.hpp"
#include "table/line_sink.hpp"

namespace tallimo::console {

// Writes each line, or each piece of a longer one, as sys::FdWriter does: one write(2) each,
// short writes finished, a full non-blocking descriptor waited for, failures remembered.
class FdSink final : public table::LineSink {
 public:
  explicit FdSink(int fd) : writer_(fd) {}
  void WriteLine(std::string_view line) override { writer_.Write(line); }
  void WritePart(std::string_view part) override { writer_.Write(part); }
  // True once any write has failed.
  [[nodiscard]] bool Failed() const { return writer_.Failed(); }

 private:
  sys::FdWriter writer_;
};

}  // namespace tallimo::console

#endif  // TALLIMO_CONSOLE_FD_SINK_HPP_

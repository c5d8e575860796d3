// Destinations for output lines: each line reaches its file descriptor by one write.
#ifndef TALLIMO_CONSOLE_LINE_SINK_HPP_
#define TALLIMO_CONSOLE_LINE_SINK_HPP_

#include <string>
#include <string_view>

namespace tallimo::console {

// Receives whole lines, each with its line end. Abstract so tests can capture output.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // Writes `line` (its line end included) as one unit. Errors are not reported here.
  virtual void WriteLine(std::string_view line) = 0;
};

// Writes each line to a file descriptor with a single write(2), finishing a short write
// with further writes. A write to a closed pipe raises SIGPIPE as usual; any other failed
// write is remembered and printing goes on.
class FdSink final : public LineSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void WriteLine(std::string_view line) override;
  // True once any write has failed.
  [[nodiscard]] bool Failed() const { return failed_; }

 private:
  int fd_;
  bool failed_ = false;
};

// Keeps everything written, for tests and for building output in memory.
class StringSink final : public LineSink {
 public:
  void WriteLine(std::string_view line) override {
    text_.append(line);
    ++lines_;
  }
  [[nodiscard]] const std::string& Text() const { return text_; }
  // Number of WriteLine calls so far.
  [[nodiscard]] std::size_t Lines() const { return lines_; }

 private:
  std::string text_;
  std::size_t lines_ = 0;
};

// Discards everything; for benchmarks.
class NullSink final : public LineSink {
 public:
  void WriteLine(std::string_view line) override { bytes_ += line.size(); }
  [[nodiscard]] std::size_t Bytes() const { return bytes_; }

 private:
  std::size_t bytes_ = 0;
};

}  // namespace tallimo::console

#endif  // TALLIMO_CONSOLE_LINE_SINK_HPP_

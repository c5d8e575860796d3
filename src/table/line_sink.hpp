// The table renderer (table/): its output interface, a destination for lines each handed over
// whole, with the sinks that keep or discard them. Writing to a descriptor is the platform's
// (sys/FdWriter), joined to this interface in console/fd_sink.hpp.
#ifndef TALLIMO_TABLE_LINE_SINK_HPP_
#define TALLIMO_TABLE_LINE_SINK_HPP_

#include <cstddef>
#include <string>
#include <string_view>

namespace tallimo::table {

// Receives whole lines, each with its line end. Abstract so tests can capture output.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // Writes `line` (its line end included) as one unit. Errors are not reported here.
  virtual void WriteLine(std::string_view line) = 0;
  // Writes the beginning or a further piece of a line too long to be built whole; the line
  // goes on in the next call, and its last piece comes by WriteLine.
  virtual void WritePart(std::string_view part) = 0;
};

// Keeps everything written, for tests and for building output in memory.
class StringSink final : public LineSink {
 public:
  void WriteLine(std::string_view line) override {
    text_.append(line);
    ++lines_;
  }
  void WritePart(std::string_view part) override { text_.append(part); }
  [[nodiscard]] const std::string& Text() const { return text_; }
  // Number of WriteLine calls so far, that is of lines.
  [[nodiscard]] std::size_t Lines() const { return lines_; }

 private:
  std::string text_;
  std::size_t lines_ = 0;
};

// Discards everything; for benchmarks.
class NullSink final : public LineSink {
 public:
  void WriteLine(std::string_view line) override { bytes_ += line.size(); }
  void WritePart(std::string_view part) override { bytes_ += part.size(); }
  [[nodiscard]] std::size_t Bytes() const { return bytes_; }

 private:
  std::size_t bytes_ = 0;
};

}  // namespace tallimo::table

#endif  // TALLIMO_TABLE_LINE_SINK_HPP_

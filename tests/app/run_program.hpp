// Runs a program as a child process and collects what it wrote and how it ended.
#ifndef TALLIMO_TESTS_APP_RUN_PROGRAM_HPP_
#define TALLIMO_TESTS_APP_RUN_PROGRAM_HPP_

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallimo::test_support {

struct ProgramRun {
  std::string Out;
  std::string Err;
  int ExitStatus = -1;  // -1 when ended by a signal
  int Signal = 0;       // the signal that ended it, or 0
  long PeakRssKiB = 0;  // its largest resident set, in KiB (of the emulator, when there is one)
};

struct ProgramOptions {
  // Environment changes: a value sets the variable, nullopt removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> Environment;
  // Where standard output goes instead of a pipe that is read: a path to open for writing.
  std::optional<std::string> StdoutPath;
  // Standard output is a pipe whose reading end is closed before the program starts.
  bool StdoutClosedPipe = false;
  // How the program receives SIGPIPE from its parent: both an ignored action and a blocked
  // signal survive exec.
  enum class Sigpipe { Default, Ignored, Blocked };
  Sigpipe SigpipeAtStart = Sigpipe::Default;
  // A limit on the program's address space, as `ulimit -v` sets it.
  std::optional<std::size_t> AddressSpaceBytes;
  // Standard output is a pipe in non-blocking mode, as a parent may leave it, of one page.
  bool StdoutNonBlocking = false;
  // How long the pipe of standard output is left alone after each read of at most 64 KiB:
  // a slow reader that lets it fill.
  std::chrono::microseconds ReadPause{0};
  // When set, receives standard output as it arrives instead of Out, for outputs too large
  // to keep.
  std::function<void(std::string_view)> OutReader;
  // Standard input: a descriptor the child gets as fd 0, or the test's own.
  std::optional<int> StdinFd;
  // The working directory of the child, or the test's own.
  std::optional<std::string> WorkingDirectory;
  // A child still running after this long is killed (Signal then says SIGKILL).
  std::chrono::seconds TimeLimit{120};
  // A limit on the program's open descriptors, as `ulimit -n` sets it.
  std::optional<unsigned> OpenFiles;
};

// The emulator that runs the programs of a cross build, or empty.
std::string EmulatorPath();

// Starts `path` with exactly `argv` (which may be empty, without even a program name).
ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& argv,
                      const ProgramOptions& options = {});

}  // namespace tallimo::test_support

#endif  // TALLIMO_TESTS_APP_RUN_PROGRAM_HPP_

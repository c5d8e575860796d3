/*
 * Runs a child program with a prepared argument list, environment, limits and descriptors,
 * collects its output until the streams close, then reaps it. The parent builds all strings and
 * pointer arrays before fork, so between fork and exec the child does little but make system
 * calls. The parent polls both pipes together, so neither can fill and block the child while the
 * other is awaited. It must close its own copies of the write ends before it reads, or end of file
 * would never arrive.
 */
#include "run_program.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tallimo::test_support {
namespace {

// Collects both streams until both are closed; past `deadline` the child is killed.
void Drain(int fdOut, int fdErr, ProgramRun& run, const ProgramOptions& options, pid_t pid) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + options.TimeLimit;
  // poll skips an entry with a negative descriptor, so standard output sent to a file (fdOut is
  // -1) needs no case of its own.
  pollfd fds[2] = {{fdOut, POLLIN, 0}, {fdErr, POLLIN, 0}};
  int open = (fdOut >= 0) + (fdErr >= 0);
  std::vector<char> buffer(65536);
  bool killed = false;
  while (open > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // After the kill the loop goes on, to collect what the pipes still hold; `killed` keeps the
    // signal from being sent twice and lets poll wait without a limit.
    if (left <= 0 && !killed) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    // The wait is cut to one second, so the count fits an int: with 120000 ms left it sleeps at
    // most 1000 ms, then works out the rest anew.
    if (::poll(fds, 2, killed ? -1 : static_cast<int>(std::min<long long>(left, 1000))) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, a bare hang-up too: the read then returns 0 and the stream is
      // closed below.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        const std::string_view data(buffer.data(), static_cast<std::size_t>(n));
        if (i == 1) {
          run.Err.append(data);
        } else if (options.OutReader) {
          options.OutReader(data);
        } else {
          run.Out.append(data);
        }
        if (i == 0 && options.ReadPause.count() > 0) ::usleep(options.ReadPause.count());
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

std::string EmulatorPath() {
#ifdef TALLIMO_TEST_EMULATOR
  return TALLIMO_TEST_EMULATOR;
#else
  return "";
#endif
}

ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& argv,
                      const ProgramOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const auto& [name, value] : options.Environment) {
    // The "=" keeps a change to PATH from removing PATHS=x. Changes apply in list order, so the
    // last one for a name wins.
    std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(name + "="); });
    if (value) env.push_back(name + "=" + *value);
  }
  // These pointers lead into the strings of `env`, which must not change from here until the exec.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // A cross build runs its programs through the user-mode emulator, which sets argv[0].
  std::string program = path;
  std::vector<std::string> args = argv;
  if (!EmulatorPath().empty()) {
    program = EmulatorPath();
    // With path "/p" and argv {"x", "y"} the list becomes emulator, "-0", "x", "/p", "y".
    std::vector<std::string> emulated = {program};
    if (!argv.empty()) emulated.insert(emulated.end(), {"-0", argv.front()});
    emulated.push_back(path);
    if (!argv.empty()) emulated.insert(emulated.end(), argv.begin() + 1, argv.end());
    args = std::move(emulated);
  }
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  int outPipe[2] = {-1, -1};
  int errPipe[2];
  if (::pipe2(errPipe, O_CLOEXEC) != 0) std::abort();
  int stdoutFd = -1;
  if (options.StdoutPath) {
    stdoutFd = ::open(options.StdoutPath->c_str(), O_WRONLY | O_CLOEXEC);
  } else {
    if (::pipe2(outPipe, O_CLOEXEC) != 0) std::abort();
    stdoutFd = outPipe[1];
    // The flag belongs to the write end's open file, which the child shares.
    // The smallest pipe, one page, fills at once.
    if (options.StdoutNonBlocking) {
      ::fcntl(stdoutFd, F_SETFL, O_NONBLOCK);
      ::fcntl(stdoutFd, F_SETPIPE_SZ, 4096);
    }
    if (options.StdoutClosedPipe) {
      ::close(outPipe[0]);
      outPipe[0] = -1;
    }
  }

  const pid_t pid = ::fork();
  if (pid == 0) {
    // The signal mask and ignored actions pass through fork and exec, so the child first undoes
    // whatever the test process had.
    sigset_t pipeSignal;
    ::sigemptyset(&pipeSignal);
    ::sigaddset(&pipeSignal, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &pipeSignal, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    if (options.SigpipeAtStart == ProgramOptions::Sigpipe::Ignored) ::signal(SIGPIPE, SIG_IGN);
    if (options.SigpipeAtStart == ProgramOptions::Sigpipe::Blocked) {
      ::sigprocmask(SIG_BLOCK, &pipeSignal, nullptr);
    }
    // Status 126 marks a failed preparation, 127 a failed exec.
    if (options.AddressSpaceBytes) {
      const rlimit limit{*options.AddressSpaceBytes, *options.AddressSpaceBytes};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    if (options.WorkingDirectory && ::chdir(options.WorkingDirectory->c_str()) != 0) ::_exit(126);
    if (options.StdinFd) ::dup2(*options.StdinFd, STDIN_FILENO);
    ::dup2(stdoutFd, STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    if (options.OpenFiles) {
      // After the dups: only 0, 1 and 2 survive the exec.
      const rlimit limit{*options.OpenFiles, *options.OpenFiles};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
    }
    ::execve(program.c_str(), argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(stdoutFd);
  ::close(errPipe[1]);

  ProgramRun run;
  Drain(outPipe[0], errPipe[0], run, options, pid);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
  run.PeakRssKiB = usage.ru_maxrss;
  if (WIFEXITED(status)) run.ExitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.Signal = WTERMSIG(status);
  return run;
}

}  // namespace tallimo::test_support

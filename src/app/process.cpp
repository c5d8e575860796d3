#include "app/process.hpp"

#include <csignal>
#include <new>
#include <string_view>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "app/dispatch.hpp"
#include "app/logger.hpp"
#include "build_settings.hpp"
#include "console/fd_sink.hpp"
#include "terminal/width_rules.hpp"

namespace tallimo::app {

http::HttpsClient httpsClient;

ProgramSettings CompiledSettings() {
  return {settings::rateEndpoint,
          settings::siteOrigin,
          std::nullopt,
          {settings::aboutWebAddress, settings::aboutQQNumber, settings::aboutMailAddress}};
}

int Main(int argc, char** argv, const ProgramSettings& settings) {
  // Every block of 128 KiB or more gets a mapping of its own, given back when it is freed.
  // Left to itself the C library raises that threshold to the largest block freed so far (up
  // to 32 MiB), and the buffers of a redirect of megabytes, freed, then stayed in the heap
  // next to the next ones: 18 MB of resident set beyond what the run held.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // A closed pipe must end the process by its signal even when the parent ignored it or
  // left it blocked: both survive exec.
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipeSignal, nullptr);

  console::FdSink out(STDOUT_FILENO);
  console::FdSink err(STDERR_FILENO);
  Logger logger(err);
  std::vector<std::string_view> arguments;
  try {
    arguments.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
  } catch (const std::bad_alloc&) {
    logger.PrintWithoutMemory({"out of memory while reading the command line"});
    return exitFailure;
  }
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) arguments.emplace_back(argv[i]);

  terminal::TerminalWidthRules widthRules;
  LiveJobs jobs(settings, httpsClient, widthRules);
  const int status = Run(arguments, jobs, out, err, logger);
  return status == exitSuccess && out.Failed() ? exitFailure : status;
}

void ReportStartUpFailure() noexcept {
  console::FdSink err(STDERR_FILENO);
  Logger(err).PrintWithoutMemory({"unexpected failure while starting up"});
}

}  // namespace tallimo::app

#include "app/live_jobs.hpp"

#include <csignal>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "build_settings.hpp"
#include "console/fd_sink.hpp"
#include "console/quotes_table.hpp"
#include "rates/get_latest.hpp"
#include "trust/root_bundle.hpp"
#include "trust/trust_pool.hpp"

namespace tallimo::app {

http::HttpsClient httpsClient;

ProgramSettings CompiledSettings() {
  return {settings::rateEndpoint,
          settings::siteOrigin,
          std::nullopt,
          {settings::aboutWebAddress, settings::aboutQQNumber, settings::aboutMailAddress}};
}

void LiveJobs::Prepare(bool fetching) {
  // Before the first handshake: OpenSSL's certificate time check is the first time conversion
  // of a fetch, and the C library would load whatever zone TZ names, on the event loop's
  // thread, with a blocking open and read. The about block converts no time.
  if (fetching) SettleLocalTimeZone();
  // A fresh transport that trusts the given roots and nothing else. A bundle without a usable
  // certificate makes every handshake fail. The compiled-in roots were walked at build time:
  // the pool only points at their tables.
  if (fetching && settings_.RootPem) {
    client_.SetTrust(std::make_shared<trust::TrustPool>(*settings_.RootPem));
  } else if (fetching) {
    client_.SetTrust(std::make_shared<trust::TrustPool>(trust::rootBundleTables));
  }
  widthRules_.DecideEastAsian();
}

std::expected<std::vector<rates::GetLatestData>, text::Error> LiveJobs::GetLatest() {
  return rates::GetLatestFrom(client_, {settings_.RateEndpoint, settings_.SiteOrigin});
}

void LiveJobs::PrintTable(const std::vector<rates::GetLatestData>& quotes, table::LineSink& out) {
  console::PrintTable(std::span<const rates::GetLatestData>(quotes), widthRules_.Rules(), out);
}

void LiveJobs::AuthorInformation(table::LineSink& out) {
  console::AuthorInformation(out, settings_.About);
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

  console::TerminalWidthRules widthRules;
  LiveJobs jobs(settings, httpsClient, widthRules);
  const int status = Run(arguments, jobs, out, err, logger);
  return status == exitSuccess && out.Failed() ? exitFailure : status;
}

}  // namespace tallimo::app

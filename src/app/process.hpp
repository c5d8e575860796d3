// The program's wiring (app/): the process itself: the set-up only the entry point may do
// (the allocator's threshold, the signal mask), the one HTTPS client, the compiled-in
// settings and the whole run from the argument vector to the exit status.
#ifndef TALLIMO_APP_PROCESS_HPP_
#define TALLIMO_APP_PROCESS_HPP_

#include "app/live_jobs.hpp"
#include "http/https_client.hpp"

namespace tallimo::app {

// The settings compiled into this build.
[[nodiscard]] ProgramSettings CompiledSettings();

// The one HTTPS client of the process; Prepare gives it its trust.
extern http::HttpsClient httpsClient;

// The whole process: standard streams, signals, start-up and dispatch with `settings`,
// fetching through the process-wide `httpsClient` and drawing with the width rules of the
// terminal, of which it makes the one instance.
// Returns the exit status; output that could not be written (other than to a closed
// pipe, which ends the process by SIGPIPE) turns a success into status 1.
[[nodiscard]] int Main(int argc, char** argv, const ProgramSettings& settings);

// Writes the dated line "unexpected failure while starting up" to standard error, for an
// exception that escaped Main. Needs no memory.
void ReportStartUpFailure() noexcept;

}  // namespace tallimo::app

#endif  // TALLIMO_APP_PROCESS_HPP_

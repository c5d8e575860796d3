// The program's wiring (app/): start-up and dispatch, from the argument vector to the exit
// status.
#ifndef TALLIMO_APP_DISPATCH_HPP_
#define TALLIMO_APP_DISPATCH_HPP_

#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "app/logger.hpp"
#include "rates/records.hpp"
#include "table/line_sink.hpp"
#include "text/error.hpp"

namespace tallimo::app {

// Exit statuses of the process.
inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;  // a failed fetch, or output that could not be written
inline constexpr int exitBadCommandLine = 2;

// The work the dispatch hands out. Abstract so tests can stand in for network and table.
class Jobs {
 public:
  virtual ~Jobs() = default;
  // Start-up work of every run that gets past the command line: the HTTPS client when the
  // run is to fetch (`fetching`), then the width rules of the table. The about block sends
  // nothing, so a run with -author sets up no client.
  virtual void Prepare(bool fetching) = 0;
  [[nodiscard]] virtual std::expected<std::vector<rates::GetLatestData>, text::Error>
  GetLatest() = 0;
  virtual void PrintTable(const std::vector<rates::GetLatestData>& quotes,
                          table::LineSink& out) = 0;
  virtual void AuthorInformation(table::LineSink& out) = 0;
};

// Parses `argv` (the whole argument vector, program name first; it may be empty), then
// prepares and dispatches. Usage and messages go to `err`, failed fetches to `logger`.
// Returns the exit status: 0 for a help request and a successful run, 1 for a failed
// fetch, 2 for a bad command line. An exception that escapes a job (std::bad_alloc when the
// machine refuses memory, or any other) ends the run with status 1 and one dated line by
// `logger`, ending in CR LF as a failed fetch's does, naming the cause and the step: "out of
// memory while printing the quotes", or "unexpected failure while starting up: " and the
// exception's text quoted. When memory has run out even for that line, the line is built
// without any (Logger::PrintWithoutMemory) and leaves out the exception's text.
[[nodiscard]] int Run(std::span<const std::string_view> argv, Jobs& jobs, table::LineSink& out,
                      table::LineSink& err, Logger& logger);

}  // namespace tallimo::app

#endif  // TALLIMO_APP_DISPATCH_HPP_

// The program's wiring (app/): the live jobs, which join the one HTTPS client, the rates
// service and the terminal, and the process entry point that owns them.
#ifndef TALLIMO_APP_LIVE_JOBS_HPP_
#define TALLIMO_APP_LIVE_JOBS_HPP_

#include <optional>
#include <string_view>

#include "app/dispatch.hpp"
#include "console/about.hpp"
#include "console/width_rules.hpp"
#include "http/https_client.hpp"

namespace tallimo::app {

// Where the quotes come from, whom the client trusts and whom the about block names.
struct ProgramSettings {
  std::string_view RateEndpoint;
  std::string_view SiteOrigin;
  // PEM text of the only trusted roots; when absent, the roots compiled in as tables.
  std::optional<std::string_view> RootPem;
  console::AboutContacts About;
};

// The settings compiled into this build.
[[nodiscard]] ProgramSettings CompiledSettings();

// Jobs that reach the rates service through `client` and print to the terminal, whose width
// rules `widthRules` are. Both must outlive the jobs.
class LiveJobs final : public Jobs {
 public:
  LiveJobs(const ProgramSettings& settings, http::HttpsClient& client,
           console::TerminalWidthRules& widthRules)
      : settings_(settings), client_(client), widthRules_(widthRules) {}
  void Prepare(bool fetching) override;
  [[nodiscard]] std::expected<std::vector<rates::GetLatestData>, text::Error> GetLatest() override;
  void PrintTable(const std::vector<rates::GetLatestData>& quotes, table::LineSink& out) override;
  void AuthorInformation(table::LineSink& out) override;

 private:
  ProgramSettings settings_;
  http::HttpsClient& client_;
  console::TerminalWidthRules& widthRules_;
};

// The one HTTPS client of the process; Prepare gives it its trust.
extern http::HttpsClient httpsClient;

// The whole process: standard streams, signals, start-up and dispatch with `settings`,
// fetching through the process-wide `httpsClient` and drawing with the width rules of the
// terminal, of which it makes the one instance.
// Returns the exit status; output that could not be written (other than to a closed
// pipe, which ends the process by SIGPIPE) turns a success into status 1.
[[nodiscard]] int Main(int argc, char** argv, const ProgramSettings& settings);

}  // namespace tallimo::app

#endif  // TALLIMO_APP_LIVE_JOBS_HPP_

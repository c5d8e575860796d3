// The program's wiring (app/): the live jobs, which join the one HTTPS client, the rates
// service and the terminal.
#ifndef TALLIMO_APP_LIVE_JOBS_HPP_
#define TALLIMO_APP_LIVE_JOBS_HPP_

#include <optional>
#include <string_view>

#include "app/dispatch.hpp"
#include "console/about.hpp"
#include "http/https_client.hpp"
#include "terminal/width_rules.hpp"

namespace tallimo::app {

// Where the quotes come from, whom the client trusts and whom the about block names.
struct ProgramSettings {
  std::string_view RateEndpoint;
  std::string_view SiteOrigin;
  // PEM text of the only trusted roots; when absent, the roots compiled in as tables.
  std::optional<std::string_view> RootPem;
  console::AboutContacts About;
};

// Jobs that reach the rates service through `client` and print to the terminal, whose width
// rules `widthRules` are. Both must outlive the jobs.
class LiveJobs final : public Jobs {
 public:
  LiveJobs(const ProgramSettings& settings, http::HttpsClient& client,
           terminal::TerminalWidthRules& widthRules)
      : settings_(settings), client_(client), widthRules_(widthRules) {}
  void Prepare(bool fetching) override;
  [[nodiscard]] std::expected<std::vector<rates::GetLatestData>, text::Error> GetLatest() override;
  void PrintTable(const std::vector<rates::GetLatestData>& quotes, table::LineSink& out) override;
  void AuthorInformation(table::LineSink& out) override;

 private:
  ProgramSettings settings_;
  http::HttpsClient& client_;
  terminal::TerminalWidthRules& widthRules_;
};

}  // namespace tallimo::app

#endif  // TALLIMO_APP_LIVE_JOBS_HPP_

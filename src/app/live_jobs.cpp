#include "app/live_jobs.hpp"

#include <memory>
#include <span>
#include <vector>

#include "console/quotes_table.hpp"
#include "rates/get_latest.hpp"
#include "sys/local_time.hpp"
#include "trust/root_bundle.hpp"
#include "trust/trust_pool.hpp"

namespace tallimo::app {

void LiveJobs::Prepare(bool fetching) {
  // Before the first handshake: OpenSSL's certificate time check is the first time conversion
  // of a fetch, and the C library would load whatever zone TZ names, on the event loop's
  // thread, with a blocking open and read. The about block converts no time.
  if (fetching) sys::SettleLocalTimeZone();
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

}  // namespace tallimo::app

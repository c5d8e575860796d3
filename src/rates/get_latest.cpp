#include "rates/get_latest.hpp"

#include <string>

#include "build_settings.hpp"

namespace tallimo::rates {


std::expected<std::vector<GetLatestData>, Error> GetLatestAt(std::string_view endpoint,
                                                             std::string_view) {
  // No HTTPS client is built into this program yet: say so instead of inventing quotes.
  return std::unexpected(Error{"Post \"" + std::string(endpoint) + "\": this build has no HTTPS client"});
}

std::expected<std::vector<GetLatestData>, Error> GetLatest() {
  return GetLatestAt(settings::rateEndpoint, settings::siteOrigin);
}

}  // namespace tallimo::rates

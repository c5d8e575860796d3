#include "rates/get_latest.hpp"

#include <string>

#include "build_settings.hpp"

namespace tallimo::rates {

void SetupClient() {}

std::expected<std::vector<GetLatestData>, Error> GetLatest() {
  // No HTTPS client is built into this program yet: say so instead of inventing quotes.
  return std::unexpected(Error{"Post \"" + std::string(settings::rateEndpoint) +
                               "\": this build has no HTTPS client"});
}

}  // namespace tallimo::rates

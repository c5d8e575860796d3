// The latest-quotes request: the program's only exchange with the rates service.
#ifndef TALLIMO_RATES_GET_LATEST_HPP_
#define TALLIMO_RATES_GET_LATEST_HPP_

#include <expected>
#include <string_view>
#include <vector>

#include "rates/error.hpp"
#include "rates/records.hpp"

namespace tallimo::rates {

// Configures the process-wide HTTPS client to trust only `rootBundle`. Cannot fail.
void SetupClient();

// Fetches and decodes the latest quotes from `rateEndpoint`.
// Returns the records in the order of the answer, or the error as the user is to see it.
[[nodiscard]] std::expected<std::vector<GetLatestData>, Error> GetLatest();

// GetLatest against another service address: `endpoint` in place of rateEndpoint and
// `siteOrigin` as the origin the request claims, through the process-wide client.
[[nodiscard]] std::expected<std::vector<GetLatestData>, Error> GetLatestAt(std::string_view endpoint,
                                                                          std::string_view siteOrigin);

}  // namespace tallimo::rates

#endif  // TALLIMO_RATES_GET_LATEST_HPP_

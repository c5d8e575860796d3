// The rates service (rates/): the latest-quotes request: the program's only exchange with the rates
// service.
#ifndef TALLIMO_RATES_GET_LATEST_HPP_
#define TALLIMO_RATES_GET_LATEST_HPP_

#include <expected>
#include <string_view>
#include <vector>

#include "http/https_client.hpp"
#include "rates/records.hpp"
#include "text/error.hpp"

namespace tallimo::rates {

using text::Error;

// Where GetLatestFrom sends its request.
struct RatesService {
  std::string_view Endpoint;    // URL of the latest-quotes operation
  std::string_view SiteOrigin;  // sent as Origin, and with "/" as Referer
};

// POSTs the latest-quotes request to `service` through `client`, reads the whole answer,
// decodes it and checks its result code. Returns the records in the order of the answer,
// or the error as the user is to see it: the client's, the decoder's, or
// "resp code is <code>, body is <body>".
[[nodiscard]] std::expected<std::vector<GetLatestData>, Error> GetLatestFrom(
    http::HttpsClient& client, const RatesService& service);

}  // namespace tallimo::rates

#endif  // TALLIMO_RATES_GET_LATEST_HPP_

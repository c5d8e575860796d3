// The latest-quotes request: the program's only exchange with the rates service.
#ifndef TALLIMO_RATES_GET_LATEST_HPP_
#define TALLIMO_RATES_GET_LATEST_HPP_

#include <expected>
#include <string_view>
#include <vector>

#include "rates/error.hpp"
#include "rates/records.hpp"

namespace tallimo::rates {

class HttpsClient;

// The one HTTPS client of the process; SetupClient gives it the trust of the compiled-in roots.
extern HttpsClient httpsClient;

// Gives `client` a fresh transport that trusts the certificates of `pemBundle` and nothing
// else. Cannot fail: a bundle without a usable certificate makes every handshake fail.
void SetupClient(HttpsClient& client, std::string_view pemBundle);

// Gives `client` a fresh transport that trusts the compiled-in roots (`rootBundleTables`).
void SetupClient(HttpsClient& client);

// SetupClient for the process-wide `httpsClient` with the compiled-in roots.
void SetupClient();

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
    HttpsClient& client, const RatesService& service);

// GetLatestFrom through `httpsClient`, to `rateEndpoint` on behalf of `siteOrigin`.
[[nodiscard]] std::expected<std::vector<GetLatestData>, Error> GetLatest();

}  // namespace tallimo::rates

#endif  // TALLIMO_RATES_GET_LATEST_HPP_

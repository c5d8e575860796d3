#include "rates/get_latest.hpp"

#include <exception>
#include <new>
#include <string>

#include "rates/json_decode.hpp"

namespace tallimo::rates {
namespace {

// The browser the request presents itself as; the service expects a page of the bank's
// site calling it from a desktop browser.
constexpr std::string_view userAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/116.0.0.0 Safari/537.36 Edg/116.0.1938.76";
constexpr std::string_view clientHintBrands =
    R"("Chromium";v="116", "Not)A;Brand";v="24", "Microsoft Edge";v="116")";
static_assert(clientHintBrands.size() == 66);

std::expected<std::vector<GetLatestData>, Error> Fetch(http::HttpsClient& client,
                                                       const RatesService& service) {
  auto request = http::NewRequest("POST", service.Endpoint);
  if (!request) return std::unexpected(std::move(request).error());

  // Set in this order; the client writes Host, User-Agent and its own Content-Length first
  // and the rest sorted by name, so the order here does not reach the wire.
  http::HeaderEntries& header = request->Header;
  header.Set("Accept", "*/*");
  header.Set("Accept-Language", "zh-CN,zh;q=0.9,en;q=0.8,en-GB;q=0.7,en-US;q=0.6");
  header.Set("Connection", "keep-alive");
  header.Set("Content-Length", "0");
  header.Set("DNT", "1");
  header.Set("Origin", service.SiteOrigin);
  header.Set("Referer", std::string(service.SiteOrigin) + "/");
  header.Set("Sec-Fetch-Dest", "empty");
  header.Set("Sec-Fetch-Mode", "cors");
  header.Set("Sec-Fetch-Site", "same-site");
  header.Set("User-Agent", userAgent);
  header.Set("sec-ch-ua", clientHintBrands);
  header.Set("sec-ch-ua-mobile", "?0");
  header.Set("sec-ch-ua-platform", "\"Windows\"");
  header.Set("Content-Type", "application/json");

  auto response = client.Send(*request);
  if (!response) return std::unexpected(std::move(response).error());

  // The response closes its body when it goes out of scope, on every path below.
  auto body = response->ReadAll();
  response->Close();
  if (!body) return std::unexpected(std::move(body).error());

  auto decoded = DecodeGetLatestBody(*body);
  if (!decoded) return std::unexpected(std::move(decoded).error());

  // The HTTP status plays no part: the result code alone decides.
  if (decoded->Code != 0) {
    return std::unexpected(
        Error{"resp code is " + std::to_string(decoded->Code) + ", body is " + *body});
  }
  return std::move(decoded->Data);
}

}  // namespace

std::expected<std::vector<GetLatestData>, Error> GetLatestFrom(http::HttpsClient& client,
                                                               const RatesService& service) {
  // The last net: anything an answer still makes a library throw ends as a failure with a
  // message, never in terminate.
  try {
    return Fetch(client, service);
  } catch (const std::bad_alloc&) {
    return std::unexpected(Error{"out of memory while fetching the quotes"});
  } catch (const std::exception& e) {
    return std::unexpected(
        Error{std::string("unexpected failure while fetching the quotes: ") + e.what()});
  } catch (...) {
    return std::unexpected(Error{"unexpected failure while fetching the quotes"});
  }
}

}  // namespace tallimo::rates

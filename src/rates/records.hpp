// The rates service (rates/): records of the latest-quotes answer, field for field as the service
// sends them.
#ifndef TALLIMO_RATES_RECORDS_HPP_
#define TALLIMO_RATES_RECORDS_HPP_

#include <cstdint>
#include <string>
#include <vector>

namespace tallimo::rates {

// One currency's quote; every field is the decoded JSON string, untrimmed and unparsed.
struct GetLatestData {
  std::string CurrencyType;
  std::string CurrencyCHName;
  std::string CurrencyENName;
  std::string Reference;
  std::string ForeignBuy;
  std::string ForeignSell;
  std::string CashBuy;
  std::string CashSell;
  std::string PublishDate;
  std::string PublishTime;

  friend bool operator==(const GetLatestData&, const GetLatestData&) = default;
};

// The answer's envelope. `Code` 0 means success.
struct GetLatestBody {
  std::int32_t Code = 0;
  std::string Message;
  std::vector<GetLatestData> Data;
};

}  // namespace tallimo::rates

#endif  // TALLIMO_RATES_RECORDS_HPP_

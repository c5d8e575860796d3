#include "app/logger.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "support/environment.hpp"

namespace tallimo::app {
namespace {

// The prefix reckoned without the C library agrees with gmtime_r, before 1970 too, over leap
// days and centuries, past 2038 and past the year 9999.
TEST(Logger, ReckonsUtcDatesAsTheCLibraryDoes) {
  const std::int64_t times[] = {
      0,          -1,         86399,       86400,        951782400,    951868799,    4107542399,
      4107542400, 2147483648, -2208988800, -62135596800, 253402300799, 253402300800, 1762227303};
  for (const std::int64_t t : times) {
    SCOPED_TRACE(t);
    const std::time_t when = t;
    std::tm utc{};
    ASSERT_NE(::gmtime_r(&when, &utc), nullptr);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%04d/%02d/%02d %02d:%02d:%02d ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    EXPECT_EQ(UtcTimePrefix(when).View(), expected);
  }
}

TEST(Logger, WritesTheLocalTimeAndKeepsAnEndingCrLf) {
  test_support::ScopedEnvironment environment;
  environment.Set("TZ", ":/usr/share/zoneinfo/Asia/Kolkata");  // +05:30, no daylight saving
  ::tzset();
  // 2025-11-04 03:35:03.9 UTC is 09:05:03 in Kolkata; the fraction is dropped.
  static const auto when =
      std::chrono::system_clock::from_time_t(1762227303) + std::chrono::milliseconds(900);
  table::StringSink sink;
  Logger logger(sink, [] { return when; });
  logger.Print("获取工商银行牌价错误：boom\r\n");
  logger.Print("no line end");
  EXPECT_EQ(sink.Text(),
            "2025/11/04 09:05:03 获取工商银行牌价错误：boom\r\n"
            "2025/11/04 09:05:03 no line end\n");
  EXPECT_EQ(sink.Lines(), 2u);
}

// Past 2038-01-19 03:14:07 UTC, where a 32-bit time_t wraps to 1901.
TEST(Logger, DatesLinesBeyond2038) {
  EXPECT_EQ(sizeof(std::time_t), 8u);
  test_support::ScopedEnvironment environment;
  environment.Set("TZ", ":/usr/share/zoneinfo/Asia/Shanghai");  // +08:00
  ::tzset();
  const struct {
    std::int64_t Utc;
    const char* Line;
  } cases[] = {
      {2147483648, "2038/01/19 11:14:08 failed\n"},  // the first second a 32-bit time_t lacks
      {2190499200, "2039/06/01 08:00:00 failed\n"},  // 2039-06-01 00:00 UTC
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    static std::chrono::system_clock::time_point when;
    when = std::chrono::system_clock::time_point(std::chrono::seconds(c.Utc));
    table::StringSink sink;
    Logger logger(sink, [] { return when; });
    logger.Print("failed");
    EXPECT_EQ(sink.Text(), c.Line);
  }
}

}  // namespace
}  // namespace tallimo::app

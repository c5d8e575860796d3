#include "app/logger.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/environment.hpp"

namespace tallimo::app {
namespace {

TEST(Logger, ChoosesTheZoneThatTzNames) {
  const std::string zoneDirectory = "/usr/share/zoneinfo";
  ASSERT_TRUE(std::filesystem::exists(zoneDirectory + "/Asia/Shanghai"))
      << "tzdata is not installed";
  const auto dir = std::filesystem::temp_directory_path() / "tallimo-logger-test";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "not-a-zone") << "EST5EDT\n";
  const std::string shanghai = zoneDirectory + "/Asia/Shanghai";

  // ":" is UTC to the C library, which then opens nothing.
  const struct {
    const char* Tz;
    std::string Setting;
  } cases[] = {
      {"", ":"},
      {":", ":"},
      {"Asia/Shanghai", ":" + shanghai},
      {":Asia/Tokyo", ":" + zoneDirectory + "/Asia/Tokyo"},
      {"/usr/share/zoneinfo/Europe/Paris", ":/usr/share/zoneinfo/Europe/Paris"},
      {"No/Such_Zone", ":"},
      {"CST-8", ":"},                // a rule string is not a zone that can be loaded
      {"../../../etc/passwd", ":"},  // names stay inside the zone directory
      {"Asia", ":"},                 // a directory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Tz);
    EXPECT_EQ(TimeZoneSetting(c.Tz, zoneDirectory), c.Setting);
  }
  EXPECT_EQ(TimeZoneSetting((dir / "not-a-zone").c_str(), zoneDirectory), ":");
  // Unset: the system's zone file, named, or UTC when there is none.
  EXPECT_EQ(TimeZoneSetting(nullptr, zoneDirectory, shanghai.c_str()), ":" + shanghai);
  EXPECT_EQ(TimeZoneSetting(nullptr, zoneDirectory, (dir / "missing").c_str()), ":");

  // Files that are no zone however they start: none may block or be read without end, as
  // TZ or as the system's zone.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: a blocking open waits
  std::ofstream(dir / "huge") << "TZif" << std::string(64 * 1024, '\0');
  for (const std::string& path : {(dir / "fifo").string(), std::string("/dev/zero"),
                                  std::string("/dev/stdin"), (dir / "huge").string()}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(TimeZoneSetting(path.c_str(), zoneDirectory), ":");
    EXPECT_EQ(TimeZoneSetting((":" + path).c_str(), zoneDirectory), ":");
    EXPECT_EQ(TimeZoneSetting(nullptr, zoneDirectory, path.c_str()), ":");
  }
  std::filesystem::remove_all(dir);
}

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

#include "sys/local_time.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace tallimo::sys {
namespace {

TEST(LocalTime, ChoosesTheZoneThatTzNames) {
  const std::string zoneDirectory = "/usr/share/zoneinfo";
  ASSERT_TRUE(std::filesystem::exists(zoneDirectory + "/Asia/Shanghai"))
      << "tzdata is not installed";
  const auto dir = std::filesystem::temp_directory_path() / "tallimo-local-time-test";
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

}  // namespace
}  // namespace tallimo::sys

#include "app/logger.hpp"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/local_file.hpp"

namespace tallimo::app {
namespace {

// The largest zone file loaded: sixteen times the largest zone of the time-zone database
// (3,940 bytes), so that the C library never reads a file of any size.
constexpr std::size_t maxZoneFileBytes = std::size_t{64} * 1024;

// A zone file is a regular file that starts with the magic "TZif" and is no larger than any
// zone is. A FIFO, /dev/stdin on a pipe or a terminal, /dev/zero or a huge file is none: it is
// opened without blocking and not read further.
bool IsZoneFile(const std::string& path) {
  const std::optional<sys::FileStart> file = sys::ReadRegularFile(AT_FDCWD, path, maxZoneFileBytes);
  return file && file->Whole && file->Bytes.starts_with("TZif");
}

// Where the C library finds the zone when TZ is not set.
constexpr const char* defaultZoneFile = "/etc/localtime";

// Zone names are paths below the zone directory; ".." must not climb out of it.
bool ClimbsOut(std::string_view name) {
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string TimeZoneSetting(const char* tz, std::string_view zoneDirectory) {
  if (tz == nullptr) {
    // The system default, unless it is there but no zone file either.
    struct stat status {};
    if (::stat(defaultZoneFile, &status) != 0) return "";
    return IsZoneFile(defaultZoneFile) ? "" : "UTC0";
  }
  std::string_view name = tz;
  if (name.empty()) return "UTC0";
  if (name.front() == ':') name.remove_prefix(1);
  if (name.empty()) return "UTC0";
  std::string path;
  if (name.front() == '/') {
    path = name;
  } else {
    if (ClimbsOut(name)) return "UTC0";
    path.append(zoneDirectory).append("/").append(name);
  }
  if (!IsZoneFile(path)) return "UTC0";
  return ":" + path;
}

void SelectLocalTimeZone() {
  const std::string setting = TimeZoneSetting(std::getenv("TZ"));
  // Empty means: leave TZ unset, so the C library reads the system default zone.
  if (!setting.empty()) ::setenv("TZ", setting.c_str(), 1);
  ::tzset();
}

std::string LocalTimePrefix(std::time_t when) {
  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr) ::gmtime_r(&when, &local);
  char buffer[64];
  const int n =
      std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900,
                    local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

void Logger::Print(std::string_view message) {
  // The zone is looked up only when a line is due: a successful run never reads it.
  static const bool zoneSelected = (SelectLocalTimeZone(), true);
  (void)zoneSelected;
  std::string line = LocalTimePrefix(Clock::to_time_t(now_()));
  line.append(message);
  if (line.back() != '\n') line.push_back('\n');
  sink_.WriteLine(line);
}

}  // namespace tallimo::app

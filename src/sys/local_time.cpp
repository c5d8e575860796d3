#include "sys/local_time.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>

#include "sys/local_file.hpp"

namespace tallimo::sys {
namespace {

// The largest zone file loaded: sixteen times the largest zone of the time-zone database
// (3,940 bytes), so that the C library never reads a file of any size.
constexpr std::size_t maxZoneFileBytes = std::size_t{64} * 1024;

// A zone file is a regular file that starts with the magic "TZif" and is no larger than any
// zone is. A FIFO, /dev/stdin on a pipe or a terminal, /dev/zero or a huge file is none: it is
// opened without blocking and not read further. The check takes no memory of its own.
bool IsZoneFile(const char* path) {
  char magic[4];
  const std::optional<std::size_t> size =
      MeasureRegularFile(AT_FDCWD, path, maxZoneFileBytes, magic);
  return size && *size >= sizeof magic && std::memcmp(magic, "TZif", sizeof magic) == 0;
}

// UTC for the C library: with TZ ":" it opens no file at all. "UTC0" or an empty TZ would
// look for a zone file of that name in the directory TZDIR names, which anyone can set.
constexpr const char* utcSetting = ":";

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

bool zoneSettled = false;

}  // namespace

std::string TimeZoneSetting(const char* tz, std::string_view zoneDirectory,
                            const char* systemZone) {
  if (tz == nullptr) {
    if (!IsZoneFile(systemZone)) return utcSetting;
    std::string setting(":");
    return setting.append(systemZone);
  }
  std::string_view name = tz;
  if (!name.empty() && name.front() == ':') name.remove_prefix(1);
  if (name.empty()) return utcSetting;
  std::string path;
  if (name.front() == '/') {
    path = name;
  } else {
    if (ClimbsOut(name)) return utcSetting;
    path.append(zoneDirectory).append("/").append(name);
  }
  if (!IsZoneFile(path.c_str())) return utcSetting;
  return ":" + path;
}

void SettleLocalTimeZone() {
  if (zoneSettled) return;
  const std::string setting = TimeZoneSetting(std::getenv("TZ"));
  // TZ is set even for the system's zone: the C library then never looks at /etc/localtime
  // again, where with TZ unset every tzset would.
  if (::setenv("TZ", setting.c_str(), 1) != 0) throw std::bad_alloc();
  ::tzset();
  zoneSettled = true;
}

std::optional<CivilTime> LocalCivilTime(std::time_t when) noexcept {
  std::tm local{};
  // Once settled, the C library converts without opening or allocating anything.
  if (!zoneSettled ||
      (::localtime_r(&when, &local) == nullptr && ::gmtime_r(&when, &local) == nullptr)) {
    return std::nullopt;
  }
  return CivilTime{.Year = std::int64_t{local.tm_year} + 1900,
                   .Month = local.tm_mon + 1,
                   .Day = local.tm_mday,
                   .Hour = local.tm_hour,
                   .Minute = local.tm_min,
                   .Second = local.tm_sec};
}

}  // namespace tallimo::sys

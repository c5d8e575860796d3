#include "app/logger.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include <fcntl.h>

#include "sys/local_file.hpp"

namespace tallimo::app {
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
      sys::MeasureRegularFile(AT_FDCWD, path, maxZoneFileBytes, magic);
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

// Appends `value` in decimal, at least `width` characters wide, zero-padded after any sign
// as printf's %0*d does.
char* AppendNumber(char* out, std::int64_t value, int width) {
  char digits[24];
  int count = 0;
  // Negated digit by digit, so that the most negative value needs no positive counterpart.
  const bool negative = value < 0;
  do {
    const std::int64_t digit = value % 10;
    digits[count++] = static_cast<char>('0' + (negative ? -digit : digit));
    value /= 10;
  } while (value != 0);
  if (negative) {
    *out++ = '-';
    --width;
  }
  for (int pad = width - count; pad > 0; --pad) *out++ = '0';
  while (count > 0) *out++ = digits[--count];
  return out;
}

TimePrefix FormatPrefix(std::int64_t year, int month, int day, int hour, int minute,
                        int second) noexcept {
  TimePrefix prefix;
  char* out = prefix.Text;
  out = AppendNumber(out, year, 4);
  *out++ = '/';
  out = AppendNumber(out, month, 2);
  *out++ = '/';
  out = AppendNumber(out, day, 2);
  *out++ = ' ';
  out = AppendNumber(out, hour, 2);
  *out++ = ':';
  out = AppendNumber(out, minute, 2);
  *out++ = ':';
  out = AppendNumber(out, second, 2);
  *out++ = ' ';
  prefix.Size = static_cast<std::size_t>(out - prefix.Text);
  return prefix;
}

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

TimePrefix UtcTimePrefix(std::time_t when) noexcept {
  // Days and seconds of the day, the day rounded down for times before 1970.
  const std::int64_t seconds = when;
  std::int64_t days = seconds / 86400;
  std::int64_t ofDay = seconds % 86400;
  if (ofDay < 0) {
    ofDay += 86400;
    --days;
  }
  // The civil date of a day count, in eras of 400 years that start on 1 March.
  const std::int64_t shifted = days + 719468;  // days from 0000-03-01
  const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const std::int64_t ofEra = shifted - era * 146097;
  const std::int64_t yearOfEra = (ofEra - ofEra / 1460 + ofEra / 36524 - ofEra / 146096) / 365;
  const std::int64_t ofYear = ofEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * ofYear + 2) / 153;
  const auto day = static_cast<int>(ofYear - (153 * monthFromMarch + 2) / 5 + 1);
  const auto month =
      static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  return FormatPrefix(year, month, day, static_cast<int>(ofDay / 3600),
                      static_cast<int>(ofDay / 60 % 60), static_cast<int>(ofDay % 60));
}

TimePrefix LocalTimePrefixOf(std::time_t when) noexcept {
  std::tm local{};
  // Once settled, the C library converts without opening or allocating anything.
  if (!zoneSettled ||
      (::localtime_r(&when, &local) == nullptr && ::gmtime_r(&when, &local) == nullptr)) {
    return UtcTimePrefix(when);
  }
  return FormatPrefix(std::int64_t{local.tm_year} + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour, local.tm_min, local.tm_sec);
}

std::string LocalTimePrefix(std::time_t when) {
  SettleLocalTimeZone();
  return std::string(LocalTimePrefixOf(when).View());
}

void Logger::Print(std::string_view message) {
  SettleLocalTimeZone();
  std::string line(LocalTimePrefixOf(Clock::to_time_t(now_())).View());
  line.append(message);
  if (line.back() != '\n') line.push_back('\n');
  sink_.WriteLine(line);
}

void Logger::PrintWithoutMemory(std::initializer_list<std::string_view> parts) noexcept {
  char line[256];
  const TimePrefix prefix = LocalTimePrefixOf(Clock::to_time_t(now_()));
  std::memcpy(line, prefix.Text, prefix.Size);
  std::size_t used = prefix.Size;
  constexpr std::size_t room = sizeof line - 2;  // CR LF always fits
  for (const std::string_view part : parts) {
    const std::size_t n = std::min(part.size(), room - used);
    if (n == 0) continue;
    std::memcpy(line + used, part.data(), n);
    used += n;
  }
  line[used++] = '\r';
  line[used++] = '\n';
  sink_.WriteLine(std::string_view(line, used));
}

}  // namespace tallimo::app

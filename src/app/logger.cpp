/*
 * Puts a date and time in front of each message and hands the finished line to the sink. Print
 * settles the time zone and builds the line in a string, while PrintWithoutMemory skips that step
 * and fills a stack buffer. Both take the local time, or UTC when it cannot be had.
 */
#include "app/logger.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "sys/local_time.hpp"

namespace tallimo::app {
namespace {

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
    // The sign counts towards the width: -5 at width 4 becomes "-005".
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

TimePrefix UtcTimePrefix(std::time_t when) noexcept {
  // Days and seconds of the day, the day rounded down for times before 1970.
  const std::int64_t seconds = when;
  std::int64_t days = seconds / 86400;
  std::int64_t ofDay = seconds % 86400;
  // C++ division rounds towards zero, so one second before 1970 gives day 0 and second -1,
  // corrected here to day -1 and second 86399.
  if (ofDay < 0) {
    ofDay += 86400;
    --days;
  }
  // The civil date of a day count, in eras of 400 years that start on 1 March.
  const std::int64_t shifted = days + 719468;  // days from 0000-03-01
  // Subtracting 146096 first makes the division round down for negative counts, which keeps ofEra
  // within 0 to 146096.
  const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const std::int64_t ofEra = shifted - era * 146097;
  // Leap days are taken out before dividing by 365. For 1 January 1970, shifted is 719468, era 4
  // and ofEra 135080, which gives yearOfEra 369, ofYear 306 and monthFromMarch 10.
  const std::int64_t yearOfEra = (ofEra - ofEra / 1460 + ofEra / 36524 - ofEra / 146096) / 365;
  const std::int64_t ofYear = ofEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * ofYear + 2) / 153;
  const auto day = static_cast<int>(ofYear - (153 * monthFromMarch + 2) / 5 + 1);
  const auto month =
      static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  // January and February close a year that began in March, so they belong to the next civil year:
  // 369 + 1600 + 1 is 1970.
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  return FormatPrefix(year, month, day, static_cast<int>(ofDay / 3600),
                      static_cast<int>(ofDay / 60 % 60), static_cast<int>(ofDay % 60));
}

TimePrefix LocalTimePrefixOf(std::time_t when) noexcept {
  const std::optional<sys::CivilTime> local = sys::LocalCivilTime(when);
  if (!local) return UtcTimePrefix(when);
  return FormatPrefix(local->Year, local->Month, local->Day, local->Hour, local->Minute,
                      local->Second);
}

std::string LocalTimePrefix(std::time_t when) {
  sys::SettleLocalTimeZone();
  return std::string(LocalTimePrefixOf(when).View());
}

void Logger::Print(std::string_view message) {
  sys::SettleLocalTimeZone();
  std::string line(LocalTimePrefixOf(Clock::to_time_t(now_())).View());
  line.append(message);
  // The prefix keeps the line from being empty, so back() is valid here.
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
    // Text that does not fit is cut at a byte, and used never passes room, so the unsigned
    // subtraction cannot wrap.
    const std::size_t n = std::min(part.size(), room - used);
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (n == 0) continue;
    std::memcpy(line + used, part.data(), n);
    used += n;
  }
  line[used++] = '\r';
  line[used++] = '\n';
  sink_.WriteLine(std::string_view(line, used));
}

}  // namespace tallimo::app

// The platform floor (sys/): the process's local time zone, settled once from TZ so that no
// time conversion can open a file the program has not checked, and the conversion into it.
#ifndef TALLIMO_SYS_LOCAL_TIME_HPP_
#define TALLIMO_SYS_LOCAL_TIME_HPP_

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tallimo::sys {

// The value TZ must hold for the C library to show the time zone that `tz` (the TZ
// variable, null when unset) names, such that the library opens no file but one checked
// here: ":" stands for UTC (TZ empty, a zone that cannot be loaded, no `systemZone` when TZ is
// unset) and opens nothing, ":<path>" a loadable zone file (`systemZone` itself when TZ is
// unset). A loadable zone file is a regular file of at most 64 KiB that starts with "TZif";
// anything else (a FIFO, /dev/stdin, /dev/zero) is opened without blocking and refused. Zone
// names are looked up in `zoneDirectory` alone, whatever TZDIR says.
[[nodiscard]] std::string TimeZoneSetting(const char* tz,
                                          std::string_view zoneDirectory = "/usr/share/zoneinfo",
                                          const char* systemZone = "/etc/localtime");

// Settles the process's time zone: sets TZ to TimeZoneSetting of the TZ the process was
// started with and has the C library load it, so that no later time conversion of the C
// library, or of a library that calls it (OpenSSL's certificate time check converts to UTC),
// opens a file again. A run must call it before anything can convert a time. Only the first
// call that succeeds does anything. Throws std::bad_alloc when memory runs out; the zone then
// stays unsettled.
void SettleLocalTimeZone();

// A moment as a calendar and a clock show it.
struct CivilTime {
  std::int64_t Year = 0;
  int Month = 0;  // 1 to 12
  int Day = 0;    // 1 to 31
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

// `when` in the process's local time zone once it is settled (in UTC should the zone not
// convert it); nothing before, so that nothing loads an unchecked zone. Opens and allocates
// nothing.
[[nodiscard]] std::optional<CivilTime> LocalCivilTime(std::time_t when) noexcept;

}  // namespace tallimo::sys

#endif  // TALLIMO_SYS_LOCAL_TIME_HPP_

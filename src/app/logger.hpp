// The program's wiring (app/): the logger of failed fetches, one line on standard error
// prefixed by the local time.
#ifndef TALLIMO_APP_LOGGER_HPP_
#define TALLIMO_APP_LOGGER_HPP_

#include <chrono>
#include <ctime>
#include <string>
#include <string_view>

#include "table/line_sink.hpp"

namespace tallimo::app {

// The value TZ must hold for the C library to show the time zone that `tz` (the TZ
// variable, null when unset) names: "" keeps the system default, "UTC0" stands for UTC
// (TZ empty, or a zone that cannot be loaded), ":<path>" a loadable zone file. A loadable
// zone file is a regular file of at most 64 KiB that starts with "TZif"; anything else
// (a FIFO, /dev/stdin, /dev/zero) is opened without blocking and refused, and so is an
// /etc/localtime of that kind when TZ is unset.
[[nodiscard]] std::string TimeZoneSetting(const char* tz,
                                          std::string_view zoneDirectory = "/usr/share/zoneinfo");

// Applies TimeZoneSetting(getenv("TZ")) to the process; Logger does so before its first line.
void SelectLocalTimeZone();

// "YYYY/MM/DD hh:mm:ss " for `when` in the process's local time zone.
[[nodiscard]] std::string LocalTimePrefix(std::time_t when);

// Writes the local time prefix and `message` as one line, by one write; a line feed is
// added only when the message does not already end with one.
class Logger {
 public:
  using Clock = std::chrono::system_clock;
  Logger(table::LineSink& sink, Clock::time_point (*now)() = &Clock::now)
      : sink_(sink), now_(now) {}
  void Print(std::string_view message);

 private:
  table::LineSink& sink_;
  Clock::time_point (*now_)();
};

}  // namespace tallimo::app

#endif  // TALLIMO_APP_LOGGER_HPP_

// The program's wiring (app/): the logger of failed fetches, one line on standard error
// prefixed by the local time.
#ifndef TALLIMO_APP_LOGGER_HPP_
#define TALLIMO_APP_LOGGER_HPP_

#include <chrono>
#include <cstddef>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>

#include "table/line_sink.hpp"

namespace tallimo::app {

// "YYYY/MM/DD hh:mm:ss " in a buffer of its own, made without memory from the heap.
struct TimePrefix {
  char Text[40];
  std::size_t Size = 0;
  [[nodiscard]] std::string_view View() const { return {Text, Size}; }
};

// The prefix of `when` in UTC, reckoned without the C library, whose conversions would load
// an unsettled zone.
[[nodiscard]] TimePrefix UtcTimePrefix(std::time_t when) noexcept;

// The prefix of `when` in the process's local time zone once it is settled, and in UTC
// before (computed as UtcTimePrefix does, so nothing loads the zone unchecked).
[[nodiscard]] TimePrefix LocalTimePrefixOf(std::time_t when) noexcept;

// "YYYY/MM/DD hh:mm:ss " for `when` in the process's local time zone, which it settles first.
[[nodiscard]] std::string LocalTimePrefix(std::time_t when);

// Writes the local time prefix and `message` as one line, by one write; a line feed is
// added only when the message does not already end with one.
class Logger {
 public:
  using Clock = std::chrono::system_clock;
  Logger(table::LineSink& sink, Clock::time_point (*now)() = &Clock::now)
      : sink_(sink), now_(now) {}
  // Settles the zone first (sys::SettleLocalTimeZone) when nothing has yet; may throw
  // std::bad_alloc.
  void Print(std::string_view message);
  // The line of Print for when memory has run out: the local time prefix (UTC when the zone
  // could not be settled), `parts` and CR LF, built in a fixed buffer of 256 bytes, from the
  // heap nothing. Parts that do not fit are cut.
  void PrintWithoutMemory(std::initializer_list<std::string_view> parts) noexcept;

 private:
  table::LineSink& sink_;
  Clock::time_point (*now_)();
};

}  // namespace tallimo::app

#endif  // TALLIMO_APP_LOGGER_HPP_

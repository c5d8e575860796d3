// A guard for code that reads the process environment; it needs no library of the program.
#ifndef TALLIMO_TESTS_SUPPORT_SCOPED_ENVIRONMENT_HPP_
#define TALLIMO_TESTS_SUPPORT_SCOPED_ENVIRONMENT_HPP_

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallimo::test_support {

// Sets and unsets process environment variables for the guard's lifetime, and restores every
// one it touched when it goes, also when an assertion ends the test early.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
    ::tzset();  // the C library keeps the zone it last read from TZ
  }

  void Set(const std::string& name, const std::string& value) {
    Save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Save(name);
    ::unsetenv(name.c_str());
  }

 private:
  void Save(const std::string& name) {
    const char* value = ::getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tallimo::test_support

#endif  // TALLIMO_TESTS_SUPPORT_SCOPED_ENVIRONMENT_HPP_

// A fresh directory for one test; it needs no library of the program.
#ifndef TALLIMO_TESTS_SUPPORT_TEST_DIRECTORY_HPP_
#define TALLIMO_TESTS_SUPPORT_TEST_DIRECTORY_HPP_

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

namespace tallimo::test_support {

// An empty directory under the system's temporary directory, named `prefix` and the running
// test's name, removed with everything in it when the guard goes. Make it inside a test or a
// fixture, where the test's name is known.
class TestDirectory {
 public:
  explicit TestDirectory(std::string_view prefix)
      : path_(std::filesystem::temp_directory_path() /
              (std::string(prefix) +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TestDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TestDirectory(const TestDirectory&) = delete;
  TestDirectory& operator=(const TestDirectory&) = delete;

  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tallimo::test_support

#endif  // TALLIMO_TESTS_SUPPORT_TEST_DIRECTORY_HPP_

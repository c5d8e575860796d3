#include "sys/local_file.hpp"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/test_directory.hpp"

namespace tallimo::sys {
namespace {

namespace fs = std::filesystem;

// A fresh directory of the test's own, removed afterwards, with a directory, a FIFO and a link
// to a device in it.
class LocalFile : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "dir");
    ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0644), 0);  // nobody ever writes to it
    fs::create_symlink("/dev/zero", root_ / "zero");
  }
  std::string Write(const std::string& name, const std::string& contents) {
    std::ofstream(root_ / name, std::ios::binary) << contents;
    return (root_ / name).string();
  }

  test_support::TestDirectory directory_{"tallimo_local_file_"};
  const fs::path root_ = directory_.Path();
};

// Bytes longer than the reader's first buffer of 64 KiB, so that it has to grow.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

TEST_F(LocalFile, ReadsARegularFileUpToTheLimitAndTellsWhetherItIsWhole) {
  const struct {
    std::string Contents;
    std::size_t Limit;
    bool Whole;
  } cases[] = {
      {"", 4, true},
      {"abc", 4, true},
      {"abcd", 4, true},
      {"abcde", 4, false},
      {Pattern(200'000), 1 << 20, true},
      {Pattern(200'000), 150'000, false},
      {Pattern(200'000), 200'000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Contents.size()) + " bytes, limit " + std::to_string(c.Limit));
    const std::optional<FileStart> file =
        ReadRegularFile(AT_FDCWD, Write("f", c.Contents), c.Limit);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->Bytes == c.Contents.substr(0, c.Limit));
    EXPECT_EQ(file->Whole, c.Whole);
  }
}

// The allocation-free check agrees with the reader: a length exactly when the reader would
// read the file whole, the first bytes as many as were asked for; longer files pass through
// its buffer on the stack in several reads.
TEST_F(LocalFile, MeasuresARegularFileWithinTheLimitWithoutMemory) {
  const struct {
    std::string Contents;
    std::size_t Limit;
  } cases[] = {
      {"", 4},
      {"TZ", 4},
      {"TZif", 4},
      {"TZif2", 4},
      {Pattern(10'000), 10'000},
      {Pattern(10'001), 10'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Contents.size()) + " bytes, limit " + std::to_string(c.Limit));
    const std::string path = Write("f", c.Contents);
    char start[4] = {};
    const std::optional<std::size_t> size =
        MeasureRegularFile(AT_FDCWD, path.c_str(), c.Limit, start);
    const std::optional<FileStart> file = ReadRegularFile(AT_FDCWD, path, c.Limit);
    ASSERT_EQ(size.has_value(), file->Whole);
    if (!size) continue;
    EXPECT_EQ(*size, c.Contents.size());
    EXPECT_EQ(std::string(start, std::min<std::size_t>(4, *size)), c.Contents.substr(0, 4));
  }
  for (const char* name : {"fifo", "zero", "dir", "missing"}) {
    SCOPED_TRACE(name);
    char start[4];
    EXPECT_FALSE(MeasureRegularFile(AT_FDCWD, (root_ / name).c_str(), 1 << 20, start));
  }
}

TEST_F(LocalFile, OpensRelativeToADirectoryDescriptor) {
  Write("dir/name", "inside");
  const int directory = ::open((root_ / "dir").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  const std::optional<FileStart> file = ReadRegularFile(directory, "name", 100);
  ::close(directory);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Bytes, "inside");
}

// A FIFO without a writer would block an open without O_NONBLOCK for ever, and /dev/zero never
// ends; neither is read, and neither is a directory or what is not there.
TEST_F(LocalFile, RefusesWhatIsNoRegularFileWithoutReadingIt) {
  for (const char* name : {"fifo", "zero", "dir", "missing"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ReadRegularFile(AT_FDCWD, (root_ / name).string(), 1 << 20));
  }
}

TEST_F(LocalFile, CallsUnusableWhatIsThereButNoRegularFileWithinTheLimit) {
  Write("small", "abcd");
  const struct {
    std::string Name;
    bool Unusable;
  } cases[] = {
      {"small", false}, {"missing", false}, {"small/below", false},  // ENOENT, ENOTDIR
      {"fifo", true},   {"zero", true},     {"dir", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(IsUnusableFile((root_ / c.Name).c_str(), 4), c.Unusable);
  }
  EXPECT_TRUE(IsUnusableFile((root_ / "small").c_str(), 3));
}

}  // namespace
}  // namespace tallimo::sys

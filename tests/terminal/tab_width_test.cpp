#include "terminal/tab_width.hpp"

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/environment.hpp"
#include "support/test_directory.hpp"

namespace tallimo::terminal {
namespace {

using test_support::FixedEnvironment;
namespace fs = std::filesystem;

TEST(TabWidth, ReadsPositiveDecimalsCappedAt32) {
  const std::pair<std::string_view, std::optional<int>> cases[] = {
      {"4", 4},    {"32", 32}, {"33", 32}, {"100", 32}, {"99999999999999999999999", 32},
      {"1", 1},    {"+3", 3},  {"007", 7}, {"0", {}},   {"-4", {}},
      {"abc", {}}, {"", {}},   {" 4", {}}, {"4x", {}},  {"+", {}},
  };
  for (const auto& [text, width] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseTabWidth(text), width);
  }
}

TEST(TabWidth, TakesTheFirstUsableEntryOfACountingSection) {
  const std::pair<std::string_view, std::optional<int>> cases[] = {
      {"[*]\ntab_width = 3\n", 3},
      {"  [*]  \n\t tab_width=5 \r\n", 5},
      // Unicode white space: no-break space, ideographic space, em space, next line.
      {"\xc2\xa0[*]\xe3\x80\x80\n\xc2\xa0tab_width\xe2\x80\x83=\xc2\xa0"
       "4\xc2\x85\n",
       4},
      {"[*]\nindent_size = tab\ntab_width = 6\n", 6},
      {"[*]\nindent_size = 2\ntab_width = 6\n", 2},
      {"[*]\ntab_width = none\nindent_size = 7\n", 7},
      {"[*]\ntab_width = 0\n", {}},
      {"[*.md]\ntab_width = 3\n", {}},
      {"[src/**.cpp]\ntab_width = 3\n", 3},
      {"tab_width = 3\n[*]\n", {}},
      {"[*]\n# tab_width = 3\n; tab_width = 3\n", {}},
      {"[*.md]\ntab_width = 3\n[*.go]\ntab_width = 9\n", 9},
      {"[*]\ntab_width = 40", 32},
      {"[*]\nTAB_WIDTH = 3\n", {}},
      {"", {}},
  };
  for (const auto& [contents, width] : cases) {
    SCOPED_TRACE(contents);
    EXPECT_EQ(EditorConfigTabWidth(contents), width);
  }
}

// A fresh directory tree a/b of the test's own, removed afterwards.
class TabWidthFiles : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(root_ / "a" / "b"); }

  void Write(const fs::path& file, std::string_view contents) {
    std::ofstream(root_ / file) << contents;
  }

  // DecideTabWidth with `dir` as the working directory, or an unknown one when it cannot be
  // opened.
  static int DecideIn(const sys::EnvironmentLookup& env, const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int width = DecideTabWidth(env, fd);
    if (fd >= 0) ::close(fd);
    return width;
  }

  test_support::TestDirectory directory_{"tallimo_tab_width_"};
  const fs::path root_ = directory_.Path();
};

TEST_F(TabWidthFiles, EnvironmentVariablesComeFirstInOrder) {
  Write("a/b/.editorconfig", "[*]\ntab_width = 3\n");
  const fs::path dir = root_ / "a" / "b";
  EXPECT_EQ(DecideIn(FixedEnvironment({{"TABWIDTH", "5"}, {"TS", "6"}}), dir), 5);
  EXPECT_EQ(DecideIn(FixedEnvironment({{"TABWIDTH", "abc"}, {"TS", "6"}}), dir), 6);
  EXPECT_EQ(DecideIn(FixedEnvironment({{"TS", "0"}, {"VIM_TABSTOP", "7"}}), dir), 7);
  EXPECT_EQ(DecideIn(FixedEnvironment({{"TABWIDTH", "100"}}), dir), 32);
  EXPECT_EQ(DecideIn(FixedEnvironment({{"TABWIDTH", ""}}), dir), 3);
}

TEST_F(TabWidthFiles, WalksUpToTheFirstEditorConfigWithAValue) {
  const fs::path dir = root_ / "a" / "b";
  const auto env = FixedEnvironment({});
  Write(".editorconfig", "[*]\ntab_width = 3\n");
  EXPECT_EQ(DecideIn(env, dir), 3);
  Write("a/.editorconfig", "[*.md]\ntab_width = 5\n");  // gives nothing: the walk goes on
  EXPECT_EQ(DecideIn(env, dir), 3);
  Write("a/b/.editorconfig", "[*.py]\nindent_size = 6\n");
  EXPECT_EQ(DecideIn(env, dir), 6);
  EXPECT_EQ(DecideIn(env, root_ / "a" / "b" / ""), 6);
}

TEST_F(TabWidthFiles, FallsBackToProjectMarkersThenTerminalThenEight) {
  const fs::path dir = root_ / "a" / "b";
  EXPECT_EQ(DecideIn(FixedEnvironment({}), dir), 8);
  EXPECT_EQ(DecideIn(FixedEnvironment({{"TERM", "VT52"}}), dir), 2);
  Write("a/b/notes.txt", "");
  EXPECT_EQ(DecideIn(FixedEnvironment({}), dir), 8);
  Write("a/b/.py", "");  // the extension alone is a name too
  EXPECT_EQ(DecideIn(FixedEnvironment({}), dir), 4);
  fs::remove(dir / ".py");
  fs::create_directories(dir / "src.rs");  // a directory is no source file, nor a marker
  fs::create_directories(dir / "Makefile");
  EXPECT_EQ(DecideIn(FixedEnvironment({}), dir), 8);
  Write("a/b/main.go", "");
  EXPECT_EQ(DecideIn(FixedEnvironment({{"TERM", "vt52"}}), dir), 4);
  fs::remove(root_ / "a" / "b" / "main.go");
  Write("a/b/Cargo.toml", "");
  EXPECT_EQ(DecideIn(FixedEnvironment({}), dir), 4);
  fs::remove(root_ / "a" / "b" / "Cargo.toml");
  Write("a/Makefile", "");  // markers count only in the working directory itself
  EXPECT_EQ(DecideIn(FixedEnvironment({}), dir), 8);
  EXPECT_EQ(DecideIn(FixedEnvironment({}), root_ / "a" / "b" / ".."), 4);
}

TEST_F(TabWidthFiles, MissingDirectoryYieldsNothing) {
  EXPECT_EQ(DecideIn(FixedEnvironment({}), root_ / "missing"), 8);
  EXPECT_EQ(DecideTabWidth(FixedEnvironment({}), -1), 8);
}

// An .editorconfig that is a FIFO with no writer, an endless device or a file of megabytes is
// not waited for and not read past its first MiB; the walk goes on above it.
TEST_F(TabWidthFiles, ReadsOnlyRegularEditorConfigsAndOnlyTheirFirstMegabyte) {
  const fs::path dir = root_ / "a" / "b";
  const auto env = FixedEnvironment({});
  Write("a/.editorconfig", "[*]\ntab_width = 3\n");
  ASSERT_EQ(::mkfifo((dir / ".editorconfig").c_str(), 0600), 0);
  EXPECT_EQ(DecideIn(env, dir), 3);
  fs::remove(dir / ".editorconfig");
  fs::create_symlink("/dev/zero", dir / ".editorconfig");
  EXPECT_EQ(DecideIn(env, dir), 3);
  fs::remove(dir / ".editorconfig");

  const std::string filler(std::size_t{1} << 20, '#');
  Write("a/b/.editorconfig", "[*]\n" + filler + "\ntab_width = 5\n");  // past the first MiB
  EXPECT_EQ(DecideIn(env, dir), 3);
  Write("a/b/.editorconfig", "[*]\ntab_width = 6\n" + filler);
  EXPECT_EQ(DecideIn(env, dir), 6);
  // A line that the limit cuts does not count: "tab_width = 77" is not read as 7.
  Write("a/b/.editorconfig",
        "[*]\n" + std::string((std::size_t{1} << 20) - 4 - 14, '#') + "\ntab_width = 77\n");
  EXPECT_EQ(DecideIn(env, dir), 3);
}

// A working directory deeper than PATH_MAX: its own files and those above it still count.
TEST_F(TabWidthFiles, WalksAWorkingDirectoryLongerThanPathMax) {
  const std::string name(200, 'd');
  int fd = ::open((root_ / "a").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (std::size_t length = 0; length <= PATH_MAX; length += name.size() + 1) {
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
    const int next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  const auto env = FixedEnvironment({});
  EXPECT_EQ(DecideTabWidth(env, fd), 8);
  Write("a/.editorconfig", "[*]\ntab_width = 3\n");
  EXPECT_EQ(DecideTabWidth(env, fd), 3);
  fs::remove(root_ / "a" / ".editorconfig");
  const int marker = ::openat(fd, "go.mod", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(marker, 0);
  ::close(marker);
  EXPECT_EQ(DecideTabWidth(env, fd), 4);
  ::close(fd);
}

}  // namespace
}  // namespace tallimo::terminal

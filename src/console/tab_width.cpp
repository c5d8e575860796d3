#include "console/tab_width.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/local_file.hpp"
#include "text/unicode_tables.hpp"
#include "text/white_space.hpp"

// Plain POSIX calls rather than file streams and std::filesystem: they are all this needs,
// and they keep the locale and stream machinery out of the static executable.

namespace tallimo::console {
namespace {

// Source-file name extensions: an .editorconfig section naming one counts, and a working
// directory holding such a file is a project directory.
constexpr std::string_view sourceExtensions[] = {".cpp", ".hpp", ".go", ".py", ".java", ".rs"};

// Manifest and lock files of common build and package systems.
constexpr std::string_view projectMarkers[] = {
    "CMakeLists.txt",    "Makefile",  "go.mod",       "go.sum",        "package.json",
    "package-lock.json", "yarn.lock", "Cargo.toml",   "Cargo.lock",    "pyproject.toml",
    "requirements.txt",  "pom.xml",   "build.gradle", "composer.json", "Gemfile",
};

bool SectionCounts(std::string_view inner) {
  if (inner == "*") return true;
  return std::ranges::any_of(sourceExtensions, [&](std::string_view extension) {
    return inner.find(extension) != std::string_view::npos;
  });
}

// Only the start of a longer .editorconfig is read; the lines that end within it count.
constexpr std::size_t editorConfigLimit = std::size_t{1} << 20;

std::optional<int> EditorConfigFileTabWidth(int directory) {
  const std::optional<sys::FileStart> file =
      sys::ReadRegularFile(directory, ".editorconfig", editorConfigLimit);
  if (!file) return std::nullopt;
  std::string_view contents = file->Bytes;
  if (!file->Whole) contents = contents.substr(0, contents.rfind('\n') + 1);
  return EditorConfigTabWidth(contents);
}

bool IsProjectFileName(std::string_view name) {
  return std::ranges::find(projectMarkers, name) != std::end(projectMarkers) ||
         std::ranges::any_of(sourceExtensions,
                             [&](std::string_view extension) { return name.ends_with(extension); });
}

// True when `entry` of the open directory `dir` is a regular file, or a link to one.
bool IsRegularFile(DIR* dir, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat status {};
  return ::fstatat(::dirfd(dir), entry.d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

// True when `directory` holds a regular file that is a project marker or whose name ends in
// a source extension (a file named just ".py" too); directories such as "src.rs" do not count.
bool IsProjectDirectory(int directory) {
  const int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  bool found = false;
  while (!found) {
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    found = IsProjectFileName(entry->d_name) && IsRegularFile(dir, *entry);
  }
  ::closedir(dir);
  return found;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The first value that an .editorconfig gives in `start` or a directory above it, below the
// file-system root. The walk goes by descriptors ("..", one level at a time), so a working
// directory whose path is longer than PATH_MAX is walked like any other.
std::optional<int> EditorConfigUpward(int start) {
  struct stat root {};
  if (::stat("/", &root) != 0) return std::nullopt;
  int directory = ::openat(start, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::optional<int> width;
  struct stat here {};
  while (directory >= 0 && ::fstat(directory, &here) == 0 && !SameFile(here, root)) {
    width = EditorConfigFileTabWidth(directory);
    if (width) break;
    const int parent = ::openat(directory, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(directory);
    directory = parent;
    struct stat above {};
    // A root of the walk's own (a directory that is its own parent) ends it too.
    if (directory >= 0 && ::fstat(directory, &above) == 0 && SameFile(above, here)) break;
  }
  if (directory >= 0) ::close(directory);
  return width;
}

}  // namespace

std::optional<int> ParseTabWidth(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Saturate: any value past the cap gives the cap, however many digits it has.
    value = std::min<long long>(value * 10 + (c - '0'), maxTabWidth + 1);
  }
  if (value <= 0) return std::nullopt;
  return static_cast<int>(std::min<long long>(value, maxTabWidth));
}

std::optional<int> EditorConfigTabWidth(std::string_view contents) {
  bool inCountingSection = false;
  while (!contents.empty()) {
    const std::size_t end = contents.find('\n');
    const std::string_view line = text::TrimWhiteSpace(contents.substr(0, end));
    contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);

    if (line.empty() || line.starts_with('#') || line.starts_with(';')) continue;
    if (line.starts_with('[') && line.ends_with(']')) {
      inCountingSection = SectionCounts(line.substr(1, line.size() - 2));
      continue;
    }
    if (!inCountingSection) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = text::TrimWhiteSpace(line.substr(0, equals));
    const std::string_view value = text::TrimWhiteSpace(line.substr(equals + 1));
    if (key != "tab_width" && (key != "indent_size" || value == "tab")) continue;
    if (std::optional<int> width = ParseTabWidth(value)) return width;
  }
  return std::nullopt;
}

int DecideTabWidth(const sys::EnvironmentLookup& env, int workingDirectory) {
  for (std::string_view name : {"TABWIDTH", "TS", "VIM_TABSTOP"}) {
    if (std::optional<std::string> value = env(name)) {
      if (std::optional<int> width = ParseTabWidth(*value)) return *width;
    }
  }
  if (workingDirectory >= 0) {
    if (std::optional<int> width = EditorConfigUpward(workingDirectory)) return *width;
    if (IsProjectDirectory(workingDirectory)) return 4;
  }
  if (std::optional<std::string> term = env("TERM")) {
    if (text::LowerCase(*term).find("vt52") != std::string::npos) return 2;
  }
  return 8;
}

}  // namespace tallimo::console

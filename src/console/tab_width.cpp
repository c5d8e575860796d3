#include "console/tab_width.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::string> ReadFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string contents;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      contents.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return contents;
}

std::optional<int> EditorConfigFileTabWidth(const std::string& file) {
  const std::optional<std::string> contents = ReadFile(file);
  if (!contents) return std::nullopt;
  return EditorConfigTabWidth(*contents);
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
bool IsProjectDirectory(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (!found) {
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    found = IsProjectFileName(entry->d_name) && IsRegularFile(dir, *entry);
  }
  ::closedir(dir);
  return found;
}

// The directories of `path` from itself up to, not including, the root, after "." and ".."
// are resolved lexically: "/a/b/../c" gives "/a/c" and "/a".
std::vector<std::string> DirectoriesUpward(std::string_view path) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::vector<std::string> directories;
  for (std::size_t count = parts.size(); count > 0; --count) {
    std::string directory = absolute ? "/" : "";
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) directory.push_back('/');
      directory.append(parts[i]);
    }
    directories.push_back(std::move(directory));
  }
  return directories;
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

int DecideTabWidth(const EnvironmentLookup& env, const std::string& workingDirectory) {
  for (std::string_view name : {"TABWIDTH", "TS", "VIM_TABSTOP"}) {
    if (std::optional<std::string> value = env(name)) {
      if (std::optional<int> width = ParseTabWidth(*value)) return *width;
    }
  }
  if (!workingDirectory.empty()) {
    for (const std::string& directory : DirectoriesUpward(workingDirectory)) {
      if (std::optional<int> width = EditorConfigFileTabWidth(directory + "/.editorconfig")) {
        return *width;
      }
    }
    if (IsProjectDirectory(workingDirectory)) return 4;
  }
  if (std::optional<std::string> term = env("TERM")) {
    if (text::LowerCase(*term).find("vt52") != std::string::npos) return 2;
  }
  return 8;
}

}  // namespace tallimo::console

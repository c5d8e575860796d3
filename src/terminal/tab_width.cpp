#include "terminal/tab_width.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "sys/directory.hpp"
#include "sys/local_file.hpp"
#include "text/unicode_tables.hpp"
#include "text/white_space.hpp"

namespace tallimo::terminal {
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

// True when `directory` holds a regular file that is a project marker or whose name ends in
// a source extension (a file named just ".py" too); directories such as "src.rs" do not count.
bool IsProjectDirectory(int directory) {
  return sys::HoldsRegularFile(directory, IsProjectFileName);
}

// The first value that an .editorconfig gives in `start` or a directory above it, below the
// file-system root.
std::optional<int> EditorConfigUpward(int start) {
  std::optional<int> width;
  (void)sys::AnyDirectoryUpward(start, [&width](int directory) {
    width = EditorConfigFileTabWidth(directory);
    return width.has_value();
  });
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

}  // namespace tallimo::terminal

#include "console/tab_width.hpp"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

namespace tallimo::console {
namespace {

namespace fs = std::filesystem;

// Source-file name extensions: an .editorconfig section naming one counts, and a working
// directory holding such a file is a project directory.
constexpr std::string_view sourceExtensions[] = {".cpp", ".hpp", ".go", ".py", ".java", ".rs"};

// Manifest and lock files of common build and package systems.
constexpr std::string_view projectMarkers[] = {
    "CMakeLists.txt",  "Makefile",       "go.mod",       "go.sum",           "package.json",
    "package-lock.json", "yarn.lock",    "Cargo.toml",   "Cargo.lock",       "pyproject.toml",
    "requirements.txt", "pom.xml",       "build.gradle", "composer.json",    "Gemfile",
};

std::string_view Trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last + 1 - first);
}

bool SectionCounts(std::string_view inner) {
  if (inner == "*") return true;
  return std::ranges::any_of(sourceExtensions, [&](std::string_view extension) {
    return inner.find(extension) != std::string_view::npos;
  });
}

std::optional<int> EditorConfigFileTabWidth(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream contents;
  contents << in.rdbuf();
  return EditorConfigTabWidth(contents.str());
}

bool IsProjectDirectory(const fs::path& directory) {
  std::error_code ec;
  for (fs::directory_iterator entry(directory, ec); !ec && entry != fs::directory_iterator();
       entry.increment(ec)) {
    const std::string name = entry->path().filename().string();
    if (std::ranges::find(projectMarkers, name) != std::end(projectMarkers)) return true;
    for (std::string_view extension : sourceExtensions) {
      if (name.size() > extension.size() && name.ends_with(extension)) return true;
    }
  }
  return false;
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
    const std::string_view line = Trim(contents.substr(0, end));
    contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);

    if (line.empty() || line.starts_with('#') || line.starts_with(';')) continue;
    if (line.starts_with('[') && line.ends_with(']')) {
      inCountingSection = SectionCounts(line.substr(1, line.size() - 2));
      continue;
    }
    if (!inCountingSection) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    if (key != "tab_width" && (key != "indent_size" || value == "tab")) continue;
    if (std::optional<int> width = ParseTabWidth(value)) return width;
  }
  return std::nullopt;
}

int DecideTabWidth(const EnvironmentLookup& env, const fs::path& workingDirectory) {
  for (std::string_view name : {"TABWIDTH", "TS", "VIM_TABSTOP"}) {
    if (std::optional<std::string> value = env(name)) {
      if (std::optional<int> width = ParseTabWidth(*value)) return *width;
    }
  }
  if (!workingDirectory.empty()) {
    fs::path start = workingDirectory.lexically_normal();
    if (!start.has_filename() && start.has_relative_path()) start = start.parent_path();
    for (fs::path directory = start;
         directory.has_relative_path() && directory != directory.root_path();
         directory = directory.parent_path()) {
      if (std::optional<int> width = EditorConfigFileTabWidth(directory / ".editorconfig")) {
        return *width;
      }
    }
    if (IsProjectDirectory(workingDirectory)) return 4;
  }
  if (std::optional<std::string> term = env("TERM")) {
    if (AsciiLower(*term).find("vt52") != std::string::npos) return 2;
  }
  return 8;
}

}  // namespace tallimo::console

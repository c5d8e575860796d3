/*
 * Decides from environment variables whether ambiguous characters take two columns. Terminal
 * detection and locale detection are independent checks, and the final decision combines them with
 * the override. Names are lowercased before comparison, so the tables here must hold lower-case
 * entries.
 */
#include "terminal/east_asian_mode.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/unicode_tables.hpp"

namespace tallimo::terminal {
namespace {

constexpr std::string_view modernTerminals[] = {
    "vscode",
    "visual studio code",
    "iterm.app",
    "iterm2",
    "windows terminal",
    "windowsterminal",
    "alacritty",
    "kitty",
    "hyper",
    "tabby",
    "terminus",
    "fluentterminal",
    "warp",
    "ghostty",
    "rio",
    "jetbrains-jediterm",
    "xterm-kitty",
    "xterm-ghostty",
    "wezterm",
};

constexpr std::string_view eastAsianLanguages[] = {
    "zh", "ja", "ko", "chi", "zho", "jpn", "kor", "chinese", "japanese", "korean",
};

constexpr std::string_view eastAsianTerritories[] = {
    "cn", "tw", "hk", "mo", "jp", "kr", "kp", "sg",
};

// Matches the whole name, so a variant such as "xterm-kitty" needs its own entry.
bool IsModernTerminalName(std::string_view lowerName) {
  return std::ranges::find(modernTerminals, lowerName) != std::end(modernTerminals);
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

bool IsModernTerminal(const sys::EnvironmentLookup& env) {
  // A program name that is not listed settles nothing; the markers and TERM are still tried.
  if (std::optional<std::string> program = env("TERM_PROGRAM")) {
    if (IsModernTerminalName(text::LowerCase(*program))) return true;
  }
  for (std::string_view marker : {"TERM_PROGRAM_WSL", "VTE_VERSION", "ALACRITTY_LOG"}) {
    if (sys::NonEmptyVariable(env, marker)) return true;
  }
  const std::optional<std::string> termValue = env("TERM");
  if (!termValue) return false;
  const std::string term = text::LowerCase(*termValue);
  // The substring tests take in variants: "xterm-256color" and "screen-256color" count, while
  // "xterm-mono" does not.
  return IsModernTerminalName(term) || (Contains(term, "xterm") && !Contains(term, "xterm-mono")) ||
         Contains(term, "screen") || Contains(term, "tmux");
}

bool IsEastAsianLocale(const sys::EnvironmentLookup& env) {
  std::optional<std::string> locale;
  for (std::string_view name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    locale = sys::NonEmptyVariable(env, name);
    if (locale) break;
  }
  // "C.UTF-8" gets past this test, but is cut to "c" below, matches no entry and gives false too.
  if (!locale || *locale == "C" || *locale == "POSIX") return false;

  std::string_view name = *locale;
  // Codeset and modifier are cut off so that the territory can match exactly: "en_SG.UTF-8"
  // becomes "en_SG", then "en_sg".
  name = name.substr(0, name.find('.'));
  name = name.substr(0, name.find('@'));
  const std::string lower = text::LowerCase(name);

  for (std::string_view language : eastAsianLanguages) {
    if (lower.starts_with(language)) return true;
  }
  // Tests each part after an underscore, not just the first, so a territory that follows another
  // part is found: "en_sg" gives "sg", which is listed.
  std::string_view rest = lower;
  for (std::size_t underscore = rest.find('_'); underscore != std::string_view::npos;
       underscore = rest.find('_')) {
    rest.remove_prefix(underscore + 1);
    const std::string_view part = rest.substr(0, rest.find('_'));
    if (std::ranges::find(eastAsianTerritories, part) != std::end(eastAsianTerritories)) {
      return true;
    }
  }
  return false;
}

EastAsianMode DecideEastAsianMode(const sys::EnvironmentLookup& env) {
  const bool modern = IsModernTerminal(env);
  // Stays empty when the variable holds an unrecognised value, which leaves the choice to
  // detection.
  std::optional<bool> forced;
  if (std::optional<std::string> value = sys::NonEmptyVariable(env, eastAsianOverrideVariable)) {
    const std::string lower = text::LowerCase(*value);
    if (lower == "1" || lower == "on" || lower == "true" || lower == "yes") forced = true;
    if (lower == "0" || lower == "off" || lower == "false" || lower == "no") forced = false;
  }
  EastAsianMode mode;
  if (forced) {
    mode.On = *forced;
  } else {
    mode.On = !modern && IsEastAsianLocale(env);
  }
  // Without an override, On already implies a terminal that is not modern, so this holds only when
  // the mode is forced on in a modern one.
  mode.NarrowBoxDrawing = mode.On && modern;
  return mode;
}

}  // namespace tallimo::terminal

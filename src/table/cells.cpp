/*
 * Turns cell texts into display lines for a table's header and rows. PrepareTitles handles a whole
 * header at once: each title is trimmed, tab-expanded, reformatted and stored in the DisplayLines,
 * and views of that stored text become the cells, measured last. RowLines is started on a row and
 * then asked for one line at a time, handing out views of the caller's texts. RowTextWidth walks
 * the same line breaks but keeps only the largest width.
 */
#include "table/cells.hpp"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/unicode_tables.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace tallimo::table {
namespace {

using text::GeneralCategory;
using text::TrimWhiteSpace;

// `text` with each tab replaced by tab-width spaces; the tab width is asked for only when
// there is a tab.
std::string ExpandTabs(std::string_view text, const WidthRules& rules) {
  std::string expanded;
  std::size_t tabWidth = 0;
  for (char c : text) {
    if (c != '\t') {
      expanded.push_back(c);
      continue;
    }
    // Zero marks a width not asked for yet; a real tab width is at least 1.
    if (tabWidth == 0) tabWidth = static_cast<std::size_t>(rules.TabWidth());
    expanded.append(tabWidth, ' ');
  }
  return expanded;
}

// The parts of `text` between line feeds; an empty text is one empty part.
std::vector<std::string_view> SplitLines(std::string_view text) {
  // The parts are views, so the owner of `text` must outlive them. "a\n" gives "a" and an empty
  // part.
  std::vector<std::string_view> parts;
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    parts.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  parts.push_back(text);
  return parts;
}

enum class RunClass { Lower, Upper, Digit, Other };

// Title-case and caseless letters, spaces and punctuation all fall to Other, so "a-b" makes three
// runs while "-_" makes one.
RunClass ClassOf(char32_t cp) {
  switch (text::GeneralCategoryOf(cp)) {
    case GeneralCategory::Ll:
      return RunClass::Lower;
    case GeneralCategory::Lu:
      return RunClass::Upper;
    case GeneralCategory::Nd:
      return RunClass::Digit;
    default:
      return RunClass::Other;
  }
}

struct Run {
  std::string Text;
  RunClass Class;
};

// Runs of consecutive code points of one class; invalid UTF-8 stays one run.
std::vector<Run> SplitRuns(std::string_view text) {
  std::vector<Run> runs;
  if (!text::IsValidUtf8(text)) {
    runs.push_back({std::string(text), RunClass::Other});
    return runs;
  }
  for (std::size_t pos = 0; pos < text.size();) {
    const text::Decoded d = text::DecodeUtf8(text, pos);
    const RunClass runClass = ClassOf(d.CodePoint);
    if (runs.empty() || runs.back().Class != runClass) runs.push_back({std::string(), runClass});
    runs.back().Text.append(text.substr(pos, d.Length));
    pos += d.Length;
  }
  return runs;
}

// Byte length of the last code point of valid UTF-8 `text`.
std::size_t LastCodePointLength(std::string_view text) {
  // Steps back over continuation bytes (10xxxxxx) to the lead byte; `text` must not be empty.
  std::size_t length = 1;
  while (length < text.size() &&
         (static_cast<unsigned char>(text[text.size() - length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

// "_" alone is dropped, but "__" is kept and turns into spaces later. Empty runs come from a
// capital handed on to the run after it.
bool IsDroppedRun(std::string_view run) {
  return run.empty() || run == "_" || TrimWhiteSpace(run).empty();
}

// Only ASCII digits count here, though the Digit run class takes in every Nd character.
bool AllowsDot(char32_t neighbour) {
  return neighbour == ' ' || (neighbour >= '0' && neighbour <= '9');
}

std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> codePoints;
  for (std::size_t pos = 0; pos < text.size();) {
    const text::Decoded d = text::DecodeUtf8(text, pos);
    codePoints.push_back(d.CodePoint);
    pos += d.Length;
  }
  return codePoints;
}

}  // namespace

std::vector<std::string_view> DisplayLines::LineTexts(std::size_t line) const {
  std::vector<std::string_view> texts;
  for (const Cell& cell : Line(line)) texts.push_back(cell.Text);
  return texts;
}

// The view is taken from the stored string, not the argument: a short string may hold its
// characters inside the object, so a view of the argument would dangle.
std::string_view DisplayLines::Keep(std::string text) {
  kept_.push_back(std::move(text));
  return kept_.back();
}

void DisplayLines::Measure(const WidthRules& rules) {
  for (Cell& cell : cells_) cell.Width = DisplayWidth(cell.Text, rules);
}

std::string FormatTitle(std::string_view text) {
  std::vector<Run> runs = SplitRuns(text);
  // The last capital before lower-case letters starts their word: "XMLP" and "arser" become "XML"
  // and "Parser". For "Name" the upper run is left empty and dropped below.
  for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
    if (runs[i].Class != RunClass::Upper || runs[i + 1].Class != RunClass::Lower) continue;
    std::string& upper = runs[i].Text;
    const std::size_t length = LastCodePointLength(upper);
    runs[i + 1].Text.insert(0, upper, upper.size() - length, length);
    upper.resize(upper.size() - length);
  }

  std::string joined;
  for (const Run& run : runs) {
    if (IsDroppedRun(run.Text)) continue;
    if (!joined.empty()) joined.push_back(' ');
    joined.append(run.Text);
  }

  // One pass from left to right: a dot sees its left neighbour as already changed and its
  // right neighbour as it still is.
  std::vector<char32_t> codePoints = CodePoints(joined);
  // So in "a_.b" the dot stays, its left neighbour being a space by then, while in "a._b" it
  // becomes a space, "_" still standing to its right.
  for (std::size_t i = 0; i < codePoints.size(); ++i) {
    if (codePoints[i] == '_') {
      codePoints[i] = ' ';
    } else if (codePoints[i] == '.') {
      const bool leftAllows = i == 0 || AllowsDot(codePoints[i - 1]);
      const bool rightAllows = i + 1 == codePoints.size() || AllowsDot(codePoints[i + 1]);
      if (!leftAllows || !rightAllows) codePoints[i] = ' ';
    }
  }

  std::string changed;
  for (char32_t cp : codePoints) text::AppendUtf8(changed, cp);
  const std::string_view trimmed = TrimWhiteSpace(changed);
  // "_" has lost its only run and gives an empty title; "__" has become two spaces and gives a
  // single one.
  if (trimmed.empty()) return changed.empty() ? std::string() : std::string(" ");

  std::string upper;
  upper.reserve(trimmed.size());
  for (std::size_t pos = 0; pos < trimmed.size();) {
    const text::Decoded d = text::DecodeUtf8(trimmed, pos);
    text::AppendUtf8(upper, text::SimpleUpperCase(d.CodePoint));
    pos += d.Length;
  }
  return upper;
}

DisplayLines PrepareTitles(std::span<const std::string_view> titles, const WidthRules& rules) {
  DisplayLines lines;
  std::vector<std::vector<std::string_view>> parts;
  std::size_t lineCount = 0;
  for (std::string_view title : titles) {
    // Keep must come before SplitLines, whose views would otherwise point into a temporary string.
    parts.push_back(SplitLines(lines.Keep(FormatTitle(ExpandTabs(TrimWhiteSpace(title), rules)))));
    lineCount = std::max(lineCount, parts.back().size());
  }
  // Titles with fewer parts are padded with empty cells, so each line has one cell per title.
  for (std::size_t line = 0; line < lineCount; ++line) {
    for (const std::vector<std::string_view>& titleParts : parts) {
      lines.AddCell(line < titleParts.size() ? titleParts[line] : std::string_view());
    }
    lines.EndLine();
  }
  lines.Measure(rules);
  return lines;
}

void RowLines::Start(std::span<const std::string_view> texts) {
  rests_.assign(texts.begin(), texts.end());
  open_.resize(texts.size());
  for (std::size_t i = 0; i < open_.size(); ++i) open_[i] = i;
  ended_.clear();
  parts_.assign(texts.size(), {});
  // Lets the first line through even when all its texts are empty.
  first_ = true;
}

std::span<const std::string_view> RowLines::Next() {
  while (first_ || !open_.empty()) {
    // Only texts that ended on the line before need clearing; open ones are overwritten below.
    // With "a\n\nb" and "c" the lines are "a" and "c", then "b" and an empty part, the blank
    // middle line being skipped.
    for (const std::size_t i : ended_) parts_[i] = {};
    ended_.clear();
    bool blank = true;
    std::size_t stillOpen = 0;
    for (const std::size_t i : open_) {
      std::string_view& rest = rests_[i];
      const std::size_t end = rest.find('\n');
      if (end == std::string_view::npos) {
        parts_[i] = rest;
        ended_.push_back(i);
      } else {
        parts_[i] = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        // Compacts in place: `stillOpen` never passes the position being read, so no unread index
        // is overwritten.
        open_[stillOpen++] = i;
      }
      blank = blank && parts_[i].empty();
    }
    open_.resize(stillOpen);
    if (first_ || !blank) {
      first_ = false;
      return parts_;
    }
  }
  return {};
}

std::size_t RowTextWidth(std::string_view text, const WidthRules& rules) {
  std::size_t widest = 0;
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    widest = std::max(widest, ExpandedDisplayWidth(text.substr(0, end), rules));
    text.remove_prefix(end + 1);
  }
  // The text after the last line feed, or the whole text when there is none, is measured here.
  return std::max(widest, ExpandedDisplayWidth(text, rules));
}

}  // namespace tallimo::table

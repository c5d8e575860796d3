#include "json/validate.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "json/scan.hpp"
#include "json/string.hpp"
#include "text/ascii.hpp"
#include "text/quoted.hpp"

namespace tallimo::json {
namespace {

using text::IsAsciiDigit;
using text::IsAsciiHexDigit;
using text::IsAsciiSpace;

// The open containers, innermost last: one bit each, set for an object. The innermost is kept
// apart as well, as it is asked after every value.
class ContainerStack {
 public:
  [[nodiscard]] std::size_t Depth() const { return depth_; }
  [[nodiscard]] bool Empty() const { return depth_ == 0; }
  // REQUIRES: !Empty().
  [[nodiscard]] bool InObject() const { return innermostIsObject_; }

  void Push(bool object) {
    if (depth_ % 64 == 0 && depth_ / 64 == bits_.size()) bits_.push_back(0);
    const std::uint64_t bit = std::uint64_t{1} << (depth_ % 64);
    std::uint64_t& word = bits_[depth_ / 64];
    word = object ? word | bit : word & ~bit;
    innermostIsObject_ = object;
    ++depth_;
  }
  void Pop() {
    --depth_;
    if (depth_ > 0) innermostIsObject_ = (bits_[(depth_ - 1) / 64] >> ((depth_ - 1) % 64)) & 1;
  }

 private:
  std::vector<std::uint64_t> bits_;
  std::size_t depth_ = 0;
  bool innermostIsObject_ = false;
};

// One pass over the text with an explicit stack of open containers, so that deep nesting
// costs one bit per level and no recursion.
class Validator {
 public:
  Validator(std::string_view text, std::string_view countedKey)
      : text_(text), p_(text.data()), end_(text.data() + text.size()), countedKey_(countedKey) {}

  std::expected<JsonOutline, Error> Run() {
    if (Document()) return outline_;
    return std::unexpected(std::move(error_));
  }

 private:
  bool Document() {
    for (;;) {
      const Step step = Value();
      if (step == Step::Failed) return false;
      if (step == Step::Opened) continue;
      const After after = AfterValue();
      if (after != After::NextValue) return after == After::Finished;
    }
  }

  enum class Step { Failed, Complete, Opened };

  static Step Completed(bool ok) { return ok ? Step::Complete : Step::Failed; }

  // Where the text goes after a complete value: on to the next value of an open container,
  // or to the end of a valid document, or to a failure.
  enum class After { Failed, Finished, NextValue };

  // Closes the containers the value finishes, then finds where the next value starts.
  After AfterValue() {
    for (;;) {
      SkipSpace();
      if (open_.Empty()) {
        return (p_ == end_ || Invalid("after top-level value")) ? After::Finished : After::Failed;
      }
      if (p_ == end_) {
        EndOfInput();
        return After::Failed;
      }
      const Separator separator = open_.InObject() ? AfterMember() : AfterElement();
      if (separator == Separator::Failed) return After::Failed;
      if (separator == Separator::Comma) return After::NextValue;
      ++p_;
      if (open_.Depth() == 2 && countingObjects_) {
        outline_.ObjectsUnderKey = std::max(outline_.ObjectsUnderKey, objects_);
        countingObjects_ = false;
      }
      open_.Pop();
    }
  }

  // What follows a member or an element: a comma (passed over, with the next member's key and
  // colon), the container's closing bracket (not yet passed over), or neither.
  enum class Separator { Failed, Comma, Close };

  // The closing bracket `close` (not passed over) or a comma (passed over) after a value of
  // the innermost container; anything else is invalid `context`. REQUIRES: p_ != end_.
  Separator AfterValueIn(char close, const char* context) {
    if (*p_ == close) return Separator::Close;
    if (*p_ != ',') {
      Invalid(context);
      return Separator::Failed;
    }
    ++p_;
    return Separator::Comma;
  }

  // After a member of the innermost object. REQUIRES: p_ != end_.
  Separator AfterMember() {
    const Separator separator = AfterValueIn('}', "after object key:value pair");
    if (separator != Separator::Comma) return separator;
    SkipSpace();
    if (p_ == end_) {
      EndOfInput();
      return Separator::Failed;
    }
    if (*p_ != '"') {
      Invalid("looking for beginning of object key string");
      return Separator::Failed;
    }
    return Key() ? Separator::Comma : Separator::Failed;
  }

  // After an element of the innermost array. REQUIRES: p_ != end_.
  Separator AfterElement() { return AfterValueIn(']', "after array element"); }

  // Reads one value whole, or opens a non-empty container and stops where its first value starts.
  Step Value() {
    SkipSpace();
    if (p_ == end_) return Completed(EndOfInput());
    if (countingObjects_ && open_.Depth() == 2 && (*p_ == '{' || *p_ == 'n')) ++objects_;
    switch (*p_) {
      case '{':
        ++p_;
        SkipSpace();
        if (p_ == end_) return Completed(EndOfInput());
        if (*p_ == '}') {
          ++p_;
          return Step::Complete;
        }
        if (*p_ != '"') return Completed(Invalid("looking for beginning of object key string"));
        open_.Push(true);
        return Key() ? Step::Opened : Step::Failed;
      case '[':
        ++p_;
        SkipSpace();
        if (p_ == end_) return Completed(EndOfInput());
        if (*p_ == ']') {
          ++p_;
          return Step::Complete;
        }
        if (open_.Depth() == 1 && memberIsCounted_) {
          countingObjects_ = true;
          objects_ = 0;
        }
        open_.Push(false);
        return Step::Opened;
      case '"':
        return Completed(String());
      case 't':
        return Completed(Literal("true"));
      case 'f':
        return Completed(Literal("false"));
      case 'n':
        return Completed(Literal("null"));
      default:
        if (*p_ == '-' || IsAsciiDigit(*p_)) return Completed(Number());
        return Completed(Invalid("looking for beginning of value"));
    }
  }

  // A key and its colon. REQUIRES: *p_ == '"'.
  bool Key() {
    const char* start = p_;
    if (!String()) return false;
    if (open_.Depth() == 1) [[unlikely]]
      NoteTopLevelKey(start, p_);
    SkipSpace();
    if (p_ == end_) return EndOfInput();
    if (*p_ != ':') return Invalid("after object key");
    ++p_;
    return true;
  }

  // Notes whether the top-level key written in [start, end) matches the counted key, as
  // MatchKey matches it. Each character takes at most 6 bytes written, as a \u escape; a
  // longer key cannot match. Out of line: most keys are not top-level ones.
  [[gnu::noinline]] void NoteTopLevelKey(const char* start, const char* end) {
    memberIsCounted_ = false;
    if (countedKey_.empty() || static_cast<std::size_t>(end - start - 2) > 6 * countedKey_.size()) {
      return;
    }
    const char* after = nullptr;
    const std::string_view key = json::ReadString(start, end, key_, after);
    memberIsCounted_ = key == countedKey_ || json::EqualsFolded(key, countedKey_);
  }

  // REQUIRES: *p_ == '"'.
  bool String() {
    ++p_;
    for (;;) {
      p_ = json::FindStringSpecial(p_, end_);
      if (p_ == end_) return EndOfInput();
      if (*p_ == '"') {
        ++p_;
        return true;
      }
      if (*p_ != '\\') return Invalid("in string literal");
      ++p_;
      if (p_ == end_) return EndOfInput();
      switch (*p_) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          ++p_;
          break;
        case 'u':
          ++p_;
          for (int i = 0; i < 4; ++i, ++p_) {
            if (p_ == end_) return EndOfInput();
            if (!IsAsciiHexDigit(*p_)) return Invalid("in \\u hexadecimal character escape");
          }
          break;
        default:
          return Invalid("in string escape code");
      }
    }
  }

  // REQUIRES: *p_ is '-' or a digit.
  bool Number() {
    if (*p_ == '-') {
      ++p_;
      if (p_ == end_) return EndOfInput();
      if (!IsAsciiDigit(*p_)) return Invalid("in numeric literal");
    }
    if (*p_++ != '0') SkipDigits();
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_) return EndOfInput();
      if (!IsAsciiDigit(*p_)) return Invalid("after decimal point in numeric literal");
      SkipDigits();
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_) return EndOfInput();
      if (!IsAsciiDigit(*p_)) return Invalid("in exponent of numeric literal");
      SkipDigits();
    }
    return true;
  }

  // REQUIRES: *p_ == word[0].
  bool Literal(std::string_view word) {
    for (std::size_t i = 1; i < word.size(); ++i) {
      ++p_;
      if (p_ == end_) return EndOfInput();
      if (*p_ != word[i]) {
        return Invalid("in literal " + std::string(word) + " (expecting '" + word[i] + "')");
      }
    }
    ++p_;
    return true;
  }

  void SkipSpace() {
    while (p_ != end_ && IsAsciiSpace(*p_)) ++p_;
  }

  void SkipDigits() {
    while (p_ != end_ && IsAsciiDigit(*p_)) ++p_;
  }

  bool EndOfInput() {
    error_.Message = "unexpected end of JSON input";
    return false;
  }

  bool Invalid(std::string_view expected) {
    error_.Message = "invalid character " +
                     text::QuotedCharacter(text_, static_cast<std::size_t>(p_ - text_.data())) +
                     " " + std::string(expected);
    return false;
  }

  std::string_view text_;
  const char* p_;
  const char* end_;
  ContainerStack open_;
  JsonOutline outline_;
  std::string_view countedKey_;
  std::string key_;               // a top-level key that needed decoding
  bool memberIsCounted_ = false;  // the current top-level member's key is the counted key
  bool countingObjects_ = false;  // inside the array of that member, counting its objects
  std::size_t objects_ = 0;
  Error error_;
};

}  // namespace

std::expected<JsonOutline, Error> ValidateJson(std::string_view text, std::string_view countedKey) {
  return Validator(text, countedKey).Run();
}

}  // namespace tallimo::json

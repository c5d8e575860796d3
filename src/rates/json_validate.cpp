/*
 * Checks JSON syntax by moving one cursor forward over the text, decoding nothing. Document drives
 * the loop: Value reads a scalar whole or pushes a container on the stack, and Document handles
 * the commas and closing brackets that follow. The parsing functions share the cursor and report a
 * fault by storing a message and returning false, which callers pass straight up. So the first
 * fault ends the run, with the cursor still on the offending character when the message is built.
 */
#include "rates/json_validate.hpp"

#include <cstddef>
#include <string>
#include <utility>

#include "rates/json_scan.hpp"
#include "text/quoted.hpp"

namespace tallimo::rates {
namespace {

using json::IsDigit;
using json::IsSpace;

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// One pass over the text with an explicit stack of open containers, so that deep nesting
// costs one byte per level and no recursion.
class Validator {
 public:
  // Keeps a view, not a copy, so the text must outlive the run.
  explicit Validator(std::string_view text)
      : text_(text), p_(text.data()), end_(text.data() + text.size()) {}

  // Moves the error out, so a Validator is good for one run.
  std::expected<JsonOutline, Error> Run() {
    if (Document()) return outline_;
    return std::unexpected(std::move(error_));
  }

 private:
  // For `[1,{}]`, Value opens the array, then reads 1; the comma leads back to Value, which reads
  // `{}` whole; `]` empties the stack and the end of the text gives success.
  bool Document() {
    for (;;) {
      const Step step = Value();
      if (step == Step::Failed) return false;
      if (step == Step::Opened) continue;
      // After a value: close finished containers, then find where the next value starts.
      for (;;) {
        SkipSpace();
        // Tested before the end of input below: running out of text is success only when no
        // container is open.
        if (open_.empty()) return p_ == end_ || Invalid("after top-level value");
        if (p_ == end_) return EndOfInput();
        if (open_.back() == '{') {
          if (*p_ == ',') {
            ++p_;
            SkipSpace();
            if (p_ == end_) return EndOfInput();
            // A comma must be followed by another key, so `{"a":1,}` fails here on the brace.
            if (*p_ != '"') return Invalid("looking for beginning of object key string");
            if (!Key()) return false;
            break;
          }
          if (*p_ != '}') return Invalid("after object key:value pair");
        } else {
          // Value runs next and accepts no `]`, so `[1,]` fails there with "looking for beginning
          // of value".
          if (*p_ == ',') {
            ++p_;
            break;
          }
          if (*p_ != ']') return Invalid("after array element");
        }
        // The closed container is itself a finished value, so the inner loop goes round again:
        // `[[1]]` closes both arrays without another call of Value.
        ++p_;
        open_.pop_back();
      }
    }
  }

  // Opened means that a value must come next, so Document skips its search for a comma or bracket.
  enum class Step { Failed, Complete, Opened };

  static Step Completed(bool ok) { return ok ? Step::Complete : Step::Failed; }

  // Reads one value whole, or opens a non-empty container and stops where its first value starts.
  Step Value() {
    SkipSpace();
    if (p_ == end_) return Completed(EndOfInput());
    switch (*p_) {
      case '{':
        if (open_.size() == 2 && open_[0] == '{' && open_[1] == '[')
          ++outline_.ObjectsInMemberArrays;
        ++p_;
        SkipSpace();
        if (p_ == end_) return Completed(EndOfInput());
        // An empty container is never pushed, so each one on the stack has a first value due or
        // already read.
        if (*p_ == '}') {
          ++p_;
          return Step::Complete;
        }
        if (*p_ != '"') return Completed(Invalid("looking for beginning of object key string"));
        open_.push_back('{');
        // Key also takes the colon, which leaves a member's value to be read just like an array
        // element.
        return Key() ? Step::Opened : Step::Failed;
      case '[':
        ++p_;
        SkipSpace();
        if (p_ == end_) return Completed(EndOfInput());
        if (*p_ == ']') {
          ++p_;
          return Step::Complete;
        }
        open_.push_back('[');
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
        if (*p_ == '-' || IsDigit(*p_)) return Completed(Number());
        return Completed(Invalid("looking for beginning of value"));
    }
  }

  // A key and its colon. REQUIRES: *p_ == '"'.
  bool Key() {
    if (!String()) return false;
    SkipSpace();
    if (p_ == end_) return EndOfInput();
    if (*p_ != ':') return Invalid("after object key");
    ++p_;
    return true;
  }

  // REQUIRES: *p_ == '"'.
  bool String() {
    ++p_;
    for (;;) {
      // A stop on anything but a quote or a backslash is refused below as a character that may not
      // stand there unescaped.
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
            if (!IsHexDigit(*p_)) return Invalid("in \\u hexadecimal character escape");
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
      if (!IsDigit(*p_)) return Invalid("in numeric literal");
    }
    // A leading zero ends the integer part. In `01` the 1 is left for Document, which reports it
    // "after top-level value".
    if (*p_++ != '0') SkipDigits();
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_) return EndOfInput();
      if (!IsDigit(*p_)) return Invalid("after decimal point in numeric literal");
      SkipDigits();
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_) return EndOfInput();
      if (!IsDigit(*p_)) return Invalid("in exponent of numeric literal");
      SkipDigits();
    }
    return true;
  }

  // REQUIRES: *p_ == word[0].
  bool Literal(std::string_view word) {
    // Value has already matched the first letter. On a mismatch the cursor stays on the wrong
    // character, so `trux` names 'x' and expects 'e'.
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
    while (p_ != end_ && IsSpace(*p_)) ++p_;
  }

  void SkipDigits() {
    while (p_ != end_ && IsDigit(*p_)) ++p_;
  }

  bool EndOfInput() {
    error_.Message = "unexpected end of JSON input";
    return false;
  }

  // REQUIRES: p_ != end_, since the message quotes the character there; callers test for the end
  // first.
  bool Invalid(std::string_view expected) {
    error_.Message = "invalid character " +
                     text::QuotedCharacter(text_, static_cast<std::size_t>(p_ - text_.data())) +
                     " " + std::string(expected);
    return false;
  }

  std::string_view text_;
  const char* p_;
  const char* end_;
  std::string open_;  // '{' or '[' for each open container, innermost last
  JsonOutline outline_;
  Error error_;
};

}  // namespace

std::expected<JsonOutline, Error> ValidateJson(std::string_view text) {
  return Validator(text).Run();
}

}  // namespace tallimo::rates

// JSON in general (json/): a read position over a JSON text that ValidateJson has accepted: objects
// member by member, arrays element by element, strings decoded, numbers and literals as written,
// anything else skipped. Knows no schema; a decoder says which values it reads and which it skips.
#ifndef TALLIMO_JSON_CURSOR_HPP_
#define TALLIMO_JSON_CURSOR_HPP_

#include <cstddef>
#include <string>
#include <string_view>

#include "json/string.hpp"
#include "text/ascii.hpp"

namespace tallimo::json {

// Every step relies on the text being valid: the structure is complete and well formed, so no
// bounds or syntax are checked, and a step on any other text, or on a value of another kind
// than the step REQUIRES, has undefined behaviour. A step that takes a value starts at its
// first byte and ends right after its last; whitespace around values is passed over by the
// steps that walk containers. Nothing recurses, however deep the nesting.
class Cursor {
 public:
  // At the first byte of the top-level value. REQUIRES: ValidateJson(text) succeeded.
  explicit Cursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {
    SkipSpace();
  }

  // The first byte of the value at the position.
  [[nodiscard]] char Peek() const { return *p_; }

  // The kind of the value at the position as a type error names it: "string", "object",
  // "array", "bool", "number" or "null".
  [[nodiscard]] std::string_view Kind() const;

  // Passes over null. REQUIRES: Peek() == 'n'.
  void SkipNull() { p_ += 4; }

  // Passes over the string at the position and returns its text, as json::ReadString does: a
  // view of the input when it is plain ASCII without escapes, else its decoded text kept in
  // `buffer`. REQUIRES: Peek() == '"'.
  [[nodiscard]] std::string_view ReadString(std::string& buffer) {
    return json::ReadString(p_, end_, buffer, p_);
  }

  // Passes over the number or literal at the position and returns it as written.
  // REQUIRES: the value at the position is neither a string nor a container.
  [[nodiscard]] std::string_view ReadScalar() {
    const char* start = p_;
    SkipScalar();
    return {start, static_cast<std::size_t>(p_ - start)};
  }

  // Passes over the value at the position, whatever it is.
  void SkipValue();

  // Calls onMember(key) for each member of the object at the position, in order, with the
  // position at the member's value, which onMember must pass over (read or skip); then passes
  // over the closing brace. `key` is the member's decoded key, valid until the next key of
  // any object is read. REQUIRES: Peek() == '{'.
  template <typename OnMember>
  void Members(OnMember onMember) {
    Items('}', [&] {
      const std::string_view key = ReadString(key_);
      SkipSpace();
      ++p_;  // ':'
      SkipSpace();
      onMember(key);
    });
  }

  // Calls onElement() for each element of the array at the position, in order, with the
  // position at the element, which onElement must pass over (read or skip); then passes over
  // the closing bracket. REQUIRES: Peek() == '['.
  template <typename OnElement>
  void Elements(OnElement onElement) {
    Items(']', onElement);
  }

 private:
  // Passes over the opening bracket, calls onItem() at each member or element, and passes over
  // `close`, the closing bracket.
  template <typename OnItem>
  void Items(char close, OnItem onItem) {
    ++p_;
    SkipSpace();
    if (*p_ == close) {
      ++p_;
      return;
    }
    for (;;) {
      onItem();
      SkipSpace();
      if (*p_++ == close) return;  // else a comma
      SkipSpace();
    }
  }

  void SkipSpace() {
    while (p_ != end_ && text::IsAsciiSpace(*p_)) ++p_;
  }

  // A number or literal ends at whitespace, a separator or the end of the text.
  void SkipScalar() {
    while (p_ != end_ && !text::IsAsciiSpace(*p_) && *p_ != ',' && *p_ != '}' && *p_ != ']') ++p_;
  }

  void SkipString();
  void SkipContainer();

  const char* p_;
  const char* end_;
  std::string key_;  // decoded text of the current key when it needs decoding
};

}  // namespace tallimo::json

#endif  // TALLIMO_JSON_CURSOR_HPP_

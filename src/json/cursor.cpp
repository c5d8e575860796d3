#include "json/cursor.hpp"

#include <cstddef>

#include "json/scan.hpp"

namespace tallimo::json {

std::string_view Cursor::Kind() const {
  switch (*p_) {
    case '"':
      return "string";
    case '{':
      return "object";
    case '[':
      return "array";
    case 't':
    case 'f':
      return "bool";
    case 'n':
      return "null";
    default:
      return "number";
  }
}

void Cursor::SkipValue() {
  switch (*p_) {
    case '"':
      SkipString();
      return;
    case '{':
    case '[':
      SkipContainer();
      return;
    default:
      SkipScalar();
  }
}

void Cursor::SkipString() {
  const char* q = p_ + 1;
  for (;;) {
    q = FindQuoteOrBackslash(q, end_);
    if (*q == '"') break;
    q += 2;  // the backslash and the character after it; \u digits are plain
  }
  p_ = q + 1;
}

// Counts brackets rather than recursing: strings are passed over whole, so a bracket inside
// one does not count.
void Cursor::SkipContainer() {
  std::size_t depth = 0;
  for (;;) {
    const char c = *p_;
    if (c == '"') {
      SkipString();
      continue;
    }
    ++p_;
    if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return;
    }
  }
}

}  // namespace tallimo::json

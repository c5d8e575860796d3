#include "text/white_space.hpp"

#include <cstddef>

#include "text/unicode_tables.hpp"
#include "text/utf8.hpp"

namespace tallimo::text {

std::string_view TrimWhiteSpace(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last code point that is not white space
  bool seenOther = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = DecodeUtf8(text, pos);
    if (!IsWhiteSpace(d.CodePoint)) {
      if (!seenOther) begin = pos;
      seenOther = true;
      end = pos + d.Length;
    }
    pos += d.Length;
  }
  return seenOther ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace tallimo::text

// Text (text/): trimming by the Unicode White_Space property, for texts that users type: titles and
// the lines of configuration files.
#ifndef TALLIMO_TEXT_WHITE_SPACE_HPP_
#define TALLIMO_TEXT_WHITE_SPACE_HPP_

#include <string_view>

namespace tallimo::text {

// `text` without White_Space code points (U+0020, tab, line feed, CR, U+0085, U+00A0,
// U+3000, ...) at either end. Bytes that are not valid UTF-8 are not white space and stay.
[[nodiscard]] std::string_view TrimWhiteSpace(std::string_view text);

}  // namespace tallimo::text

#endif  // TALLIMO_TEXT_WHITE_SPACE_HPP_

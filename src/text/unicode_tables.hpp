// Text (text/): Unicode character properties that text measurement and formatting need, looked up
// in range tables generated from the Unicode character data (tools/gen_unicode_tables.py).
#ifndef TALLIMO_TEXT_UNICODE_TABLES_HPP_
#define TALLIMO_TEXT_UNICODE_TABLES_HPP_

#include <cstdint>
#include <string>
#include <string_view>

namespace tallimo::text {

enum class GeneralCategory : std::uint8_t {
  Lu,
  Ll,
  Lt,
  Lm,
  Lo,
  Mn,
  Mc,
  Me,
  Nd,
  Nl,
  No,
  Pc,
  Pd,
  Ps,
  Pe,
  Pi,
  Pf,
  Po,
  Sm,
  Sc,
  Sk,
  So,
  Zs,
  Zl,
  Zp,
  Cc,
  Cf,
  Cs,
  Co,
  Cn
};

// General category of `cp` in Unicode 15.0; Cn for unassigned code points and for values
// above U+10FFFF.
[[nodiscard]] GeneralCategory GeneralCategoryOf(char32_t cp);

// East Asian Width classes of UAX #11.
enum class EastAsianWidth : std::uint8_t { Neutral, Ambiguous, Halfwidth, Wide, Fullwidth, Narrow };

// East Asian Width of `cp` in Unicode 17.0; Neutral for values above U+10FFFF.
[[nodiscard]] EastAsianWidth EastAsianWidthOf(char32_t cp);

// True when `cp` has the White_Space property (Unicode 15.0).
[[nodiscard]] bool IsWhiteSpace(char32_t cp);

// Simple upper-case mapping of `cp` (Unicode 15.0); `cp` itself when it has none.
[[nodiscard]] char32_t SimpleUpperCase(char32_t cp);

// Simple lower-case mapping of `cp` (Unicode 15.0); `cp` itself when it has none. U+212A
// KELVIN SIGN gives "k", U+0130 "i".
[[nodiscard]] char32_t SimpleLowerCase(char32_t cp);

// `text` with every code point replaced by its SimpleLowerCase (U+212A KELVIN SIGN gives
// "k"); bytes that are not valid UTF-8 stay as they are.
[[nodiscard]] std::string LowerCase(std::string_view text);

// Simple case folding of `cp`, statuses C and S (Unicode 15.0); `cp` itself when it has none.
[[nodiscard]] char32_t SimpleCaseFold(char32_t cp);

}  // namespace tallimo::text

#endif  // TALLIMO_TEXT_UNICODE_TABLES_HPP_

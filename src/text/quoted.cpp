#include "text/quoted.hpp"

#include "text/ascii.hpp"
#include "text/unicode_tables.hpp"
#include "text/utf8.hpp"

namespace tallimo::text {
namespace {

void AppendHexEscape(std::string& out, char prefix, unsigned value, int digits) {
  out.push_back('\\');
  out.push_back(prefix);
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out.push_back(lowerHexDigits[(value >> shift) & 0xF]);
}

// Letters, marks, numbers, punctuation, symbols and the plain space print as they are;
// other separators, controls, format characters, private use and unassigned code points
// are escaped.
bool IsPrintable(char32_t cp) {
  if (cp == ' ') return true;
  switch (GeneralCategoryOf(cp)) {
    case GeneralCategory::Zs:
    case GeneralCategory::Zl:
    case GeneralCategory::Zp:
    case GeneralCategory::Cc:
    case GeneralCategory::Cf:
    case GeneralCategory::Cs:
    case GeneralCategory::Co:
    case GeneralCategory::Cn:
      return false;
    default:
      return true;
  }
}

// Appends the character of `value` that starts at `pos` as it stands between `quote`s, and
// returns the number of bytes it took.
std::size_t AppendQuotedCharacter(std::string& out, std::string_view value, std::size_t pos,
                                  char quote) {
  const Decoded d = DecodeUtf8(value, pos);
  const bool invalid = d.CodePoint == replacementCharacter && d.Length == 1 &&
                       static_cast<unsigned char>(value[pos]) >= 0x80;
  if (invalid) {
    AppendHexEscape(out, 'x', static_cast<unsigned char>(value[pos]), 2);
  } else if (d.CodePoint == static_cast<unsigned char>(quote) || d.CodePoint == '\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(d.CodePoint));
  } else if (IsPrintable(d.CodePoint)) {
    out.append(value.substr(pos, d.Length));
  } else if (d.CodePoint == '\n') {
    out += "\\n";
  } else if (d.CodePoint == '\t') {
    out += "\\t";
  } else if (d.CodePoint < 0x80) {
    // Every other ASCII control byte, CR, BEL, ESC and DEL included, has no letter escape.
    AppendHexEscape(out, 'x', d.CodePoint, 2);
  } else if (d.CodePoint < 0x10000) {
    // A non-printable code point beyond ASCII is one escape of the code point, not of its
    // bytes, so that it reads apart from invalid bytes.
    AppendHexEscape(out, 'u', d.CodePoint, 4);
  } else {
    AppendHexEscape(out, 'U', d.CodePoint, 8);
  }
  return d.Length;
}

// Appends the escaped characters of `value` while they fit in maxQuotedBytes; returns whether
// all of them did.
bool AppendEscaped(std::string& out, std::string_view value) {
  const std::size_t start = out.size();
  for (std::size_t pos = 0; pos < value.size();) {
    const std::size_t before = out.size();
    pos += AppendQuotedCharacter(out, value, pos, '"');
    if (out.size() - start > maxQuotedBytes) {
      out.resize(before);
      return false;
    }
  }
  return true;
}

constexpr std::string_view cutMark = "...";

}  // namespace

std::string QuotedString(std::string_view value) {
  std::string out = "\"";
  const bool whole = AppendEscaped(out, value);
  out.push_back('"');
  if (!whole) out += cutMark;
  return out;
}

std::string EscapedText(std::string_view value) {
  std::string out;
  if (!AppendEscaped(out, value)) out += cutMark;
  return out;
}

std::string QuotedCharacter(std::string_view text, std::size_t pos) {
  std::string out = "'";
  AppendQuotedCharacter(out, text, pos, '\'');
  out.push_back('\'');
  return out;
}

}  // namespace tallimo::text

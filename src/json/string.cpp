#include "json/string.hpp"

#include "json/scan.hpp"
#include "text/unicode_tables.hpp"
#include "text/utf8.hpp"

namespace tallimo::json {
namespace {

unsigned HexValue(char c) {
  if (c <= '9') return static_cast<unsigned>(c - '0');
  return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

char32_t Hex4(const char* p) {
  return static_cast<char32_t>(HexValue(p[0]) << 12 | HexValue(p[1]) << 8 | HexValue(p[2]) << 4 |
                               HexValue(p[3]));
}

// Appends raw string bytes, each byte that is not part of valid UTF-8 as U+FFFD.
void AppendRepaired(std::string& out, std::string_view bytes) {
  if (text::IsValidUtf8(bytes)) {
    out += bytes;
    return;
  }
  for (std::size_t i = 0; i < bytes.size();) {
    const text::Decoded decoded = text::DecodeUtf8(bytes, i);
    if (decoded.Length == 1 && decoded.CodePoint == text::replacementCharacter) {
      text::AppendUtf8(out, text::replacementCharacter);
    } else {
      out += bytes.substr(i, decoded.Length);
    }
    i += decoded.Length;
  }
}

// Appends what the escape at `p` stands for; returns where the text goes on.
const char* AppendEscape(std::string& out, const char* p, const char* end) {
  switch (p[1]) {
    case 'b':
      out.push_back('\b');
      return p + 2;
    case 'f':
      out.push_back('\f');
      return p + 2;
    case 'n':
      out.push_back('\n');
      return p + 2;
    case 'r':
      out.push_back('\r');
      return p + 2;
    case 't':
      out.push_back('\t');
      return p + 2;
    case 'u':
      break;
    default:
      out.push_back(p[1]);
      return p + 2;  // '"', '\\' or '/'
  }
  char32_t cp = Hex4(p + 2);
  p += 6;
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    // A high surrogate pairs only with a low one escaped right after it; otherwise it stands
    // alone and the next escape is read on its own.
    char32_t low = 0;
    if (end - p >= 6 && p[0] == '\\' && p[1] == 'u') low = Hex4(p + 2);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      p += 6;
    } else {
      cp = text::replacementCharacter;
    }
  }
  text::AppendUtf8(out, cp);  // a lone low surrogate becomes U+FFFD here
  return p;
}

}  // namespace

std::string_view ReadString(const char* p, const char* end, std::string& buffer,
                            const char*& next) {
  const char* start = p + 1;
  const char* q = FindQuoteBackslashOrHigh(start, end);
  if (*q == '"') {
    next = q + 1;
    return {start, static_cast<std::size_t>(q - start)};
  }
  buffer.assign(start, q);
  for (;;) {
    const char* stop = FindQuoteOrBackslash(q, end);
    AppendRepaired(buffer, {q, static_cast<std::size_t>(stop - q)});
    if (*stop == '"') {
      next = stop + 1;
      return buffer;
    }
    q = AppendEscape(buffer, stop, end);
  }
}

bool EqualsFolded(std::string_view key, std::string_view name) {
  std::size_t j = 0;
  for (std::size_t i = 0; i < key.size(); ++j) {
    if (j == name.size()) return false;
    const text::Decoded decoded = text::DecodeUtf8(key, i);
    if (text::SimpleCaseFold(decoded.CodePoint) !=
        text::SimpleCaseFold(static_cast<unsigned char>(name[j]))) {
      return false;
    }
    i += decoded.Length;
  }
  return j == name.size();
}

}  // namespace tallimo::json

#include "text/ascii.hpp"

#include <string>

#include <gtest/gtest.h>

namespace tallimo::text {
namespace {

// Every byte against RFC 9110's tchar: the bytes that are tokens, in order, and none else.
TEST(Ascii, TakesExactlyTheTokenCharactersOfHttp) {
  std::string tokens;
  for (int byte = 0; byte < 256; ++byte) {
    if (IsTokenChar(static_cast<char>(byte))) tokens += static_cast<char>(byte);
  }
  EXPECT_EQ(tokens,
            "!#$%&'*+-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`abcdefghijklmnopqrstuvwxyz|~");
}

}  // namespace
}  // namespace tallimo::text

/*
 * Runs one table of host names through both the check for an absolute name and the removal of its
 * dot.
 */
#include "net/host_name.hpp"

#include <string_view>

#include <gtest/gtest.h>

namespace tallimo::net {
namespace {

TEST(HostName, DropsTheOneTrailingDotOfAnAbsoluteName) {
  const struct {
    std::string_view Host;
    bool Absolute;
    std::string_view Presented;
  } cases[] = {
      {"localhost.", true, "localhost"},
      {"localhost", false, "localhost"},
      {"a.b.", true, "a.b"},
      {"a..", true, "a."},
      {".", false, "."},
      {"", false, ""},
  };
  // "a.." loses one dot and becomes "a.", while a lone "." stays whole.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Host);
    EXPECT_EQ(IsAbsoluteName(c.Host), c.Absolute);
    EXPECT_EQ(WithoutTrailingDot(c.Host), c.Presented);
  }
}

}  // namespace
}  // namespace tallimo::net

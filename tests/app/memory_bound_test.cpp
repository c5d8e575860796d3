// The whole program on the largest answers it accepts: its peak resident set, and its runs in a
// limited address space.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "run_program.hpp"
#include "stand_in.hpp"
#include "support/tls_test_server.hpp"

namespace tallimo::app {
namespace {

using test_support::ProgramOptions;
using test_support::ProgramRun;
using test_support::StandIn;

constexpr std::size_t MiB = std::size_t{1} << 20;

// The table of an empty list.
const std::string emptyTable =
    "+------+------+------------+------------+------------+------------+----------+\n"
    "| 币种 | 缩写 | 现汇买入价 | 现钞买入价 | 现汇卖出价 | 现钞卖出价 | 发布时间 |\n"
    "+------+------+------------+------------+------------+------------+----------+\n"
    "备注：\n"
    "1. 单位：人民币/100外币。\n"
    "2. 本牌价展示的汇率仅供参考，成交价以各地分行实际交易汇率为准。\n";

TEST(Program, KeepsTheLargestAnswerWithinTheMemoryBound) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine make the resident set no "
                  "measure of the program's own, and it cannot run in a limited address space";
#endif
  // 21 million empty records under a key the program does not know: 63 MB of JSON from about
  // 61 KB of gzip.
  std::string body = R"({"code":0,"data":[],"x":[)";
  body.reserve(body.size() + 3 * 21000000);
  for (int i = 1; i < 21000000; ++i) body += "{},";
  body += "{}]}";
  StandIn service(
      test_support::HttpAnswer(200, test_support::Gzip(body), {{"Content-Encoding", "gzip"}}));
  const std::size_t bodyBytes = body.size();
  // A child's peak resident set starts from its parent's at the fork: the test keeps little.
  std::string().swap(body);
  StandIn small(test_support::HttpAnswer(200, R"({"code":0,"data":[]})"));
  const ProgramRun baseline = small.Run({"tallimo"});
  ASSERT_EQ(baseline.Out, emptyTable);

  const ProgramRun run = service.Run({"tallimo"});
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(run.Out, emptyTable);
  if (std::getenv("TALLIMO_HEAP_REPORT") != nullptr) {
    std::printf("peak RSS: %ld KiB, with an empty list %ld KiB, body %zu bytes\n", run.PeakRssKiB,
                baseline.PeakRssKiB, bodyBytes);
  }
  // Twice the decoded body and 4 MiB beyond what a run with an empty list takes.
  EXPECT_LE(run.PeakRssKiB, baseline.PeakRssKiB + 2 * static_cast<long>(bodyBytes / 1024) + 4096)
      << "baseline " << baseline.PeakRssKiB << " KiB";

  if (!test_support::EmulatorPath().empty()) {
    GTEST_SKIP() << "ulimit -v cannot hold under the emulator, which reserves the guest's whole "
                    "address space at start";
  }
  // The address space of a 32-bit process, as `ulimit -v 3000000` leaves it.
  ProgramOptions limited;
  limited.AddressSpaceBytes = std::size_t{3000000} * 1024;
  const ProgramRun bounded = service.Run({"tallimo"}, limited);
  EXPECT_EQ(bounded.Err, "");
  EXPECT_EQ(bounded.ExitStatus, 0);
  EXPECT_EQ(bounded.Out, emptyTable);

  // Where even the body does not fit, the run still ends in its failure line.
  limited.AddressSpaceBytes = 96 * MiB;
  const ProgramRun starved = service.Run({"tallimo"}, limited);
  EXPECT_EQ(starved.Out, "");
  EXPECT_EQ(starved.ExitStatus, 1);
  EXPECT_TRUE(
      starved.Err.ends_with(" 获取工商银行牌价错误：out of memory while fetching the quotes\r\n"))
      << starved.Err;
}

}  // namespace
}  // namespace tallimo::app

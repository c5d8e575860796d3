// The whole program on a machine that works against it: local files that are FIFOs or endless
// devices, and a standard output in non-blocking mode that is read slowly.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "run_program.hpp"
#include "stand_in.hpp"
#include "support/tls_test_server.hpp"

namespace tallimo::app {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramOptions;
using test_support::ProgramRun;
using test_support::StandIn;

const std::string notes =
    "备注：\n"
    "1. 单位：人民币/100外币。\n"
    "2. 本牌价展示的汇率仅供参考，成交价以各地分行实际交易汇率为准。\n";

std::string Record(const std::string& name) {
  return R"({"currencyCHName":")" + name +
         R"(","currencyENName":"USD","foreignBuy":"716.58","cashBuy":"710.91",)"
         R"("foreignSell":"719.46","cashSell":"719.46","publishDate":"2024-05-01",)"
         R"("publishTime":"10:30:00"})";
}

// A working directory whose .editorconfig is a FIFO without a writer (a blocking open would
// wait for ever), a link to /dev/zero (endless) or a file whose only value lies past its first
// MiB: none gives a value, none stalls the run, and the walk goes on to the parent's.
TEST(Program, TakesTheTabWidthOnlyFromRegularEditorConfigs) {
  const fs::path parent = fs::path(::testing::TempDir()) / "tallimo-editorconfig";
  const fs::path dir = parent / "work";
  fs::remove_all(parent);
  fs::create_directories(dir);
  std::ofstream(parent / ".editorconfig") << "[*]\ntab_width = 3\n";
  StandIn service(test_support::HttpResponse(
      200, R"({"code":0,"message":"","data":[)" + Record("美\\t元") + "]}"));
  const std::string expected =
      "+---------+------+------------+------------+------------+------------+---------------------+"
      "\n"
      "|  币种   | 缩写 | 现汇买入价 | 现钞买入价 | 现汇卖出价 | 现钞卖出价 |      发布时间       "
      "|\n"
      "+---------+------+------------+------------+------------+------------+---------------------+"
      "\n"
      "| 美   元 | USD  | 716.58     | 710.91     | 719.46     | 719.46     | 2024-05-01 10:30:00 "
      "|\n"
      "+---------+------+------------+------------+------------+------------+---------------------+"
      "\n" +
      notes;

  const fs::path file = dir / ".editorconfig";
  const struct {
    const char* Name;
    void (*Make)(const fs::path&);
  } cases[] = {
      {"no file", [](const fs::path&) {}},
      {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
      {"a value past the first MiB",
       [](const fs::path& f) {
         std::ofstream(f) << "[*]\n"
                          << std::string(std::size_t{1} << 20, '#') << "\ntab_width = 5\n";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove(file);
    c.Make(file);
    ProgramOptions options;
    options.Environment = {
        {"TABWIDTH", std::nullopt}, {"TS", std::nullopt}, {"VIM_TABSTOP", std::nullopt}};
    options.WorkingDirectory = dir.string();
    options.TimeLimit = std::chrono::seconds(20);
    const ProgramRun run = service.Run({"tallimo"}, options);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Out, expected);
  }
  fs::remove_all(parent);
}

// A table of half a megabyte into a non-blocking pipe of one page whose reader pauses after
// each read: the program waits for room each time the pipe is full and loses no byte.
TEST(Program, WritesEveryByteToASlowNonBlockingPipe) {
  std::string body = R"({"code":0,"message":"","data":[)";
  for (int i = 0; i < 5000; ++i) {
    if (i > 0) body += ",";
    body += Record("币" + std::to_string(i));
  }
  body += "]}";
  StandIn service(test_support::HttpResponse(200, body));
  const ProgramRun blocking = service.Run({"tallimo"});
  ASSERT_EQ(blocking.ExitStatus, 0) << blocking.Err;
  ASSERT_GT(blocking.Out.size(), std::size_t{400} << 10);

  ProgramOptions options;
  options.StdoutNonBlocking = true;
  options.ReadPause = std::chrono::milliseconds(1);
  const ProgramRun run = service.Run({"tallimo"}, options);
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(run.Out.size(), blocking.Out.size());
  EXPECT_TRUE(run.Out == blocking.Out);
}

}  // namespace
}  // namespace tallimo::app

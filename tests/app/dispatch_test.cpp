#include "app/dispatch.hpp"

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tallimo::app {
namespace {

// Records which jobs ran; the fetch answers with whatever the test put in `Answer`.
// A job whose name is in `ThrowIn` throws `Thrown` instead of finishing.
class FakeJobs final : public Jobs {
 public:
  std::expected<std::vector<rates::GetLatestData>, text::Error> Answer;
  std::string Calls;
  std::string_view ThrowIn;
  std::function<void()> Thrown;

  void Prepare(bool fetching) override {
    Calls += fetching ? "prepare(client) " : "prepare ";
    MaybeThrow("prepare");
  }
  std::expected<std::vector<rates::GetLatestData>, text::Error> GetLatest() override {
    Calls += "fetch ";
    MaybeThrow("fetch");
    return Answer;
  }
  void PrintTable(const std::vector<rates::GetLatestData>& quotes, table::LineSink& out) override {
    Calls += "table(" + std::to_string(quotes.size()) + ") ";
    out.WriteLine("table\n");
    MaybeThrow("table");
  }
  void AuthorInformation(table::LineSink& out) override {
    Calls += "about ";
    MaybeThrow("about");
    out.WriteLine("about\n");
  }

 private:
  void MaybeThrow(std::string_view job) const {
    if (job == ThrowIn) Thrown();
  }
};

struct Outcome {
  int Status;
  std::string Calls, Out, Err;
};

Outcome RunWith(std::vector<std::string_view> argv, FakeJobs& jobs) {
  table::StringSink out, err;
  static const auto fixedTime = std::chrono::system_clock::from_time_t(0);
  Logger logger(err, [] { return fixedTime; });
  const int status = Run(argv, jobs, out, err, logger);
  return {status, jobs.Calls, out.Text(), err.Text()};
}

TEST(Dispatch, ChoosesTheJobAndTheExitStatus) {
  FakeJobs ok;
  ok.Answer = std::vector<rates::GetLatestData>(3);
  Outcome o = RunWith({"tallimo"}, ok);
  EXPECT_EQ(o.Status, 0);
  EXPECT_EQ(o.Calls, "prepare(client) fetch table(3) ");
  EXPECT_EQ(o.Out, "table\n");
  EXPECT_EQ(o.Err, "");

  FakeJobs empty;
  empty.Answer = std::vector<rates::GetLatestData>{};
  EXPECT_EQ(RunWith({"tallimo"}, empty).Calls,
            "prepare(client) fetch table(0) ");  // an empty list is still printed

  FakeJobs about;
  o = RunWith({"tallimo", "-author"}, about);
  EXPECT_EQ(o.Status, 0);
  EXPECT_EQ(o.Calls, "prepare about ");  // nothing is fetched, so no client is set up
  EXPECT_EQ(o.Out, "about\n");
}

TEST(Dispatch, ReportsAFailedFetchOnOneLineWithStatusOne) {
  FakeJobs failing;
  failing.Answer =
      std::unexpected(text::Error{"Post \"https://x/\": dial tcp: refused\nsecond line"});
  const Outcome o = RunWith({"tallimo"}, failing);
  EXPECT_EQ(o.Status, 1);
  EXPECT_EQ(o.Out, "");
  EXPECT_TRUE(o.Err.starts_with("19") || o.Err.starts_with("20")) << o.Err;
  EXPECT_TRUE(o.Err.ends_with(
      " 获取工商银行牌价错误：Post \"https://x/\": dial tcp: refused\nsecond line\r\n"))
      << o.Err;
}

TEST(Dispatch, EndsAnExceptionInAnyJobInOneLineNamingItsCause) {
  struct ThrowCase {
    std::vector<std::string_view> Argv;
    std::string_view ThrowIn;
    std::function<void()> Thrown;
    std::string_view Line;  // after the date
  };
  const ThrowCase cases[] = {
      {{"tallimo"},
       "table",
       [] { throw std::bad_alloc(); },
       "out of memory while printing the quotes\n"},
      {{"tallimo"},
       "prepare",
       [] { throw std::runtime_error("epoll: Too many open files\r\nforged"); },
       "unexpected failure while starting up: \"epoll: Too many open files\\x0d\\nforged\"\n"},
      {{"tallimo"},
       "fetch",
       [] { throw std::length_error("basic_string"); },
       "unexpected failure while fetching the quotes: \"basic_string\"\n"},
      {{"tallimo", "-author"},
       "about",
       [] { throw 7; },
       "unexpected failure while printing the about block\n"},
  };
  for (const ThrowCase& c : cases) {
    SCOPED_TRACE(c.Line);
    FakeJobs jobs;
    jobs.Answer = std::vector<rates::GetLatestData>(1);
    jobs.ThrowIn = c.ThrowIn;
    jobs.Thrown = c.Thrown;
    const Outcome o = RunWith(c.Argv, jobs);
    EXPECT_EQ(o.Status, 1);
    EXPECT_EQ(o.Err, LocalTimePrefix(0) + std::string(c.Line));
  }
}

TEST(Dispatch, StopsBeforeStartUpOnHelpAndBadCommandLines) {
  FakeJobs help;
  Outcome o = RunWith({"./tallimo", "--help"}, help);
  EXPECT_EQ(o.Status, 0);
  EXPECT_EQ(o.Calls, "");
  EXPECT_EQ(o.Err, "Usage of ./tallimo:\n  -author\n    \t\n");

  FakeJobs bad;
  o = RunWith({"/opt/t", "-author", "-x"}, bad);
  EXPECT_EQ(o.Status, 2);
  EXPECT_EQ(o.Calls, "");
  EXPECT_EQ(o.Out, "");
  EXPECT_EQ(o.Err, "flag provided but not defined: -x\nUsage of /opt/t:\n  -author\n    \t\n");
}

TEST(Dispatch, TreatsAnEmptyArgumentVectorAsAPlainRun) {
  FakeJobs jobs;
  jobs.Answer = std::vector<rates::GetLatestData>(1);
  EXPECT_EQ(RunWith({}, jobs).Calls, "prepare(client) fetch table(1) ");
}

}  // namespace
}  // namespace tallimo::app

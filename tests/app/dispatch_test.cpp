#include "app/dispatch.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/heap_meter.hpp"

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
    std::string_view Line;  // after the date: CR LF ends it, as it ends a failed fetch's
  };
  const ThrowCase cases[] = {
      {{"tallimo"},
       "table",
       [] { throw std::bad_alloc(); },
       "out of memory while printing the quotes\r\n"},
      {{"tallimo"},
       "prepare",
       [] { throw std::runtime_error("epoll: Too many open files\r\nforged"); },
       "unexpected failure while starting up: \"epoll: Too many open files\\x0d\\nforged\"\r\n"},
      {{"tallimo"},
       "fetch",
       [] { throw std::length_error("basic_string"); },
       "unexpected failure while fetching the quotes: \"basic_string\"\r\n"},
      {{"tallimo", "-author"},
       "about",
       [] { throw 7; },
       "unexpected failure while printing the about block\r\n"},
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

// Keeps what it is given in a buffer of its own, so that writing takes no memory.
class FixedSink final : public table::LineSink {
 public:
  void WriteLine(std::string_view line) override { WritePart(line); }
  void WritePart(std::string_view part) override {
    const std::size_t n = std::min(part.size(), sizeof text_ - size_);
    std::copy_n(part.data(), n, text_ + size_);
    size_ += n;
  }
  [[nodiscard]] std::string_view Text() const { return {text_, size_}; }

 private:
  char text_[1024]{};
  std::size_t size_ = 0;
};

// Jobs that take no memory themselves: the table throws what `Thrown` says.
class ThrowingTable final : public Jobs {
 public:
  explicit ThrowingTable(void (*thrown)()) : thrown_(thrown) {}
  bool Reached = false;  // whether the table was begun, so the refusal came after it
  void Prepare(bool) override {}
  std::expected<std::vector<rates::GetLatestData>, text::Error> GetLatest() override {
    return std::vector<rates::GetLatestData>{};
  }
  void PrintTable(const std::vector<rates::GetLatestData>&, table::LineSink&) override {
    Reached = true;
    thrown_();
  }
  void AuthorInformation(table::LineSink&) override {}

 private:
  void (*thrown_)();
};

// Memory refused from each allocation of the run on in turn: the first allocation, the second,
// and so on until the run needs no more. Whichever it is, a step or the failure line itself,
// the run ends in one line dated like every failure line, naming the cause and ending in CR LF.
TEST(Dispatch, DatesItsLastLineWhereverMemoryRunsOut) {
  static const std::runtime_error boom("boom");  // made here: throwing a copy allocates nothing
  const struct {
    void (*Thrown)();
    std::vector<std::string> Lines;  // the ones allowed, after the date
  } cases[] = {
      {[] { throw std::bad_alloc(); }, {}},
      {[] { throw boom; },
       {"unexpected failure while printing the quotes: \"boom\"\r\n",
        "unexpected failure while printing the quotes\r\n"}},  // no memory to quote it
  };
  const std::string prefix = LocalTimePrefix(0);  // settles the zone, as a fetching run does
  for (const auto& c : cases) {
    std::vector<std::string> lines = c.Lines;
    for (const char* stage : {"reading the command line", "starting up", "fetching the quotes",
                              "printing the quotes"}) {
      lines.push_back("out of memory while " + std::string(stage) + "\r\n");
    }
    bool refusedInTheLine = false;
    for (std::size_t allowed = 0;; ++allowed) {
      SCOPED_TRACE(allowed);
      ThrowingTable jobs(c.Thrown);
      FixedSink out, err;
      Logger logger(err, [] { return std::chrono::system_clock::from_time_t(0); });
      const std::vector<std::string_view> argv = {"tallimo"};
      int status = 0;
      bool refused = false;
      {
        const test_support::AllocationRefusal refusal(allowed);
        status = app::Run(argv, jobs, out, err, logger);
        refused = refusal.Refused();
      }
      EXPECT_EQ(status, 1);
      const std::string_view text = err.Text();
      ASSERT_TRUE(text.starts_with(prefix)) << text;
      EXPECT_NE(std::find(lines.begin(), lines.end(), text.substr(prefix.size())), lines.end())
          << text;
      if (!refused) {
        EXPECT_EQ(text.substr(prefix.size()), c.Lines.empty()
                                                  ? "out of memory while printing the quotes\r\n"
                                                  : c.Lines.front());
        break;
      }
      refusedInTheLine = refusedInTheLine || jobs.Reached;
    }
    EXPECT_TRUE(refusedInTheLine) << "no refusal reached the failure line";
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

// The whole program on the largest answers it accepts: its peak resident set, and its runs in a
// limited address space.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/sanitizers.hpp"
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
#if defined(TALLIMO_UNDER_ASAN)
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
      test_support::HttpResponse(200, test_support::Gzip(body), {{"Content-Encoding", "gzip"}}));
  const std::size_t bodyBytes = body.size();
  // A child's peak resident set starts from its parent's at the fork: the test keeps little.
  std::string().swap(body);
  StandIn small(test_support::HttpResponse(200, R"({"code":0,"data":[]})"));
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

// The output a run must write, given as texts each repeated some times, compared with what
// arrives piece by piece without keeping any of it: a table of gigabytes is checked in the
// memory of its description.
class ExpectedOutput {
 public:
  void Add(std::string text, std::size_t times = 1) {
    if (times > 0 && !text.empty()) runs_.push_back({std::move(text), times});
  }
  // Compares the next bytes of the output; false from the first difference on.
  void Take(std::string_view data) {
    while (matches_ && !data.empty()) {
      if (run_ == runs_.size()) {
        matches_ = false;  // more than expected
        break;
      }
      const Run& run = runs_[run_];
      const std::size_t runLength = run.Text.size() * run.Times;
      const std::size_t n = std::min(data.size(), runLength - offset_);
      matches_ = Matches(run, offset_, data.substr(0, n));
      data.remove_prefix(n);
      offset_ += n;
      taken_ += n;
      if (offset_ == runLength) {
        ++run_;
        offset_ = 0;
      }
    }
  }
  // Whether everything arrived and nothing else.
  [[nodiscard]] bool Complete() const { return matches_ && run_ == runs_.size(); }
  [[nodiscard]] std::size_t Taken() const { return taken_; }

 private:
  struct Run {
    std::string Text;
    std::size_t Times;
  };

  static bool Matches(const Run& run, std::size_t offset, std::string_view data) {
    const std::string_view text = run.Text;
    if (text.size() == 1) return data.find_first_not_of(text[0]) == std::string_view::npos;
    while (!data.empty()) {
      const std::size_t at = offset % text.size();
      const std::size_t n = std::min(data.size(), text.size() - at);
      if (data.substr(0, n) != text.substr(at, n)) return false;
      data.remove_prefix(n);
      offset += n;
    }
    return true;
  }

  std::vector<Run> runs_;
  std::size_t run_ = 0;
  std::size_t offset_ = 0;
  std::size_t taken_ = 0;
  bool matches_ = true;
};

// A fresh file for a program's standard output, removed with the object.
class TableFile {
 public:
  TableFile() {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern =
        std::string(folder != nullptr ? folder : "/tmp") + "/tallimo-table-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    EXPECT_GE(fd, 0);
    if (fd >= 0) ::close(fd);
    path_ = pattern;
  }
  TableFile(const TableFile&) = delete;
  TableFile& operator=(const TableFile&) = delete;
  ~TableFile() { ::unlink(path_.c_str()); }
  [[nodiscard]] const std::string& Path() const { return path_; }

  // Passes the whole file to `expected`, a megabyte at a time.
  void ReadInto(ExpectedOutput& expected) const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::vector<char> buffer(MiB);
    ssize_t n = 0;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
      expected.Take(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    EXPECT_EQ(n, 0);
    ::close(fd);
  }

 private:
  std::string path_;
};

// One record whose currency name is `cell`, JSON-escaped, alone in an answer.
std::string AnswerWithName(std::string_view escapedCell) {
  std::string body = R"({"code":0,"data":[{"currencyCHName":")";
  body.append(escapedCell);
  body += R"(","currencyENName":"USD","foreignBuy":"1","cashBuy":"2","foreignSell":"3",)"
          R"("cashSell":"4","publishDate":"d","publishTime":"t"}]})";
  return body;
}

// A cell of millions of lines, or of a line of a gigabyte, makes an output as large, but the
// run's memory stays within the bound of its answer: the table is drawn line by line. The
// gzip answer of 65 KB holds 22 million lines in one cell, 1.7 GB of table; two million tabs
// at 32 columns each make lines of 64 MiB, written in pieces.
TEST(Program, DrawsACellOfMillionsOfLinesWithinTheMemoryBound) {
#if defined(TALLIMO_UNDER_ASAN)
  GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine make the resident set no "
                  "measure of the program's own";
#endif
  StandIn small(test_support::HttpResponse(200, R"({"code":0,"data":[]})"));
  const ProgramRun baseline = small.Run({"tallimo"});
  ASSERT_EQ(baseline.Out, emptyTable);

  const std::string title =
      "| 币种 | 缩写 | 现汇买入价 | 现钞买入价 | 现汇卖出价 | 现钞卖出价 | 发布时间 |\n";
  const std::string rest =
      "+------+------------+------------+------------+------------+----------+\n";
  const std::string fields =
      " USD  | 1          | 2          | 3          | 4          | d t      |\n";
  const std::string blanks =
      "      |            |            |            |            |          |\n";
  const std::string notes = emptyTable.substr(emptyTable.find("备注"));
  // The body as large as the cap allows, less the rest of the record.
  const std::size_t cap = 64 * MiB - 256;

  const struct {
    std::string_view Name;
    std::string_view Escaped;  // the cell's text as JSON writes it
    std::size_t Repeats;
    bool Gzip;
    std::size_t TabWidth;  // 0: the cell holds line feeds
  } cases[] = {
      {"a megabyte of line feeds", "a\\n", MiB / 3, false, 0},
      {"line feeds to the cap, 65 KB of gzip", "a\\n", cap / 3, true, 0},
      {"4 MiB of tabs at 32 columns, gzip", "\\t", 2 * MiB, true, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Under emulation the 22 million writes of the capped case take minutes; the 32-bit
    // build, whose address space they could exhaust, runs it, the 64-bit one leaves it to
    // the native suite.
    if (c.Repeats == cap / 3 && sizeof(void*) == 8 && !test_support::EmulatorPath().empty()) {
      continue;
    }
    std::string cell;
    cell.reserve(c.Escaped.size() * c.Repeats);
    for (std::size_t i = 0; i < c.Repeats; ++i) cell.append(c.Escaped);
    std::string body = AnswerWithName(cell);
    std::string().swap(cell);
    const std::size_t bodyBytes = body.size();
    std::string answer = c.Gzip ? test_support::HttpResponse(200, test_support::Gzip(body),
                                                             {{"Content-Encoding", "gzip"}})
                                : test_support::HttpResponse(200, body);
    std::string().swap(body);
    if (std::getenv("TALLIMO_HEAP_REPORT") != nullptr) {
      std::printf("%.*s: answer of %zu bytes, body %zu bytes\n", static_cast<int>(c.Name.size()),
                  c.Name.data(), answer.size(), bodyBytes);
    }

    ExpectedOutput expected;
    if (c.TabWidth == 0) {
      const std::string border = "+------" + rest;
      expected.Add(border);
      expected.Add(title);
      expected.Add(border);
      expected.Add("| a    |" + fields);
      expected.Add("| a    |" + blanks, c.Repeats - 1);
      expected.Add(border);
    } else {
      const std::size_t width = c.Repeats * c.TabWidth + 2;
      const auto border = [&] {
        expected.Add("+");
        expected.Add("-", width);
        expected.Add(rest);
      };
      const std::size_t free = width - 4 - 2;
      border();
      expected.Add("|");
      expected.Add(" ", free / 2 + 1);
      expected.Add("币种");
      expected.Add(" ", free - free / 2 + 1);
      expected.Add(title.substr(9));
      border();
      expected.Add("| ");
      expected.Add(" ", width - 1);
      expected.Add("|" + fields);
      border();
    }
    expected.Add(notes);

    StandIn service(std::move(answer));
    ProgramOptions options;
    // Under emulation the table goes to a file, read back after the run: through a pipe each
    // few of the 22 million lines wake the emulated reader, which made the capped case take
    // 462 s under qemu-arm instead of about 150.
    std::optional<TableFile> file;
    if (test_support::EmulatorPath().empty()) {
      options.OutReader = [&](std::string_view data) { expected.Take(data); };
    } else {
      options.StdoutPath = file.emplace().Path();
    }
    // 22 million writes take about half a minute here and minutes under the emulator.
    options.TimeLimit = std::chrono::minutes(30);
    if (c.TabWidth > 0) options.Environment = {{"TABWIDTH", std::to_string(c.TabWidth)}};
    const ProgramRun run = service.Run({"tallimo"}, options);
    if (file) file->ReadInto(expected);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_TRUE(expected.Complete()) << "differs after " << expected.Taken() << " bytes";
    if (std::getenv("TALLIMO_HEAP_REPORT") != nullptr) {
      std::printf("peak RSS: %ld KiB, with an empty list %ld KiB, table of %zu bytes\n",
                  run.PeakRssKiB, baseline.PeakRssKiB, expected.Taken());
    }
    EXPECT_LE(run.PeakRssKiB, baseline.PeakRssKiB + 2 * static_cast<long>(bodyBytes / 1024) + 4096)
        << "baseline " << baseline.PeakRssKiB << " KiB";
  }
}

}  // namespace
}  // namespace tallimo::app

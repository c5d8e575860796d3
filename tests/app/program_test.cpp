// Runs the built executables as a user would and checks bytes, streams and exit statuses.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/sanitizers.hpp"
#include "build_settings.hpp"
#include "run_program.hpp"
#include "stand_in.hpp"
#include "support/environment.hpp"
#include "support/isolated_test.hpp"
#include "support/test_pki.hpp"
#include "support/tls_test_server.hpp"

namespace tallimo::app {
namespace {

using test_support::ProgramOptions;
using test_support::ProgramRun;
using test_support::RunProgram;
using test_support::StandIn;

const std::string product = TALLIMO_PRODUCT_PATH;  // the shipped executable
const std::string loopback =
    TALLIMO_LOOPBACK_PATH;  // the same program, endpoint from the environment

// An endpoint on a local port that nothing listens on: a fetch fails at once, without network.
std::string ClosedEndpoint() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/exchanges/ns/getLatest";
}

ProgramRun RunLoopback(const std::vector<std::string>& argv, ProgramOptions options = {}) {
  options.Environment.emplace_back("TALLIMO_TEST_ENDPOINT", ClosedEndpoint());
  return RunProgram(loopback, argv, options);
}

std::string AboutBlock() {
  const std::string rule(40, '-');
  return "welcome to our website " + std::string(settings::aboutWebAddress) + "\n" + rule + "\n" +
         "软件名称：Tallimo\n" + "腾讯扣扣：" + std::string(settings::aboutQQNumber) + "\n" +
         "电子邮箱：" + std::string(settings::aboutMailAddress) + "\n" + rule + "\n";
}

std::string Usage(const std::string& name) { return "Usage of " + name + ":\n  -author\n    \t\n"; }

const std::regex failureLine(
    "\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} 获取工商银行牌价错误：Post "
    "\"https://127\\.0\\.0\\.1:\\d+/"
    "exchanges/ns/getLatest\": [^\\n]+\\r\\n");

enum class Expect { About, Fetch, Usage, Bad };

struct ArgumentCase {
  std::vector<std::string> Arguments;
  Expect Result;
  std::string Message;  // for Bad: the line before the usage block
};

const ArgumentCase argumentCases[] = {
    {{}, Expect::Fetch, ""},
    {{"-author"}, Expect::About, ""},
    {{"--author"}, Expect::About, ""},
    {{"-author=true"}, Expect::About, ""},
    {{"-author=1"}, Expect::About, ""},
    {{"--author=T"}, Expect::About, ""},
    {{"-author=false"}, Expect::Fetch, ""},
    {{"-author=0"}, Expect::Fetch, ""},
    {{"-author", "false"}, Expect::About, ""},
    {{"-author", "-author=false"}, Expect::Fetch, ""},
    {{"word", "-author"}, Expect::Fetch, ""},
    {{"--", "-author"}, Expect::Fetch, ""},
    {{"-", "-author"}, Expect::Fetch, ""},
    {{"-h"}, Expect::Usage, ""},
    {{"-help"}, Expect::Usage, ""},
    {{"--help"}, Expect::Usage, ""},
    {{"-help=1"}, Expect::Usage, ""},
    {{"-H"}, Expect::Bad, "flag provided but not defined: -H"},
    {{"-Author"}, Expect::Bad, "flag provided but not defined: -Author"},
    {{"-x=1"}, Expect::Bad, "flag provided but not defined: -x"},
    {{"--x"}, Expect::Bad, "flag provided but not defined: -x"},
    {{"-author=yes"}, Expect::Bad, "invalid boolean value \"yes\" for -author: parse error"},
    {{"-author="}, Expect::Bad, "invalid boolean value \"\" for -author: parse error"},
    {{"---author"}, Expect::Bad, "bad flag syntax: ---author"},
    {{"-=1"}, Expect::Bad, "bad flag syntax: -=1"},
    {{"--=1"}, Expect::Bad, "bad flag syntax: --=1"},
    {{"-author", "-x"}, Expect::Bad, "flag provided but not defined: -x"},
};

TEST(Program, AnswersEveryCommandLineOnTheRightStreamWithTheRightStatus) {
  const std::string name = "./tallimo";
  for (const ArgumentCase& c : argumentCases) {
    std::vector<std::string> argv = {name};
    argv.insert(argv.end(), c.Arguments.begin(), c.Arguments.end());
    std::string trace;
    for (const std::string& a : c.Arguments) trace += "[" + a + "]";
    SCOPED_TRACE(trace);

    const ProgramRun run = RunLoopback(argv);
    switch (c.Result) {
      case Expect::About:
        EXPECT_EQ(run.Out, AboutBlock());
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(run.ExitStatus, 0);
        break;
      case Expect::Fetch:
        EXPECT_EQ(run.Out, "");
        EXPECT_TRUE(std::regex_match(run.Err, failureLine)) << run.Err;
        EXPECT_EQ(run.ExitStatus, 1);
        break;
      case Expect::Usage:
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, Usage(name));
        EXPECT_EQ(run.ExitStatus, 0);
        break;
      case Expect::Bad:
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, c.Message + "\n" + Usage(name));
        EXPECT_EQ(run.ExitStatus, 2);
        break;
    }
  }
}

TEST(Program, ShipsTheAboutBlockAndNamesItselfAsInvoked) {
  ProgramRun run = RunProgram(product, {"tallimo", "-author"});
  EXPECT_EQ(run.Out, AboutBlock());
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.ExitStatus, 0);

  for (const std::string name : {"tallimo", "../bin/tallimo", "/usr/local/bin/tallimo"}) {
    run = RunProgram(product, {name, "-help"});
    EXPECT_EQ(run.Err, Usage(name));
    EXPECT_EQ(run.ExitStatus, 0);
  }
}

TEST(Program, RunsWithAnEmptyArgumentVector) {
  if (!test_support::EmulatorPath().empty())
    GTEST_SKIP() << "the emulator always passes a program name";
  const ProgramRun run = RunLoopback({});
  EXPECT_EQ(run.Out, "");
  EXPECT_TRUE(std::regex_match(run.Err, failureLine)) << run.Err;
  EXPECT_EQ(run.ExitStatus, 1);
}

// Formats `when` shifted by `offsetSeconds` from UTC the way the failure line begins.
std::string PrefixAt(std::time_t when, long offsetSeconds) {
  const std::time_t shifted = when + offsetSeconds;
  std::tm t{};
  ::gmtime_r(&shifted, &t);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S ", &t);
  return buffer;
}

// Runs the loopback program to its failure line (each within a time limit, so that a run
// that blocks fails) and checks that the line is dated `offsetSeconds` east of UTC, at a
// second within the run. The window is read from the clock the program stamps with:
// std::time reads a coarse clock that can still show the last second when the fine one has
// passed into the next.
void ExpectFailureDatedIn(long offsetSeconds, ProgramOptions options) {
  using Clock = std::chrono::system_clock;
  options.TimeLimit = std::chrono::seconds(20);
  const std::time_t before = Clock::to_time_t(Clock::now());
  const ProgramRun run = RunLoopback({"tallimo"}, options);
  const std::time_t after = Clock::to_time_t(Clock::now());
  ASSERT_TRUE(std::regex_match(run.Err, failureLine)) << run.Err;
  bool matched = false;
  for (std::time_t t = before; t <= after; ++t)
    matched = matched || run.Err.starts_with(PrefixAt(t, offsetSeconds));
  EXPECT_TRUE(matched) << run.Err << " expected " << PrefixAt(before, offsetSeconds);
}

TEST(Program, DatesTheFailureLineInTheLocalTimeZone) {
  // A FIFO without a writer, and standard input a pipe that never brings anything: a zone
  // file that is either would block the run; /dev/zero would never end.
  const std::string fifo = ::testing::TempDir() + "tallimo-tz-fifo";
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int silentInput[2];
  ASSERT_EQ(::pipe2(silentInput, O_CLOEXEC), 0);
  // Zones without daylight saving, so their offsets hold all year.
  const struct {
    std::optional<std::string> Tz;
    long Offset;
  } cases[] = {
      {"Asia/Shanghai", 8 * 3600},
      {":Asia/Kolkata", 5 * 3600 + 1800},
      {"/usr/share/zoneinfo/America/Sao_Paulo", -3 * 3600},
      {"UTC", 0},
      {"", 0},                  // set but empty: UTC
      {"Nowhere/Atlantis", 0},  // cannot be loaded: UTC
      {fifo, 0},                // no zone files, however they would read: UTC
      {":" + fifo, 0},
      {"/dev/zero", 0},
      {"/dev/stdin", 0},
      {std::nullopt, -1},  // unset: the system's default zone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Tz.value_or("(unset)"));
    long offset = c.Offset;
    if (!c.Tz) {
      test_support::ScopedEnvironment environment;
      environment.Unset("TZ");
      ::tzset();
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      ::localtime_r(&now, &local);
      offset = local.tm_gmtoff;
    }
    ProgramOptions options;
    options.Environment = {{"TZ", c.Tz}};
    options.StdinFd = silentInput[0];
    ExpectFailureDatedIn(offset, options);
  }
  ::close(silentInput[0]);
  ::close(silentInput[1]);
  ::unlink(fifo.c_str());
}

// With TZ unset the C library reads /etc/localtime; one that is a FIFO or /dev/zero (bound over
// it in a mount namespace of the test's own) gives UTC at once, as a TZ that is no zone does.
TEST(Program, DatesInUtcWhenTheSystemZoneIsNoZoneFile) {
  struct stat status {};
  if (::stat("/etc/localtime", &status) != 0) GTEST_SKIP() << "no /etc/localtime to cover";
  const std::string fifo = ::testing::TempDir() + "tallimo-localtime-fifo";
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& zone : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(zone);
    test_support::RunIsolatedTest({}, [&] {
      // This process must not read the zone it is about to spoil.
      ::setenv("TZ", "UTC0", 1);
      ::tzset();
      ASSERT_EQ(::mount(zone.c_str(), "/etc/localtime", nullptr, MS_BIND, nullptr), 0)
          << std::strerror(errno);
      ProgramOptions options;
      options.Environment = {{"TZ", std::nullopt}};
      ExpectFailureDatedIn(0, options);
    });
  }
  ::unlink(fifo.c_str());
}

TEST(Program, EndsInOneFailureLineWithTooFewDescriptors) {
  // From 3 descriptors up: first the event loop cannot be set up, then the lookup cannot open
  // its sockets (which the resolver library reports as servers that refused), then there are
  // enough and the closed loopback port that is the isolated network's name server answers
  // the lookup with a real refusal. How many the harness leaves open varies, hence the scan.
  // The static program, as shipped: it opens no library at start.
#if defined(TALLIMO_UNDER_ASAN)
  GTEST_SKIP() << "the sanitizer build links its runtime dynamically, and the loader needs a "
                  "descriptor for it before the program starts";
#endif
  if (!test_support::EmulatorPath().empty()) {
    GTEST_SKIP() << "the user-mode emulator needs descriptors of its own before the program "
                    "starts";
  }
  const std::string causes[] = {
      "cannot set up the event loop: Too many open files",
      "lookup [^ ]+: cannot open a socket to the name servers: Too many open files",
      "lookup [^ ]+: the name servers could not be reached or failed to answer"};
  test_support::Isolation isolation;
  isolation.EtcFiles = {{"hosts", "127.0.0.1 localhost\n"},
                        {"resolv.conf", "nameserver 127.0.0.1\n"},
                        {"nsswitch.conf", "hosts: files dns\n"}};
  test_support::RunIsolatedTest(isolation, [&] {
    std::size_t seen = 0;  // the cause of the last run
    bool socketCause = false;
    for (unsigned openFiles = 3; openFiles <= 16; ++openFiles) {
      SCOPED_TRACE(openFiles);
      ProgramOptions options;
      options.OpenFiles = openFiles;
      const ProgramRun run = RunProgram(product, {"tallimo"}, options);
      EXPECT_EQ(run.Signal, 0);
      EXPECT_EQ(run.ExitStatus, 1);
      EXPECT_EQ(run.Out, "");
      std::size_t cause = seen;
      while (
          cause < std::size(causes) &&
          !std::regex_match(
              run.Err,
              std::regex("\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} 获取工商银行牌价错误：Post \"" +
                         std::string(settings::rateEndpoint) + "\": " + causes[cause] + "\r\n"))) {
        ++cause;
      }
      ASSERT_LT(cause, std::size(causes)) << "not one of the causes, or out of order: " << run.Err;
      seen = cause;
      socketCause = socketCause || cause == 1;
    }
    EXPECT_EQ(seen, 2u) << "16 descriptors still not enough for the lookup";
    EXPECT_TRUE(socketCause) << "no limit let the event loop start and failed the lookup's sockets";
  });
}

TEST(Program, EndsInOneFailureLineWhateverStandsInPlaceOfTheResolverFiles) {
  // The shipped program looks the bank's host up in an isolated network whose only name
  // server is a closed loopback port; each file in turn is a FIFO nobody writes or a link to
  // /dev/zero. Before, the first stalled the run for ever and the second read without end.
  test_support::Isolation isolation;
  isolation.EtcFiles = {{"hosts", "127.0.0.1 localhost\n"},
                        {"resolv.conf", "nameserver 127.0.0.1\n"},
                        {"nsswitch.conf", "hosts: files dns\n"}};
  for (const char* file : {"hosts", "resolv.conf", "nsswitch.conf"}) {
    for (const bool fifo : {true, false}) {
      SCOPED_TRACE(std::string(file) + (fifo ? " as a FIFO" : " as /dev/zero"));
      test_support::RunIsolatedTest(isolation, [&] {
        const std::string path = std::string("/etc/") + file;
        ASSERT_EQ(::unlink(path.c_str()), 0);
        ASSERT_EQ(fifo ? ::mkfifo(path.c_str(), 0644) : ::symlink("/dev/zero", path.c_str()), 0);
        ::alarm(30);  // a stall ends the isolated child, and fails the test, instead of hanging
        const ProgramRun run = RunProgram(product, {"tallimo"});
        EXPECT_EQ(run.ExitStatus, 1);
        EXPECT_EQ(run.Out, "");
        EXPECT_TRUE(std::regex_match(
            run.Err,
            std::regex("\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} 获取工商银行牌价错误：Post \"" +
                       std::string(settings::rateEndpoint) + "\": lookup [^\\n]+\r\n")))
            << run.Err;
      });
    }
  }
}

TEST(Program, ReportsOutputThatCouldNotBeWritten) {
  ProgramOptions options;
  options.StdoutPath = "/dev/full";
  const ProgramRun run = RunProgram(product, {"tallimo", "-author"}, options);
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.ExitStatus, 1);
}

TEST(Program, EndsBySigpipeWhenTheReaderIsGoneHoweverTheParentLeftTheSignal) {
  // An ignored action and a blocked signal are both inherited across exec; the program must
  // restore the default action and unblock the signal.
  using Sigpipe = ProgramOptions::Sigpipe;
  for (Sigpipe atStart : {Sigpipe::Default, Sigpipe::Ignored, Sigpipe::Blocked}) {
    SCOPED_TRACE(static_cast<int>(atStart));
    ProgramOptions options;
    options.StdoutClosedPipe = true;
    options.SigpipeAtStart = atStart;
    const ProgramRun run = RunProgram(product, {"tallimo", "-author"}, options);
    EXPECT_EQ(run.Signal, SIGPIPE);
    EXPECT_EQ(run.Err, "");
  }
}

const std::string notes =
    "备注：\n"
    "1. 单位：人民币/100外币。\n"
    "2. 本牌价展示的汇率仅供参考，成交价以各地分行实际交易汇率为准。\n";

TEST(Program, PrintsTheQuotesOfARealTlsExchange) {
  StandIn service(test_support::HttpResponse(
      200,
      R"({"code":0,"message":"success","data":[)"
      R"({"currencyCHName":"美元","currencyENName":"USD","foreignBuy":"716.58","cashBuy":"710.91",)"
      R"("foreignSell":"719.46","cashSell":"719.46","publishDate":"2024-05-01","publishTime":"10:30:00",)"
      R"("reference":"999","currencyType":"X"},)"
      R"({"currencyCHName":"港币","currencyENName":"HKD","foreignBuy":"91.2","cashBuy":"90.5",)"
      R"("foreignSell":"91.56","cashSell":"91.56","publishDate":"","publishTime":""}]})"));
  const ProgramRun run = service.Run({"tallimo"});
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(
      run.Out,
      "+------+------+------------+------------+------------+------------+---------------------+\n"
      "| 币种 | 缩写 | 现汇买入价 | 现钞买入价 | 现汇卖出价 | 现钞卖出价 |      发布时间       |\n"
      "+------+------+------------+------------+------------+------------+---------------------+\n"
      "| 美元 | USD  | 716.58     | 710.91     | 719.46     | 719.46     | 2024-05-01 10:30:00 |\n"
      "| 港币 | HKD  | 91.2       | 90.5       | 91.56      | 91.56      |                     |\n"
      "+------+------+------------+------------+------------+------------+---------------------+"
      "\n" +
          notes);
}

const std::string emptyListAnswer =
    test_support::HttpResponse(200, R"({"code":0,"message":"","data":[]})");
const std::string titlesAlone =
    "+------+------+------------+------------+------------+------------+----------+\n"
    "| 币种 | 缩写 | 现汇买入价 | 现钞买入价 | 现汇卖出价 | 现钞卖出价 | 发布时间 |\n"
    "+------+------+------------+------------+------------+------------+----------+\n" +
    notes;

TEST(Program, PrintsTheTitlesAloneForAnEmptyList) {
  StandIn service(emptyListAnswer);
  const ProgramRun run = service.Run({"tallimo"});
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(run.Out, titlesAlone);
}

// The TLS handshake's certificate time check is the first time conversion of a run, and the
// C library loads the zone TZ names on its first conversion with a blocking open and read:
// each of these once stalled every fetch for ever, on the event loop's thread, where the
// deadline could not fire. A stall is killed at the time limit and fails for want of the table.
TEST(Program, PrintsTheTableWhateverFileTheZoneSettingNames) {
  const std::string fifo = ::testing::TempDir() + "tallimo-zone-fifo";
  // With TZ empty or no zone, UTC; the C library would look for a zone of its own UTC names
  // under TZDIR, which anyone may point at FIFOs.
  const std::string zoneDirectory = ::testing::TempDir() + "tallimo-zone-fifos";
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::mkdir(zoneDirectory.c_str(), 0700);
  for (const char* name : {"UTC0", "Universal", "UTC"}) {
    const std::string path = zoneDirectory + "/" + name;
    ::unlink(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  }
  int idleInput[2];
  ASSERT_EQ(::pipe2(idleInput, O_CLOEXEC), 0);
  const struct {
    std::optional<std::string> Tz;
    std::optional<std::string> TzDir;
  } cases[] = {
      {fifo, std::nullopt},         {":" + fifo, std::nullopt},
      {"/dev/stdin", std::nullopt},  // standard input a pipe that never brings anything
      {"", zoneDirectory},          {"CST-8", zoneDirectory},
  };
  StandIn service(emptyListAnswer);
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.Tz + (c.TzDir ? " with TZDIR " + *c.TzDir : ""));
    ProgramOptions options;
    options.Environment = {{"TZ", c.Tz}, {"TZDIR", c.TzDir}};
    options.StdinFd = idleInput[0];
    options.TimeLimit = std::chrono::seconds(20);
    const ProgramRun run = service.Run({"tallimo"}, options);
    EXPECT_EQ(run.Out, titlesAlone);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.ExitStatus, 0);
  }
  ::close(idleInput[0]);
  ::close(idleInput[1]);
  ::unlink(fifo.c_str());
  for (const char* name : {"UTC0", "Universal", "UTC"})
    ::unlink((zoneDirectory + "/" + name).c_str());
  ::rmdir(zoneDirectory.c_str());
}

// The same with TZ unset and /etc/localtime a FIFO, bound over it in a mount namespace of the
// test's own.
TEST(Program, PrintsTheTableWhenTheSystemZoneIsAFifo) {
  struct stat status {};
  if (::stat("/etc/localtime", &status) != 0) GTEST_SKIP() << "no /etc/localtime to cover";
  const std::string localtimeFifo = ::testing::TempDir() + "tallimo-localtime-fifo";
  ::unlink(localtimeFifo.c_str());
  ASSERT_EQ(::mkfifo(localtimeFifo.c_str(), 0600), 0);
  test_support::RunIsolatedTest({}, [&] {
    ::setenv("TZ", "UTC0", 1);  // this process must not read the zone it is about to spoil
    ::tzset();
    ASSERT_EQ(::mount(localtimeFifo.c_str(), "/etc/localtime", nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    StandIn isolatedService(emptyListAnswer);
    ProgramOptions options;
    options.Environment = {{"TZ", std::nullopt}};
    options.TimeLimit = std::chrono::seconds(20);
    const ProgramRun run = isolatedService.Run({"tallimo"}, options);
    EXPECT_EQ(run.Out, titlesAlone);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.ExitStatus, 0);
  });
  ::unlink(localtimeFifo.c_str());
}

// A host that percent-decodes to CR LF, a date and the failure prefix.
constexpr std::string_view forgedHost =
    "https://evil%0D%0A2099%2F01%2F01%2000%3A00%3A00%20forged%0D%0A";

TEST(Program, ReportsEachFailureFormOnOneLineWithStatusOne) {
  const std::string refusal = R"({"code":1,"message":"busy"})";
  const auto& pki = test_support::Pki();
  const struct {
    std::string Answer;
    const test_support::Identity& Server;
    std::string Cause;  // the text after the prefix; "{url}" stands for the endpoint
  } cases[] = {
      {test_support::HttpResponse(200, refusal), pki.Good, "resp code is 1, body is " + refusal},
      {test_support::HttpResponse(200, "<html>"), pki.Good,
       "invalid character '<' looking for beginning of value"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{", pki.Good, "unexpected EOF"},
      {"", pki.Untrusted,
       "Post \"{url}\": tls: failed to verify certificate: x509: certificate signed by unknown "
       "authority"},
      // A name that would end the line and forge one dated like the program's own.
      {"", pki.LineBreakName,
       "Post \"{url}\": tls: failed to verify certificate: x509: certificate is valid for "
       "evil.example\\x0d\\n2099/01/01 00:00:00 forged line, not localhost"},
      // A redirect to a host whose percent-decoded name would do the same.
      {test_support::HttpResponse(302, "", {{"Location", std::string(forgedHost) + "/x"}}),
       pki.Good,
       "Post \"" + std::string(forgedHost) +
           "/x\": lookup "
           "evil\\x0d\\n2099/01/01 00:00:00 forged\\x0d\\n: invalid host name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Cause);
    StandIn service(c.Answer, c.Server);
    std::string cause = c.Cause;
    if (const auto at = cause.find("{url}"); at != std::string::npos)
      cause.replace(at, 5, service.Url());
    const ProgramRun run = service.Run({"tallimo"});
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_TRUE(std::regex_match(
        run.Err, std::regex("\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} [^\\n]*\\r\\n")))
        << run.Err;
    EXPECT_TRUE(run.Err.ends_with(" 获取工商银行牌价错误：" + cause + "\r\n")) << run.Err;
  }
}

TEST(Program, OpensNoConnectionForTheAboutBlock) {
  StandIn service(test_support::HttpResponse(200, R"({"code":0})"));
  EXPECT_EQ(service.Run({"tallimo", "-author"}).ExitStatus, 0);
  EXPECT_EQ(service.Connections(), 0);
  EXPECT_EQ(service.Run({"tallimo", "-author=false"}).ExitStatus, 0);
  EXPECT_EQ(service.Connections(), 1);  // the same server does see a fetch
}

}  // namespace
}  // namespace tallimo::app

#include "app/dispatch.hpp"

#include <exception>
#include <new>
#include <string>

#include "app/command_line.hpp"
#include "text/quoted.hpp"

namespace tallimo::app {
namespace {

// Writes a block of lines one line per write.
void WriteLines(table::LineSink& sink, std::string_view block) {
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    const std::size_t length = end == std::string_view::npos ? block.size() : end + 1;
    sink.WriteLine(block.substr(0, length));
    block.remove_prefix(length);
  }
}

// Writes "<cause><stage>", and ": " with `what` quoted when there is one, as a dated line
// ending in CR LF like the failure line of a fetch. When memory has run out even for that
// line, it is built in a fixed buffer, the date and the cause and stage without `what`.
void ReportUnexpected(std::string_view cause, std::string_view stage, std::string_view what,
                      Logger& logger) noexcept {
  try {
    std::string message(cause);
    message.append(stage);
    if (!what.empty()) message.append(": ").append(text::QuotedString(what));
    message.append("\r\n");
    logger.Print(message);
  } catch (...) {
    logger.PrintWithoutMemory({cause, stage});
  }
}

int Dispatch(std::span<const std::string_view> argv, Jobs& jobs, table::LineSink& out,
             table::LineSink& err, Logger& logger, std::string_view& stage) {
  // A process started without even its name has no arguments either; the usage block
  // then names the program by its own name.
  const std::string_view programName = argv.empty() ? std::string_view("tallimo") : argv.front();
  const auto arguments = argv.empty() ? argv : argv.subspan(1);

  const CommandLine commandLine = ParseCommandLine(arguments);
  switch (commandLine.Result) {
    case CommandLine::Outcome::Help:
      WriteLines(err, UsageBlock(programName));
      return exitSuccess;
    case CommandLine::Outcome::Failure:
      err.WriteLine(commandLine.Message + "\n");
      WriteLines(err, UsageBlock(programName));
      return exitBadCommandLine;
    case CommandLine::Outcome::Run:
      break;
  }

  stage = "starting up";
  jobs.Prepare(/*fetching=*/!commandLine.Author);
  if (commandLine.Author) {
    stage = "printing the about block";
    jobs.AuthorInformation(out);
    return exitSuccess;
  }
  stage = "fetching the quotes";
  auto quotes = jobs.GetLatest();
  if (!quotes) {
    logger.Print("获取工商银行牌价错误：" + quotes.error().Message + "\r\n");
    return exitFailure;
  }
  stage = "printing the quotes";
  jobs.PrintTable(*quotes, out);
  return exitSuccess;
}

}  // namespace

int Run(std::span<const std::string_view> argv, Jobs& jobs, table::LineSink& out,
        table::LineSink& err, Logger& logger) {
  // The last net of the process: whatever still throws (an allocation the machine refuses,
  // a library's exception) ends in one dated line naming its cause, and status 1.
  std::string_view stage = "reading the command line";
  try {
    return Dispatch(argv, jobs, out, err, logger, stage);
  } catch (const std::bad_alloc&) {
    ReportUnexpected("out of memory while ", stage, "", logger);
  } catch (const std::exception& e) {
    ReportUnexpected("unexpected failure while ", stage, e.what(), logger);
  } catch (...) {
    ReportUnexpected("unexpected failure while ", stage, "", logger);
  }
  return exitFailure;
}

}  // namespace tallimo::app

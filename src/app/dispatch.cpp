#include "app/dispatch.hpp"

#include "app/command_line.hpp"

namespace tallimo::app {
namespace {

// Writes a block of lines one line per write.
void WriteLines(console::LineSink& sink, std::string_view block) {
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    const std::size_t length = end == std::string_view::npos ? block.size() : end + 1;
    sink.WriteLine(block.substr(0, length));
    block.remove_prefix(length);
  }
}

}  // namespace

int Run(std::span<const std::string_view> argv, Jobs& jobs, console::LineSink& out,
        console::LineSink& err, Logger& logger) {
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

  jobs.Prepare(/*fetching=*/!commandLine.Author);
  if (commandLine.Author) {
    jobs.AuthorInformation(out);
    return exitSuccess;
  }
  auto quotes = jobs.GetLatest();
  if (!quotes) {
    logger.Print("获取工商银行牌价错误：" + quotes.error().Message + "\r\n");
    return exitFailure;
  }
  jobs.PrintTable(*quotes, out);
  return exitSuccess;
}

}  // namespace tallimo::app

// Entry point: the program is the app library plus this function.
#include <cstdlib>

#include <unistd.h>

#include "app/live_jobs.hpp"
#include "console/fd_sink.hpp"

int main(int argc, char** argv) {
  int status = 1;
  try {
    status = tallimo::app::Main(argc, argv, tallimo::app::CompiledSettings());
  } catch (...) {
    // Run ends every job's exception in its own line, and Main a refused argument list; this
    // is the net for anything else of its setting up. The line needs no memory.
    tallimo::console::FdSink err(STDERR_FILENO);
    tallimo::app::Logger(err).PrintWithoutMemory({"unexpected failure while starting up"});
  }
  // Every line is already written (output is unbuffered). Ending here skips the teardown of
  // the client, which has nothing left to do and would run after OpenSSL's exit-time cleanup.
  std::_Exit(status);
}

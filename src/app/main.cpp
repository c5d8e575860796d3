// Entry point: the program is the app library plus this function.
#include <cstdlib>

#include <unistd.h>

#include "app/live_jobs.hpp"

int main(int argc, char** argv) {
  int status = 1;
  try {
    status = tallimo::app::Main(argc, argv, tallimo::app::CompiledSettings());
  } catch (...) {
    // Run ends every job's exception in its own line; this is only the setting up of the
    // standard streams and the argument list, and the line needs no memory.
    constexpr char line[] = "unexpected failure while starting up\n";
    (void)!::write(STDERR_FILENO, line, sizeof line - 1);
  }
  // Every line is already written (output is unbuffered). Ending here skips the teardown of
  // the client, which has nothing left to do and would run after OpenSSL's exit-time cleanup.
  std::_Exit(status);
}

// Entry point: the program is the app library plus this function.
#include <cstdlib>

#include "app/process.hpp"
#include "app/sanitizers.hpp"

// Builds under AddressSanitizer check for leaks before the program ends, which its exit-time
// hook would do but std::_Exit skips.
#ifdef TALLIMO_UNDER_ASAN
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
  int status = 1;
  try {
    status = tallimo::app::Main(argc, argv, tallimo::app::CompiledSettings());
  } catch (...) {
    // Run ends every job's exception in its own line, and Main a refused argument list; this
    // is the net for anything else of its setting up. The line needs no memory.
    tallimo::app::ReportStartUpFailure();
  }
  // Every line is already written (output is unbuffered). Ending here skips the teardown of
  // the client, which has nothing left to do and would run after OpenSSL's exit-time cleanup.
#ifdef TALLIMO_UNDER_ASAN
  __lsan_do_leak_check();
#endif
  std::_Exit(status);
}

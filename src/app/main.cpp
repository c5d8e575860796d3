// Entry point: the program is the app library plus this function.
#include <cstdlib>

#include "app/product.hpp"

int main(int argc, char** argv) {
  const int status = tallimo::app::Main(argc, argv, tallimo::app::CompiledSettings());
  // Every line is already written (output is unbuffered). Ending here skips the teardown of
  // the client, which has nothing left to do and would run after OpenSSL's exit-time cleanup.
  std::_Exit(status);
}

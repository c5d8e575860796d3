// Entry point: the program is the app library plus this function.
#include <cstdlib>

#include "app/product.hpp"

int main(int argc, char** argv) {
  const int status = tallimo::app::Main(argc, argv, tallimo::app::CompiledSettings());
  // Every line is already written (output is unbuffered). Ending here skips the teardown of
  // the client, which would wait for a name lookup still hanging in a resolver thread after
  // the exchange gave up at its deadline.
  std::_Exit(status);
}

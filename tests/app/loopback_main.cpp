// The program with its rates endpoint taken from TALLIMO_TEST_ENDPOINT, so that tests of the
// whole process reach a local server (or a closed local port) and never the real service.
#include <cstdlib>

#include "app/product.hpp"

int main(int argc, char** argv) {
  tallimo::app::ProductSettings settings = tallimo::app::CompiledSettings();
  if (const char* endpoint = std::getenv("TALLIMO_TEST_ENDPOINT")) settings.RateEndpoint = endpoint;
  return tallimo::app::Main(argc, argv, settings);
}

// The program with its rates endpoint taken from TALLIMO_TEST_ENDPOINT and, when
// TALLIMO_TEST_ROOTS names a PEM file, its trusted roots from that file, so that tests of
// the whole process reach a local server (or a closed local port) and never the real service.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/process.hpp"

int main(int argc, char** argv) {
  tallimo::app::ProgramSettings settings = tallimo::app::CompiledSettings();
  if (const char* endpoint = std::getenv("TALLIMO_TEST_ENDPOINT")) settings.RateEndpoint = endpoint;
  static std::string roots;
  if (const char* path = std::getenv("TALLIMO_TEST_ROOTS")) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    roots = text.str();
    settings.RootPem = roots;
  }
  return tallimo::app::Main(argc, argv, settings);
}

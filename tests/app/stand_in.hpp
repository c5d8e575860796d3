// A local stand-in of the rates service for whole-process tests of the loopback program.
#ifndef TALLIMO_TESTS_APP_STAND_IN_HPP_
#define TALLIMO_TESTS_APP_STAND_IN_HPP_

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.hpp"
#include "support/test_pki.hpp"
#include "support/tls_test_server.hpp"

namespace tallimo::test_support {

// A local stand-in of the rates service with a certificate of the test PKI, and the PEM file
// of the test root that the loopback program is told to trust instead of its own roots.
class StandIn {
 public:
  explicit StandIn(std::string answer, const Identity& identity = Pki().Good)
      // Each answer closes its connection: a body shorter than its length then ends early.
      : server_(identity, Always(Reply::Closing(std::move(answer)))) {
    char path[] = "/tmp/tallimo-roots-XXXXXX";
    const int fd = ::mkstemp(path);
    const std::string pem = Pki().RootPem();
    EXPECT_EQ(::write(fd, pem.data(), pem.size()), static_cast<ssize_t>(pem.size()));
    ::close(fd);
    rootsPath_ = path;
  }
  ~StandIn() { ::unlink(rootsPath_.c_str()); }

  ProgramRun Run(const std::vector<std::string>& argv, ProgramOptions options = {}) {
    options.Environment.insert(options.Environment.begin(),
                               {{"TALLIMO_TEST_ENDPOINT", server_.Url("/exchanges/ns/getLatest")},
                                {"TALLIMO_TEST_ROOTS", rootsPath_},
                                {"TALLIMO_EAST_ASIAN", "0"}});
    return RunProgram(TALLIMO_LOOPBACK_PATH, argv, options);
  }
  int Connections() const { return server_.Connections(); }
  std::string Url() const { return server_.Url("/exchanges/ns/getLatest"); }

 private:
  TlsTestServer server_;
  std::string rootsPath_;
};

}  // namespace tallimo::test_support

#endif  // TALLIMO_TESTS_APP_STAND_IN_HPP_
